// The program as a user starts it: plain, and on a session script with a
// transcript. Runs the built executable beside the tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string KALVORO = std::string(KALVORO_BINARY_DIR) + "/kalvoro";

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome run_env(const std::string& env, const std::string& args) {
  Outcome r;
  std::FILE* p = popen((env + " " + KALVORO + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Outcome run(const std::string& args) { return run_env("", args); }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KalvoroCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(KALVORO.c_str(), X_OK) != 0) GTEST_SKIP() << "kalvoro is not built";
    char tmpl[] = "/tmp/kalvoro-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    // The program's defaults file goes to this folder, not the user's.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void script(const std::string& text) { std::ofstream(dir_ + "s.script") << text; }
  std::string dir_;
};

TEST_F(KalvoroCli, PlainStartWithoutADisplaySaysWhyAndPointsToScripts) {
  // With no display there is no window to open: a clear message, not a
  // silent success, and the way to run headless.
  Outcome r = run_env("env -u DISPLAY", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the desktop window cannot be opened"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kalvoro --script FILE"), std::string::npos);
  EXPECT_EQ(run_env("DISPLAY=:9999", "").status, 1);  // a display that is not there
  EXPECT_EQ(run("--version").out, "Kalvoro V3.5\n");
  EXPECT_EQ(run("--bogus").status, 2);
  EXPECT_EQ(run("--desktop").status, 2);  // the desktop replay needs a script
}

struct CliCase {
  const char* name;
  const char* script;
  int status;
  const char* transcript_end;  // the transcript's last line
};

TEST_F(KalvoroCli, ScriptedSessionsEndWithTheirStatusAndTranscript) {
  // The real program starts: its first wait is the data-file dialogue.
  const CliCase cases[] = {
      {"data-file dialogue cancelled", "open \"Open Input Data File\" cancel\n", 0, "end 0 \" END OF PROGRAM\""},
      {"script does not fit", "answer yes\n", 3,
       "failed \"" /* the message names the script and its line */},
      {"script runs out", "\n", 3, "failed \""},
      {"items left after the end", "open \"Open Input Data File\" cancel\nclose\n", 3, "failed \""},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.script);
    std::remove((dir_ + "t.txt").c_str());
    Outcome r = run("--script " + dir_ + "s.script --transcript " + dir_ + "t.txt");
    EXPECT_EQ(r.status, c.status) << r.out;
    std::string t = read_file(dir_ + "t.txt");
    EXPECT_EQ(t.rfind("show \"KALVORO V3.5\"\n", 0), 0u) << t;
    std::size_t last = t.rfind('\n', t.size() - 2);
    std::string last_line = t.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(last_line.rfind(c.transcript_end, 0), 0u) << t;
    if (c.status == 3) {
      EXPECT_NE(r.out.find(dir_ + "s.script:"), std::string::npos) << r.out;
    }
  }
  script("jump\n");
  Outcome bad = run("--script " + dir_ + "s.script");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("s.script:1: unknown item jump"), std::string::npos) << bad.out;
  EXPECT_EQ(run("--script " + dir_ + "missing.script").status, 2);
}

}  // namespace
