// What the channels need of files beyond records: a file's line count
// through a descriptor, and the steps of a copy taking a file's place.
#include "textio/file_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kalvoro::textio {

std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::int64_t count_lines(int fd) {
  char buf[1 << 16];
  std::int64_t at = 0, lines = 0;
  char last = '\n';
  for (;;) {
    const ssize_t got = pread(fd, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    lines += std::count(buf, buf + got, '\n');
    last = buf[got - 1];
    at += got;
  }
  return lines + (last != '\n');
}


// Gives the file open on fd the permissions, owner and group of the file of.
// Without privileges the owner cannot be given; the group still can, when
// the writer belongs to it: a file shared by a group keeps its group, so its
// owner (one of the group) can go on writing it. The owner and group come
// first: changing them clears set-user and set-group bits, which the
// permissions then restore where allowed.
bool give_attributes(int fd, const struct stat& of) {
  if (fchown(fd, of.st_uid, of.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), of.st_gid) != 0) {
    // Neither: the new file keeps the writer's own group.
  }
  return fchmod(fd, of.st_mode & 07777) == 0;
}

// Makes a rename in the folder durable. Some file systems cannot sync a
// folder; the rename has happened all the same, so that is no failure.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

std::string folder_of(const std::string& real_path) {
  const std::string folder = split_path(real_path).first;
  return folder.empty() ? std::string(".") : folder;
}

// The permissions a plain create gives a new file: 0666 less the umask.
mode_t created_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes all of n bytes, going on after a short write; false on a failure.
bool write_fully(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Writes all of bytes at offset at, going on after a short write.
bool write_at(int fd, std::string_view bytes, std::int64_t at) {
  while (!bytes.empty()) {
    const ssize_t w = pwrite(fd, bytes.data(), bytes.size(), at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
    at += w;
  }
  return true;
}

// Copies bytes [from, to) of the file in in into out.
bool copy_range(int in, int out, std::int64_t from, std::int64_t to, std::vector<char>& buf) {
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, static_cast<std::int64_t>(buf.size())));
    const ssize_t got = pread(in, buf.data(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !write_fully(out, buf.data(), static_cast<std::size_t>(got))) return false;
    from += got;
  }
  return true;
}

}  // namespace kalvoro::textio
