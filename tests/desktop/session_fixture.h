// The desktop program run as a user runs it, on the example data in a
// temporary folder of the test's own (its HOME too: FLTK's chooser keeps its
// preferences there, the program its defaults file), with the display of a
// private X server.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/xvfb.h"

namespace kalvoro::test {

const std::string BUILD = KALVORO_BINARY_DIR;
const std::string SOURCE = KALVORO_SOURCE_DIR;

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void copy_file(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary) << std::ifstream(from, std::ios::binary).rdbuf();
}

inline int run(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class DesktopSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Xvfb::display().empty()) GTEST_SKIP() << Xvfb::why();
    char tmpl[] = "/tmp/kalvoro-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* f : {"alanine.rfl", "alanine.par"}) copy_file(SOURCE + "/examples/" + f, dir_ + "/" + f);
  }
  void TearDown() override {
    if (!dir_.empty()) run("rm -rf '" + dir_ + "'");
  }
  // What runs kalvoro with the display, HOME in the temporary folder and no
  // leak report (FLTK and Xlib keep their allocations to the end).
  std::string kalvoro_command(const std::string& display) const {
    return "env -u XDG_CONFIG_HOME HOME='" + dir_ + "' DISPLAY=" + display + " ASAN_OPTIONS=detect_leaks=0 '" + BUILD +
           "/kalvoro'";
  }
  // kalvoro run to its end in the folder; its exit status.
  int kalvoro(const std::string& args, const std::string& display = Xvfb::display()) {
    return run("cd '" + dir_ + "' && " + kalvoro_command(display) + " " + args + " > out.txt 2>&1");
  }
  std::string dir_;
};

}  // namespace kalvoro::test
