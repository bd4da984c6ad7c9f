// Windows built from tables: one row per widget, in creation order, reading
// like the drawings of the windows they were taken from.
//
//   const Row ROWS[] = {
//       label("Use params when I/sigma >", {0, 3, 8, 1}).colour(7).align(1),
//       value_field(2, {8, 3, 2, 1}, 5, 1).initial(30.0f),
//       button(3, "Go", {6, 1, 2, 1}, 53),
//   };
//
// j is the widget's index in WIDGETS.WIDGET_ID(group, j); 0 keeps no
// identifier (plain labels). Internal to the GUI build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kit.h"

namespace kalvoro::gui {

using int32 = std::int32_t;

// A place in the layout grid: x and y from the left and bottom edge of the parent.
struct Place {
  int32 x, y, w, h;
};

enum class Make {
  LABEL,          // display-only text entry with a fixed text
  TEXT_DISPLAY,   // display-only text entry, filled at run time
  TEXT_FIELD,     // editable text entry
  VALUE_FIELD,    // editable real value entry
  VALUE_DISPLAY,  // display-only real value entry
  TOGGLE,         // free-standing toggle
  RADIO_BOX,
  RADIO,          // toggle inside the radio box j = in
  LIST_BOX,
  LIST_ENTRY,     // the text becomes the next entry of the list box created last
  BUTTON,
};

struct Row {
  int32 j = 0;
  Make make = Make::LABEL;
  const char* text = "";  // label or initial text
  Place at{0, 0, 0, 0};
  int32 code_ = 0;
  float value = 0.0f;  // value entries: initial value; toggles: 1 on
  int32 chars = 0;     // value entries: characters; text entries: most characters (0: the text's length)
  int32 decimals = 0;
  int32 colour_ = GNOT_GIVEN;
  int32 align_ = GNOT_GIVEN;
  int32 in = 0;        // radio toggles: the box
  bool out_of_view = false;
  int32 font_ = 0;

  constexpr Row colour(int32 c) const { Row r = *this; r.colour_ = c; return r; }
  constexpr Row align(int32 a) const { Row r = *this; r.align_ = a; return r; }
  constexpr Row initial(float v) const { Row r = *this; r.value = v; return r; }
  constexpr Row on() const { Row r = *this; r.value = 1.0f; return r; }
  constexpr Row code(int32 c) const { Row r = *this; r.code_ = c; return r; }
  constexpr Row hidden() const { Row r = *this; r.out_of_view = true; return r; }
  constexpr Row font(int32 f) const { Row r = *this; r.font_ = f; return r; }
};

constexpr Row make_row(int32 j, Make m, const char* text, Place at) {
  Row r;
  r.j = j;
  r.make = m;
  r.text = text;
  r.at = at;
  return r;
}

constexpr Row label(const char* text, Place at) { return make_row(0, Make::LABEL, text, at); }
constexpr Row label(int32 j, const char* text, Place at) { return make_row(j, Make::LABEL, text, at); }
constexpr Row text_display(int32 j, const char* text, Place at, int32 chars) {
  Row r = make_row(j, Make::TEXT_DISPLAY, text, at);
  r.chars = chars;
  return r;
}
constexpr Row text_field(int32 j, Place at, int32 chars) {
  Row r = make_row(j, Make::TEXT_FIELD, "", at);
  r.chars = chars;
  return r;
}
constexpr Row value_field(int32 j, Place at, int32 chars, int32 decimals) {
  Row r = make_row(j, Make::VALUE_FIELD, "", at);
  r.chars = chars;
  r.decimals = decimals;
  return r;
}
constexpr Row value_display(int32 j, Place at, int32 chars, int32 decimals) {
  Row r = value_field(j, at, chars, decimals);
  r.make = Make::VALUE_DISPLAY;
  return r;
}
constexpr Row toggle(int32 j, const char* text, Place at, int32 code = 0) {
  return make_row(j, Make::TOGGLE, text, at).code(code);
}
constexpr Row radio_box(int32 j, Place at) { return make_row(j, Make::RADIO_BOX, "", at); }
constexpr Row radio(int32 j, int32 box, const char* text, Place at, int32 code = 0) {
  Row r = make_row(j, Make::RADIO, text, at).code(code);
  r.in = box;
  return r;
}
constexpr Row list_box(int32 j, Place at) { return make_row(j, Make::LIST_BOX, "", at); }
constexpr Row list_entry(const char* text) { return make_row(0, Make::LIST_ENTRY, text, {0, 0, 0, 0}); }
constexpr Row button(int32 j, const char* text, Place at, int32 code) {
  return make_row(j, Make::BUTTON, text, at).code(code);
}

// Creates the rows in order as children of window (radio toggles in their
// box) and stores each kept identifier in WIDGETS.WIDGET_ID(group, j).
void create_rows(int32 group, int32 window, const Row* rows, std::size_t count);
template <std::size_t N>
void create_rows(int32 group, int32 window, const Row (&rows)[N]) {
  create_rows(group, window, rows, N);
}
inline void create_rows(int32 group, int32 window, const std::vector<Row>& rows) {
  create_rows(group, window, rows.data(), rows.size());
}

// A dialogue window: a child of the master window, window type 1, hidden
// until drawn, kept in WIDGETS.WIDGET_ID(group, j).
struct Dialogue {
  int32 group, j;
  const char* title;
  Place at;
};
int32 create_dialogue(const Dialogue& d);

}  // namespace kalvoro::gui
