// A private X server for the desktop tests: Xvfb started on a free display
// (it names the display itself) and ended with the test program. Tests skip
// with a message when Xvfb is not installed.
//
// XServer starts one of a given size, with a window manager (openbox) on it
// when one is installed, for the tests of how windows stand on a screen.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desktop/x_windows.h"

namespace kalvoro::test {

// Whether a program is on the PATH.
inline bool installed(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

class XServer {
 public:
  // size as "1280x1024"; with_wm: start openbox when it is installed.
  XServer(const std::string& size, bool with_wm) {
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = size + "x24";
      // -noreset: a server whose last client leaves starts anew, refusing
      // connections meanwhile and forgetting the keyboard's settings.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb could not be started (Debian's xvfb package installs it; tools/run_tests.sh does)";
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    display_ = ":" + number;
    // No key repeats itself: xdotool held up between a key's press and its
    // release on a loaded machine would otherwise type it again and again
    // (one "Down" too many in a menu picks another command).
    if (Display* d = XOpenDisplay(display_.c_str())) {
      XAutoRepeatOff(d);
      XSync(d, False);
      XCloseDisplay(d);
    }
    if (with_wm && installed("openbox")) start_wm();
  }
  ~XServer() {
    for (pid_t p : {wm_, pid_})
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  bool window_manager() const { return wm_running_; }

 private:
  void start_wm() {
    wm_ = fork();
    if (wm_ == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      // Its own empty configuration: the default theme and placement.
      char home[] = "/tmp/kalvoro-openbox-XXXXXX";
      if (mkdtemp(home)) setenv("HOME", home, 1);
      unsetenv("XDG_CONFIG_HOME");
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Running once it announces itself on the root window, and has taken
    // over the screen once it frames a window mapped: a window shown before
    // would stand unframed where the program put it.
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    auto announced = [&] { return root_window_property(d, "_NET_SUPPORTING_WM_CHECK") != 0; };
    if (until(announced)) {
      // Mapped again now and then: one mapped before the window manager
      // took over the screen is not framed until it is mapped anew.
      const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
      int polls = 0;
      wm_running_ = until(
          [&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d, probe, &root, &parent, &children, &n)) return false;
            if (children) XFree(children);
            return parent != root && viewable(d, probe);
          },
          60,
          [&] {
            if (polls++ % 25 == 0) {
              XUnmapWindow(d, probe);
              XMapWindow(d, probe);
            }
            XSync(d, False);
            usleep(20000);
          });
      XDestroyWindow(d, probe);
      XSync(d, False);
    }
    XCloseDisplay(d);
  }

  pid_t pid_ = -1, wm_ = -1;
  std::string display_, why_;
  bool wm_running_ = false;
};

class Xvfb {
 public:
  // The display (":N") of the one server of the test program (1280x1024, no
  // window manager), or "" with why() telling what failed.
  static const std::string& display() { return server().display(); }
  static const std::string& why() { return server().why(); }
  // This process draws on the private display, with HOME in a new temporary
  // folder (FLTK keeps its preferences there; the program its defaults
  // file); returns that folder.
  static std::string use_in_process() { return use_display(display()); }
  static std::string use_display(const std::string& display) {
    char home[] = "/tmp/kalvoro-desktop-home-XXXXXX";
    if (!mkdtemp(home)) return {};
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("DISPLAY", display.c_str(), 1);
    return home;
  }

 private:
  static XServer& server() {
    static XServer s("1280x1024", false);
    return s;
  }
};

// Runs checks in a child process that draws on the display (with HOME in a
// new temporary folder), for at most seconds; returns the failures they
// report, one a line. ended_normally is false when the child crashed or hung.
inline std::string checks_in_child(const std::string& display, unsigned seconds,
                                   const std::function<std::vector<std::string>()>& checks, bool& ended_normally) {
  ended_normally = false;
  int fds[2];
  if (pipe(fds) != 0) return "no pipe for the child";
  const pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(fds[0]);
    alarm(seconds);  // a check that hangs ends the child
    const std::string home = Xvfb::use_display(display);
    std::string out;
    for (const std::string& f : checks()) out += f + "\n";
    if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    close(fds[1]);
    std::system(("rm -rf '" + home + "'").c_str());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ended_normally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return report;
}

}  // namespace kalvoro::test
