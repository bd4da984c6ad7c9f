// The program's windows laid out: dialogues grown to hold widgets placed
// beyond the size they are given, radio toggles inside their boxes, and the
// master window's layout as a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/layout.h"
#include "support/files.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

using platform::GridRect;

class GuiLayout : public GuiTest {};

TEST_F(GuiLayout, DialoguesGrowToHoldWhatStandsBeyondTheirGivenSize) {
  struct Case {
    int32 g, j;
    GridRect extent;
  };
  const Case cases[] = {
      {4, 20, {24, 10, 17, 10}},  // given 11 by 8: the upper limits reach x 17, the headings y 10
      {5, 1, {10, 12, 12, 6}},    // labels 12 wide in a window given 10
      {6, 30, {10, 10, 10, 12}},  // headings at y 11
      {6, 20, {20, 10, 12, 5}},   // the list box reaches x 12
      {5, 30, {5, 7, 13, 8}},     // the heading "c" at x 12
      {4, 1, {10, 12, 10, 11}},   // fits as given
      {5, 60, {10, 10, 10, 10}},
      {6, 70, {10, 10, 10, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::window_extent(WIDGETS.WIDGET_ID(c.g, c.j)), c.extent) << c.g << "," << c.j;
  EXPECT_EQ(platform::window_extent(WIDGETS.MASTER_WINDOW), (GridRect{5, 5, 20, 19}));
  EXPECT_EQ(platform::grid_across(), 32);
  EXPECT_EQ(platform::grid_down(), 24);
}

// Where the windows stand on screens of several sizes (with room for frames
// of FRAME_SIDE pixels and titles of FRAME_TOP): every one inside the screen;
// the fitting dialogue right of the master window where the screen is wide
// enough, at the screen's right edge, clear of the master window's plot
// centre, where it is not; "Preprocessing Control" clear of the fitting
// dialogue.
TEST_F(GuiLayout, WindowsStandInsideTheScreenTheFittingDialogueBesideTheMasterWindow) {
  using platform::PixelRect;
  struct Screen {
    int w, h;
    bool side_by_side;
  };
  const Screen screens[] = {{1024, 768, true}, {1280, 1024, true}, {1920, 1080, true}, {2560, 1600, true},
                            {800, 600, false}};
  const int bars = 47;
  const int32 master = WIDGETS.MASTER_WINDOW, fitting = WIDGETS.WIDGET_ID(4, 20), pre = WIDGETS.WIDGET_ID(5, 1);
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    platform::ScreenGeometry g{s.w, s.h, 0, 0, bars, {}};
    platform::grid_unit(s.w, s.h, g.unit_x, g.unit_y, bars);
    EXPECT_LE(g.unit_x, s.w / 32);
    EXPECT_GE(g.unit_x, std::min(s.w / 32, platform::SMALLEST_UNIT));
    for (const platform::Widget& w : platform::widgets()) {
      if (w.kind != platform::Kind::DIALOGUE && w.kind != platform::Kind::MASTER_WINDOW) continue;
      const PixelRect r = platform::screen_place(w.id, g);
      EXPECT_GE(r.x, 0) << w.label;
      EXPECT_GE(r.y, 0) << w.label;
      EXPECT_LE(r.x + r.w + 2 * platform::FRAME_SIDE, s.w) << w.label;
      EXPECT_LE(r.y + r.h + platform::FRAME_TOP + platform::FRAME_SIDE, s.h) << w.label;
    }
    const PixelRect m = platform::screen_place(master, g);
    const PixelRect f = platform::screen_place(fitting, g);
    const PixelRect p = platform::screen_place(pre, g);
    if (s.side_by_side) {
      EXPECT_GE(f.x, m.x + m.w + 2 * platform::FRAME_SIDE) << "the fitting dialogue covers the master window";
    } else {
      // The plot's middle (the frame spans grid x 1 to 19 of the master window) stays in view.
      EXPECT_GT(f.x, m.x + 10 * g.unit_x);
    }
    EXPECT_TRUE(p.x + p.w + 2 * platform::FRAME_SIDE <= f.x || p.y >= f.y + f.h || f.y >= p.y + p.h)
        << "\"Preprocessing Control\" covers the fitting dialogue";
  }
}

TEST_F(GuiLayout, RadioTogglesStandInsideTheirBoxTopToBottom) {
  // "Input Data file Format": the box at (1, 2), "Xcalibur" at (1, 6) in it, "Standard" at (1, 0).
  EXPECT_EQ(platform::place_in_window(WIDGETS.WIDGET_ID(4, 3)), (GridRect{2, 8, 6, 1}));
  EXPECT_EQ(platform::place_in_window(WIDGETS.WIDGET_ID(4, 10)), (GridRect{2, 2, 6, 1}));
  EXPECT_EQ(platform::place_in_window(WIDGETS.WIDGET_ID(4, 2)), (GridRect{1, 2, 7, 7}));
  // "Output Format": the toggles fill the box as given.
  EXPECT_EQ(platform::place_in_window(WIDGETS.WIDGET_ID(5, 94)), (GridRect{1, 4, 5, 1}));
  EXPECT_EQ(platform::place_in_window(WIDGETS.WIDGET_ID(5, 91)), (GridRect{1, 1, 6, 4}));
  // In every box each toggle stands above the next, none on another.
  for (int32 box : {WIDGETS.WIDGET_ID(4, 2), WIDGETS.WIDGET_ID(5, 61), WIDGETS.WIDGET_ID(5, 91)}) {
    int32 last_y = 1000;
    for (const platform::Widget& w : platform::widgets()) {
      if (w.parent != box) continue;
      const GridRect r = platform::place_in_window(w.id);
      EXPECT_LT(r.y, last_y) << w.label;
      last_y = r.y;
    }
  }
}

TEST_F(GuiLayout, MasterWindowLayoutMatchesItsPicture) {
  const std::string svg = platform::window_layout_svg(WIDGETS.MASTER_WINDOW, 24);
  const std::string path = std::string(KALVORO_SOURCE_DIR) + "/tests/shell/golden/master_window_layout.svg";
  if (std::getenv("KALVORO_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << svg;
  EXPECT_EQ(svg, testing::slurp(path)) << "the picture is " << path
                                      << "; after a deliberate change run with KALVORO_UPDATE_GOLDEN=1";
}

}  // namespace
}  // namespace kalvoro::test
