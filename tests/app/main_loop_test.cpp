// The main program run in-process on session scripts, so that the records can
// be looked at after the session: the first reflection loaded by start-up,
// codes the main loop does not know, and "Open data file" cancelled at each
// stage or carried through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/session_fixture.h"
#include "data/defaults_file.h"
#include "data/work_file.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/script.h"
#include "records/records.h"
#include "shell/build_gui.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::slurp;

class MainLoop : public testing::InProcessSession {
 protected:
  void SetUp() override {
    InProcessSession::SetUp();
    example();
    // A second data set: the example under another title, without its first
    // reflection (2 0 0), so its first reflection is the example's second.
    std::string other = slurp(dir_ + "alanine.rfl");
    other.replace(other.find("L-ALANINE"), 9, "OTHER-SET");
    const auto first = other.find("\nR ");
    const auto second = other.find("\nR ", first + 1);
    other.erase(first, second - first);
    write("other.rfl", other);
  }
};

TEST_F(MainLoop, StartUpLoadsTheFirstReflectionAndPlotsNothing) {
  EXPECT_EQ(play(start() + "end\n"), -1);
  const CurrentReflection& c = CURRENT_REFLECTION;
  // examples/alanine.rfl: "R     1   2   0   0 ... 13.5060 ... 71   0.02000   1.00000   1I"
  EXPECT_EQ(c.ISEQ, 1);
  EXPECT_EQ(c.HKL(1), 2);
  EXPECT_EQ(c.HKL(2), 0);
  EXPECT_EQ(c.NSTEPS, 71);
  EXPECT_FLOAT_EQ(c.ANGLES(1), 13.506f);
  EXPECT_EQ(c.TYPE, 'I');
  EXPECT_EQ(c.COUNTS(1), 49.0f);
  EXPECT_EQ(PROGRAM_STATE.WORK_UNIT, 25);
  EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 1);
  EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, INPUT_FORMAT::STANDARD);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_NEAR(ORIENTATION.CELL(2), 12.343f, 1e-3f);  // the cell from the header's matrix
  // Type counts: 358 reflections and 27 standards, the 22 weak ones among them.
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(1), 22);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(6), 27);
  int32 total = 0;
  for (int k = 1; k <= 7; ++k) total += TYPE_COUNTS.TYPE_COUNT(k);
  EXPECT_EQ(total, 385);
  EXPECT_TRUE(platform::find(WIDGETS.GRAPHICS_FRAME)->drawing.empty());
}

TEST_F(MainLoop, CodesItDoesNotKnowChangeNothing) {
  BUILD_GUI();
  CURRENT_REFLECTION.ISEQ = 7;
  // The missing-parameter, layout and step windows are shown by hand, so that
  // their buttons reach the main loop, which ignores them as it ignores the
  // timer's ticks and the graphics frame.
  for (int32 w : {WIDGETS.WIDGET_ID(8, 10), WIDGETS.WIDGET_ID(4, 1), WIDGETS.WIDGET_ID(6, 70)}) gmDrawWindow(w);
  gmDefineTimerCallback(10, CALLBACK_CODES::TIMER);
  platform::clear_transcript();
  platform::ScriptedSession session(
      "ticks 3\n"
      "press code 200\n"
      "press code 811\n"
      "press code 470\n"
      "press code 672\n"
      "close\n"
      "answer no\n"
      "expect shown \"KALVORO\"\n"
      "end\n",
      dir_);
  bool ended = false;
  try {
    MAIN_EVENT_LOOP();
  } catch (const platform::ScriptEnd&) {
    ended = true;
  }
  session.finish();
  EXPECT_TRUE(ended);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 7);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "Are you sure you want to exit the program?");
  for (const std::string& line : platform::transcript()) {
    EXPECT_NE(line.rfind("browse", 0), 0u) << line;
    EXPECT_NE(line.rfind("open", 0), 0u) << line;
    EXPECT_NE(line.rfind("hide", 0), 0u) << line;
  }
}

// After the session the work file still reads on from where start-up left it.
int32 next_iseq() {
  int32 status = 0;
  const Vec<int32, 3> no_hkl;
  READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::NEXT, 0, no_hkl, status);
  return status == 0 ? CURRENT_REFLECTION.ISEQ : -status;
}

TEST_F(MainLoop, OpenDataFileCancelledInItsDialogueKeepsTheDataSetInUse) {
  EXPECT_EQ(play(start() +
                 "menu \"File/Open data file\"\n"
                 "open \"Open Input Data File\" cancel\n"
                 "expect text widget 1 40 \"alanine.rfl\"\n"
                 "end\n"),
            -1);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 1);
  EXPECT_EQ(PROGRAM_STATE.DATA_FILE.trimmed(), "alanine.rfl");
  EXPECT_EQ(next_iseq(), 2);
}

TEST_F(MainLoop, OpenDataFileWithTheParameterBrowserCancelledPutsThePreviousFileBack) {
  write("other.dat", slurp(dir_ + "other.rfl"));
  EXPECT_EQ(play(start() +
                 "menu \"File/Open data file\"\n"
                 "open \"Open Input Data File\" \"other.dat\"\n"
                 "expect toggle \"Input Data file Format\" \"Enraf CAD4\" on\n"
                 "press \"Input Data file Format\" \"OK\"\n"
                 "browse cancel\n"
                 "expect text widget 1 40 \"alanine.rfl\"\n"
                 "expect text widget 1 41 \" L-ALANINE P212121 MO KA EXAMPLE, SEED 1966\"\n"
                 "expect status widget 3 32 0\n"  // a new data file was chosen: the refinements wait
                 "end\n"),
            -1);
  const ProgramState& ps = PROGRAM_STATE;
  EXPECT_EQ(ps.DATA_OPEN, 1);
  EXPECT_EQ(ps.DATA_FILE.trimmed(), "alanine.rfl");
  EXPECT_EQ(ps.DATA_DIR.trimmed(), dir_);
  EXPECT_EQ(ps.INPUT_FORMAT, INPUT_FORMAT::STANDARD);
  EXPECT_FALSE(textio::is_open(UNIT::INPUT));  // the file not read is closed
  // The parameter file read before is still there to be read again ("Reset to Defaults").
  EXPECT_TRUE(textio::is_open(UNIT::PARAMETERS));
  EXPECT_EQ(textio::path_of(UNIT::PARAMETERS), "alanine.par");
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  EXPECT_EQ(next_iseq(), 2);
}

TEST_F(MainLoop, OpenDataFileReadsTheNewDataSetAndLoadsItsFirstReflection) {
  EXPECT_EQ(play(start() +
                 "menu \"File/Open data file\"\n"
                 "open \"Open Input Data File\" \"other.rfl\"\n"
                 "press \"Input Data file Format\" \"OK\"\n"
                 "browse \"alanine.par\"\n"
                 "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                 "expect text widget 1 40 \"other.rfl\"\n"
                 "expect text widget 1 41 \" OTHER-SET P212121 MO KA EXAMPLE, SEED 1966\"\n"
                 "end\n"),
            -1);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);  // the other set lacks the example's first reflection
  EXPECT_EQ(PROGRAM_STATE.DATA_FILE.trimmed(), "other.rfl");
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(6), 26);
  EXPECT_EQ(next_iseq(), 3);
}

TEST_F(MainLoop, CalcBackgroundThenTheExponentialLawAndShelxOutput) {
  EXPECT_EQ(play(start() +
                 "menu \"Utilities/Calc Background\"\n"
                 "expect box \"KALVORO\" \"End of File\"\n"
                 "expect shown \"Fixed Background Options\"\n"
                 "expect toggle widget 5 65 on\n"  // BACKGR 3 5 of the parameter file
                 "toggle \"Fixed Background Options\" \"Exp: BG = a exp(-b.2th) + c\" on\n"
                 "expect status widget 5 70 1\n"
                 "press \"Fixed Background Options\" \"Save + Exit\"\n"
                 "expect hidden \"Fixed Background Options\"\n"
                 "menu \"Parameters/Output format\"\n"
                 "toggle \"Output Format\" \"Shelx hkl\" on\n"
                 "press \"Output Format\" \"Save + Exit\"\n"
                 "menu \"Parameters/Backgrounds\"\n"
                 "expect toggle widget 5 64 on\n"
                 "press \"Fixed Background Options\" \"Quit\"\n"
                 "end\n"),
            -1);
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, BG_OPTION::EXPONENTIAL);
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::SHELX_HKL);
  // The example's backgrounds: a law and a table with nothing undefined. It
  // stops at 2theta = 44.97, so no point lies beyond 45 degrees for c.
  const Mat<float, 6, 3>& K = PROFILE_BLOCK.PKPAR;
  for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(K(1, j))) << j;
  EXPECT_EQ(K(1, 3), 0.0f);
  EXPECT_GT(K(1, 1), 0.0f);
  for (int j = 1; j <= 90; ++j) {
    EXPECT_TRUE(std::isfinite(BACKGROUND_SETTINGS.BGTAB(j))) << j;
    EXPECT_GE(BACKGROUND_SETTINGS.BGTAB(j), 0.0f) << j;
  }
  // With a matrix from the data file's header, Shelx output needs no warning.
  for (const auto& b : platform::boxes()) EXPECT_EQ(b.text.find("Refine UB"), std::string::npos);
  // The work file was rewound: the next reflection is the first.
  EXPECT_EQ(next_iseq(), 1);
}

}  // namespace
}  // namespace kalvoro
