// The GUI kit's calls on the widget model.
#include "platform/kit.h"

#include <algorithm>
#include <cmath>

#include "platform/backend.h"
#include "platform/model_state.h"
#include "platform/transcript.h"

namespace kalvoro {

using platform::Kind;
using platform::Widget;
using platform::detail::get;
using platform::detail::state;

namespace {

// Master windows and dialogues are the only kinds that can be shown, removed or made active.
bool is_window(const Widget* w) { return w && (w->kind == Kind::MASTER_WINDOW || w->kind == Kind::DIALOGUE); }

// A widget placed in a parent; 0 (nothing created) when the parent does not exist.
int32 create(Kind kind, int32 parent, int32 x, int32 y, int32 width, int32 height) {
  // A master window needs no parent and is always stored with parent 0, whatever parent is passed.
  if (kind != Kind::MASTER_WINDOW && !get(parent)) return 0;
  Widget w;
  w.kind = kind;
  w.parent = kind == Kind::MASTER_WINDOW ? 0 : parent;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  return platform::detail::add(std::move(w));
}

// Cuts the text to max_chars bytes only when max_chars is positive: "abcdef" with 4 gives "abcd",
// and with 0 or a negative limit it stays whole.
std::string cut(std::string_view text, int32 max_chars) {
  if (max_chars > 0 && text.size() > static_cast<std::size_t>(max_chars)) text = text.substr(0, max_chars);
  return std::string(text);
}

// Tells the back end, when there is one, that the widget changed so it can show the new contents;
// with no back end the model alone holds the change.
void changed(int32 widget) {
  if (platform::Backend* be = platform::backend()) be->widget_changed(widget);
}

// Null for a missing id and for a widget of another kind, so the setters and queries below ignore
// a wrong id and change nothing.
Widget* of_kind(int32 id, Kind kind) {
  Widget* w = get(id);
  return w && w->kind == kind ? w : nullptr;
}

// The word for the transcript; every value other than yes, no and cancel reads "ok".
const char* answer_name(int32 answer) {
  switch (answer) {
    case GANSWER_YES: return "yes";
    case GANSWER_NO: return "no";
    case GANSWER_CANCEL: return "cancel";
    default: return "ok";
  }
}

// What a dismissed box answers, and what an answer the box does not offer becomes.
int32 dismissed(int32 buttons) {
  // What closing the box without a choice answers: no for yes/no, cancel for yes/no/cancel, OK for
  // every other set of buttons.
  if (buttons == GBUTTONS_YES_NO) return GANSWER_NO;
  if (buttons == GBUTTONS_YES_NO_CANCEL) return GANSWER_CANCEL;
  return GANSWER_OK;
}

// Folds an answer onto the box's buttons. On yes/no, anything but yes becomes no; on
// yes/no/cancel, anything but yes or no becomes cancel; every other box answers OK.
int32 offered(int32 buttons, int32 answer) {
  if (buttons == GBUTTONS_YES_NO) return answer == GANSWER_YES ? GANSWER_YES : GANSWER_NO;
  if (buttons == GBUTTONS_YES_NO_CANCEL)
    return answer == GANSWER_YES || answer == GANSWER_NO ? answer : GANSWER_CANCEL;
  return GANSWER_OK;
}

// Records the box, asks the back end for the answer when there is one, writes one transcript line,
// and returns the answer. With no back end, the box answers what dismissing it would.
int32 show_box(bool error, std::string_view title, std::string_view text, int32 icon, int32 buttons,
               int32 keeping = GNOT_GIVEN) {
  // An error box always has the OK button alone, whatever buttons were passed.
  if (error) buttons = GBUTTONS_OK;
  platform::BoxRecord rec;
  rec.source = error ? platform::BoxRecord::ERROR : platform::BoxRecord::MESSAGE;
  rec.title = std::string(title);
  rec.text = std::string(text);
  rec.icon = icon;
  rec.buttons = buttons;
  std::string line = (error ? "error " : "box ") + platform::quoted(title) + " " + platform::quoted(text);
  // Error lines carry no icon, no buttons and, further down, no answer.
  if (!error) line += " icon " + std::to_string(icon) + " buttons " + std::to_string(buttons);
  int32 answer = dismissed(buttons);
  // Recorded before the back end sees it, so that a script can check the box
  // it is answering and a run that fails on it still shows it.
  auto& list = state().boxes;
  // With no back end, nothing else trims this list, so the trim happens here. Once the list holds
  // 2 × BOXES_KEPT records, the oldest BOXES_KEPT are dropped. If BOXES_KEPT were 3, a list of 6
  // would keep its last 3 before this push.
  if (!platform::backend() && list.size() >= 2 * platform::BOXES_KEPT)
    list.erase(list.begin(), list.begin() + platform::BOXES_KEPT);  // see boxes()
  list.push_back(rec);
  // An index is kept rather than a reference, and it is checked against the list's size before
  // each write.
  std::size_t index = list.size() - 1;
  if (platform::Backend* be = platform::backend()) {
    platform::BoxRequest req{error, rec.title, rec.text, icon, buttons};
    // The answer to keep is passed on only when the box offers it. A cancel to keep on a yes/no
    // box is dropped, because offered turns it into no.
    if (keeping != GNOT_GIVEN && offered(buttons, keeping) == keeping) req.keeping = keeping;
    try {
      // The back end's reply is folded onto the offered answers, so the caller only ever sees an
      // answer the box has.
      answer = offered(buttons, be->message_box(req));
    } catch (...) {
      if (index < list.size()) list[index].answer = answer;
      platform::transcript_line(line);
      throw;
    }
  }
  if (index < list.size()) list[index].answer = answer;
  // Only message boxes end their line with the answer.
  if (!error) line += std::string(" -> ") + answer_name(answer);
  platform::transcript_line(line);
  return answer;
}

// Removes only the queued timer ticks, keeping the other events in their order, and clears
// tick_waiting to match.
void drop_waiting_tick() {
  auto& s = state();
  s.waiting.erase(std::remove_if(s.waiting.begin(), s.waiting.end(),
                                 [](const platform::detail::State::Waiting& e) { return e.tick; }),
                  s.waiting.end());
  s.tick_waiting = false;
}

}  // namespace

// --- Lifecycle ---------------------------------------------------------------
void gmInitializeMenu() { state().kit_open = true; }
// Stored only; nothing here uses the grid.
void gmDefineGuiGrid(int32 across, int32 down) {
  state().grid_across = across;
  state().grid_down = down;
}

// The master window is shown here, not when it is created, so it appears only once the program
// manages the kit.
void gmManage() {
  auto& s = state();
  s.managed = true;
  if (Widget* m = get(s.master)) platform::detail::set_shown(*m, true);
}

void gmCloseMenu() {
  auto& s = state();
  // A kit that is neither open nor managed is left alone, so a second close does nothing.
  if (!s.kit_open && !s.managed) return;
  // Hides every window still shown, master and dialogues alike.
  for (Widget& w : s.widgets)
    if (is_window(&w) && w.shown) platform::detail::set_shown(w, false);
  // The timer and all queued events go, so no event from before the close is returned by a later
  // gmAction.
  if (s.timer_code != 0) platform::transcript_line("timer stopped");
  s.timer_code = 0;
  s.waiting.clear();
  s.tick_waiting = false;
  s.kit_open = false;
  s.managed = false;
  if (platform::Backend* be = platform::backend()) be->kit_closed();
}

// --- Windows -----------------------------------------------------------------
int32 gmCreateMasterWindow(int32 x, int32 y, int32 width, int32 height, int32 type, std::string_view title,
                           int32 icon, int32) {
  // The newest master window becomes both the master and the active window, in place of any
  // earlier one.
  int32 id = create(Kind::MASTER_WINDOW, 0, x, y, width, height);
  Widget* w = get(id);
  w->type = type;
  w->resource = icon;
  w->label = std::string(title);
  state().master = id;
  state().active = id;
  return id;
}

int32 gmCreateComplexDialogueBox(int32 parent, int32 x, int32 y, int32 width, int32 height, int32 type,
                                 std::string_view title) {
  // When the parent does not exist, create makes nothing and the 0 it returns is passed on.
  int32 id = create(Kind::DIALOGUE, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->type = type;
    w->label = std::string(title);
  }
  return id;
}

void gmDrawWindow(int32 window) {
  Widget* w = get(window);
  if (is_window(w)) platform::detail::set_shown(*w, true);
}

void gmRemoveWindow(int32 window) {
  Widget* w = get(window);
  if (is_window(w)) platform::detail::set_shown(*w, false);
}
void WINREM(int32 window) { gmRemoveWindow(window); }

// An id that is not a window leaves the active window as it was.
void gmSetActiveWindow(int32 window) {
  if (is_window(get(window))) state().active = window;
}
void ACTWIN(int32 window) { gmSetActiveWindow(window); }

int32 gmCreateStatusBar(int32 parent, std::string_view text) {
  int32 id = create(Kind::STATUS_BAR, parent, 0, 0, 0, 0);
  if (Widget* w = get(id)) w->text = std::string(text);
  return id;
}

int32 gmCreateIcon(int32 parent, int32 x, int32 y, int32 width, int32 height, int32 resource, int32, int32,
                   int32 type) {
  int32 id = create(Kind::ICON, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->type = type;
    w->resource = resource;
  }
  return id;
}

// The title stays in the state and BROWSE uses it as its dialog's title until it is set again.
void WIDSTR(std::string_view title) { state().next_title = std::string(title); }

// --- Widgets -----------------------------------------------------------------
int32 gmCreatePushButton(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view label,
                         int32 code) {
  int32 id = create(Kind::PUSH_BUTTON, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->label = std::string(label);
    w->code = code;
  }
  return id;
}

void gmSetFontAttribs(int32 widget, int32 font_setting) {
  if (Widget* w = get(widget)) w->font = font_setting;
}

// The text is cut to max_chars. A display-only entry is not editable. An unspecified colour
// becomes 0 and an unspecified alignment becomes -1.
int32 gmCreateTextEntry(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view text,
                        int32 max_chars, int32 type, int32 code, int32 colour, int32 alignment) {
  int32 id = create(Kind::TEXT_ENTRY, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->chars = max_chars;
    w->text = cut(text, max_chars);
    w->type = type;
    w->editable = type != GENTRY_DISPLAY_ONLY;
    w->code = code;
    w->colour = colour == GNOT_GIVEN ? 0 : colour;
    w->alignment = alignment == GNOT_GIVEN ? -1 : alignment;
  }
  return id;
}

// A text entry takes the text cut to its chars limit; a status bar takes it whole; other kinds
// keep their text. Any existing widget is still reported as changed.
void gmSetTextSetting(int32 widget, std::string_view text) {
  Widget* w = get(widget);
  if (!w) return;
  if (w->kind == Kind::TEXT_ENTRY)
    w->text = cut(text, w->chars);
  else if (w->kind == Kind::STATUS_BAR)
    w->text = std::string(text);
  changed(widget);
}

// A missing widget or one that is not a text entry, a status bar included, reads as an empty
// string.
std::string gmEnqTextSetting(int32 widget) {
  Widget* w = of_kind(widget, Kind::TEXT_ENTRY);
  return w ? w->text : std::string();
}

int32 gmCreateValueEntry(int32 parent, int32 x, int32 y, int32 width, int32 height, float value, int32 chars,
                         int32 decimals, int32 type, int32 code, int32 colour) {
  int32 id = create(Kind::VALUE_ENTRY, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->value = value;
    w->chars = chars;
    w->decimals = decimals;
    w->type = type;
    w->editable = type != GENTRY_DISPLAY_ONLY;
    w->code = code;
    w->colour = colour == GNOT_GIVEN ? 0 : colour;
  }
  return id;
}

void gmSetValueSetting(int32 widget, float value) {
  if (Widget* w = of_kind(widget, Kind::VALUE_ENTRY)) {
    w->value = value;
    changed(widget);
  }
}

// A missing widget or one that is not a value entry reads as 0.
float gmEnqValueSetting(int32 widget) {
  Widget* w = of_kind(widget, Kind::VALUE_ENTRY);
  return w ? w->value : 0.0f;
}

int32 gmCreateToggleButton(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view label,
                           int32 initial, int32 type, int32 code) {
  int32 id = create(Kind::TOGGLE, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->label = std::string(label);
    w->type = type;
    w->code = code;
    platform::detail::set_toggle(*w, initial);
  }
  return id;
}

int32 gmCreateRadioBox(int32 parent, int32 x, int32 y, int32 width, int32 height) {
  return create(Kind::RADIO_BOX, parent, x, y, width, height);
}

void gmSetToggleSwitch(int32 toggle, int32 on) {
  if (Widget* w = of_kind(toggle, Kind::TOGGLE)) {
    platform::detail::set_toggle(*w, on);
    changed(toggle);
  }
}

// A missing widget or one that is not a toggle reads as off.
int32 gmEnqToggleSwitch(int32 toggle) {
  Widget* w = of_kind(toggle, Kind::TOGGLE);
  return w ? w->state : 0;
}

void TOGENQ(int32 toggle, int32& on) { on = gmEnqToggleSwitch(toggle); }

int32 gmCreateListBox(int32 parent, int32 x, int32 y, int32 width, int32 height, int32, int32) {
  return create(Kind::LIST_BOX, parent, x, y, width, height);
}

// Only GLIST_ADD has an effect; any other action is ignored.
void gmSetListEntry(int32 list, int32 action, std::string_view text) {
  Widget* w = of_kind(list, Kind::LIST_BOX);
  if (w && action == GLIST_ADD) {
    w->entries.emplace_back(text);
    changed(list);
  }
}

// At most one entry counts as chosen: the count is 1 when chosen is positive and 0 otherwise. A
// missing list reports no entries and no choice.
void gmEnqListStatus(int32 list, int32& entries, int32& chosen_count, int32& chosen) {
  Widget* w = of_kind(list, Kind::LIST_BOX);
  entries = w ? static_cast<int32>(w->entries.size()) : 0;
  chosen = w ? w->chosen : 0;
  chosen_count = chosen > 0 ? 1 : 0;
}

void gmSetWidgetStatus(int32 widget, int32 status) {
  Widget* w = get(widget);
  if (!w) return;
  // The status is clamped to -1, 0 or 1: 5 becomes 1 and -3 becomes -1.
  w->status = status > 0 ? 1 : (status < 0 ? -1 : 0);
  changed(widget);
}

// A missing widget reads as status 1.
int32 gmEnqWidgetStatus(int32 widget) {
  const Widget* w = get(widget);
  return w ? w->status : 1;
}

// --- Menus -------------------------------------------------------------------
int32 gmCreateMenuBar(int32 master) { return create(Kind::MENU_BAR, master, 0, 0, 0, 0); }

// A menu entry with no accelerator and code 0.
int32 gmCreateMenuEntry(int32 parent, std::string_view label) { return gmCreateMenuEntry(parent, label, '\0', 0); }

int32 gmCreateMenuEntry(int32 parent, std::string_view label, char accelerator, int32 code) {
  Widget* p = get(parent);
  // Entries go only into a menu bar or a pulldown. Under a menu bar the new widget is a menu
  // title, and under a pulldown it is a menu entry.
  if (!p || (p->kind != Kind::MENU_BAR && p->kind != Kind::PULLDOWN)) return 0;
  int32 id = create(p->kind == Kind::MENU_BAR ? Kind::MENU_TITLE : Kind::MENU_ENTRY, parent, 0, 0, 0, 0);
  Widget* w = get(id);
  w->label = std::string(label);
  w->accelerator = accelerator;
  w->code = code;
  return id;
}

// A pulldown hangs only under a menu title; for any other id nothing is made and 0 is returned.
int32 GMCREATEPULLDOWNMENU(int32 title) {
  if (!of_kind(title, Kind::MENU_TITLE)) return 0;
  return create(Kind::PULLDOWN, title, 0, 0, 0, 0);
}

int32 gmCreateMenuSeparator(int32 pulldown) {
  if (!of_kind(pulldown, Kind::PULLDOWN)) return 0;
  return create(Kind::MENU_SEPARATOR, pulldown, 0, 0, 0, 0);
}

// --- Events ------------------------------------------------------------------
int32 gmAction() {
  auto& s = state();
  // Events come out in queue order. The back end is asked to wait only when the queue is empty. If
  // there is no back end, or the wait queued nothing, NoUserInterface is thrown rather than
  // blocking or returning an invented code.
  if (s.waiting.empty()) {
    platform::Backend* be = platform::backend();
    if (!be)
      throw platform::NoUserInterface("gmAction: no user interface to wait for (no back end, no script)");
    be->wait_for_event();
    if (s.waiting.empty()) throw platform::NoUserInterface("gmAction: the back end returned without an event");
  }
  platform::detail::State::Waiting e = s.waiting.front();
  s.waiting.pop_front();
  // Taking the tick clears the flag that marks a tick as queued.
  if (e.tick) s.tick_waiting = false;
  return e.code;
}

void gmDefineTimerCallback(int32 interval, int32 code) {
  auto& s = state();
  // Code 0 stops the timer and drops its queued tick; the stop is written to the transcript only
  // when a timer was running.
  if (code == 0) {
    if (s.timer_code != 0) platform::transcript_line("timer stopped");
    s.timer_code = 0;
    s.timer_interval = 0;
    drop_waiting_tick();
    return;
  }
  // A new code drops the tick queued under the old one. A line is written only when the code or
  // the interval changes, so repeating the same call writes nothing.
  if (code != s.timer_code) drop_waiting_tick();
  if (code != s.timer_code || interval != s.timer_interval)
    platform::transcript_line("timer " + std::to_string(interval) + " " + std::to_string(code));
  s.timer_code = code;
  s.timer_interval = interval;
}

// --- Boxes -------------------------------------------------------------------
int32 gmDisplayMessageBox(std::string_view title, std::string_view text, int32 icon, int32 buttons, int32 keeping) {
  return show_box(false, title, text, icon, buttons, keeping);
}

// Both error-box calls go through show_box with no icon and no buttons; show_box gives an error
// box OK alone.
void gmDisplayErrorBox(std::string_view title, std::string_view text) { show_box(true, title, text, 0, 0); }
void GUIERR(std::string_view title, std::string_view text) { show_box(true, title, text, 0, 0); }

namespace {
// Trims spaces only, at both ends; empty or all-space text gives an empty string.
std::string trimmed(std::string_view t) {
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = t.find_last_not_of(' ');
  return std::string(t.substr(b, e - b + 1));
}
}  // namespace

void BROWSE(int32, int32, int32, int32, std::string& name, std::string_view start_folder,
            std::string_view filters) {
  // The name and start folder come padded with blanks and are trimmed. The title is the one last
  // set by WIDSTR.
  platform::BrowseRequest req{state().next_title, trimmed(name), trimmed(start_folder), std::string(filters)};
  std::string chosen;
  if (platform::Backend* be = platform::backend()) {
    try {
      chosen = be->browse(req);
    } catch (...) {
      platform::transcript_line("browse " + platform::quoted(req.title) + " -> failed");
      throw;
    }
  }
  // The reply is cut to BROWSE_NAME_LENGTH. An empty reply, or one that starts with a space,
  // counts as cancel, and so does having no back end.
  if (chosen.size() > static_cast<std::size_t>(BROWSE_NAME_LENGTH)) chosen.resize(BROWSE_NAME_LENGTH);
  bool cancelled = chosen.empty() || chosen[0] == ' ';
  platform::transcript_line("browse " + platform::quoted(req.title) + " -> " +
                            (cancelled ? std::string("cancel") : platform::quoted(chosen)));
  if (cancelled) chosen.clear();
  name = chosen;
  // The name always comes back padded with spaces to exactly BROWSE_NAME_LENGTH, all spaces on
  // cancel.
  name.resize(BROWSE_NAME_LENGTH, ' ');
}

// --- Graphics frame ------------------------------------------------------------
int32 gmCreateGraphicsFrame(int32 parent, int32 x, int32 y, int32 width, int32 height, float xmin, float ymin,
                            float xmax, float ymax, int32 code) {
  // The bounds are stored as given; FrameMap decides how empty or reversed limits are painted.
  int32 id = create(Kind::GRAPHICS_FRAME, parent, x, y, width, height);
  if (Widget* w = get(id)) {
    w->xmin = xmin;
    w->ymin = ymin;
    w->xmax = xmax;
    w->ymax = ymax;
    w->code = code;
  }
  return id;
}

void gmActivateGraphicsFrame(int32 frame) {
  // An id that is not a graphics frame leaves the active frame as it was.
  if (of_kind(frame, Kind::GRAPHICS_FRAME)) state().frame = frame;
}

void gmClearGraphicsFrame(int32 frame) {
  // Only the display list is cleared; the frame's bounds and code stay.
  if (Widget* w = of_kind(frame, Kind::GRAPHICS_FRAME)) w->drawing.clear();
}

void gmEnqGraphicsFrameBounds(int32 frame, float& xmin, float& ymin, float& xmax, float& ymax) {
  Widget* w = of_kind(frame, Kind::GRAPHICS_FRAME);
  if (!w) return;  // the caller's values stay
  xmin = w->xmin;
  ymin = w->ymin;
  xmax = w->xmax;
  ymax = w->ymax;
}

}  // namespace kalvoro
