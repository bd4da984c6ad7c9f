// Copies written beside a file: named after it, born locked, removed at a
// termination signal and, when left by a program that ended, at the next
// claim of the file.
#include "textio/copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "textio/file_checks.h"

namespace kalvoro::textio {

namespace {

// A folder entry holds 255 bytes: "." + name + ".kalvoro-XXXXXX" fits for
// names up to 200; a longer one keeps 183 bytes and a hash of itself.
constexpr std::size_t LONGEST_NAME_KEPT = 200;
constexpr std::size_t LONG_NAME_PREFIX = 183;
constexpr std::string_view SUFFIX = ".kalvoro-XXXXXX";
constexpr std::size_t UNIQUE = 6;  // the X filled to make a name unique

// FNV-1a, 64 bits: whole names that differ anywhere get different hashes.
std::uint64_t name_hash(const std::string& name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The copies in progress, as the signal handler reads them: a fixed table
// of names, changed only while the termination signals are held back.
constexpr int SLOTS = 16;
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
Slot slots[SLOTS];

constexpr int TERMINATIONS[] = {SIGTERM, SIGHUP, SIGINT};

// Async-signal-safe: unlink, and the signal again, which SA_RESETHAND has
// given back its default action (it is delivered once this handler returns).
void remove_copies_and_end(int sig) {
  const int saved = errno;
  for (const Slot& s : slots)
    if (s.used) ::unlink(s.path);
  ::raise(sig);
  errno = saved;
}

// Once, over the default action only: a signal the program was started to
// ignore (nohup) stays ignored.
void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : TERMINATIONS) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction sa {};
    sa.sa_handler = remove_copies_and_end;
    sigemptyset(&sa.sa_mask);
    for (int other : TERMINATIONS) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

void remember(const std::string& temp) {
  if (temp.size() >= PATH_MAX) return;
  for (Slot& s : slots) {
    if (s.used) continue;
    std::memcpy(s.path, temp.c_str(), temp.size() + 1);
    s.used = 1;
    return;
  }
}

// Six characters that make a name unique, as mkstemp's.
void fill_unique(std::string& name) {
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
                                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t i = name.size() - UNIQUE; i < name.size(); ++i) name[i] = LETTERS[random() % (sizeof LETTERS - 1)];
}

// The copy made without a name (O_TMPFILE), locked, then linked under a
// unique name: no other program ever sees it unlocked. -1 where the file
// system or the kernel cannot (the caller falls back to mkstemp).
int create_locked_nameless(const std::string& folder, const std::string& pattern, std::string& temp) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = pattern;
      fill_unique(temp);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
      if (errno != EEXIST) break;
    }
  }
  ::close(fd);
  return -1;
}

}  // namespace

TerminationsHeld::TerminationsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : TERMINATIONS) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, &before_);
}

TerminationsHeld::~TerminationsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

std::string copy_pattern(const std::string& real_path) {
  const auto [folder, name] = split_path(real_path);
  // Dotted, so that a listing passes over it.
  if (name.size() <= LONGEST_NAME_KEPT) return folder + "." + name + std::string(SUFFIX);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(name_hash(name)));
  return folder + "." + name.substr(0, LONG_NAME_PREFIX) + "~" + hash + std::string(SUFFIX);
}

int create_beside(const std::string& real_path, std::string& temp) {
  const TerminationsHeld held;
  install_handlers();
  const std::string pattern = copy_pattern(real_path);
  int fd = create_locked_nameless(folder_of(real_path), pattern, temp);
  if (fd < 0) {
    temp = pattern;
    fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    // Locked at once: only in the moment before could a program cleaning
    // the folder take it for a leftover (file systems without O_TMPFILE).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = error;
      return -1;
    }
  }
  remember(temp);
  return fd;
}

void forget_copy(const std::string& temp) {
  const TerminationsHeld held;
  for (Slot& s : slots)
    if (s.used && temp == s.path) s.used = 0;
}

void remove_copy(const std::string& temp) {
  const TerminationsHeld held;
  ::unlink(temp.c_str());
  for (Slot& s : slots)
    if (s.used && temp == s.path) s.used = 0;
}

int remove_copies_beside(const std::string& real_path) {
  const auto [folder, pattern] = split_path(copy_pattern(real_path));
  const std::string stem = pattern.substr(0, pattern.size() - UNIQUE);
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() != stem.size() + UNIQUE || entry.compare(0, stem.size(), stem) != 0) continue;
    if (std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(stem.size()), entry.end(),
                    [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; }))
      candidates.push_back(entry);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& entry : candidates) {
    const std::string path = folder + entry;
    // A copy another program is writing is locked: it stays. One that
    // cannot be looked at (another user's) stays too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      removed += ::unlink(path.c_str()) == 0;
    ::close(fd);
  }
  return removed;
}

}  // namespace kalvoro::textio
