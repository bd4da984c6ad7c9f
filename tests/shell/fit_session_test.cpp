// The end of a fitting command puts the master window back to idle, and the
// refinement entries of "Utilities" follow the preprocessed list.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/fit_session.h"
#include "platform/gino.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

class FitSession : public GuiTest {
 protected:
  static int32 status(int32 group, int32 j) { return widget(group, j).status; }
  // A fitting command under way: the fitting dialogue beside the master
  // window, the panel widgets of a manual fit in view, the titles greyed and
  // a scan in the frame.
  static void command_running() {
    gmDrawWindow(WIDGETS.WIDGET_ID(4, 20));
    for (int32 j : {2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 20}) gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), 1);
    for (int32 j = 1; j <= 4; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, j), 0);
    FRAACT(WIDGETS.GRAPHICS_FRAME);
    MOVTO2(10, 10);
    LINTO2(200, 150);
  }
  static long count(const std::string& line) {
    const auto& t = platform::transcript();
    return std::count(t.begin(), t.end(), line);
  }
};

TEST_F(FitSession, EndTwiceLeavesTheIdleMasterWindowBothTimes) {
  command_running();
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, 1), 0);  // what the command left on "Exit" stays
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, 36), 0);  // and the entries' statuses too
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    END_FIT_SESSION();
    EXPECT_TRUE(platform::display_list(WIDGETS.GRAPHICS_FRAME).empty());
    EXPECT_FALSE(widget(4, 20).shown);
    EXPECT_EQ(status(1, 1), 0);
    for (int32 j = 2; j <= 20; ++j) EXPECT_EQ(status(1, j), -1) << "browse widget " << j;
    for (int32 j = 1; j <= 4; ++j) EXPECT_EQ(status(3, j), 1) << "menu title " << j;
    EXPECT_EQ(status(3, 36), 0);
    EXPECT_TRUE(platform::find(WIDGETS.MASTER_WINDOW)->shown);
    // A scan drawn again is cleared again.
    MOVTO2(0, 0);
    LINTO2(1, 1);
  }
  EXPECT_EQ(count("hide \"Fitting Controls & Results\""), 1);
}

TEST_F(FitSession, AfterTheEndExitReachesTheMainLoopAsCode101) {
  command_running();
  END_FIT_SESSION();
  std::string failure = run_scripted("press \"KALVORO V3.5\" \"Exit\"\n", [] { EXPECT_EQ(gmAction(), 101); });
  EXPECT_EQ(failure, "");
  failure = run_scripted("press code 118\n", [] { gmAction(); });
  EXPECT_NE(failure.find("out of view"), std::string::npos) << failure;
}

TEST_F(FitSession, RefineMenuFollowsOnNozrefAndTheMatrix) {
  // Every entry starts out of view (-1), a status SET_REFINE_MENU never sets,
  // so that an entry it leaves alone shows.
  struct Case {
    int32 on, nozref, ub_flag;
    int32 calc_ub, calc_background, calc_fwhm, zref, delta_d, preprocessed;
  };
  const Case cases[] = {
      {0, 0, 0, 0, -1, 0, 0, 0, 0},   {0, 0, 1, 0, -1, 0, 0, 0, 0},  {0, 1, 0, 0, -1, 0, 0, 0, 0},
      {0, 2, 1, 0, -1, 0, 0, 0, 0},   {1, 0, 0, 1, 1, 1, 1, -1, 1},  {1, 0, 1, 1, 1, 1, 1, 1, 1},
      {1, 1, 0, 1, 1, 1, 0, -1, 1},   {1, 1, 1, 1, 1, 1, 0, 1, 1},   {2, 0, 1, 1, 1, 1, 1, 1, 1},
      {2, 2, 0, 1, 1, 1, 1, -1, 1},   {-1, 1, 1, 1, 1, 1, 0, 1, 1},  {1, -1, 0, 1, 1, 1, 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << " nozref " << c.nozref << " UB_FLAG " << c.ub_flag);
    for (int32 j = 31; j <= 36; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, j), -1);
    REFLECTION_LIST.PREPROCESSED = 7;
    ORIENTATION.UB_FLAG = c.ub_flag;
    SET_REFINE_MENU(c.on, c.nozref);
    EXPECT_EQ(status(3, 32), c.calc_ub);
    EXPECT_EQ(status(3, 33), c.calc_background);
    EXPECT_EQ(status(3, 34), c.calc_fwhm);
    EXPECT_EQ(status(3, 35), c.zref);
    EXPECT_EQ(status(3, 36), c.delta_d);
    EXPECT_EQ(status(3, 31), -1) << "Preprocess is not the routine's";
    EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, c.preprocessed);
  }
}

TEST_F(FitSession, DeltaDKeepsWhatAnEarlierCalcUbGaveItAfterAFailedOne) {
  SET_REFINE_MENU(0, 0);  // a data file chosen
  EXPECT_EQ(status(3, 36), 0);
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, 36), 1);  // a successful "Calc UB"
  ORIENTATION.UB_FLAG = 0;                          // a later failed one
  SET_REFINE_MENU(1, 0);                            // a preprocess run
  EXPECT_EQ(status(3, 36), 1);
  std::string failure = run_scripted("menu \"Utilities/Delta-d/d\"\n", [] { EXPECT_EQ(gmAction(), 336); });
  EXPECT_EQ(failure, "");
}

TEST_F(FitSession, RoutinesDoNothingHarmfulBeforeTheGuiExists) {
  platform::reset();
  RESET_RECORDS();
  END_FIT_SESSION();
  SET_REFINE_MENU(1, 1);
  EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 1);
  EXPECT_TRUE(platform::widgets().empty());
}

}  // namespace
}  // namespace kalvoro::test
