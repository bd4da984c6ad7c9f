// The widget model's state, shared by the files that implement the kit calls.
// Not for use outside platform/.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model.h"

namespace kalvoro::platform::detail {

struct State {
  std::vector<Widget> widgets;  // id = index + 1
  struct Waiting {
    int32 code;
    bool tick;  // a timer tick
  };
  std::deque<Waiting> waiting;  // codes for gmAction, oldest first
  int32 master = 0;
  int32 active = 0;
  bool kit_open = false;
  bool managed = false;
  int32 grid_across = 0;  // gmDefineGuiGrid
  int32 grid_down = 0;
  int32 timer_interval = 0;
  int32 timer_code = 0;
  bool tick_waiting = false;
  std::string next_title;  // WIDSTR
  std::vector<BoxRecord> boxes;
  // graphics layer
  bool gino_open = false;
  int32 frame = 0;  // active frame
  float x = 0, y = 0;
  int32 colour = 1;
  float char_width = 3, char_height = 4;
  long dropped = 0;  // primitives dropped for coordinates that are no numbers
};

State& state();
// nullptr for 0 and unknown ids.
Widget* get(int32 id);
int32 add(Widget widget);  // returns the new id
// A window was shown or hidden: transcript line and back-end hint.
void set_shown(Widget& window, bool shown);
// Sets a toggle; switching a radio toggle on switches the others of its box off.
void set_toggle(Widget& toggle, int32 state);
// Text for an SVG element: markup characters escaped, control characters blank.
std::string svg_escaped(std::string_view text);

}  // namespace kalvoro::platform::detail
