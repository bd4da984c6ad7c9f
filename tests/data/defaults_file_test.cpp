// The defaults file in a folder of its own: first run, the two keys, directories
// that are not absolute, junk, the exact bytes of the rewrite, and the
// rewrite at the program end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "data/defaults_file.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "std_fixture.h"
#include "textio/channels.h"
#include "textio/text.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

// Thu Dec 17 03:25:48 2026
std::tm fixed_date() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_wday = 4;
  t.tm_hour = 3;
  t.tm_min = 25;
  t.tm_sec = 48;
  return t;
}

const std::string HEADER_BYTES =
    "      This is the configuration file for Kalvoro\r\n"
    "      Created on: Thu Dec 17 03:25:48 2026\r\n";

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
    const std::tm t = fixed_date();
    SET_DATE_FOR_TESTS(&t);
    dir_ = own_path("_dir/");
    ::mkdir(dir_.c_str(), 0755);
    file_ = dir_ + "Kalvoro_defaults.dat";
    std::remove(file_.c_str());
    ::rmdir(file_.c_str());
  }
  void TearDown() override {
    kt::close(UNIT::DEFAULTS);
    SET_DATE_FOR_TESTS(nullptr);
    std::remove(file_.c_str());
    ::rmdir(file_.c_str());
    ::rmdir(dir_.c_str());
  }
  void read_with(const std::vector<std::string>& lines) {
    write_lines(file_, lines);
    READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  }
  std::string dir_, file_;
};

TEST_F(DefaultsTest, FirstRunCreatesAnEmptyFileAndTheEndFillsIt) {
  PROGRAM_STATE.INPUT_FORMAT = 5;
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  EXPECT_EQ(PROGRAM_STATE.PROGRAM_DIR.trimmed(), dir_);
  EXPECT_EQ(PROGRAM_STATE.DEFAULTS_PATH.trimmed(), file_);
  EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, 1);
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, 1);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "");  // not the program's folder on this path
  EXPECT_TRUE(kt::is_open(UNIT::DEFAULTS));
  EXPECT_EQ(slurp(file_), "");

  PROGRAM_STATE.DATA_DIR = "/home/xtal/run5/";
  PROGRAM_STATE.INPUT_FORMAT = 3;
  PROGRAM_STATE.OUTPUT_FORMAT = 2;
  WRITE_DEFAULTS();
  EXPECT_FALSE(kt::is_open(UNIT::DEFAULTS));
  EXPECT_EQ(slurp(file_), HEADER_BYTES + "IN_DIR: /home/xtal/run5/\r\nFORMATS:     3    2\r\n");
}

TEST_F(DefaultsTest, KeysAndTheirValues) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string data_dir;  // "@" = the program's folder
    int32 in, out;
  };
  const Case cases[] = {
      {"written by the program, CR LF line ends",
       {"      This is the configuration file for Kalvoro\r", "      Created on: Thu Dec 17 03:25:48 2026\r",
        "IN_DIR: /home/xtal/run5/\r", "FORMATS:     3    2\r"},
       "/home/xtal/run5/", 3, 2},
      {"drive directory from a file written on Windows", {"IN_DIR: D:\\xtal\\run5\\"}, "D:\\xtal\\run5\\", 1, 1},
      {"relative directory", {"IN_DIR: data/", "FORMATS:     2    3"}, "@", 2, 3},
      {"no IN_DIR line", {"FORMATS:     7    1"}, "@", 7, 1},
      {"key inside a line, trailing blanks dropped", {"old IN_DIR: /x/y/      "}, "/x/y/", 1, 1},
      {"FORMATS followed by no number", {"IN_DIR: /d/", "FORMATS: abc 2"}, "/d/", 1, 1},
      {"FORMATS with one number", {"FORMATS: 4"}, "@", 4, 1},
      {"second code 0", {"FORMATS:     3    0"}, "@", 3, 0},
      {"commas, no colon", {"FORMATS 5,3"}, "@", 5, 3},
      // Codes outside their tables (input 1 to 7, output 1 to 3 or 0 before
      // any output file) are replaced by the start value.
      {"codes outside their tables", {"FORMATS: 99 -7"}, "@", 1, 1},
      {"input 0, output 4", {"FORMATS: 0 4"}, "@", 1, 1},
      {"input 8, output 6", {"FORMATS 8,6"}, "@", 1, 1},
      {"largest codes", {"FORMATS: 7 3"}, "@", 7, 3},
      {"last line wins", {"FORMATS: 2 2", "IN_DIR: /a/", "FORMATS: 3 3", "IN_DIR: /b/"}, "/b/", 3, 3},
      {"junk", {"", "\x01\x02 binary \xff", "IN_DIR:/no/blank/after/colon", "formats: 4 4"}, "@", 1, 1},
      {"empty file", {}, "@", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    read_with(c.lines);
    EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), std::string(c.data_dir) == "@" ? dir_ : c.data_dir);
    EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, c.in);
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, c.out);
    EXPECT_TRUE(kt::is_open(UNIT::DEFAULTS));
    kt::close(UNIT::DEFAULTS);
  }
}

// The rewrite replaces everything the file held, however long it was.
TEST_F(DefaultsTest, RewriteReplacesTheOldContent) {
  std::vector<std::string> old(40, std::string(200, 'x'));
  old.push_back("IN_DIR: /very/long/old/directory/name/that/is/longer/than/the/new/one/");
  read_with(old);
  PROGRAM_STATE.DATA_DIR = "/new/";
  WRITE_DEFAULTS();
  EXPECT_EQ(slurp(file_), HEADER_BYTES + "IN_DIR: /new/\r\nFORMATS:     1    1\r\n");
  // and reads back as written
  RESET_RECORDS();
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "/new/");
}

TEST_F(DefaultsTest, DirectoryIsWrittenUpToItsFirstFourBlanks) {
  struct Case { std::string dir; std::string line; };
  const Case cases[] = {
      {"/my data/run  5/", "IN_DIR: /my data/run  5/"},
      {"/my data    more/", "IN_DIR: /my data"},
      {"", "IN_DIR: "},
      // A folder that fills the record has no run of four blanks: written whole.
      {std::string(511, 'd'), "IN_DIR: " + std::string(511, 'd')},
      {std::string(255, 'd'), "IN_DIR: " + std::string(255, 'd')},  // longer than the old 255 characters
      {std::string(251, 'd'), "IN_DIR: " + std::string(251, 'd')},
  };
  for (const Case& c : cases) {
    READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
    PROGRAM_STATE.DATA_DIR = c.dir;
    PROGRAM_STATE.OUTPUT_FORMAT = 3;
    WRITE_DEFAULTS();
    EXPECT_EQ(slurp(file_), HEADER_BYTES + c.line + "\r\nFORMATS:     1    3\r\n");
  }
}

TEST_F(DefaultsTest, WriteWithoutAnOpenFile) {
  // The path is known and no file is there: it is created.
  PROGRAM_STATE.DEFAULTS_PATH = file_;
  PROGRAM_STATE.DATA_DIR = "/d/";
  WRITE_DEFAULTS();
  EXPECT_EQ(slurp(file_), HEADER_BYTES + "IN_DIR: /d/\r\nFORMATS:     0    0\r\n");
  // A file is there but was never opened: it is left as it is.
  write_lines(file_, {"IN_DIR: /keep/"});
  WRITE_DEFAULTS();
  EXPECT_EQ(slurp(file_), "IN_DIR: /keep/\n");
  // No path known: nothing happens.
  std::remove(file_.c_str());
  PROGRAM_STATE.DEFAULTS_PATH = "";
  WRITE_DEFAULTS();
  struct stat st {};
  EXPECT_NE(::stat(file_.c_str(), &st), 0);
}

// A defaults file that exists but cannot be opened (here a folder of that
// name) is never replaced by an empty one.
TEST_F(DefaultsTest, FileThatCannotBeOpenedIsLeftAlone) {
  ASSERT_EQ(::mkdir(file_.c_str(), 0755), 0);
  PROGRAM_STATE.DATA_DIR = "/before/";
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  EXPECT_FALSE(kt::is_open(UNIT::DEFAULTS));
  EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, 1);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "/before/");
  WRITE_DEFAULTS();
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A defaults file that may be read but not written (a shared installation):
// its settings are used, and the program end leaves it as it was.
TEST_F(DefaultsTest, ReadOnlyFileIsReadAndLeftAsItIs) {
  write_lines(file_, {"IN_DIR: /shared/data/", "FORMATS: 3 2"});
  const std::string before = slurp(file_);
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  // Root writes read-only files; an immutable one it cannot write either.
  const bool immutable = ::geteuid() == 0 && std::system(("chattr +i '" + file_ + "' 2>/dev/null").c_str()) == 0;
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "root writes read-only files";
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "/shared/data/");
  EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, 3);
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, 2);
  PROGRAM_STATE.DATA_DIR = "/elsewhere/";
  WRITE_DEFAULTS();
  EXPECT_EQ(slurp(file_), before);
  if (immutable) std::system(("chattr -i '" + file_ + "'").c_str());
  ::chmod(file_.c_str(), 0644);
}

// The open-file dialogue returns folders longer than 255 characters: the
// defaults file carries them whole to the next run.
TEST_F(DefaultsTest, LongDataFolderKeptWhole) {
  std::string folder = "/";
  while (folder.size() < 480) folder += "a-folder-name-of-some-length/";
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  PROGRAM_STATE.DATA_DIR = folder;
  WRITE_DEFAULTS();
  RESET_RECORDS();
  READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), folder);
}

TEST_F(DefaultsTest, NoDefaultsFolder) {
  struct Case {
    std::string program, folder;
  };
  // No folder known, and one whose file would not fit the 255 characters.
  const Case cases[] = {{dir_ + "kalvoro", ""}, {dir_ + "kalvoro", "/" + std::string(240, 'p') + "/"}};
  for (const Case& c : cases) {
    RESET_RECORDS();
    READ_DEFAULTS_FOR(c.program, c.folder);
    EXPECT_FALSE(kt::is_open(UNIT::DEFAULTS));
    EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, 1);
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, 1);
    EXPECT_EQ(PROGRAM_STATE.PROGRAM_DIR.trimmed(), dir_);
    EXPECT_EQ(PROGRAM_STATE.DEFAULTS_PATH.trimmed(), "");
    WRITE_DEFAULTS();  // nothing to write to
  }
  // Without the program's path the defaults file is still the user's.
  RESET_RECORDS();
  read_with({"IN_DIR: /xtal/run5/", "FORMATS: 3 2"});
  kt::close(UNIT::DEFAULTS);
  RESET_RECORDS();
  READ_DEFAULTS_FOR("", dir_);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "/xtal/run5/");
  EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, 3);
}

// READ_DEFAULTS itself keeps the file in the user's configuration folder
// ($XDG_CONFIG_HOME/kalvoro/, else $HOME/.config/kalvoro/, created when
// missing), never beside the running program, which every user shares.
TEST_F(DefaultsTest, InTheUsersConfigurationFolder) {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const std::string exe_path(exe, static_cast<std::size_t>(n));
  const std::string folder = exe_path.substr(0, exe_path.rfind('/') + 1);
  if (folder.size() > 255) GTEST_SKIP() << "build folder too deep for the 255-character path";
  const std::string beside = folder + "Kalvoro_defaults.dat";
  const bool existed = ::access(beside.c_str(), F_OK) == 0;
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    std::string file;  // "" none
  };
  const std::string home = dir_ + "home";
  const std::string xdg = dir_ + "xdg";
  const std::string xdg_slash = xdg + "/";
  const Case cases[] = {
      {nullptr, home.c_str(), home + "/.config/kalvoro/Kalvoro_defaults.dat"},
      {"", home.c_str(), home + "/.config/kalvoro/Kalvoro_defaults.dat"},
      {"relative/config", home.c_str(), home + "/.config/kalvoro/Kalvoro_defaults.dat"},
      {xdg.c_str(), home.c_str(), xdg + "/kalvoro/Kalvoro_defaults.dat"},
      {xdg_slash.c_str(), nullptr, xdg + "/kalvoro/Kalvoro_defaults.dat"},
      {nullptr, nullptr, ""},
  };
  const char* saved_home = std::getenv("HOME");
  const std::string kept_home = saved_home ? saved_home : "";
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string kept_xdg = saved_xdg ? saved_xdg : "";
  ::mkdir(home.c_str(), 0700);  // $HOME exists, its .config not yet
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    RESET_RECORDS();
    READ_DEFAULTS();
    EXPECT_EQ(PROGRAM_STATE.PROGRAM_DIR.trimmed(), folder);
    EXPECT_EQ(PROGRAM_STATE.DEFAULTS_PATH.trimmed(), c.file);
    EXPECT_EQ(kt::is_open(UNIT::DEFAULTS), !c.file.empty());
    PROGRAM_STATE.DATA_DIR = "/xtal/run7/";
    WRITE_DEFAULTS();
    if (!c.file.empty()) {
      EXPECT_NE(slurp(c.file).find("IN_DIR: /xtal/run7/\r\n"), std::string::npos);
    }
    EXPECT_EQ(::access(beside.c_str(), F_OK) == 0, existed) << "a defaults file was written beside the program";
  }
  saved_home ? ::setenv("HOME", kept_home.c_str(), 1) : ::unsetenv("HOME");
  saved_xdg ? ::setenv("XDG_CONFIG_HOME", kept_xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  std::system(("rm -rf '" + home + "' '" + xdg + "'").c_str());
}

// Every way out of the program rewrites the defaults file, after any other
// file work of the run.
TEST_F(DefaultsTest, ProgramEndRewritesTheFile) {
  read_with({"IN_DIR: /old/", "FORMATS: 2 1"});
  PROGRAM_STATE.DATA_DIR = "/last/data/";
  PROGRAM_STATE.OUTPUT_FORMAT = 3;
  const std::string other = dir_ + "export.dat";
  ASSERT_TRUE(kt::open(UNIT::PROFILE_EXPORT, other, kt::OpenMode::APPEND, true));
  kt::write_record(UNIT::PROFILE_EXPORT, " profile");
  kt::close(UNIT::PROFILE_EXPORT);
  for (const char* message : {" END OF PROGRAM", "", "ERROR READING PARAMETER FILE"}) {
    SCOPED_TRACE(message);
    if (!kt::is_open(UNIT::DEFAULTS)) READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
    PROGRAM_STATE.DATA_DIR = "/last/data/";
    PROGRAM_STATE.OUTPUT_FORMAT = 3;
    bool ended = false;
    try {
      END_PROGRAM(message);
    } catch (const ProgramEnded&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(slurp(file_), HEADER_BYTES + "IN_DIR: /last/data/\r\nFORMATS:     2    3\r\n");
    EXPECT_FALSE(kt::is_open(UNIT::DEFAULTS));
  }
  std::remove(other.c_str());
}

}  // namespace
