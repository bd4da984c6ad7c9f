// Runs the built program on a session script in a folder of the test's own:
// the executable is linked (or copied) into it, HOME points at it, so that the
// defaults file (in HOME's configuration folder) is the test's own too, and
// the example data set is copied beside it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace kalvoro::testing {

// The defaults file of a session, in the folder's HOME.
inline const std::string DEFAULTS_FILE = ".config/kalvoro/Kalvoro_defaults.dat";

struct SessionResult {
  int status = -1;
  std::string output;      // what the program wrote to stdout and stderr
  std::string transcript;
};

class SessionFolder {
 public:
  // The folder in the build tree's test-sessions, or below parent (with its
  // last "/") for a session that another user plays: every folder above it
  // must let that user through, which a build tree in a private folder does not.
  explicit SessionFolder(const std::string& parent = std::string(KALVORO_BINARY_DIR) + "/test-sessions/") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "session";
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps two runs of the same test apart (ctest runs
    // started side by side on one build tree).
    dir_ = parent + name + "_" + std::to_string(::getpid()) + "/";
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    const std::string exe = std::string(KALVORO_BINARY_DIR) + "/kalvoro";
    if (::link(exe.c_str(), (dir_ + "kalvoro").c_str()) != 0)
      std::system(("cp '" + exe + "' '" + dir_ + "kalvoro'").c_str());
    for (const char* f : {"alanine.rfl", "alanine.par"}) copy_example(f, f);
  }
  ~SessionFolder() {
    if (!::testing::Test::HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + name; }
  void copy_example(const std::string& from, const std::string& to) const {
    write(to, slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/" + from));
  }
  void write(const std::string& name, const std::string& bytes) const {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) std::system(("mkdir -p '" + dir_ + name.substr(0, slash) + "'").c_str());
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return slurp(dir_ + name); }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::stat((dir_ + name).c_str(), &st) == 0;
  }

  // Plays the script (relative paths in it are taken from this folder).
  SessionResult run(const std::string& script) const {
    write("session.script", script);
    std::remove((dir_ + "transcript.txt").c_str());
    SessionResult r;
    const std::string cmd = "cd '" + dir_ + "' && env -u XDG_CONFIG_HOME HOME='" + dir_ +
                            "' ./kalvoro --script session.script --transcript transcript.txt 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.transcript = read("transcript.txt");
    return r;
  }

 private:
  std::string dir_;
};

// The lines of a transcript.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The numbers after key on the last line of text that starts with key (a
// log's last "CELL" line, say).
inline std::vector<double> last_numbers(const std::string& text, const std::string& key) {
  std::vector<double> out;
  for (const std::string& l : lines_of(text)) {
    if (l.rfind(key, 0) != 0) continue;
    std::istringstream in(l.substr(key.size()));
    out.clear();
    for (double v; in >> v;) out.push_back(v);
  }
  return out;
}

// True when text is UTF-8 throughout: no lead byte without its continuation
// bytes, no continuation byte without its lead byte.
inline bool whole_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// True when the lines appear in the transcript in this order (others may stand between).
inline bool in_order(const std::string& transcript, const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& l : lines_of(transcript)) {
    if (at < wanted.size() && l == wanted[at]) ++at;
  }
  return at == wanted.size();
}

// The count in front of text in the last log line that holds it, as the fit
// summary writes its totals ("  352 TOTAL REFLECTIONS PASSED"); -1 when none.
inline int summary_count(const std::string& log, const std::string& text) {
  const std::size_t at = log.rfind(text);
  if (at == std::string::npos) return -1;
  const std::size_t from = log.rfind('\n', at);
  const std::size_t start = from == std::string::npos ? 0 : from + 1;
  return std::atoi(log.substr(start, at - start).c_str());
}

}  // namespace kalvoro::testing
