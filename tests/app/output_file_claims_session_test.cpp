// Which files the real executable keeps as its integrated data file, from
// session scripts: a file another running program writes is refused, and so
// is one that is no regular file or that cannot be replaced in its folder
// (each at opening, with the reason, before anything is written); a group's
// shared file keeps its group; a file with other names says so; copies left
// by a program killed during a commit are removed at the next opening.
// Every file is read back by the column readers of record_layouts.h.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "guarded_runs.h"
#include "paused_session.h"
#include "record_layouts.h"

namespace kalvoro::testing {
namespace {

const std::string WHOLE_RUN = AUTO + START + TO_THE_END;
const std::string FROM_THE_FIRST = "set code 108 1\npress code 108\n";

std::string open_output(const std::string& name) {
  return "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"" + name + "\" filter 1\n";
}
const std::string NO_OUTPUT = "open \"Open Output Data File\" cancel\n";

std::string cannot_be(const std::string& name, const std::string& why) {
  return "expect box \"Kalvoro\" \"" + name + " cannot be the integrated data file: " + why + ". Choose another file\"\n";
}

// The keys of the whole Rfine records of text (a line that is none fails).
std::vector<long> rfine_keys(const std::string& text) {
  bool ends_ok = false;
  std::vector<long> keys;
  for (const std::string& l : lines_ending_in(text, "\n", &ends_ok)) {
    keys.push_back(rfine_key(l));
    EXPECT_GE(keys.back(), 0) << "not a whole Rfine record: '" << l << "'";
  }
  EXPECT_TRUE(ends_ok || text.empty());
  return keys;
}

void expect_each_measurement_once(const std::string& text) {
  const std::vector<long> keys = rfine_keys(text);
  EXPECT_EQ(keys.size(), std::size_t(EXAMPLE));
  EXPECT_EQ(std::set<long>(keys.begin(), keys.end()).size(), keys.size()) << "a measurement held twice";
}

// Plays a script of its own in the folder (name.script, transcript
// name.txt, stdout and stderr in name.out), given seconds at most, as
// another user when as is a setpriv option list. Returns the exit status
// (124 when the time ran out).
int play(const SessionFolder& f, const std::string& name, const std::string& script, int seconds,
         const std::string& as = "") {
  f.write(name + ".script", script);
  // A home of its own: the defaults file of another program running in the folder stays its own.
  const std::string home = f.dir() + name + "-home";
  const std::string cmd = "cd '" + f.dir() + "' && mkdir -p '" + home + "' && chmod 777 '" + home + "' && timeout -s KILL " +
                          std::to_string(seconds) + " " + (as.empty() ? "" : "setpriv " + as + " ") +
                          "env -u XDG_CONFIG_HOME HOME='" + home + "' ./kalvoro --script " + name + ".script --transcript " + name + ".txt >" + name +
                          ".out 2>&1";
  const int st = std::system(cmd.c_str());
  if (WIFSIGNALED(st)) return 124;
  const int status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return status == 128 + SIGKILL ? 124 : status;
}

// Program B has run.int open and has committed a second run into it (the
// file under the name is a new one); while it waits, program A, started in
// the same folder, opens run.int for appending and is refused with a box. B
// then runs a third time and ends: its file holds each measurement once.
TEST(OutputFileClaims, AnOutputFileAnotherProgramWritesIsRefused) {
  SessionFolder f;
  ino_t during = 0;
  int refused = -1;
  std::string a_transcript;
  const std::string b = OPEN + open_output("run.int") + WHOLE_RUN + AUTO + FROM_THE_FIRST + START + TO_THE_END +
                        PAUSE + AUTO + FROM_THE_FIRST + START + TO_THE_END + LEAVE;
  const SessionResult r = run_paused(f, b, [&] {
    struct stat st {};
    ::stat(f.path("run.int").c_str(), &st);
    during = st.st_ino;
    const std::string a = "open \"Open Input Data File\" \"alanine.rfl\"\npress \"Input Data file Format\" \"OK\"\n"
                          "browse \"alanine.par\"\n" +
                          open_output("run.int") + "expect box \"Kalvoro\" \"" + IN_USE_ELSEWHERE + "\"\n" +
                          open_output("run.int").substr(std::string("menu \"File/Open output file\"\n").size()) +
                          "expect box \"Kalvoro\" \"" + IN_USE_ELSEWHERE + "\"\n" + NO_OUTPUT + LEAVE;
    refused = play(f, "a", a, 120);
    a_transcript = f.read("a.txt");
  });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(refused, 0) << a_transcript << f.read("a.out");
  EXPECT_EQ(a_transcript.find("answer"), std::string::npos) << "no question about overwriting: " << a_transcript;
  expect_each_measurement_once(f.read("run.int"));
  struct stat st {};
  ASSERT_EQ(::stat(f.path("run.int").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, during) << "the third run wrote no new file: the lock was not tested through a commit";
}

struct Refusal {
  const char* what;
  const char* name;  // the output file chosen
  const char* why;
};

// A named pipe, a device: refused at opening with the reason, before the
// question whether to overwrite or append (so neither answer is reached),
// and nothing hangs on them (the session has 60 s).
TEST(OutputFileClaims, APipeOrADeviceIsRefusedAtOpening) {
  SessionFolder f;
  ASSERT_EQ(::mkfifo(f.path("pipe.int").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", f.path("null.int").c_str()), 0);
  const Refusal cases[] = {
      {"a named pipe", "pipe.int", "it is a named pipe, not a file"},
      {"a device", "null.int", "it is a device, not a file"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = OPEN + open_output(c.name) + cannot_be(c.name, c.why) + NO_OUTPUT + LEAVE;
    const int status = play(f, "pipe", script, 60);
    EXPECT_EQ(status, 0) << f.read("pipe.txt") << f.read("pipe.out");
    EXPECT_EQ(f.read("pipe.txt").find("Overwrite (YES)"), std::string::npos);
  }
}

// A writable file in a folder where no file can be created (read only), and
// another user's file in a shared folder with the sticky bit: the program
// could append to either, but never put a changed file in its place. Refused
// at opening with the reason; the file as it was. Run as nobody when the
// test runs as root, who is not bound by permissions.
TEST(OutputFileClaims, AFileThatCannotBeReplacedInItsFolderIsRefusedAtOpening) {
  SessionFolder f(OPEN_TO_ALL);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0777), 0);
  const std::string as = another_user();
  f.write("ro/run.int", "");
  f.write("shared/run.int", "");
  ASSERT_EQ(::chmod(f.path("ro/run.int").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(f.path("ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(f.path("shared/run.int").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(f.path("shared").c_str(), 01777), 0);
  const bool foreign = ::geteuid() == 0;  // as root the shared file is root's, the program nobody's
  if (!can_run_as(as)) GTEST_SKIP() << "setpriv cannot run a program as nobody here";
  struct Case {
    const char* folder;
    std::string why;
  };
  std::vector<Case> cases = {{"ro", "no file can be created in its folder " + f.path("ro/") +
                                        " (Permission denied), where the program writes the changed file before "
                                        "it takes the file's place"}};
  if (foreign)
    cases.push_back({"shared", "it belongs to another user in a shared folder (sticky bit) " + f.path("shared/") +
                                   ", where only its owner may put a changed file in its place"});
  else
    std::printf("the sticky-folder case needs another user's file: run as root to test it\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string name = std::string(c.folder) + "/run.int";
    const int status = play(f, "ro", OPEN + open_output(name) + cannot_be("run.int", c.why) + NO_OUTPUT + LEAVE, 60, as);
    EXPECT_EQ(status, 0) << f.read("ro.txt") << f.read("ro.out");
    EXPECT_EQ(f.read(name), "");
  }
  ::chmod(f.path("ro").c_str(), 0755);
}

// Another user's file shared by a group (owner 1001, group users, 0664, in a
// 0775 folder of the group), written by a member of the group: the file the
// commit puts in its place keeps the group and the permissions, so its owner
// can go on writing it.
TEST(OutputFileClaims, AGroupsSharedFileKeepsItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user and run as a member of its group";
  SessionFolder f(OPEN_TO_ALL);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0777), 0);
  const gid_t users = 100;
  f.write("group/run.int", "");
  ASSERT_EQ(::chown(f.path("group").c_str(), 0, users), 0);
  ASSERT_EQ(::chmod(f.path("group").c_str(), 0775), 0);
  ASSERT_EQ(::chown(f.path("group/run.int").c_str(), 1001, users), 0);
  ASSERT_EQ(::chmod(f.path("group/run.int").c_str(), 0664), 0);
  const std::string as = another_user("--groups=100");
  if (!can_run_as(as)) GTEST_SKIP() << "setpriv cannot run a program as nobody here";
  const int status = play(f, "group", OPEN + open_output("group/run.int") + "answer no\n" + WHOLE_RUN + AUTO +
                                          FROM_THE_FIRST + START + TO_THE_END + LEAVE,
                          120, as);
  ASSERT_EQ(status, 0) << f.read("group.txt") << f.read("group.out");
  expect_each_measurement_once(f.read("group/run.int"));
  struct stat st {};
  ASSERT_EQ(::stat(f.path("group/run.int").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, users);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_uid, 65534u) << "the commit wrote no new file: nothing was tested";
}

// A file with another name (a hard link) says at opening that a commit
// writes the changed file under the chosen name only. Copies left beside the
// file by a program killed during a commit (".run.int.kalvoro-" and six
// characters) are removed once the program holds the file; other names stay.
TEST(OutputFileClaims, HardLinksAreNamedAndLeftoverCopiesRemoved) {
  SessionFolder f;
  f.write("run.int", "");
  ASSERT_EQ(::link(f.path("run.int").c_str(), f.path("other.int").c_str()), 0);
  const std::vector<std::string> leftovers = {".run.int.kalvoro-Ab3dE9", ".run.int.kalvoro-000000"};
  const std::vector<std::string> kept = {".run.int.kalvoro-Ab3dE", ".run.int.kalvoro-Ab3dE9x", ".other.int.kalvoro-Ab3dE9",
                                         "run.int.kalvoro-Ab3dE9"};
  for (const std::string& n : leftovers) f.write(n, "left over");
  for (const std::string& n : kept) f.write(n, "not ours");
  const int status = play(f, "links",
                          OPEN + open_output("run.int") +
                              "expect box \"Open output file\" \"This file has 2 names (hard links). A replaced record is "
                              "written into a new file under this name only: the other names keep the records as they "
                              "are now\"\n"
                              "answer no\n" + WHOLE_RUN + AUTO + FROM_THE_FIRST + START + TO_THE_END + LEAVE,
                          120);
  ASSERT_EQ(status, 0) << f.read("links.txt") << f.read("links.out");
  for (const std::string& n : leftovers) EXPECT_FALSE(f.exists(n)) << n;
  for (const std::string& n : kept) EXPECT_EQ(f.read(n), "not ours") << n;
  expect_each_measurement_once(f.read("run.int"));
}

}  // namespace
}  // namespace kalvoro::testing
