// "Fixed Background Options" on the scripted back end: the toggles act at
// once, "Quit" reads no field, "Save + Exit" reads the fields of the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/std_fixture.h"
#include "fitting/background.h"
#include "textio/channels.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

// run plays the script against BACKGROUND_DIALOG and returns "" when every item of it was met.
class BackgroundDialog : public GuiTest {
 protected:
  static std::string run(const std::string& script) { return run_scripted(script, [] { BACKGROUND_DIALOG(); }); }
};

// For each option, the row gives the expected status of the coefficient fields 70 to 72, the step
// field 73 and the label 74, with 1 shown and -1 hidden. Option 2 shows coefficients, option 3
// steps, and 0, 1 and 9 show none. Only options 0 to 3 have a toggle, 62 plus the option.
TEST_F(BackgroundDialog, EachOptionShowsItsOwnFields) {
  struct Row {
    int32 option;
    int32 coeffs, steps, label;
  };
  const std::vector<Row> rows = {{0, -1, -1, -1}, {1, -1, -1, -1}, {2, 1, -1, 1}, {3, -1, 1, 1}, {9, -1, -1, -1}};
  // These are set once, before the loop, and checked after it: the fields hold the stored values
  // whatever option is shown.
  PROFILE_BLOCK.PKPAR(1, 1) = 812.5f;
  PROFILE_BLOCK.PKPAR(1, 2) = 0.061f;
  PROFILE_BLOCK.PKPAR(1, 3) = 37.0f;
  BACKGROUND_SETTINGS.NSTEP_BG = 6;
  for (const Row& r : rows) {
    BACKGROUND_SETTINGS.BG_OPTION = r.option;
    SHOW_BACKGROUND_OPTIONS();
    for (int j = 70; j <= 72; ++j) EXPECT_EQ(widget(5, j).status, r.coeffs) << r.option;
    EXPECT_EQ(widget(5, 73).status, r.steps) << r.option;
    EXPECT_EQ(widget(5, 74).status, r.label) << r.option;
    if (r.option <= 3) {
      EXPECT_EQ(widget(5, 62 + r.option).state, 1) << r.option;
    }
    EXPECT_TRUE(widget(5, 60).shown);
  }
  EXPECT_EQ(widget(5, 70).value, 812.5f);
  EXPECT_EQ(widget(5, 71).value, 0.061f);
  EXPECT_EQ(widget(5, 72).value, 37.0f);
  EXPECT_EQ(widget(5, 73).value, 6.0f);
}

// The Spline toggle sets BG_OPTION to 1 at once and hides field 70. Quit reads no field, so the
// 99.0 typed there never reaches PKPAR, which stays 5, and the master window is active again.
TEST_F(BackgroundDialog, QuitAfterAToggleKeepsTheOptionButNoField) {
  BACKGROUND_SETTINGS.BG_OPTION = 2;
  PROFILE_BLOCK.PKPAR(1, 1) = 5.0f;
  EXPECT_EQ(run("expect shown \"Fixed Background Options\"\n"
                "expect toggle widget 5 64 on\n"
                "set widget 5 70 99.0\n"
                "toggle \"Fixed Background Options\" \"Spline\" on\n"
                "expect status widget 5 70 -1\n"
                "press \"Fixed Background Options\" \"Quit\"\n"
                "expect hidden \"Fixed Background Options\"\n"),
            "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 1);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 1), 5.0f);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
}

// Code 579 saves here. Only the chosen option's fields are read: option 3 reads 7.9 as the step
// count 7, and option 2 reads the three coefficients while leaving NSTEP_BG at 7.
TEST_F(BackgroundDialog, SaveReadsTheFieldsOfTheChosenOption) {
  BACKGROUND_SETTINGS.BG_OPTION = 0;
  EXPECT_EQ(run("toggle widget 5 65 on\n"
                "expect status widget 5 73 1\n"
                "set widget 5 73 7.9\n"
                "press code 579\n"),
            "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
  EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 7);

  EXPECT_EQ(run("toggle widget 5 64 on\n"
                "set widget 5 70 1500\n"
                "set widget 5 71 0.08\n"
                "set widget 5 72 120\n"
                "press code 579\n"),
            "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 2);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 1), 1500.0f);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 2), 0.08f);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 3), 120.0f);
  EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 7) << "the step count is not read for option 2";
}

// 0.5 becomes 0 steps, and -3 and 1e9 fall outside 1 to 500. Each is refused with one box naming
// the kept value of 5.
TEST_F(BackgroundDialog, AStepCountThatLeavesNoStepIsRefused) {
  BACKGROUND_SETTINGS.BG_OPTION = 3;
  BACKGROUND_SETTINGS.NSTEP_BG = 5;
  for (const char* typed : {"0.5", "-3", "1e9"}) {
    // The boxes are cleared on each pass so the count covers only this value's message.
    platform::clear_boxes();
    EXPECT_EQ(run(std::string("set widget 5 73 ") + typed + "\npress code 579\n"), "") << typed;
    EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 5) << typed;
    ASSERT_EQ(platform::boxes().size(), 1u) << typed;
    EXPECT_EQ(platform::boxes()[0].text, "nstep_bg must be 1 to 500: kept at 5");
  }
}

// CALC_BACKGROUND reads the six reflections to the end of the file, then shows the dialogue with
// the option 2 coefficient fields. Field 72 must already hold the new PKPAR(1,3), and code 578
// leaves the dialogue hidden.
TEST_F(BackgroundDialog, CalcBackgroundEndsInTheDialogueShowingTheNewLaw) {
  const std::string path = kalvoro::testing::own_path(".rfl");
  kalvoro::testing::write_lines(path, kalvoro::testing::data_set(kalvoro::testing::six_reflections()));
  ASSERT_TRUE(textio::open(UNIT::WORK, path, textio::OpenMode::READ_ONLY));
  BACKGROUND_SETTINGS.BG_OPTION = 2;
  EXPECT_EQ(run_scripted("expect box \"KALVORO\" \"End of File\"\n"
                         "expect shown \"Fixed Background Options\"\n"
                         "expect status widget 5 70 1\n"
                         "press code 578\n",
                         [] { CALC_BACKGROUND(); }),
            "");
  EXPECT_EQ(widget(5, 72).value, PROFILE_BLOCK.PKPAR(1, 3));
  EXPECT_FALSE(widget(5, 60).shown);
  textio::close(UNIT::WORK);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kalvoro::test
