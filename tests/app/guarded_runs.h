// Runs of the real program that the test watches from outside: as another
// user, held (SIGSTOP) at a chosen call while the test acts (replaces a
// file, sends a signal), and ended by a signal; and files held by the test
// as another program holds them (flock).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session_run.h"

namespace kalvoro::testing {

// Script items the tests of the written files share.
inline const std::string READ =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n";
inline const std::string IN_USE_ELSEWHERE = "This file is in use by another running program: choose another";
inline std::string box(const std::string& title, const std::string& text) {
  return "expect box \"" + title + "\" \"" + text + "\"\n";
}
inline std::string output_file(const std::string& name, int filter = 1) {
  return "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"" + name + "\" filter " +
         std::to_string(filter) + "\n";
}

// Where the session folder of a test played by another user stands: /tmp,
// which every user may pass through, whatever folder the build tree is in.
inline const std::string OPEN_TO_ALL = "/tmp/";

// Another user's identity for a test that needs one: nobody, with the extra
// groups given; empty when the test does not run as root (it then runs as
// itself, which the permissions bind already).
inline std::string another_user(const std::string& groups = "--clear-groups") {
  if (::geteuid() != 0) return std::string();
  return "--reuid=65534 --regid=65534 " + groups;
}

// Whether setpriv can run a program as that user here.
inline bool can_run_as(const std::string& as) {
  return as.empty() || std::system(("setpriv " + as + " true >/dev/null 2>&1").c_str()) == 0;
}

struct Played {
  int status = -1;     // the exit status; -1 when a signal ended it
  int signal = 0;      // the signal that ended it
  bool stopped = false;  // it stood at the call it was to stop at
  std::string transcript, output;
};

struct PlayOptions {
  std::string as;        // setpriv options: played by another user
  std::string stop_at;   // "fsync:.run.int.kalvoro-": held there while while_stopped runs
  std::function<void(pid_t)> while_stopped;
  int seconds = 120;
};

// Plays the script (name.script in the folder, transcript name.txt, output
// name.out) with HOME at the folder, and waits for its end.
inline Played play_session(const SessionFolder& f, const std::string& name, const std::string& script,
                           const PlayOptions& o = PlayOptions()) {
  f.write(name + ".script", script);
  std::remove(f.path(name + ".txt").c_str());
  std::vector<std::string> args;
  if (!o.as.empty()) {
    args.push_back("setpriv");
    std::istringstream in(o.as);
    for (std::string a; in >> a;) args.push_back(a);
  }
  for (const char* a : {"./kalvoro", "--script", "", "--transcript", ""}) args.emplace_back(a);
  args[args.size() - 3] = name + ".script";
  args.back() = name + ".txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(f.dir().c_str()) != 0) ::_exit(127);
    ::setenv("HOME", f.dir().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    if (!o.stop_at.empty()) {
      const char* preload = std::getenv("LD_PRELOAD");
      ::setenv("LD_PRELOAD", (std::string(KALVORO_STOP_AT_CALL) + (preload ? " " + std::string(preload) : "")).c_str(), 1);
      ::setenv("KALVORO_TEST_STOP_AT", o.stop_at.c_str(), 1);
      // The sanitizers' runtime wants to come first; the library only watches calls.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0").c_str(), 1);
    }
    // The signals as a program started from a shell gets them (a test run
    // under nohup must not pass its ignored SIGHUP on).
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int out = ::open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Played p;
  if (pid < 0) return p;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  int st = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &st, o.stop_at.empty() || p.stopped ? WNOHANG : WNOHANG | WUNTRACED);
    if (got == pid && WIFSTOPPED(st)) {
      p.stopped = true;
      if (o.while_stopped) o.while_stopped(pid);
      ::kill(pid, SIGCONT);
      continue;
    }
    if (got == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << name << " did not end in " << o.seconds << " s";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(st)) p.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) p.signal = WTERMSIG(st);
  p.transcript = f.read(name + ".txt");
  p.output = f.read(name + ".out");
  return p;
}

// A file held as another running Kalvoro holds it: open, with its lock.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int fd_;
};

// The names of the copies written beside name in dir (".name.kalvoro-...").
inline std::vector<std::string> copies_beside(const std::string& dir, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& n : files_in(dir))
    if (n.rfind("." + name + ".kalvoro-", 0) == 0) out.push_back(n);
  return out;
}

// Puts bytes in place of the file at path as an editor's save or `sed -i`
// does: a new file renamed over the name.
inline void replace_at_name(const std::string& path, const std::string& bytes) {
  const std::string beside = path + ".replacing";
  std::ofstream(beside, std::ios::binary) << bytes;
  ASSERT_EQ(::rename(beside.c_str(), path.c_str()), 0) << path;
}

}  // namespace kalvoro::testing
