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

int32 beside_master() {
  const GridRect m = window_extent(master_window());
  int32 best = 0;
  int32 widest = 0;
  for (const Widget& w : widgets()) {
    if (w.kind != Kind::DIALOGUE || w.x < m.x + m.w - 1) continue;
    const GridRect e = window_extent(w.id);
    if (e.w > widest) widest = e.w, best = w.id;
  }
  return best;
}

namespace {

bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

void grid_unit(int screen_width, int screen_height, int& unit_x, int& unit_y, int master_bars) {
  const int across = grid_across() > 0 ? grid_across() : 32;
  const int down = grid_down() > 0 ? grid_down() : 24;
  unit_x = std::max(1, screen_width / across);
  unit_y = std::max(1, screen_height / down);
  const Widget* master = find(master_window());
  if (!master) return;
  // The master window and the dialogue beside it side by side across the
  // screen, with their frames; on a small screen not below a unit that
  // keeps the fields legible (the dialogue then overlaps the plot's edge).
  const GridRect m = window_extent(master->id);
  const int32 beside = beside_master();
  const int need = m.w + (beside ? window_extent(beside).w : 0);
  if (need > 0) {
    const int fit = (screen_width - (beside ? 4 : 2) * FRAME_SIDE) / need;
    unit_x = std::max(1, std::min(unit_x, std::max(fit, SMALLEST_UNIT)));
  }
  // The master window's height, bars and title inside the screen.
  if (m.h > 0) {
    const int fit = (screen_height - FRAME_TOP - FRAME_SIDE - master_bars) / m.h;
    unit_y = std::max(1, std::min(unit_y, std::max(fit, SMALLEST_UNIT)));
  }
}

PixelRect screen_place(int32 window, const ScreenGeometry& g) {
  const Widget* win = find(window);
  if (!win) return {};
  const int32 master = master_window();
  const int32 beside = beside_master();
  auto size_of = [&](int32 id) {
    const GridRect e = window_extent(id);
    const int w = g.width_of ? g.width_of(id) : e.w * g.unit_x;
    return PixelRect{e.x * g.unit_x, 0, w, e.h * g.unit_y + (id == master ? g.master_bars : 0)};
  };
  // Grid places count upwards from the screen's bottom edge, as in a window;
  // every window is kept inside the screen with room for its frame and title.
  auto inside = [&](PixelRect r, int32 id) {
    const GridRect e = window_extent(id);
    r.y = g.height - (e.y + e.h) * g.unit_y - (id == master ? g.master_bars : 0);
    r.y = std::max(0, std::min(r.y, g.height - r.h - FRAME_TOP - FRAME_SIDE));
    r.x = std::max(0, std::min(r.x, g.width - r.w - 2 * FRAME_SIDE));
    return r;
  };
  PixelRect m = size_of(master);
  const PixelRect b0 = beside ? size_of(beside) : PixelRect{};
  // The master window moves left as far as the dialogue beside it needs.
  m.x = std::min(m.x, g.width - m.w - 2 * FRAME_SIDE - (beside ? b0.w + 2 * FRAME_SIDE : 0));
  m = inside(m, master);
  if (window == master || !master) return window == master ? m : inside(size_of(window), window);
  PixelRect b = b0;
  if (beside) {
    b.x = m.x + m.w + 2 * FRAME_SIDE;  // right of the master window's frame, or at the screen's edge
    b = inside(b, beside);
  }
  if (window == beside) return b;
  // Any other dialogue keeps clear of the one beside the master window, whose
  // columns the user sets while it is open, where the screen leaves room.
  PixelRect r = inside(size_of(window), window);
  if (beside && overlap(r, b) && b.x - r.w - 2 * FRAME_SIDE >= 0) r.x = b.x - r.w - 2 * FRAME_SIDE;
  return r;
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
