// The "Utilities" commands of the reflection list in the program's own GUI:
// "Zref" with its menu change and working message, "Calc FWHM" in its window,
// "Delta-d/d" in the master window's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fitting/calc_fwhm.h"
#include "geometry/delta_d.h"
#include "geometry/zref.h"
#include "shell/fit_session.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

// Drives the reflection list's Utilities commands through the GuiTest fixture, then checks both
// the shared records and what the platform layer recorded: widget statuses, transcript lines,
// message boxes, the active window and display lists. Each test fills REFLECTION_LIST and the
// instrument or orientation records first. It then calls the command directly, or through
// run_scripted, whose script plays the user's part and returns an empty string when every step and
// expectation held. The helpers read a widget's status and look for an exact line in the
// transcript.
class UtilitiesCommands : public GuiTest {
 protected:
  static int32 status(int32 group, int32 j) { return widget(group, j).status; }
  static bool shown_in_transcript(const std::string& line) {
    const auto& t = platform::transcript();
    return std::find(t.begin(), t.end(), line) != t.end();
  }
  // A list of eight settings of one reflection, exact for the centring sums.
  static void eight_positions() {
    const float tt[8] = {40.5f, -40.5f, -40.5f, 40.5f, 40.5f, -40.5f, -40.5f, 40.5f};
    const float om[8] = {3.0f, 3.0f, -3.0f, -3.0f, -3.0f, -3.0f, 3.0f, 3.0f};
    const float chi[8] = {25.0f, 25.0f, 205.0f, 205.0f, 155.0f, 155.0f, -25.0f, -25.0f};
    for (int k = 1; k <= 8; ++k) {
      // Odd entries get indices 1 2 3 and even ones -1 -2 -3, so the list alternates a reflection
      // and its opposite.
      const int sign = k % 2 == 0 ? -1 : 1;
      for (int j = 1; j <= 3; ++j) REFLECTION_LIST.HKLREF(k, j) = sign * j;
      REFLECTION_LIST.ANGOBS(k, 1) = tt[k - 1];
      REFLECTION_LIST.ANGOBS(k, 2) = om[k - 1];
      REFLECTION_LIST.ANGOBS(k, 3) = chi[k - 1];
      // Phi is 10 for the first four settings and 190, half a turn on, for the last four.
      REFLECTION_LIST.ANGOBS(k, 4) = k <= 4 ? 10.0f : 190.0f;
    }
    REFLECTION_LIST.NREF = 8;
  }
};

TEST_F(UtilitiesCommands, ZrefGreysItselfWhateverItFindsAndTakesDownTheWorkingMessage) {
  // Run once with the eight settings and once with an empty list, so both box texts and the menu
  // change are checked.
  for (bool groups : {true, false}) {
    SCOPED_TRACE(groups ? "one group" : "no group");
    build_fresh_gui();
    ORIENTATION.UB_FLAG = 1;
    SET_REFINE_MENU(1, 0);  // a preprocess run ended
    // Entry 36 is greyed before the call, so its status of 1 afterwards shows that ZREF itself
    // enables it again.
    gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, 36), 0);
    if (groups) eight_positions();
    ZREF();
    EXPECT_EQ(status(3, 35), 0);  // "Zref"
    for (int32 j : {32, 33, 34, 36}) EXPECT_EQ(status(3, j), 1) << "Utilities entry " << j;
    EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 1);
    EXPECT_TRUE(shown_in_transcript("show \"Kalvoro\" (\"Working; Please wait...\")"))
        << "the working message was shown";
    EXPECT_FALSE(widget(6, 60).shown);
    EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
    ASSERT_FALSE(platform::boxes().empty());
    // Only the first 41 characters are compared; the no-group text is 32 characters long, so
    // substr returns all of it.
    EXPECT_EQ(platform::boxes().back().text.substr(0, 41),
              groups ? "    1 Reflection groups processed by Zref" : "No reflections processed by ZREF");
    if (groups) {
      // The eight settings leave one entry, which carries the first setting's 2theta, omega and
      // chi.
      EXPECT_EQ(REFLECTION_LIST.NREF, 1);
      EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, 1), 40.5f);
      EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, 2), 3.0f);
      EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, 3), 25.0f);
    }
  }
}

TEST_F(UtilitiesCommands, CalcFwhmShowsTheModelInItsWindowAndSavesTheEditedFields) {
  REFLECTION_LIST.PREPROCESSED = 1;
  // Widths on FWHM = 0.05 + 0.1 tan theta, at theta 10, 20 and 30 degrees.
  const float twotheta[3] = {20.0f, 40.0f, 60.0f};
  for (int i = 1; i <= 3; ++i) {
    REFLECTION_LIST.ANGOBS(i, 1) = twotheta[i - 1];
    REFLECTION_LIST.ANGOBS(i, 5) = 0.05f + 0.1f * std::tan(twotheta[i - 1] / 2.0f * 0.017453292f);
    REFLECTION_LIST.ANGOBS(i, 6) = 0.002f;
  }
  REFLECTION_LIST.NREF = 3;
  // Fields 2 and 3 show the intercept and slope fitted to the three widths; the edited slope, not
  // the fitted one, must reach PKPAR(2, 2) on Save.
  const std::string failure = run_scripted(
      "expect shown \"FWHM values from dataset\"\n"
      "expect value widget 6 2 0.050\n"
      "expect value widget 6 3 0.100\n"
      "set widget 6 3 0.125\n"
      "press \"FWHM values from dataset\" \"Save values\"\n"
      "expect hidden \"FWHM values from dataset\"\n",
      [] { CALC_FWHM(); });
  EXPECT_EQ(failure, "");
  EXPECT_NEAR(PROFILE_BLOCK.PKPAR(2, 1), 0.05f, 1e-6);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 2), 0.125f);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  // Quit with no edit must leave the saved slope as it was.
  EXPECT_EQ(run_scripted("press \"FWHM values from dataset\" \"Quit\"\n", [] { CALC_FWHM(); }), "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 2), 0.125f);
}

TEST_F(UtilitiesCommands, DeltaDDrawsInTheMasterWindowsFrame) {
  INSTRUMENT.WAVEL(1) = 0.71073f;
  // A reciprocal axis of 0.2 per Angstrom gives a cubic cell of 5 Angstrom, so reflection i 0 0
  // has d = 5 / i; the observed 2theta of 8.2 i lies near the computed one, 8.15 for i = 1.
  ORIENTATION.RCELL = Vec<float, 6>{{0.2f, 0.2f, 0.2f, 90.0f, 90.0f, 90.0f}};
  for (int i = 1; i <= 4; ++i) {
    REFLECTION_LIST.HKLREF(i, 1) = i;
    REFLECTION_LIST.ANGOBS(i, 1) = 8.2f * static_cast<float>(i);
  }
  REFLECTION_LIST.NREF = 4;
  DELTA_D();
  const auto& drawing = platform::display_list(WIDGETS.GRAPHICS_FRAME);
  ASSERT_FALSE(drawing.empty());
  EXPECT_EQ(drawing.back().text, "DELTA-D/D PLOT");
  EXPECT_EQ(PLOT_WINDOW.XMAX, 300.0f);  // the frame's limits, read anew
  EXPECT_EQ(PLOT_WINDOW.YMAX, 200.0f);
  // The title must also appear in the frame's SVG rendering, not only in its display list.
  const std::string svg = platform::frame_svg(WIDGETS.GRAPHICS_FRAME);
  EXPECT_NE(svg.find("DELTA-D/D PLOT"), std::string::npos);
}

}  // namespace
}  // namespace kalvoro::test
