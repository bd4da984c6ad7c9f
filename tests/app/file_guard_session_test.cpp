// The guard of the written files between real programs, from session
// scripts: a second Kalvoro cannot take a file the first writes (as its log,
// its standard data file, its experiment file or its own output); an output
// file edited or removed between two data sets gets none of the second; two
// output names that share their first 200 characters keep their copies
// apart; a new file in a folder that takes none is refused with the
// folder's permission named. Every file is read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "guarded_runs.h"
#include "paused_session.h"
#include "record_layouts.h"
#include "store_sessions.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

// Program B reduces the example into out.hkl and waits; program A, started
// meanwhile in the same folder (with the same defaults file: it starts),
// tries to take out.hkl as its log, its standard data file, its experiment
// file and its output file, and is refused each time. B's file is then the
// one a run alone writes, byte for byte.
TEST(FileGuardSession, ASecondProgramCannotTakeAFileTheFirstWrites) {
  const std::string b = READ + output_file("out.hkl", 2) + WHOLE_RUN;
  SessionFolder alone;
  const SessionResult reference = alone.run(b + LEAVE);
  ASSERT_EQ(reference.status, 0) << reference.output << reference.transcript;
  const std::string expected = alone.read("out.hkl");
  ASSERT_GT(expected.size(), 3000u);

  SessionFolder f;
  Played a;
  const SessionResult r = run_paused(f, b + PAUSE + LEAVE, [&] {
    a = play_session(f, "a",
                     READ +
                         "menu \"File/Open log file\"\nbrowse \"out.hkl\"\n" + box("ERROR", IN_USE_ELSEWHERE) +
                         "browse cancel\n"
                         "menu \"File/Write Std datafile\"\nopen \"Create Standard Data File\" \"out.hkl\"\n"
                         "answer yes\n" +
                         box("Kalvoro", IN_USE_ELSEWHERE) + "open \"Create Standard Data File\" cancel\n" +
                         "menu \"File/Create Exp file\"\nbrowse \"out.hkl\"\n" + box("ERROR", IN_USE_ELSEWHERE) +
                         "browse cancel\n" + output_file("out.hkl", 2) + box("Kalvoro", IN_USE_ELSEWHERE) +
                         "open \"Open Output Data File\" cancel\n" + LEAVE);
  });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(a.status, 0) << a.output << a.transcript;
  EXPECT_EQ(f.read("out.hkl"), expected);
  for (const std::string& l : lines_of(f.read("out.hkl"))) EXPECT_TRUE(whole_hklf4(l)) << l;
}

// The integrated data file edited (`sed -i`), removed or renamed while the
// program holds it, between two data sets: the second data set's first
// result is not written, a box and the log say so, and the program writes no
// more records (the log's summary names no file they went to). The file
// under the name is as the edit left it; the one renamed away got nothing.
TEST(FileGuardSession, AnOutputFileEditedOrRemovedGetsNoneOfTheNextDataSet) {
  struct Edit {
    const char* what;
    const char* command;  // run in the session folder during the pause
    const char* kept;     // the file the edit left, read back
  };
  const Edit edits[] = {
      {"sed -i", "sed -i 1d run.int", "run.int"},
      {"removed", "rm run.int", nullptr},
      {"renamed", "mv run.int moved.int", "moved.int"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    SessionFolder f;
    kalvoro_test::ReductionSpec spec;
    spec.reflections = 20;
    kalvoro_test::write_reduction_set(f.path("gen.rfl"), f.path("gen.par"), spec);
    const std::string second = "menu \"File/Open data file\"\nopen \"Open Input Data File\" \"gen.rfl\"\n"
                               "press \"Input Data file Format\" \"OK\"\nbrowse \"gen.par\"\n";
    const std::string lost = "The integrated data file " + f.path("run.int") +
                             " no longer stands under its name (it was replaced, renamed or deleted since it was "
                             "opened): 1 result was not written. Open an output file again to go on";
    std::string after_edit;
    const SessionResult r = run_paused(
        f,
        OPEN + output_file("run.int", 1) + WHOLE_RUN + PAUSE + second + AUTO + START + "ticks until-stopped\n" +
            box("Kalvoro", lost) + box("KALVORO", "End of File") + "expect status widget 1 42 -1\n" + LEAVE,
        [&] {
          ASSERT_EQ(std::system(("cd '" + f.dir() + "' && " + e.command).c_str()), 0);
          if (e.kept) after_edit = f.read(e.kept);
        });
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    if (e.kept) {
      EXPECT_EQ(f.read(e.kept), after_edit);
      EXPECT_EQ(lines_of(after_edit).size(), std::size_t(std::string(e.what) == "sed -i" ? EXAMPLE - 1 : EXAMPLE));
    }
    if (std::string(e.what) != "sed -i") {
      EXPECT_FALSE(f.exists("run.int"));
    }
    const std::string log = f.read("run.log");
    EXPECT_NE(log.find("INTEGRATED DATA FILE " + f.path("run.int") + " NO LONGER UNDER ITS NAME: 1 RESULTS NOT WRITTEN"),
              std::string::npos)
        << log;
    // The first summary names the file, the second none.
    EXPECT_EQ(summary_counts(log, "TOTAL REFLECTIONS PASSED").size(), 2u);
    const std::size_t named = log.find("THESE REFLECTIONS WRITTEN TO");
    EXPECT_NE(named, std::string::npos);
    EXPECT_EQ(log.find("THESE REFLECTIONS WRITTEN TO", named + 1), std::string::npos) << log;
  }
}

// The copies written beside an output file named with more than 200
// characters once shared their name with those of another name that began
// alike: opening one removed the other's copy in progress, and its rename
// failed. Program P is killed during its commit into N2 (a real leftover
// copy); A stands in the middle of its commit into N1 while B opens N2: B
// removes P's leftover only, A's copy in progress and a leftover look-alike
// of N1 stay; A then ends with every record written, and C, opening N1,
// removes that look-alike.
TEST(FileGuardSession, TwoLongNamesThatBeginAlikeKeepTheirCopiesApart) {
  SessionFolder f;
  const std::string n1 = std::string(200, 'x') + "_first.int", n2 = std::string(200, 'x') + "_second.int";
  const std::string twice = AUTO + FROM_THE_FIRST + START + TO_THE_END;
  const auto copies_of = [&](const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& n : files_in(f.dir()))
      if (n.find(".kalvoro-") != std::string::npos && n.rfind("." + name.substr(0, 183), 0) == 0) out.push_back(n);
    return out;
  };

  PlayOptions kill_it;
  kill_it.stop_at = "fsync:.kalvoro-";
  kill_it.while_stopped = [](pid_t pid) { ::kill(pid, SIGKILL); };
  const Played p = play_session(f, "p", READ + output_file(n2, 1) + WHOLE_RUN + twice + LEAVE, kill_it);
  ASSERT_EQ(p.signal, SIGKILL) << p.output << p.transcript;
  const std::vector<std::string> leftover = copies_of(n2);
  ASSERT_EQ(leftover.size(), 1u);

  std::string in_progress, look_alike;
  Played b;
  PlayOptions stand;
  stand.stop_at = "fsync:.kalvoro-";
  stand.while_stopped = [&](pid_t) {
    std::vector<std::string> now = copies_of(n1);
    for (const std::string& n : leftover) now.erase(std::remove(now.begin(), now.end(), n), now.end());
    ASSERT_EQ(now.size(), 1u);
    in_progress = now[0];
    look_alike = in_progress.substr(0, in_progress.size() - 6) + "QQQQQQ";
    f.write(look_alike, "left over");
    b = play_session(f, "b", READ + output_file(n2, 1) + "answer yes\n" + LEAVE);
    EXPECT_FALSE(f.exists(leftover[0])) << "the leftover of the name opened stays";
    EXPECT_TRUE(f.exists(in_progress)) << "another program's copy in progress was removed";
    EXPECT_TRUE(f.exists(look_alike)) << "a copy of another name was removed";
  };
  const Played a = play_session(f, "a", READ + output_file(n1, 1) + WHOLE_RUN + twice + LEAVE, stand);
  EXPECT_EQ(b.status, 0) << b.output << b.transcript;
  ASSERT_EQ(a.status, 0) << a.output << a.transcript;
  EXPECT_EQ(a.transcript.find("not written"), std::string::npos) << a.transcript;
  std::set<long> keys;
  for (const std::string& l : lines_of(f.read(n1))) keys.insert(rfine_key(l));
  EXPECT_EQ(keys.size(), std::size_t(EXAMPLE));
  EXPECT_EQ(lines_of(f.read(n1)).size(), std::size_t(EXAMPLE));

  const Played c = play_session(f, "c", READ + output_file(n1, 1) + "answer no\n" + LEAVE);
  EXPECT_EQ(c.status, 0) << c.output << c.transcript;
  EXPECT_FALSE(f.exists(look_alike));
  EXPECT_EQ(copies_of(n1), std::vector<std::string>{});
}

// A new file in a folder where no file can be created: refused in a box
// that names the folder and its permission (the dialogue asks again where
// there is one), and nothing is left there. Played by another user when the
// test runs as root.
TEST(FileGuardSession, ANewFileInAFolderThatTakesNoneIsRefusedWithItsPermission) {
  SessionFolder f(OPEN_TO_ALL);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0777), 0);
  const std::string as = another_user();
  if (!can_run_as(as)) GTEST_SKIP() << "setpriv cannot run a program as nobody here";
  f.copy_example("alanine.rfl", "ro/alanine.rfl");
  f.write(".config/kalvoro/.keep", "");
  ASSERT_EQ(::chmod(f.path("ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(f.path(".config/kalvoro").c_str(), 0555), 0);
  const std::string why = ": no file can be created in its folder ";
  const std::string script =
      "open \"Open Input Data File\" \"ro/alanine.rfl\"\npress \"Input Data file Format\" \"OK\"\n"
      "browse \"../alanine.par\"\n"
      "menu \"File/Open log file\"\nbrowse \"new.log\"\n" +
      box("ERROR", "new.log cannot be written" + why + f.path("ro/") + " (Permission denied). Choose another file") +
      "browse cancel\n"
      "menu \"File/Create Exp file\"\nbrowse \"new.exp\"\n" +
      box("ERROR", "new.exp cannot be written" + why + f.path("ro/") + " (Permission denied). Choose another file") +
      "browse cancel\n"
      "menu \"File/Create Cif\"\n" +
      box("Kalvoro", "alanine_kalvoro.cif cannot be written" + why + f.path("ro/") + " (Permission denied)") + LEAVE +
      box("Kalvoro", "The defaults file " + f.path(DEFAULTS_FILE) + " was not rewritten (no file can be created in "
                     "its folder " + f.path(".config/kalvoro/") +
                         " (Permission denied)): the next run starts without this run's folder and formats");
  PlayOptions o;
  o.as = as;
  const Played p = play_session(f, "ro", script, o);
  ::chmod(f.path("ro").c_str(), 0755);
  ::chmod(f.path(".config/kalvoro").c_str(), 0755);
  EXPECT_EQ(p.status, 0) << p.output << p.transcript;
  EXPECT_EQ(files_in(f.path("ro")), std::vector<std::string>{"alanine.rfl"});
  EXPECT_EQ(files_in(f.path(".config/kalvoro")), std::vector<std::string>{".keep"});
}

}  // namespace
}  // namespace kalvoro::testing
