// The room each field and display of a window takes in FLTK: grid columns
// widened where a text needs more than its cells at the smallest label text
// (the window grows, and so does a dialogue for its title), a display cut
// where a widget in view starts inside it and grown into free cells at its
// right when its text needs them, a list box of one row shown over free rows
// below it, and text sizes fitted so that what a field shows is seen whole,
// never smaller than the smallest label text.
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

constexpr int TEXT_PADDING = 10;  // a field's frame and margins, both sides
// A label has no frame; FLTK draws a label aligned left 3 pixels inside
// each side of its box.
constexpr int LABEL_PADDING = 6;
// The room a window manager's title bar takes beside the title: its icon and
// its three buttons, with their margins.
constexpr int TITLE_BAR_BUTTONS = 110;
// A list box of one row shows the entries around the choice, the third
// ("Orthorhombic") among them.
constexpr int LIST_ROWS_SHOWN = 3;
// Room between a field and the frame of its radio box.
constexpr int FRAME_MARGIN = 4;
// No text is drawn smaller: the size of the labels on a 1024x768 screen.
constexpr int SMALLEST_LABEL_TEXT = 12;

int text_width(Fl_Font font, int size, const std::string& text) {
  fl_font(font, size);
  return static_cast<int>(std::ceil(fl_width(text.c_str())));
}

// The widest text a field shows: its characters' worth of digits (and its
// decimal point), or the text itself.
std::string widest_text(const Widget& w) {
  if (w.kind == Kind::TEXT_ENTRY) return w.text.substr(0, w.text.find_last_not_of(' ') + 1);
  const std::string shown = shown_value(w);
  const std::size_t n = std::max<std::size_t>(shown.size(), static_cast<std::size_t>(std::max(0, w.chars)));
  std::string text(n, '0');
  // A number with decimals has its point, narrower than a digit.
  if (w.decimals > 0 && n > static_cast<std::size_t>(w.decimals)) text[n - static_cast<std::size_t>(w.decimals) - 1] = '.';
  return text;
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
    const int need = text_width(fw->labelfont(), smallest_text(), widest_text(*d)) + TEXT_PADDING;
    while (right < free_right && column_x(owner, right) - column_x(owner, g.x) < need) ++right;
  }
  const Fl_Window* win = window(owner);
  const int top = find(owner)->kind == Kind::MASTER_WINDOW && menu_bar_ ? MENU_BAR_HEIGHT : 0;
  const PixelRect p = pixels_of(owner, {g.x, g.y, right - g.x, g.h});
  if (win) fw->resize(p.x, p.y + top, p.w, p.h);
}

void Realiser::grow_list(int32 id) {
  const Widget* list = find(id);
  Fl_Widget* fw = widget(id);
  const int32 owner = window_of(id);
  const GridRect g = place_in_window(id);
  if (!list || !fw || g.h >= LIST_ROWS_SHOWN) return;
  // Rows below the list are free where no widget stands in its columns, or
  // only a toggle whose check box and label end before them.
  auto label_end = [&](const Widget& t, Fl_Widget* tw) {
    fl_font(tw->labelfont(), tw->labelsize());
    return tw->x() + tw->h() + static_cast<int>(std::ceil(fl_width(plain_label(t.label).c_str())));
  };
  std::vector<std::pair<const Widget*, Fl_Widget*>> cut;
  int rows = g.h;
  for (int y = g.y - 1; y >= 0 && rows < LIST_ROWS_SHOWN; --y) {
    bool free = true;
    std::vector<std::pair<const Widget*, Fl_Widget*>> here;
    for (const Widget& o : widgets()) {
      if (o.id == id || window_of(o.id) != owner || !placed(o.id) || o.kind == Kind::RADIO_BOX) continue;
      const GridRect r = place_in_window(o.id);
      if (r.y > y || r.y + r.h <= y || r.x + r.w <= g.x || r.x >= g.x + g.w) continue;
      Fl_Widget* ow = widget(o.id);
      if (o.kind == Kind::TOGGLE && ow && label_end(o, ow) < column_x(owner, g.x)) {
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
  for (auto& [t, tw] : cut) tw->size(column_x(owner, g.x) - tw->x(), tw->h());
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
  // Room enough for its characters; the window grows to give it.
  const int need = text_width(FL_HELVETICA, smallest_text(), widest_text(*f)) + TEXT_PADDING;
  const int x = label_end + 4;
  const int w = std::max(need, std::min(fw->w(), win->w() - x - 2));
  fw->resize(x, tw->y(), w, tw->h());
  tw->size(x - tw->x(), tw->h());
  // Inside the frame of the radio box, which grows for it, and the window for both.
  int right = x + w + 2;
  if (const Widget* box = find(prompt->parent); box && box->kind == Kind::RADIO_BOX)
    if (Fl_Widget* frame = widget(box->id)) {
      if (frame->x() + frame->w() < x + w + FRAME_MARGIN) frame->size(x + w + FRAME_MARGIN - frame->x(), frame->h());
      right = std::max(right, frame->x() + frame->w() + 2);
    }
  if (right > win->w()) win->size(right, win->h());
}

int Realiser::smallest_text() const { return std::min(text_size, SMALLEST_LABEL_TEXT); }

void Realiser::fit_text(int32 id) {
  const Widget* w = find(id);
  Fl_Widget* fw = widget(id);
  if (!w || !fw || (w->kind != Kind::TEXT_ENTRY && w->kind != Kind::VALUE_ENTRY)) return;
  if (w->kind == Kind::TEXT_ENTRY && w->editable) return;  // typed text scrolls
  const std::string text = widest_text(*w);
  auto* in = dynamic_cast<Fl_Input*>(fw);
  const Fl_Font font = in ? in->textfont() : fw->labelfont();
  // The window's size, or smaller down to the smallest label text while the
  // text does not fit (the columns were widened for that size).
  int size = text_size;
  while (size > smallest_text() && text_width(font, size, text) + TEXT_PADDING > fw->w()) --size;
  if (in)
    in->textsize(size);
  else
    fw->labelsize(size);
}

void Realiser::widen_columns(int32 window) {
  const int32 across = std::max(1, window_extent(window).w);
  std::vector<int> width(static_cast<std::size_t>(across), unit_x);
  // Each field or display with the columns its text may take: its own, and
  // for a label those up to the next widget in its rows. The titles and file
  // names of the master window change as the program runs: cut at their room
  // (a title wraps onto a second line there).
  struct Need {
    int from, to, pixels;
  };
  std::vector<Need> needs;
  const bool master = find(window)->kind == Kind::MASTER_WINDOW;
  for (const Widget& d : widgets()) {
    if (window_of(d.id) != window || d.id == window || !placed(d.id)) continue;
    if (d.kind != Kind::VALUE_ENTRY && !(d.kind == Kind::TEXT_ENTRY && !d.editable && !master)) continue;
    const GridRect g = place_in_window(d.id);
    int to = g.x + g.w;
    int pad = TEXT_PADDING;
    if (d.kind == Kind::TEXT_ENTRY) {
      pad = LABEL_PADDING;
      to = across;
      for (const Widget& o : widgets()) {
        if (o.id == d.id || window_of(o.id) != window || !placed(o.id) || o.kind == Kind::RADIO_BOX) continue;
        const GridRect r = place_in_window(o.id);
        if (r.y < g.y + g.h && g.y < r.y + r.h && r.x > g.x) to = std::min(to, r.x);
      }
    }
    to = std::min(to, across);
    if (to <= g.x) continue;
    const Fl_Font font = d.kind == Kind::TEXT_ENTRY && d.font != 0 ? FL_HELVETICA_BOLD : FL_HELVETICA;
    needs.push_back({g.x, to, text_width(font, smallest_text(), widest_text(d)) + pad});
  }
  // A list box of one row is shown over the rows below it where the toggles
  // there end before it (grow_list): their labels whole before its column.
  for (const Widget& list : widgets()) {
    if (list.kind != Kind::LIST_BOX || window_of(list.id) != window || !placed(list.id)) continue;
    const GridRect l = place_in_window(list.id);
    for (const Widget& t : widgets()) {
      if (t.kind != Kind::TOGGLE || window_of(t.id) != window || !placed(t.id)) continue;
      const GridRect r = place_in_window(t.id);
      if (r.x >= l.x || r.y >= l.y || r.y < l.y - LIST_ROWS_SHOWN + 1) continue;
      needs.push_back({r.x, l.x, unit_y + text_width(FL_HELVETICA, text_size, plain_label(t.label)) + LABEL_PADDING});
    }
  }
  // From the left: a room too narrow widens its last column, and every
  // column after it moves right; the columns stay aligned from row to row.
  std::sort(needs.begin(), needs.end(), [](const Need& a, const Need& b) { return a.to < b.to; });
  for (const Need& n : needs) {
    int have = 0;
    for (int c = n.from; c < n.to; ++c) have += width[static_cast<std::size_t>(c)];
    if (have < n.pixels) width[static_cast<std::size_t>(n.to - 1)] += n.pixels - have;
  }
  std::vector<int>& x = columns_[window];
  x.assign(1, 0);
  for (int w : width) x.push_back(x.back() + w);
}

int Realiser::window_width(int32 id) {
  widen_columns(id);
  int width = column_x(id, std::max(1, window_extent(id).w));
  // A dialogue's title whole in the window manager's title bar, beside its
  // icon and buttons.
  const Widget* model = find(id);
  if (model && model->kind == Kind::DIALOGUE) {
    width = std::max(width, text_width(FL_HELVETICA_BOLD, 12, plain_label(model->label)) + TITLE_BAR_BUTTONS);
  }
  return width;
}

int Realiser::column_x(int32 window, int column) const {
  auto it = columns_.find(window);
  if (it == columns_.end() || it->second.empty()) return column * unit_x;
  const std::vector<int>& x = it->second;
  const int last = static_cast<int>(x.size()) - 1;
  return column <= last ? x[static_cast<std::size_t>(std::max(0, column))] : x.back() + (column - last) * unit_x;
}

PixelRect Realiser::pixels_of(int32 window, const GridRect& place) const {
  const PixelRect p = to_pixels(place, window_extent(window).h, unit_x, unit_y);
  const int x = column_x(window, place.x);
  return {x, p.y, column_x(window, place.x + place.w) - x, p.h};
}

}  // namespace kalvoro::platform::desktop
