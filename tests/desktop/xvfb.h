// A private X server for the desktop tests: Xvfb started on a free display
// (it names the display itself) and ended with the test program. Tests skip
// with a message when Xvfb is not installed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kalvoro::test {

class Xvfb {
 public:
  // The display (":N"), or "" with why() telling what failed.
  static const std::string& display() {
    static Xvfb server;
    return server.display_;
  }
  static const std::string& why() { return instance_why(); }
  // This process draws on the private display, with HOME in a new temporary
  // folder (FLTK keeps its preferences there); returns that folder.
  static std::string use_in_process() {
    char home[] = "/tmp/kalvoro-desktop-home-XXXXXX";
    if (!mkdtemp(home)) return {};
    setenv("HOME", home, 1);
    setenv("DISPLAY", display().c_str(), 1);
    return home;
  }

 private:
  static std::string& instance_why() {
    static std::string why;
    return why;
  }
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      instance_why() = "no pipe for Xvfb";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      instance_why() = "Xvfb could not be started (Debian's xvfb package installs it; tools/run_tests.sh does)";
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kalvoro::test
