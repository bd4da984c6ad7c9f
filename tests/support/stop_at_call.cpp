// Preloaded into the real program by session tests (LD_PRELOAD): the
// program stops itself (SIGSTOP) at its first call of fsync or fflush on a
// file whose path holds the text after the colon of KALVORO_TEST_STOP_AT
// ("fsync:.out.rfl.kalvoro-", "fflush:run.log"), so that the test acts while
// the program stands exactly there (sends a signal, replaces a file); once
// continued, the call goes on as the program made it. None of the program's
// code: it only watches the calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool stopped = false;

// A file made without a name (O_TMPFILE) keeps showing as "/dir/#123
// (deleted)" in /proc once it is linked: the name it was linked under.
constexpr int KNOWN = 1024;
char linked[KNOWN][4096];

bool path_of(int fd, char* path, std::size_t size) {
  struct stat by_fd {}, by_name {};
  if (fd >= 0 && fd < KNOWN && linked[fd][0] != '\0' && fstat(fd, &by_fd) == 0 &&
      stat(linked[fd], &by_name) == 0 && by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev) {
    std::snprintf(path, size, "%s", linked[fd]);
    return true;
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t got = readlink(link, path, size - 1);
  if (got <= 0) return false;
  path[got] = '\0';
  return true;
}

void stop_if_wanted(const char* call, int fd) {
  const char* want = std::getenv("KALVORO_TEST_STOP_AT");
  const std::size_t n = std::strlen(call);
  if (stopped || fd < 0 || !want || std::strncmp(want, call, n) != 0 || want[n] != ':') return;
  char path[4096];
  if (!path_of(fd, path, sizeof path) || !std::strstr(path, want + n + 1)) return;
  stopped = true;
  raise(SIGSTOP);
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  stop_if_wanted("fsync", fd);
  return real(fd);
}

extern "C" int fflush(FILE* fp) {
  static const auto real = next<int (*)(FILE*)>("fflush");
  if (fp) stop_if_wanted("fflush", fileno(fp));
  return real(fp);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = real(from_dir, from, to_dir, to, flags);
  int fd = -1;
  if (result == 0 && std::sscanf(from, "/proc/self/fd/%d", &fd) == 1 && fd >= 0 && fd < KNOWN)
    std::snprintf(linked[fd], sizeof linked[fd], "%s", to);
  return result;
}
