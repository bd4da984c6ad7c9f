// The room each field and display of a window takes in FLTK: a display cut
// where a widget in view starts inside it and grown into free cells at its
// right when its text needs them, a list box of one row shown over free rows
// below it, and text sizes fitted so that what a field shows is seen whole.
#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/realiser.h"
#include "platform/layout.h"

namespace kalvoro::platform::desktop {

namespace {

constexpr int SMALLEST_TEXT = 8;
constexpr int TEXT_PADDING = 10;  // a field's frame and margins, both sides

// The font size at which text fits width pixels: base, or smaller down to
// SMALLEST_TEXT.
int fitted_size(Fl_Font font, int base, const std::string& text, int width) {
  int size = base;
  for (; size > SMALLEST_TEXT; --size) {
    fl_font(font, size);
    if (static_cast<int>(std::ceil(fl_width(text.c_str()))) + TEXT_PADDING <= width) break;
  }
  return size;
}

// The widest text a field shows: its characters' worth of digits, or the
// text itself.
std::string widest_text(const Widget& w) {
  if (w.kind == Kind::TEXT_ENTRY) return w.text.substr(0, w.text.find_last_not_of(' ') + 1);
  const std::string shown = shown_value(w);
  return std::string(std::max<std::size_t>(shown.size(), static_cast<std::size_t>(std::max(0, w.chars))), '0');
}

}  // namespace

bool is_display(const Widget& w) {
  return (w.kind == Kind::TEXT_ENTRY || w.kind == Kind::VALUE_ENTRY) && !w.editable;
}

void Realiser::place_display(int32 id) {
  const Widget* d = find(id);
  Fl_Widget* fw = widget(id);
  const int32 owner = window_of(id);
  if (!d || !fw || !placed(id)) return;
  const GridRect g = place_in_window(id);
  const GridRect extent = window_extent(owner);
  int right = g.x + g.w;
  int free_right = extent.w;  // where the next widget in view at its right starts
  for (const Widget& o : widgets()) {
    if (o.id == id || window_of(o.id) != owner || !placed(o.id) || o.kind == Kind::RADIO_BOX) continue;
    if (effective_status(o.id) < 0) continue;
    const GridRect r = place_in_window(o.id);
    if (r.y >= g.y + g.h || g.y >= r.y + r.h || r.x <= g.x) continue;
    if (r.x < right) right = r.x;
    if (r.x >= g.x + g.w) free_right = std::min(free_right, r.x);
  }
  if (right == g.x + g.w) {
    fl_font(fw->labelfont(), text_size);
    const int need = static_cast<int>(std::ceil(fl_width(widest_text(*d).c_str()))) + TEXT_PADDING;
    while (right < free_right && (right - g.x) * unit_x < need) ++right;
  }
  const Fl_Window* win = window(owner);
  const int top = find(owner)->kind == Kind::MASTER_WINDOW && menu_bar_ ? MENU_BAR_HEIGHT : 0;
  const PixelRect p = to_pixels({g.x, g.y, right - g.x, g.h}, extent.h, unit_x, unit_y);
  if (win) fw->resize(p.x, p.y + top, p.w, p.h);
}

void Realiser::grow_list(int32 id) {
  constexpr int ROWS_SHOWN = 3;  // the entries around the choice, the third ("Orthorhombic") among them
  const Widget* list = find(id);
  Fl_Widget* fw = widget(id);
  const int32 owner = window_of(id);
  const GridRect g = place_in_window(id);
  if (!list || !fw || g.h >= ROWS_SHOWN) return;
  // Rows below the list are free where no widget stands in its columns, or
  // only a toggle whose check box and label end before them.
  auto label_end = [&](const Widget& t, Fl_Widget* tw) {
    fl_font(tw->labelfont(), tw->labelsize());
    return tw->x() + tw->h() + static_cast<int>(std::ceil(fl_width(plain_label(t.label).c_str())));
  };
  std::vector<std::pair<const Widget*, Fl_Widget*>> cut;
  int rows = g.h;
  for (int y = g.y - 1; y >= 0 && rows < ROWS_SHOWN; --y) {
    bool free = true;
    std::vector<std::pair<const Widget*, Fl_Widget*>> here;
    for (const Widget& o : widgets()) {
      if (o.id == id || window_of(o.id) != owner || !placed(o.id) || o.kind == Kind::RADIO_BOX) continue;
      const GridRect r = place_in_window(o.id);
      if (r.y > y || r.y + r.h <= y || r.x + r.w <= g.x || r.x >= g.x + g.w) continue;
      Fl_Widget* ow = widget(o.id);
      if (o.kind == Kind::TOGGLE && ow && label_end(o, ow) < g.x * unit_x) {
        here.emplace_back(&o, ow);
      } else {
        free = false;
      }
    }
    if (!free) break;
    cut.insert(cut.end(), here.begin(), here.end());
    ++rows;
  }
  if (rows == g.h) return;
  fw->resize(fw->x(), fw->y(), fw->w(), rows * unit_y);
  // The toggles beside it end where it begins.
  for (auto& [t, tw] : cut) tw->size(g.x * unit_x - tw->x(), tw->h());
}

void Realiser::follow_prompt(int32 id) {
  const Widget* f = find(id);
  Fl_Widget* fw = widget(id);
  const int32 owner = window_of(id);
  Fl_Window* win = window(owner);
  if (!f || !fw || !win || f->kind != Kind::VALUE_ENTRY || !f->editable) return;
  const GridRect g = place_in_window(id);
  // Only a field given the place of an earlier one (the two are shown one at
  // a time).
  bool shares = false;
  for (const Widget& o : widgets())
    if (o.id < id && o.kind == Kind::VALUE_ENTRY && window_of(o.id) == owner && place_in_window(o.id) == g) shares = true;
  if (!shares) return;
  // Its prompt: the nearest radio toggle above it whose label ends in "=".
  const Widget* prompt = nullptr;
  for (const Widget& t : widgets()) {
    if (t.kind != Kind::TOGGLE || window_of(t.id) != owner || t.label.empty() || t.label.back() != '=') continue;
    const GridRect r = place_in_window(t.id);
    if (r.y > g.y && (!prompt || r.y < place_in_window(prompt->id).y)) prompt = &t;
  }
  Fl_Widget* tw = prompt ? widget(prompt->id) : nullptr;
  if (!tw) return;
  fl_font(tw->labelfont(), tw->labelsize());
  // The round button's mark takes about a text height before the label.
  const int label_end =
      tw->x() + tw->labelsize() + 8 + static_cast<int>(std::ceil(fl_width(plain_label(prompt->label).c_str())));
  // Room enough for its characters at a smaller size, which fit_text then takes.
  fl_font(FL_HELVETICA, std::min(text_size, SMALLEST_TEXT + 3));
  const int need = static_cast<int>(std::ceil(fl_width(widest_text(*f).c_str()))) + TEXT_PADDING;
  const int x = label_end + 4;
  const int w = std::min(fw->w(), std::max(need, win->w() - x - 2));
  if (x + w > win->w() || w < need) return;  // no room beside it: the field keeps its place
  fw->resize(x, tw->y(), w, tw->h());
  tw->size(x - tw->x(), tw->h());
}

void Realiser::fit_text(int32 id) {
  const Widget* w = find(id);
  Fl_Widget* fw = widget(id);
  if (!w || !fw || (w->kind != Kind::TEXT_ENTRY && w->kind != Kind::VALUE_ENTRY)) return;
  if (w->kind == Kind::TEXT_ENTRY && w->editable) return;  // typed text scrolls
  const std::string text = widest_text(*w);
  if (auto* in = dynamic_cast<Fl_Input*>(fw))
    in->textsize(fitted_size(in->textfont(), text_size, text, fw->w()));
  else
    fw->labelsize(fitted_size(fw->labelfont(), text_size, text, fw->w()));
}

}  // namespace kalvoro::platform::desktop
