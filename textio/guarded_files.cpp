// The guard of every file the program writes: the claim under a lock, the
// name checked before writes, the rewrite through a copy, and a file written
// whole put in place by a rename or, where the folder takes no new file,
// over itself once its space is reserved.
#include "textio/guarded_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "textio/channel_table.h"
#include "textio/copies.h"
#include "textio/file_checks.h"

namespace kalvoro::textio {

using detail::Channel;
using detail::failed;
using detail::find;
using detail::identity_of;

namespace {

constexpr int LOCK_RETRY_MS = 20;
// An appended file (a log) takes a whole report in its buffer, written at the
// report's end in one write (end_block).
constexpr std::size_t BLOCK_BUFFER = 1 << 16;

// The units whose name was found no longer leading to their file, until
// they are opened again.
std::set<int>& lost() {
  static std::set<int> units;
  return units;
}

bool same(const struct stat& a, const struct stat& b) { return identity_of(a) == identity_of(b); }

// Opens the regular file path names with flags and locks it (flock), never
// blocking on the file; waits up to wait_ms for another program's lock. -1
// with errno when it cannot, in_use when another program holds the lock.
// A commit of the program holding the file puts a new file under the name:
// the lock taken must be on the file the name leads to, else it is taken again.
int open_locked(const std::string& path, int flags, int wait_ms, bool& in_use) {
  in_use = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Non-blocking: a named pipe opened here would wait for a reader.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      const int error = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      errno = error;
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK) {
        errno = error;
        return -1;
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        in_use = true;
        errno = EWOULDBLOCK;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_RETRY_MS));
      continue;
    }
    if (::stat(path.c_str(), &named) == 0 && same(held, named)) {
      const int status = fcntl(fd, F_GETFL);
      if (status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    ::close(fd);
  }
  errno = EBUSY;
  return -1;
}

// Whether the file on fd can have its space reserved (fallocate), which
// writing it over in place needs.
bool can_reserve(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, std::max<off_t>(st.st_size, 1)) == 0;
}

// Writes the whole file on from over the file on held, in place: its space
// reserved first (a full disk refuses it before a byte changes), then the
// bytes from the start, then the old file's rest cut off. The termination
// signals wait until it is whole.
bool write_in_place(int held, int from, int& error) {
  struct stat st {};
  if (fstat(from, &st) != 0) return error = errno, false;
  const TerminationsHeld signals;
  if (st.st_size > 0 && fallocate(held, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0) return error = errno, false;
  std::vector<char> buf(1 << 20);
  errno = 0;
  if (lseek(held, 0, SEEK_SET) != 0 || !copy_range(from, held, 0, st.st_size, buf) || ftruncate(held, st.st_size) != 0 ||
      fsync(held) != 0)
    return error = errno != 0 ? errno : EIO, false;
  return true;
}

// Whether a file written whole may take its name now: the name leads to the
// file that was there when it was claimed (locked since), or to none (a new
// file, or the old one deleted meanwhile). Written in place, only the file
// held will do.
bool name_still_ours(const Channel& c) {
  struct stat named {}, held {};
  if (::stat(c.target.c_str(), &named) != 0) return errno == ENOENT && !c.in_place;
  return c.held_fd >= 0 && fstat(c.held_fd, &held) == 0 && same(held, named);
}

// The copy beside the name takes its place, with the old file's permissions
// and owner (a new file: those of a plain create). Another user's file in a
// folder with the sticky bit refuses the rename: it is written over in place.
bool put_in_place(Channel& c, int fd, int& error) {
  struct stat old {};
  const bool had = c.held_fd >= 0 && fstat(c.held_fd, &old) == 0;
  if (!(had ? give_attributes(fd, old) : fchmod(fd, created_mode()) == 0)) return error = errno, false;
  if (::rename(c.beside.c_str(), c.target.c_str()) == 0) {
    forget_copy(c.beside);
    c.beside.clear();
    sync_folder(folder_of(c.target));
    return true;
  }
  error = errno;
  if ((error == EPERM || error == EACCES) && had && can_reserve(c.held_fd)) return write_in_place(c.held_fd, fd, error);
  return false;
}

// The file a new file written whole replaces: the folder the name names now
// (the dialogues change the current folder before the close) and the name.
bool new_target(const std::string& path, std::string& target) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  if (name.empty() || !::realpath(folder.c_str(), real)) return false;
  target = std::string(real) + (std::string(real) == "/" ? "" : "/") + name;
  return true;
}

Claim claim_whole(int unit, const std::string& path, bool carriage_control, int wait_ms) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failed(unit, EISDIR), Claim::FAILED;
  if (exists && S_ISFIFO(st.st_mode)) return failed(unit, EINVAL), Claim::FAILED;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device (/dev/null) is written as it stands.
    std::FILE* fp = std::fopen(path.c_str(), "w+b");
    if (!fp) return failed(unit, errno), Claim::FAILED;
    return detail::adopt(unit, fp, path, OpenMode::WHOLE_FILE, carriage_control) ? Claim::OPENED : Claim::FAILED;
  }
  Channel guard;
  guard.whole = true;
  guard.claimed = true;
  if (exists) {
    bool in_use = false;
    guard.held_fd = open_locked(path, O_WRONLY, wait_ms, in_use);
    if (in_use) return failed(unit, EWOULDBLOCK), Claim::IN_USE;
    if (guard.held_fd < 0 && errno != ENOENT) return failed(unit, errno), Claim::FAILED;
    exists = guard.held_fd >= 0;  // else deleted meanwhile: a new file
  }
  char real[PATH_MAX];
  if (exists ? ::realpath(path.c_str(), real) == nullptr : !new_target(path, guard.target)) {
    const int error = errno != 0 ? errno : ENOENT;
    if (guard.held_fd >= 0) ::close(guard.held_fd);
    return failed(unit, error), Claim::FAILED;
  }
  if (exists) guard.target = real;
  guard.real_path = guard.target;
  remove_copies_beside(guard.target);
  std::FILE* fp = nullptr;
  const int fd = create_beside(guard.target, guard.beside);
  int error = errno;
  if (fd >= 0) {
    fp = fdopen(fd, "w+b");
    error = errno;
    if (!fp) {
      ::close(fd);
      remove_copy(guard.beside);
    }
  } else if ((error == EACCES || error == EPERM) && guard.held_fd >= 0 && can_reserve(guard.held_fd)) {
    // The folder takes no new file, the file itself may be written: the
    // records go to a scratch file, written over the file at the close.
    guard.beside.clear();
    guard.in_place = true;
    fp = detail::open_scratch();
  }
  if (!fp) {
    if (guard.held_fd >= 0) ::close(guard.held_fd);
    return failed(unit, error), Claim::FAILED;
  }
  return detail::adopt(unit, fp, path, OpenMode::WHOLE_FILE, carriage_control, guard) ? Claim::OPENED
                                                                                        : Claim::FAILED;
}

// The new contents of the channel's file, written to the open file fd.
bool write_rewritten(const Channel& c, int fd, std::int64_t size, const std::vector<Replacement>& replacements) {
  std::vector<char> buf(1 << 20);
  const int in = fileno(c.fp);
  std::int64_t at = 0;
  for (const Replacement& r : replacements) {
    if (r.start < at || r.end < r.start || r.end > size) return false;
    if (!copy_range(in, fd, at, r.start, buf) || !write_fully(fd, r.bytes.data(), r.bytes.size())) return false;
    at = r.end;
  }
  return copy_range(in, fd, at, size, buf);
}

}  // namespace

namespace detail {

bool check_name(int unit, Channel& c) {
  if (!c.name_lost) {
    struct stat held {}, named {};
    if (!c.real_path.empty() && fstat(fileno(c.fp), &held) == 0 && ::stat(c.real_path.c_str(), &named) == 0 &&
        same(held, named))
      return true;
    c.name_lost = true;
  }
  lost().insert(unit);
  return false;
}

void forget_lost_name(int unit) { lost().erase(unit); }

bool commit_whole(int unit, Channel& c) {
  const int fd = fileno(c.fp);
  int error = 0;
  bool ok = std::fflush(c.fp) == 0 && (c.in_place || fsync(fd) == 0);
  if (!ok) error = errno;
  if (ok && !name_still_ours(c)) {
    // Replaced at its name while it was written: the file there now is not
    // the one the user agreed to replace.
    c.name_lost = true;
    lost().insert(unit);
    ok = false;
    error = ESTALE;
  }
  if (ok) ok = c.in_place ? write_in_place(c.held_fd, fd, error) : put_in_place(c, fd, error);
  drop_whole(c);
  return ok || failed(unit, error);
}

void drop_whole(Channel& c) {
  std::fclose(c.fp);
  c.fp = nullptr;
  if (!c.beside.empty()) remove_copy(c.beside);
  c.beside.clear();
  if (c.held_fd >= 0) ::close(c.held_fd);
  c.held_fd = -1;
}

}  // namespace detail

Claim claim(int unit, const std::string& name, OpenMode mode, bool carriage_control, int wait_ms) {
  // A file written whole that was not closed is no finished file.
  discard(unit);
  const std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  if (mode == OpenMode::WHOLE_FILE) return claim_whole(unit, path, carriage_control, wait_ms);
  if (mode != OpenMode::NEW_OR_REPLACE && mode != OpenMode::APPEND) return failed(unit, EINVAL), Claim::FAILED;
  struct stat st {};
  // A device (a terminal, /dev/null) is written as it stands, without a lock.
  if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
    return open(unit, path, mode, carriage_control) ? Claim::OPENED : Claim::FAILED;
  bool in_use = false;
  const int fd = open_locked(path, O_RDWR | O_CREAT, wait_ms, in_use);
  if (in_use) return failed(unit, EWOULDBLOCK), Claim::IN_USE;
  if (fd < 0) return failed(unit, errno), Claim::FAILED;
  std::FILE* fp = nullptr;
  if ((mode == OpenMode::NEW_OR_REPLACE && ftruncate(fd, 0) != 0) || !(fp = fdopen(fd, "r+b"))) {
    const int error = errno;
    ::close(fd);
    return failed(unit, error), Claim::FAILED;
  }
  std::setvbuf(fp, nullptr, _IOFBF, BLOCK_BUFFER);
  Channel guard;
  guard.claimed = true;
  if (!detail::adopt(unit, fp, path, mode, carriage_control, guard)) return Claim::FAILED;
  // No other program holds the file now: copies beside it are leftovers.
  remove_leftover_copies(unit);
  return Claim::OPENED;
}

bool name_lost(int unit) { return lost().count(unit) != 0; }

bool rewrite(int unit, const std::vector<Replacement>& replacements) {
  Channel* c = find(unit);
  if (!c || c->mode == OpenMode::READ_ONLY || c->whole || c->real_path.empty()) return failed(unit, EBADF);
  if (std::fflush(c->fp) != 0) return failed(unit, errno);
  // The name must still lead to the file the channel holds, or the rename
  // would put the new file in place of another one.
  struct stat held {};
  if (!detail::check_name(unit, *c)) return failed(unit, ESTALE);
  if (fstat(fileno(c->fp), &held) != 0) return failed(unit, errno);
  std::string temp;
  const int fd = create_beside(c->real_path, temp);
  if (fd < 0) return failed(unit, errno);
  int error = 0;
  const auto step = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
    return ok;
  };
  errno = 0;
  bool ok = step(write_rewritten(*c, fd, held.st_size, replacements));
  ok = ok && step(give_attributes(fd, held));
  ok = ok && step(fsync(fd) == 0);
  // The stream the channel goes on with, before the new file takes the name.
  std::FILE* fp = ok ? fdopen(fd, "r+b") : nullptr;
  ok = ok && step(fp != nullptr);
  // Looked at again: the copy took a while.
  if (ok && !detail::check_name(unit, *c)) ok = false, error = ESTALE;
  ok = ok && step(::rename(temp.c_str(), c->real_path.c_str()) == 0);
  if (!ok) {
    if (fp) std::fclose(fp);
    else ::close(fd);
    remove_copy(temp);
    return failed(unit, error);
  }
  forget_copy(temp);
  sync_folder(folder_of(c->real_path));
  if (fseeko(fp, 0, SEEK_END) != 0) {
    // The new file stands under the name already; only its position is lost.
    const int seek_error = errno;
    std::fclose(fp);
    return failed(unit, seek_error);
  }
  std::fclose(c->fp);
  c->fp = fp;
  c->pos = ftello(fp);
  c->records_before = -1;
  c->last = detail::LastOp::NONE;
  return true;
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
  std::string probe;
  const int fd = create_beside(real, probe);
  if (fd < 0)
    return "no file can be created in its folder " + folder + " (" + std::strerror(errno) +
           "), where the program writes the changed file before it takes the file's place";
  ::close(fd);
  remove_copy(probe);
  struct stat dir {};
  const uid_t me = geteuid();
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && me != 0 &&
      me != st.st_uid && me != dir.st_uid)
    return "it belongs to another user in a shared folder (sticky bit) " + folder +
           ", where only its owner may put a changed file in its place";
  return std::string();
}

std::string why_not_claimed(const std::string& name, int error) {
  const std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISFIFO(st.st_mode)) return "it is a named pipe, not a file";
  // A file the user may not write is refused as a plain create refuses it.
  if ((error != EACCES && error != EPERM) || (exists && ::access(path.c_str(), W_OK) != 0)) return std::string();
  std::string target;
  char real[PATH_MAX];
  if (exists ? ::realpath(path.c_str(), real) == nullptr : !new_target(path, target)) return std::string();
  if (exists) target = real;
  return "no file can be created in its folder " + split_path(target).first + " (" + std::strerror(error) + ")";
}

int remove_leftover_copies(int unit) {
  const Channel* c = find(unit);
  if (!c || !c->claimed || c->real_path.empty()) return 0;
  return remove_copies_beside(c->real_path);
}

}  // namespace kalvoro::textio
