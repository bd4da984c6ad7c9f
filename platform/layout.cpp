// The layout grid and widget rectangles, and the SVG picture of a window's layout.
#include "platform/layout.h"

#include <algorithm>
#include <cstdio>

#include "platform/model.h"
#include "platform/model_state.h"

namespace kalvoro::platform {

namespace {

bool has_place(Kind k) {
  switch (k) {
    case Kind::ICON:
    case Kind::PUSH_BUTTON:
    case Kind::TEXT_ENTRY:
    case Kind::VALUE_ENTRY:
    case Kind::TOGGLE:
    case Kind::RADIO_BOX:
    case Kind::LIST_BOX:
    case Kind::GRAPHICS_FRAME:
      return true;
    default:
      return false;
  }
}

// Grows r to hold o.
void hold(GridRect& r, const GridRect& o) {
  r.w = std::max(r.w, o.x + o.w - r.x);
  r.h = std::max(r.h, o.y + o.h - r.y);
}

GridRect given(const Widget& w) { return {w.x, w.y, w.width, w.height}; }

// A radio box in its window, grown to hold its toggles (placed relative to it).
GridRect box_rect(const Widget& box) {
  GridRect r = given(box);
  for (const Widget& t : widgets())
    if (t.kind == Kind::TOGGLE && t.parent == box.id) hold(r, {r.x + t.x, r.y + t.y, t.width, t.height});
  return r;
}

}  // namespace

int32 grid_across() { return detail::state().grid_across; }
int32 grid_down() { return detail::state().grid_down; }

bool placed(int32 id) {
  const Widget* w = find(id);
  return w && has_place(w->kind) && window_of(id) != 0;
}

GridRect place_in_window(int32 id) {
  if (!placed(id)) return {};
  const Widget& w = *find(id);
  if (w.kind == Kind::RADIO_BOX) return box_rect(w);
  const Widget* box = find(w.parent);
  if (w.kind == Kind::TOGGLE && box && box->kind == Kind::RADIO_BOX)
    return {box->x + w.x, box->y + w.y, w.width, w.height};
  return given(w);
}

GridRect window_extent(int32 window) {
  const Widget* win = find(window);
  if (!win || (win->kind != Kind::MASTER_WINDOW && win->kind != Kind::DIALOGUE)) return {};
  GridRect size{0, 0, win->width, win->height};
  for (const Widget& w : widgets())
    if (w.id != window && placed(w.id) && window_of(w.id) == window) hold(size, place_in_window(w.id));
  return {win->x, win->y, size.w, size.h};
}

PixelRect to_pixels(const GridRect& r, int32 window_height, int unit_x, int unit_y) {
  return {r.x * unit_x, (window_height - r.y - r.h) * unit_y, r.w * unit_x, r.h * unit_y};
}

void grid_unit(int screen_width, int screen_height, int& unit_x, int& unit_y) {
  const int across = grid_across() > 0 ? grid_across() : 32;
  const int down = grid_down() > 0 ? grid_down() : 24;
  unit_x = std::max(1, screen_width / across);
  unit_y = std::max(1, screen_height / down);
}

namespace {

const char* fill_of(Kind k) {
  switch (k) {
    case Kind::PUSH_BUTTON: return "#dde4ee";
    case Kind::GRAPHICS_FRAME: return "#ffffff";
    case Kind::RADIO_BOX: return "none";
    case Kind::TOGGLE: return "#eef2e4";
    case Kind::LIST_BOX: return "#f4eee0";
    case Kind::ICON: return "#e8e0f0";
    default: return "#f8f8f8";
  }
}

// What the widget shows, for its rectangle.
std::string caption(const Widget& w) {
  switch (w.kind) {
    case Kind::PUSH_BUTTON: return w.label;
    case Kind::TOGGLE: return std::string(w.state ? "[x] " : "[ ] ") + w.label;
    case Kind::TEXT_ENTRY: return w.text;
    case Kind::VALUE_ENTRY: return shown_value(w);
    case Kind::LIST_BOX: return w.entries.empty() ? std::string() : w.entries.front();
    case Kind::ICON: return "icon " + std::to_string(w.resource);
    case Kind::GRAPHICS_FRAME: return "graphics frame";
    default: return {};
  }
}

}  // namespace

std::string window_layout_svg(int32 window, int unit) {
  const Widget* win = find(window);
  if (unit < 4) unit = 4;
  const GridRect extent = window_extent(window);
  const int W = extent.w * unit, H = extent.h * unit;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ececec\" stroke=\"#000000\"/>\n",
                W, H, W, H, W, H);
  std::string s = buf;
  if (win) s += "<title>" + detail::svg_escaped(win->label) + "</title>\n";
  for (const Widget& w : widgets()) {
    if (w.id == window || !placed(w.id) || window_of(w.id) != window) continue;
    const PixelRect p = to_pixels(place_in_window(w.id), extent.h, unit, unit);
    const char* dash = w.status < 0 ? " stroke-dasharray=\"4 3\"" : "";
    const char* stroke = w.status == 0 ? "#a0a0a0" : (w.kind == Kind::RADIO_BOX ? "#4060a0" : "#303030");
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"%s\"%s>"
                  "<title>%s %d</title></rect>\n",
                  p.x, p.y, p.w, p.h, w.status < 0 ? "none" : fill_of(w.kind), stroke, dash, kind_name(w.kind), w.id);
    s += buf;
    const std::string text = caption(w);
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"%d\" fill=\"%s\" "
                  "xml:space=\"preserve\">",
                  p.x + 2, p.y + p.h - unit / 4, unit / 2, w.status == 1 ? "#000000" : "#909090");
    s += buf + detail::svg_escaped(text) + "</text>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace kalvoro::platform
