// Where windows and widgets stand: the layout grid that gmDefineGuiGrid
// defines, and the one routine that turns a widget's grid place into a
// rectangle in its window. A desktop back end draws from it; the SVG picture
// of a window's layout shows it.
//
// Places are in whole grid units, x from the window's left edge and y
// upwards from its bottom edge. Toggles of a radio box are placed relative to
// their box. A window given a smaller size than its widgets need grows to hold
// them, and so does a radio box for its toggles, keeping every relative place.
#pragma once

#include <cstdint>
#include <string>

namespace kalvoro::platform {

using int32 = std::int32_t;

struct GridRect {
  int32 x = 0, y = 0, w = 0, h = 0;
  bool operator==(const GridRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The grid as defined (units across and down the screen); 0, 0 before.
int32 grid_across();
int32 grid_down();

// Whether the widget has a place in its window (buttons, entries, toggles,
// boxes, lists, icons, graphics frames; not menus, status bars or windows).
bool placed(int32 widget);
// The widget's rectangle in its window; a radio toggle's is offset by its
// box's place; a radio box's is grown to hold its toggles. All zero for a
// widget without a place.
GridRect place_in_window(int32 widget);
// The window's place on the screen (x, y as given) and its size: the size
// given, grown to hold every widget placed in it, in view or not.
GridRect window_extent(int32 window);

// A pixel rectangle with y counted down from the top of the window's client area.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// The rectangle of place within a window of height window_height (grid units),
// for a grid unit of unit_x by unit_y pixels.
PixelRect to_pixels(const GridRect& place, int32 window_height, int unit_x, int unit_y);
// The pixel size of one grid unit on a screen of the given size (at least 1).
void grid_unit(int screen_width, int screen_height, int& unit_x, int& unit_y);

// The window's layout as an SVG picture: one rectangle per placed widget with
// its label, text or shown value; widgets out of view dashed, greyed ones grey.
std::string window_layout_svg(int32 window, int unit = 24);

}  // namespace kalvoro::platform
