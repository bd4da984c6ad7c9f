// The GUI as built at start-up: the master window's idle state, the dialogues
// hidden, and the built windows working with the routines that run them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "shell/gui_icons.h"
#include "shell/program_end.h"
#include "shell/small_windows.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

using platform::Kind;
using platform::Widget;

// Adds nothing to GuiTest, so each test reads the state that the fixture leaves.
class BuildGui : public GuiTest {};

TEST_F(BuildGui, BrowsePanelIsIdleWithOnlyExitInView) {
  EXPECT_EQ(PROGRAM_STATE.NBROWSE, 20);
  EXPECT_EQ(widget(1, 1).label, "Exit");
  EXPECT_EQ(widget(1, 1).status, GSTATUS_SELECTABLE);
  // The panel has NBROWSE (20) slots in row 1. Only slot 1, Exit, is selectable; slots 2 to 20 are
  // out of view.
  for (int32 j = 2; j <= 20; ++j) EXPECT_EQ(widget(1, j).status, GSTATUS_OUT_OF_VIEW) << "j " << j;
  EXPECT_TRUE(platform::usable(WIDGETS.WIDGET_ID(1, 1)));
  // After Exit is pressed, gmAction returns its code, 101.
  EXPECT_TRUE(platform::press(WIDGETS.WIDGET_ID(1, 1)));
  EXPECT_EQ(gmAction(), 101);
}

TEST_F(BuildGui, MasterWindowShownEveryDialogueHidden) {
  const Widget* master = platform::find(WIDGETS.MASTER_WINDOW);
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->shown);
  EXPECT_EQ(master->label, "KALVORO V3.5");
  int dialogues = 0;
  // Each dialogue widget must be hidden and be a child of the master window, and the count of them
  // must come to 13.
  for (const Widget& w : platform::widgets()) {
    if (w.kind != Kind::DIALOGUE) continue;
    ++dialogues;
    EXPECT_FALSE(w.shown) << w.label;
    EXPECT_EQ(w.parent, WIDGETS.MASTER_WINDOW) << w.label;
  }
  EXPECT_EQ(dialogues, 13);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  // Building shows the master window and nothing else, and asks nothing.
  EXPECT_EQ(platform::transcript(), (std::vector<std::string>{"show \"KALVORO V3.5\""}));
  EXPECT_TRUE(platform::boxes().empty());
  EXPECT_FALSE(platform::event_waiting());
  EXPECT_TRUE(platform::kit_open());
}

TEST_F(BuildGui, StepWindowAndWorkingWindowServeTheirRoutines) {
  float step = 0;
  // The script checks that widget 71 of window 6 holds 0.02, sets it to 0.05 and presses code 672.
  // ASK_STEP_SIZE must return the set value, and an empty failure text means every script line was
  // met.
  std::string failure = run_scripted(
      "expect value widget 6 71 0.02\n"
      "set widget 6 71 0.05\n"
      "press code 672\n",
      [&] { ASK_STEP_SIZE(step); });
  EXPECT_EQ(failure, "");
  EXPECT_FLOAT_EQ(step, 0.05f);
  // WORKING_WINDOW(1) shows widget 60 of window 6 and makes it the active window;
  // WORKING_WINDOW(0) hides it again.
  WORKING_WINDOW(1);
  EXPECT_TRUE(platform::find(WIDGETS.WIDGET_ID(6, 60))->shown);
  EXPECT_EQ(platform::active_window(), WIDGETS.WIDGET_ID(6, 60));
  WORKING_WINDOW(0);
  EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(6, 60))->shown);
}

TEST_F(BuildGui, BothIconsAreWellFormedImagesTheBackEndFindsByResource) {
  EXPECT_EQ(platform::find(WIDGETS.MASTER_WINDOW)->resource, ICON_WINDOW);
  EXPECT_EQ(widget(1, 99).resource, ICON_EMBLEM);
  // A resource number with no image, here 3, gives null.
  EXPECT_EQ(ICON_XPM(3), nullptr);
  for (int32 resource : {ICON_WINDOW, ICON_EMBLEM}) {
    SCOPED_TRACE(resource);
    const char* const* xpm = platform::icon_image(resource);
    ASSERT_NE(xpm, nullptr);
    EXPECT_EQ(xpm, ICON_XPM(resource));
    int width = 0, height = 0, colours = 0, per_pixel = 0;
    // The first XPM string holds width, height, colour count and characters per pixel. The image
    // must be square, wider than 15, with one character per pixel.
    std::istringstream(xpm[0]) >> width >> height >> colours >> per_pixel;
    ASSERT_GT(width, 15);
    ASSERT_EQ(width, height);
    ASSERT_EQ(per_pixel, 1);
    std::set<char> defined;
    // Each colour line starts with its pixel character, so the number of distinct characters
    // equals the colour count only if no character is defined twice.
    for (int i = 1; i <= colours; ++i) defined.insert(xpm[i][0]);
    EXPECT_EQ(static_cast<int>(defined.size()), colours);
    std::set<char> used;
    // Pixel rows follow the colour lines, starting at index 1 + colours. Each row must be exactly
    // width long and use only defined characters.
    for (int row = 0; row < height; ++row) {
      const std::string line = xpm[1 + colours + row];
      ASSERT_EQ(static_cast<int>(line.size()), width) << "row " << row;
      for (char c : line) {
        EXPECT_TRUE(defined.count(c)) << "row " << row << " uses " << c;
        used.insert(c);
      }
    }
    // At least three distinct characters in use rules out a blank image.
    EXPECT_GE(used.size(), 3u) << "an image, not a blank";
  }
}

}  // namespace
}  // namespace kalvoro::test
