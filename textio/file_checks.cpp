// Looks at files for the channels without opening anything that could
// block: the contents' fingerprint and line count through a descriptor, and
// whether a file by name can be kept as one the program rewrites.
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

std::string copy_pattern(const std::string& real_path) {
  const auto [folder, name] = split_path(real_path);
  // Dotted, so that a listing passes over it; the name cut so that the copy's
  // stays within a folder entry's 255 bytes.
  return folder + "." + name.substr(0, 200) + ".kalvoro-XXXXXX";
}

bool hash_descriptor(int fd, Fingerprint& print) {
  // MurmurHash3_x64_128 (Austin Appleby, public domain), seed 0, fed in
  // blocks of 16 bytes; the length is mixed in at the end.
  constexpr std::uint64_t C1 = 0x87c37b91114253d5ULL, C2 = 0x4cf5ab172b4a5f81ULL;
  const auto rotl = [](std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  const auto fmix = [](std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  };
  const auto load = [](const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  };
  std::uint64_t h1 = 0, h2 = 0, length = 0;
  std::vector<unsigned char> buf(1 << 20);
  std::size_t have = 0;  // bytes of buf not yet hashed
  for (bool end = false; !end;) {
    const ssize_t got = pread(fd, buf.data() + have, buf.size() - have, static_cast<off_t>(length));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    end = got == 0;
    length += static_cast<std::uint64_t>(got);
    have += static_cast<std::size_t>(got);
    const std::size_t blocks = have / 16;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::uint64_t k1 = load(&buf[16 * b]), k2 = load(&buf[16 * b + 8]);
      k1 *= C1; k1 = rotl(k1, 31); k1 *= C2; h1 ^= k1;
      h1 = rotl(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
      k2 *= C2; k2 = rotl(k2, 33); k2 *= C1; h2 ^= k2;
      h2 = rotl(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
    }
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(16 * blocks), buf.begin() + static_cast<std::ptrdiff_t>(have),
              buf.begin());
    have -= 16 * blocks;
  }
  std::uint64_t k1 = 0, k2 = 0;
  for (std::size_t i = have; i-- > 8;) k2 = (k2 << 8) | buf[i];
  for (std::size_t i = std::min<std::size_t>(have, 8); i-- > 0;) k1 = (k1 << 8) | buf[i];
  if (have > 8) { k2 *= C2; k2 = rotl(k2, 33); k2 *= C1; h2 ^= k2; }
  if (have > 0) { k1 *= C1; k1 = rotl(k1, 31); k1 *= C2; h1 ^= k1; }
  h1 ^= length; h2 ^= length;
  h1 += h2; h2 += h1;
  h1 = fmix(h1); h2 = fmix(h2);
  h1 += h2; h2 += h1;
  print = {h1, h2};
  return true;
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


bool claimed_elsewhere(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // and with it the lock, when it was taken
  return held;
}

std::string why_not_replaceable(const std::string& name) {
  const std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (::access(path.c_str(), W_OK) != 0) return std::string("it cannot be written (") + std::strerror(errno) + ")";
  char real[PATH_MAX];
  if (!::realpath(path.c_str(), real)) return std::string("its folder cannot be found (") + std::strerror(errno) + ")";
  const std::string folder = split_path(real).first;
  // New records are written into a copy beside the file, which then takes
  // its name: the folder must take a new file.
  std::string probe = copy_pattern(real);
  const int fd = mkstemp(probe.data());
  if (fd < 0)
    return "no file can be created in its folder " + folder + " (" + std::strerror(errno) +
           "), where the program writes the changed file before it takes the file's place";
  ::close(fd);
  ::unlink(probe.c_str());
  struct stat dir {};
  const uid_t me = geteuid();
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && me != 0 &&
      me != st.st_uid && me != dir.st_uid)
    return "it belongs to another user in a shared folder (sticky bit) " + folder +
           ", where only its owner may put a changed file in its place";
  return std::string();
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

// The temporary file beside real_path, created empty ("XXXXXX" made unique);
// -1 when it cannot be created.
int create_beside(const std::string& real_path, std::string& temp) {
  temp = copy_pattern(real_path);
  return mkstemp(temp.data());
}

// Opens a WHOLE_FILE channel on the file beside path (beside and target set),
// or on path itself when it is no plain file (a device: target left empty);
// nullptr where a plain create would fail.
std::FILE* open_beside(const std::string& path, std::string& beside, std::string& target) {
  char real[PATH_MAX];
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return nullptr;
    if (!S_ISREG(st.st_mode)) return std::fopen(path.c_str(), "w+b");
    // A file the user may not write (read-only) is refused, as its plain
    // create would be, though the folder would let a new file replace it.
    const int probe = ::open(path.c_str(), O_WRONLY);
    if (probe < 0) return nullptr;
    ::close(probe);
    if (!::realpath(path.c_str(), real)) return nullptr;
    target = real;
  } else {
    // A new file, in the folder the name names now: the dialogues change the
    // current folder before the close.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || !::realpath(folder.c_str(), real)) return nullptr;
    target = std::string(real) + (std::string(real) == "/" ? "" : "/") + name;
  }
  const int fd = create_beside(target, beside);
  if (fd < 0) return nullptr;
  std::FILE* fp = fdopen(fd, "w+b");
  if (!fp) {
    ::close(fd);
    ::unlink(beside.c_str());
  }
  return fp;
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

int remove_copies_beside(const std::string& real_path) {
  const auto [folder, pattern] = split_path(copy_pattern(real_path));
  const std::string stem = pattern.substr(0, pattern.size() - 6);  // without the six X
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() != stem.size() + 6 || entry.compare(0, stem.size(), stem) != 0) continue;
    const bool six = std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(stem.size()), entry.end(),
                                 [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; });
    struct stat st {};
    if (six && ::lstat((folder + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode)) leftovers.push_back(entry);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& entry : leftovers) removed += ::unlink((folder + entry).c_str()) == 0;
  return removed;
}

}  // namespace kalvoro::textio
