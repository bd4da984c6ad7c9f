// The widget model behind the kit calls: every window, widget, menu, value,
// toggle, status, list, the timer, the waiting events and the graphics frames'
// display lists. Back ends read it to paint and call the user actions below
// when the user acts; tests read it to check what the program set.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::platform {

using int32 = std::int32_t;

enum class Kind {
  NONE,
  MASTER_WINDOW,
  DIALOGUE,
  STATUS_BAR,
  ICON,
  PUSH_BUTTON,
  TEXT_ENTRY,
  VALUE_ENTRY,
  TOGGLE,
  RADIO_BOX,
  LIST_BOX,
  MENU_BAR,
  MENU_TITLE,
  PULLDOWN,
  MENU_ENTRY,
  MENU_SEPARATOR,
  GRAPHICS_FRAME,
};
const char* kind_name(Kind kind);

// One drawing instruction of a graphics frame, in its user coordinates.
struct DrawOp {
  enum Type { LINE, FILL, TEXT } type = LINE;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // LINE: from, to; FILL: corners; TEXT: position (x1, y1)
  int32 colour = 1;
  float char_width = 0, char_height = 0;  // TEXT
  std::string text;                       // TEXT
};

struct Widget {
  int32 id = 0;
  Kind kind = Kind::NONE;
  int32 parent = 0;  // window, radio box, menu bar, title or pull-down; 0 for the master window
  int32 x = 0, y = 0, width = 0, height = 0;
  std::string label;       // title of a window, label of a button, toggle or menu item
  std::string text;        // text of a text entry or status bar
  float value = 0;         // value entry
  int32 chars = 0;         // value entry: characters; text entry: most characters
  int32 decimals = 0;      // value entry
  bool editable = false;   // text and value entries
  int32 state = 0;         // toggle
  int32 status = 1;        // 1 selectable, 0 greyed, -1 out of view
  bool shown = false;      // windows: displayed
  int32 code = 0;          // callback code, 0 = none
  int32 type = 0;          // the kit type passed at creation
  int32 colour = 0;        // third text colour setting, 0 = not given
  int32 alignment = -1;    // -1 = not given
  int32 font = 0;          // font setting
  char accelerator = '\0';
  int32 resource = 0;      // icon resource of an icon or of the master window's title bar
  std::vector<std::string> entries;  // list box
  int32 chosen = 0;                  // list box: chosen entry, 1-based, 0 = none
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // graphics frame user limits
  std::vector<DrawOp> drawing;                   // graphics frame display list
};

// Thrown by gmAction when nothing can ever arrive: no back end is installed.
class NoUserInterface : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Forgets every window, widget, event, box and the timer; the back end, the
// widget locator and the transcript stay. For tests.
void reset();

// nullptr for 0 and for unknown identifiers.
const Widget* find(int32 id);
// Every widget, in creation order.
const std::vector<Widget>& widgets();
int32 master_window();
int32 active_window();
// The window a widget belongs to (itself for a window), 0 when none.
int32 window_of(int32 id);
// The text a value entry shows: the value rounded to its decimals, with fewer
// decimals when it is too wide for its characters, in exponent form ("1.0E9")
// when it does not fit even so, asterisks when it fits in neither form.
std::string shown_value(const Widget& widget);
// The text as a number when it is one and nothing else, as a value field
// takes it: an optional sign, digits, decimals and exponent, no blanks, no
// comma, no hexadecimal ("nan" and "inf" read as such: callers that want a
// value test it).
bool read_number(std::string_view text, float& v);
// A widget the user can act on: selectable, in view, its window shown, and for
// a menu entry its title and menu bar selectable too.
bool usable(int32 id);
bool kit_open();  // between gmInitializeMenu and gmCloseMenu

// Look-ups for back ends and scripts. 0 when none. Several windows may share a
// title (the working window and the omega-step window are both "Kalvoro"):
// the shown ones come first, then the others in creation order.
std::vector<int32> windows_titled(std::string_view title);
int32 window_titled(std::string_view title);
int32 widget_labelled(int32 window, std::string_view label);  // buttons, toggles, labels, menu items
int32 widget_with_code(int32 code);                           // the first usable one, else the first
int32 menu_entry(std::string_view title, std::string_view entry);

// The timer as the program last set it.
int32 timer_code();
int32 timer_interval();
bool tick_waiting();

// --- The boxes shown, in order, for tests and for the transcript ---------------
struct BoxRecord {
  enum Source { MESSAGE, ERROR } source = MESSAGE;  // gmDisplayMessageBox, or gmDisplayErrorBox / GUIERR
  std::string title;
  std::string text;
  int32 icon = 0;
  int32 buttons = 0;
  int32 answer = 0;
};
// Without a back end only the most recent boxes are kept (at least BOXES_KEPT):
// a routine run thousands of times in a test may show a box each time.
constexpr std::size_t BOXES_KEPT = 100000;
const std::vector<BoxRecord>& boxes();
void clear_boxes();

// --- User actions (back ends call these) -----------------------------------------
// Each returns false, changing nothing, when the widget is not usable or is of
// the wrong kind. Codes reach gmAction in the order the actions were made.
bool press(int32 widget);                       // push button or menu entry: its code
bool type_text(int32 widget, std::string_view text, bool confirm);   // editable text field
bool type_value(int32 widget, float value, bool confirm);            // editable value field
// confirm = the user pressed Enter: the field's code (when it has one) is sent.
bool switch_toggle(int32 toggle, int32 state);  // sends the toggle's code when it changed
bool choose_entry(int32 list, int32 entry);     // 1-based; no code
// The master window's close box sends -1; a dialogue's close box sends nothing.
bool close_window(int32 window);
// A timer tick: queued as the timer's code unless the timer is stopped or a
// tick is already waiting. Returns whether it was queued.
bool timer_tick();
// Codes waiting for gmAction.
bool event_waiting();

// --- Graphics frames ---------------------------------------------------------------
const std::vector<DrawOp>& display_list(int32 frame);
// The frame's drawing as an SVG picture, user y up turned into SVG y down.
std::string frame_svg(int32 frame, int pixel_width = 600);
bool write_frame_svg(int32 frame, const std::string& path, int pixel_width = 600);
// Lines, fills and texts dropped because a coordinate or size was no number
// (NaN or infinite), since the last reset.
long dropped_primitives();

// Sets the id of every widget the program keeps under (window group, index),
// so that scripts can name a widget as "widget 4 20". locate returns 0 for
// an unknown place. The program installs it at start.
using WidgetLocator = int32 (*)(int32 group, int32 index);
void set_widget_locator(WidgetLocator locate);
int32 locate_widget(int32 group, int32 index);

// The program's icon images (XPM lines) by the resource number given to
// gmCreateMasterWindow and gmCreateIcon, for a back end that paints them.
// icon_image returns nullptr for an unknown number or when none is installed.
using IconSource = const char* const* (*)(int32 resource);
void set_icon_source(IconSource source);
const char* const* icon_image(int32 resource);

}  // namespace kalvoro::platform
