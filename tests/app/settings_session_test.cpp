// "Calc Background", "Backgrounds" and "Output format" reached from the menus
// of the running program on the example data set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/build_gui.h"
#include "app/main_program.h"
#include "app/program_end.h"
#include "data/records.h"
#include "platform/model.h"
#include "platform/script.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

// Each test gets fresh records and platform state, a folder of its own holding the example's data
// and parameter files, and runs the program in-process so the records can be checked once the
// session is over.
class SettingsSession : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::set_widget_locator(&WIDGET_AT);
    char cwd[4096];
    // The starting folder is kept so TearDown can return to it, whatever folder the session leaves
    // current.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    dir_ = testing::own_path("_dir/");
    // Clearing out an earlier run's folder leaves only the two example files, so no stale output
    // can feed the session.
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    for (const char* f : {"alanine.rfl", "alanine.par"})
      std::ofstream(dir_ + f) << testing::slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/" + f);
  }
  void TearDown() override {
    textio::close_all();
    platform::set_widget_locator(nullptr);
    platform::reset();
    if (::chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    // On failure the folder is kept, so its files can still be examined.
    if (!HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void play(const std::string& commands) {
    // Every script opens the example as start-up does, then runs the test's commands, and ends
    // with "end" so the session stops through ScriptEnd.
    platform::ScriptedSession session(
        "open \"Open Input Data File\" \"alanine.rfl\"\n"
        "press \"Input Data file Format\" \"OK\"\n"
        "browse \"alanine.par\"\n"
        "expect box \"KALVORO\" \"Data File read in successfully\"\n" +
            commands + "end\n",
        dir_);
    try {
      MAIN_PROGRAM();
    } catch (const platform::ScriptEnd&) {
    } catch (const ProgramEnded& e) {
      // The scripts never choose a way out, so ProgramEnded means the program quit on its own, and
      // the test fails.
      ADD_FAILURE() << "the program ended: " << e.message;
    }
    session.finish();
  }
  std::string dir_, cwd_;
};

TEST_F(SettingsSession, CalcBackgroundThenTheExponentialLawAndShelxOutput) {
  // The background choice is changed and saved, the output format set, then Backgrounds is
  // reopened and left with Quit, which saves nothing.
  play(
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
      "press \"Fixed Background Options\" \"Quit\"\n");
  // Both saved choices must survive the later Quit.
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, BG_OPTION::EXPONENTIAL);
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::SHELX_HKL);
  // The example's backgrounds: a positive law and table, nothing undefined.
  const Mat<float, 6, 3>& K = PROFILE_BLOCK.PKPAR;
  for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(K(1, j))) << j;
  // The example stops at 2theta = 44.97: no point beyond 45 degrees for c.
  EXPECT_EQ(K(1, 3), 0.0f);
  EXPECT_GT(K(1, 1), 0.0f);
  // BGTAB is indexed from 1 to 90, and every entry must be finite and not negative.
  for (int j = 1; j <= 90; ++j) {
    EXPECT_TRUE(std::isfinite(BACKGROUND_SETTINGS.BGTAB(j))) << j;
    EXPECT_GE(BACKGROUND_SETTINGS.BGTAB(j), 0.0f) << j;
  }
  // With a matrix from the data file's header, Shelx output needs no warning.
  for (const auto& b : platform::boxes()) EXPECT_EQ(b.text.find("Refine UB"), std::string::npos);
}

}  // namespace
}  // namespace kalvoro
