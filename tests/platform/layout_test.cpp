// The layout grid: places in windows with y counted upwards, radio toggles
// inside their box, windows and boxes grown to hold what is placed in them,
// and the pixel rectangles a desktop back end draws.
#include "kit_fixture.h"
#include "platform/layout.h"

namespace kalvoro::test {
namespace {

using platform::GridRect;
using platform::PixelRect;

class Layout : public KitTest {};

TEST_F(Layout, GridIsKeptAsDefined) {
  EXPECT_EQ(platform::grid_across(), 0);
  gmDefineGuiGrid(32, 24);
  EXPECT_EQ(platform::grid_across(), 32);
  EXPECT_EQ(platform::grid_down(), 24);
  int ux = 0, uy = 0;
  platform::grid_unit(1280, 960, ux, uy);
  EXPECT_EQ(ux, 40);
  EXPECT_EQ(uy, 40);
  platform::grid_unit(10, 10, ux, uy);  // never a unit of no pixels
  EXPECT_EQ(ux, 1);
  EXPECT_EQ(uy, 1);
}

TEST_F(Layout, PlacesAreInTheirWindowRadioTogglesInTheirBox) {
  SmallGui g;
  g.build();
  struct Case {
    int32 widget;
    GridRect place;
  };
  const Case cases[] = {
      {g.exit_button, {16, 0, 2, 1}},
      {g.frame, {1, 4, 18, 12}},
      {g.step_field, {7, 5, 2, 1}},
      {g.opt_a, {2, 5, 6, 1}},  // the box stands at (1, 2); the toggle at (1, 3) in it
      {g.opt_c, {2, 3, 6, 1}},
      {g.radio, {1, 2, 7, 4}},  // given 3 high, grown to hold "Alpha" up to y 6
      {g.open_entry, {0, 0, 0, 0}},  // menus have no place
      {g.master, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::place_in_window(c.widget), c.place) << c.widget;
  EXPECT_TRUE(platform::placed(g.list));
  EXPECT_FALSE(platform::placed(g.bar));
}

TEST_F(Layout, WindowsGrowToHoldTheirWidgetsInViewOrNot) {
  SmallGui g;
  g.build();
  // "Options" is given 10 by 6; its list box reaches x 12. The master window holds all it has.
  EXPECT_EQ(platform::window_extent(g.dialogue), (GridRect{10, 10, 12, 6}));
  EXPECT_EQ(platform::window_extent(g.master), (GridRect{5, 5, 20, 19}));
  gmSetWidgetStatus(g.list, -1);
  EXPECT_EQ(platform::window_extent(g.dialogue).w, 12) << "a window keeps its size when a widget leaves the view";
  int32 tall = gmCreateComplexDialogueBox(g.master, 1, 1, 4, 2, GWINDOW_DIALOGUE, "Tall");
  int32 box = gmCreateRadioBox(tall, 0, 1, 3, 1);
  gmCreateToggleButton(box, 0, 5, 3, 1, "Top", 1);
  EXPECT_EQ(platform::window_extent(tall), (GridRect{1, 1, 4, 7}));
  EXPECT_EQ(platform::window_extent(g.ok), (GridRect{})) << "a widget is no window";
}

TEST_F(Layout, PixelRectanglesCountDownFromTheTop) {
  // A widget on the bottom row of a window 19 units high stands 18 units down.
  EXPECT_EQ(platform::to_pixels({16, 0, 2, 1}, 19, 10, 12), (PixelRect{160, 216, 20, 12}));
  EXPECT_EQ(platform::to_pixels({1, 17, 3, 1}, 19, 10, 12), (PixelRect{10, 12, 30, 12}));
  EXPECT_EQ(platform::to_pixels({0, 0, 20, 19}, 19, 10, 12), (PixelRect{0, 0, 200, 228}));
}

TEST_F(Layout, PictureOfAWindowShowsEachPlacedWidget) {
  SmallGui g;
  g.build();
  gmSetWidgetStatus(g.start, -1);
  const std::string svg = platform::window_layout_svg(g.dialogue, 10);
  EXPECT_NE(svg.find("width=\"120\" height=\"60\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(">[x] Alpha</text>"), std::string::npos);
  EXPECT_NE(svg.find(">0.0200</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Monoclinic-b</text>"), std::string::npos);
  const std::string master = platform::window_layout_svg(g.master, 10);
  EXPECT_NE(master.find("stroke-dasharray"), std::string::npos) << "out of view: dashed";
  EXPECT_EQ(master.find("Alpha"), std::string::npos) << "only the window's own widgets";
}

}  // namespace
}  // namespace kalvoro::test
