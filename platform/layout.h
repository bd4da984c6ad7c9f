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
#include <functional>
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
// Room kept for a window manager's frame: a border on each side and a title
// bar above the window.
constexpr int FRAME_SIDE = 4;
constexpr int FRAME_TOP = 30;
// The smallest grid unit chosen to bring windows side by side.
constexpr int SMALLEST_UNIT = 24;

// The pixel size of one grid unit on a screen of the given size (at least 1):
// the screen divided by the grid, and once the master window exists, no
// wider than lets it and the dialogue beside it (the fitting dialogue)
// stand side by side, and no taller than keeps the master window (with
// master_bars pixels of menu and status bar) on the screen; not below
// SMALLEST_UNIT for either.
void grid_unit(int screen_width, int screen_height, int& unit_x, int& unit_y, int master_bars = 0);

struct ScreenGeometry {
  int width = 0, height = 0;   // the screen
  int unit_x = 1, unit_y = 1;  // grid_unit
  int master_bars = 0;         // pixels the master window adds for its menu and status bar
  // A window's width in pixels where its columns are wider than the grid's
  // (a back end that widens them for their text); empty: the grid's.
  std::function<int(int32)> width_of;
};
// The dialogue that stands beside the master window: the widest of those
// placed from the master window's last grid column rightwards (the fitting
// dialogue). 0 when none.
int32 beside_master();
// Where a window stands on the screen (its client area, y down from the top):
// its grid place, the master window moved left so that the dialogue beside
// it fits at its right, that dialogue right of the master window's frame
// (at the screen's right edge when the screen is too narrow), any other
// dialogue clear of it where the screen leaves room, and every window inside
// the screen with room for its frame.
PixelRect screen_place(int32 window, const ScreenGeometry& geometry);

// The window's layout as an SVG picture: one rectangle per placed widget with
// its label, text or shown value; widgets out of view dashed, greyed ones grey.
std::string window_layout_svg(int32 window, int unit = 24);

}  // namespace kalvoro::platform
