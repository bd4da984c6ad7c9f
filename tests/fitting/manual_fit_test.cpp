// "Manual profile fit" on the bundled example, played by session scripts on
// the program's own windows: every button of the browse panel, the look-ups,
// the fitting dialogue's controls, what "Accept" writes (a rejected fit
// included), the counters, the end of the data, a read error, an empty work
// file and the master window closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "data/work_file.h"
#include "fitting/manual_fit.h"
#include "geometry/cell.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro::test {
namespace {

namespace tio = kalvoro::textio;

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// What one Rfine record says: 10 ISEQ + STD_INDEX in columns 62 to 68, the
// six flags from column 71, the intensity in columns 43 to 53.
struct Written {
  long key;
  std::string flags;
  double i;
};
Written read_rfine(const std::string& line) {
  Written w{};
  w.key = std::strtol(line.substr(61, 7).c_str(), nullptr, 10);
  w.flags = line.size() >= 76 ? line.substr(70, 6) : "";
  w.i = std::strtod(line.substr(42, 11).c_str(), nullptr);
  return w;
}

int fits_counted() {
  int n = 0;
  for (int k = 1; k <= 11; ++k) n += FIT_COUNTERS.FIT_COUNT(k);
  return n;
}

class ManualFit : public GuiTest {
 protected:
  std::string rfl, out;

  // The profile export's browser takes its name from the current folder.
  void SetUp() override {
    GuiTest::SetUp();
    folder_ = std::make_unique<testing::ScratchFolder>();
    ASSERT_EQ(::chdir(folder_->dir().c_str()), 0);
  }
  void TearDown() override {
    tio::close_all();
    std::remove(rfl.c_str());
    std::remove(out.c_str());
    folder_.reset();
    GuiTest::TearDown();
  }
  std::unique_ptr<testing::ScratchFolder> folder_;

  // The example as the program has it after reading it, its first reflection
  // on screen; an integrated data file ("Rfine") when asked for.
  void load(bool output, const std::function<void(std::vector<std::string>&)>& damage = {}) {
    rfl = testing::own_path(".rfl");
    out = testing::own_path(".int");
    std::vector<std::string> l = lines_of(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl");
    if (damage) damage(l);
    testing::write_lines(rfl, l);
    ASSERT_TRUE(tio::open(UNIT::PARAMETERS, std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par",
                          tio::OpenMode::READ_ONLY));
    READ_PAR_FILE();
    ASSERT_TRUE(tio::open(UNIT::WORK, rfl, tio::OpenMode::READ_ONLY));
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    int32 status = 0;
    READ_STD_HEADER(UNIT::WORK, status);
    OMTOB();
    RECIP_CELL_FROM_UB();
    FIND_DATA_LINE(UNIT::WORK, status);
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    ASSERT_EQ(CURRENT_REFLECTION.ISEQ, 1);
    if (!output) return;
    ASSERT_TRUE(tio::open(UNIT::OUTPUT, out, tio::OpenMode::NEW_OR_REPLACE));
    PROGRAM_STATE.OUTPUT_OPEN = 1;
    PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE;
    PROGRAM_STATE.OUTPUT_FILE = out;
  }
  static std::string run(const std::string& script) { return run_scripted(script, [] { MANUAL_FIT(); }); }
  std::vector<Written> written() {
    tio::flush(UNIT::OUTPUT);
    std::vector<Written> w;
    for (const std::string& l : lines_of(out)) w.push_back(read_rfine(l));
    return w;
  }
};

// Every button once; the ISEQ field shows where each one led.
TEST_F(ManualFit, EveryButtonOfTheBrowsePanel) {
  load(true);
  FIT_COUNTERS.FIT_COUNT(1) = 100;  // an earlier run's: added to, not zeroed
  const std::string failure = run(
      // What the command offers: the panel, "Accept" and "Reject" in the
      // places of "Start" and "Stop", the menus greyed.
      "expect shown \"Fitting Controls & Results\"\n"
      "expect status code 111 1\nexpect status code 112 1\nexpect status code 120 1\n"
      "expect status code 118 -1\nexpect status code 119 -1\n"
      "expect status widget 3 1 0\n"
      "expect value code 108 1\n"
      "press code 103\nexpect value code 108 2\n"  // Next
      "press code 102\nexpect value code 108 1\n"  // Previous
      "press code 102\nexpect value code 108 1\n"  // Previous at the first: the same again
      "press code 111\nexpect value code 108 2\n"  // Accept 1, on to 2
      "press code 112\nexpect value code 108 3\n"  // Reject 2, on to 3
      "set code 106 \" 0,8,0\"\npress code 106\nexpect value code 108 50\n"  // by indices
      "set code 108 12\npress code 108\nexpect value code 108 12\n"          // by sequence number
      "set code 106 \"9 9 99\"\npress code 106\n"                            // not there:
      "expect box \"KALVORO\" \"Reflection not found\"\nexpect value code 108 12\n"  // 12 again
      "set code 106 \"nonsense\"\npress code 106\nexpect value code 108 12\n"
      // FWHM no longer refined: the start values are recomputed, not fitted;
      // "Refit" then fits from the FWHM typed in.
      "toggle widget 4 32 off\n"
      "set widget 4 22 0.25\npress code 104\nexpect value widget 4 42 0.250\n"
      "press code 429\n"                            // Reset to Defaults: no fit
      "press code 120\nbrowse \"prof\" title \"Open Data File\"\n"  // Export
      "press code 120\nbrowse \"prof.dat\"\n"                     // and again, appended
      "press code 111\nexpect value code 108 13\n"  // Accept 12
      "press code 101\n");                          // Exit
  ASSERT_EQ(failure, "");
  // Fits: the start, Next, Previous twice, Accept, Reject, three look-ups
  // (the one not found refits the reflection shown), Refit, Accept.
  EXPECT_EQ(fits_counted(), 100 + 11);
  const std::vector<Written> w = written();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].key, 10 * 1 + 1);  // reflection 1 is standard 1
  EXPECT_EQ(w[1].key, 10 * 12 + 0);
  // Accepted, whatever the fit said (the letter beside the "F" keeps that).
  for (const Written& x : w) {
    EXPECT_EQ(x.flags[1], 'F') << x.key;
  }
  // Reflection 12 both times: two blocks of NSTEPS + 2 lines.
  const std::vector<std::string> prof = lines_of(folder_->dir() + "prof.dat");
  ASSERT_EQ(prof.size(), 2u * (91 + 2));
  EXPECT_EQ(prof[0], " PROFILE FOR REFLECTION HKL =     6    1    0\r");
  EXPECT_EQ(prof[93], prof[0]);
  // The idle master window again.
  EXPECT_FALSE(widget(4, 20).shown);
  for (int32 j = 2; j <= 20; ++j) EXPECT_EQ(widget(1, j).status, -1) << "browse widget " << j;
  for (int32 j = 1; j <= 4; ++j) EXPECT_EQ(widget(3, j).status, 1) << "menu title " << j;
  // The work file goes on after the last reflection read.
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 13);
}

// "Accept" is the user's verdict: a fit the limits rejected (a width above
// the FWHM limit) is written as accepted, the reason letter kept beside the
// "F", with the intensity and esd the fit refined (a clear peak, far from
// the measured zero the rejection's preset results would claim).
TEST_F(ManualFit, AcceptWritesARejectedFitAsAccepted) {
  load(true);
  const std::string failure = run("set widget 4 92 0.01\npress code 104\npress code 111\npress code 101\n");
  ASSERT_EQ(failure, "");
  const std::vector<std::string> l = lines_of(out);
  ASSERT_EQ(l.size(), 1u);
  const Written w = read_rfine(l[0]);
  EXPECT_EQ(w.flags.substr(1, 2), "FW");
  const double sigma = std::strtod(l[0].substr(54, 7).c_str(), nullptr);
  EXPECT_GT(sigma, 0.0);
  EXPECT_GT(w.i, 20.0 * sigma) << l[0];
  // The refit, and the next reflection fitted after "Accept" under the same limit.
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(REJECT_REASON::COUNT_INDEX(REJECT_REASON::WIDTH)), 2);
}

// Without an integrated data file there is nothing to accept into: "Accept"
// and "Reject" stay out of view, and "Next" at the last reflection ends the
// command after the reader's box.
TEST_F(ManualFit, WithoutAnOutputFileOnlyBrowsingAndTheEndOfTheData) {
  load(false);
  const std::string failure = run(
      "expect status code 111 -1\nexpect status code 112 -1\n"
      "set code 108 385\npress code 108\nexpect value code 108 385\n"
      "press code 103\nexpect box \"KALVORO\" \"End of File\"\n");
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(widget(4, 20).shown);
}

TEST_F(ManualFit, AcceptOnTheLastReflectionWritesItAndEndsTheCommand) {
  load(true);
  const std::string failure =
      run("set code 108 385\npress code 108\npress code 111\nexpect box \"KALVORO\" \"End of File\"\n");
  EXPECT_EQ(failure, "");
  const std::vector<Written> w = written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].key, 10 * 385 + 3);
}

// A count record that cannot be read: nothing is fitted from the half-read
// reflection; the command says so and ends.
TEST_F(ManualFit, AReadErrorEndsTheCommand) {
  load(true, [](std::vector<std::string>& l) {
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].rfind("R     2", 0) == 0) l[i + 1].replace(9, 8, "   12x45");
  });
  const std::string failure = run(
      "press code 103\n"
      "expect box \"Kalvoro\" \"Error reading the reflection work file: the command ends\"\n");
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(written().empty());
  EXPECT_FALSE(widget(4, 20).shown);
}

TEST_F(ManualFit, NothingLoadedNothingToFit) {
  const std::string failure =
      run("expect box \"Kalvoro\" \"No reflection is loaded: there is nothing to fit\"\n");
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(widget(4, 20).shown);
}

// As while no command runs: the exit question; No goes on with the fit, Yes
// ends the program.
TEST_F(ManualFit, ClosingTheMasterWindowAsksFirst) {
  load(true);
  try {
    run("close\n"
        "expect box \"KALVORO\" \"Are you sure you want to exit the program?\"\n"
        "answer no\n"
        "press code 103\n"  // Next: the fit goes on after a No
        "close\n"
        "answer yes\n");
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
}

}  // namespace
}  // namespace kalvoro::test
