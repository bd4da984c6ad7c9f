// The widget model: look-ups, enquiries for back ends and tests, and the user
// actions that turn into callback codes.
#include "platform/model.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/backend.h"
#include "platform/model_state.h"
#include "platform/transcript.h"

namespace kalvoro::platform {

namespace detail {

State& state() {
  static State s;
  return s;
}

Widget* get(int32 id) {
  auto& w = state().widgets;
  if (id <= 0 || id > static_cast<int32>(w.size())) return nullptr;
  return &w[static_cast<std::size_t>(id - 1)];
}

int32 add(Widget widget) {
  auto& w = state().widgets;
  widget.id = static_cast<int32>(w.size()) + 1;
  w.push_back(std::move(widget));
  return w.back().id;
}

namespace {
// The window as the transcript names it: its title, and where another window
// has the same title, the first text it shows, so that the working window
// and the omega-step window (both "Kalvoro") are told apart.
std::string transcript_name(const Widget& window) {
  std::string name = quoted(window.label);
  if (windows_titled(window.label).size() < 2) return name;
  for (const Widget& w : state().widgets) {
    if (w.kind != Kind::TEXT_ENTRY || w.editable || window_of(w.id) != window.id) continue;
    std::size_t end = w.text.find_last_not_of(' ');
    if (end != std::string::npos) return name + " (" + quoted(w.text.substr(0, end + 1)) + ")";
  }
  return name + " (window " + std::to_string(window.id) + ")";
}
}  // namespace

void set_shown(Widget& window, bool shown) {
  if (window.shown == shown) {
    if (shown && backend()) backend()->window_changed(window.id);
    return;
  }
  window.shown = shown;
  transcript_line(std::string(shown ? "show " : "hide ") + transcript_name(window));
  if (backend()) backend()->window_changed(window.id);
}

}  // namespace detail

using detail::get;
using detail::state;

namespace {

WidgetLocator g_locator = nullptr;
IconSource g_icons = nullptr;

bool is_window(Kind k) { return k == Kind::MASTER_WINDOW || k == Kind::DIALOGUE; }

void queue(int32 code) { state().waiting.push_back({code, false}); }

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::NONE: return "nothing";
    case Kind::MASTER_WINDOW: return "master window";
    case Kind::DIALOGUE: return "dialogue";
    case Kind::STATUS_BAR: return "status bar";
    case Kind::ICON: return "icon";
    case Kind::PUSH_BUTTON: return "push button";
    case Kind::TEXT_ENTRY: return "text entry";
    case Kind::VALUE_ENTRY: return "value entry";
    case Kind::TOGGLE: return "toggle";
    case Kind::RADIO_BOX: return "radio box";
    case Kind::LIST_BOX: return "list box";
    case Kind::MENU_BAR: return "menu bar";
    case Kind::MENU_TITLE: return "menu title";
    case Kind::PULLDOWN: return "pull-down menu";
    case Kind::MENU_ENTRY: return "menu entry";
    case Kind::MENU_SEPARATOR: return "menu separator";
    case Kind::GRAPHICS_FRAME: return "graphics frame";
  }
  return "?";
}

void reset() {
  detail::State& s = state();
  s = detail::State();
}

const Widget* find(int32 id) { return get(id); }
const std::vector<Widget>& widgets() { return state().widgets; }
int32 master_window() { return state().master; }
int32 active_window() { return state().active; }
bool kit_open() { return state().kit_open; }

int32 window_of(int32 id) {
  // Parents always have smaller ids, so the walk ends.
  for (const Widget* w = get(id); w; w = get(w->parent)) {
    if (is_window(w->kind)) return w->id;
    if (w->parent >= w->id) break;
  }
  return 0;
}

namespace {
// The value in exponent form ("1.0E9", "-2.50E-7") with at most decimals
// decimals in the mantissa and as many as fit width characters; "" when
// not even the bare mantissa and exponent fit.
std::string exponent_form(float value, int decimals, std::size_t width) {
  for (int d = decimals; d >= 0; --d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", d, static_cast<double>(value));
    std::string s = buf;
    const std::size_t e = s.find('E');
    std::string exponent = s.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    s = s.substr(0, e + 1) + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
    if (s.size() <= width) return s;
  }
  return {};
}
}  // namespace

bool read_number(std::string_view text, float& v) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

std::string shown_value(const Widget& widget) {
  // A number wider than the field loses decimals until it fits; one that does
  // not fit even without them is shown in exponent form ("1.0E9" in a field of
  // six characters and one decimal); one that fits in neither form, or that
  // is no number, fills the field with asterisks.
  const std::size_t width = widget.chars > 0 ? static_cast<std::size_t>(widget.chars) : 0;
  if (!std::isfinite(widget.value)) return std::string(width > 0 ? width : 1, '*');
  const int most = widget.decimals < 0 ? 0 : (widget.decimals > 9 ? 9 : widget.decimals);
  for (int decimals = most; decimals >= 0; --decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(widget.value));
    std::string s = buf;
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
      s.erase(0, 1);  // no minus sign on a value that shows as zero
    if (width == 0 || s.size() <= width) return s;
  }
  const std::string e = exponent_form(widget.value, most, width);
  return e.empty() ? std::string(width, '*') : e;
}

bool usable(int32 id) {
  const Widget* w = get(id);
  if (!w || !state().kit_open) return false;
  for (const Widget* p = w; p; p = get(p->parent)) {
    if (p->status != 1) return false;
    if (is_window(p->kind)) return p->shown;
    if (p->parent >= p->id) break;
  }
  return false;
}

std::vector<int32> windows_titled(std::string_view title) {
  std::vector<int32> shown, hidden;
  for (const Widget& w : state().widgets)
    if (is_window(w.kind) && w.label == title) (w.shown ? shown : hidden).push_back(w.id);
  shown.insert(shown.end(), hidden.begin(), hidden.end());
  return shown;
}

int32 window_titled(std::string_view title) {
  std::vector<int32> all = windows_titled(title);
  return all.empty() ? 0 : all.front();
}

namespace {
// Labels are named without their trailing blanks ("Vol  " is "Vol").
bool same_label(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
  return trim(a) == trim(b);
}
}  // namespace

int32 widget_labelled(int32 window, std::string_view label) {
  int32 found = 0;
  for (const Widget& w : state().widgets) {
    if (w.id == window || window_of(w.id) != window) continue;
    bool match = same_label((w.kind == Kind::TEXT_ENTRY && !w.editable) ? w.text : w.label, label);
    if (!match || w.kind == Kind::PULLDOWN) continue;
    if (usable(w.id)) return w.id;  // of two widgets sharing a label, the one in view
    if (!found) found = w.id;
  }
  return found;
}

int32 widget_with_code(int32 code) {
  if (code == 0) return 0;
  int32 found = 0;
  for (const Widget& w : state().widgets) {
    if (w.code != code || is_window(w.kind)) continue;
    if (usable(w.id)) return w.id;
    if (!found) found = w.id;
  }
  return found;
}

int32 menu_entry(std::string_view title, std::string_view entry) {
  for (const Widget& t : state().widgets) {
    if (t.kind != Kind::MENU_TITLE || t.label != title) continue;
    for (const Widget& e : state().widgets) {
      if (e.kind != Kind::MENU_ENTRY || e.label != entry) continue;
      const Widget* pull = get(e.parent);
      if (pull && pull->kind == Kind::PULLDOWN && pull->parent == t.id) return e.id;
    }
  }
  return 0;
}

int32 timer_code() { return state().timer_code; }
int32 timer_interval() { return state().timer_interval; }
bool tick_waiting() { return state().tick_waiting; }

const std::vector<BoxRecord>& boxes() { return state().boxes; }
void clear_boxes() { state().boxes.clear(); }

bool press(int32 id) {
  Widget* w = get(id);
  if (!w || !usable(id)) return false;
  if (w->kind != Kind::PUSH_BUTTON && w->kind != Kind::MENU_ENTRY && w->kind != Kind::GRAPHICS_FRAME) return false;
  if (w->code != 0) queue(w->code);
  return true;
}

bool type_text(int32 id, std::string_view text, bool confirm) {
  Widget* w = get(id);
  if (!w || w->kind != Kind::TEXT_ENTRY || !w->editable || !usable(id)) return false;
  if (w->chars > 0 && text.size() > static_cast<std::size_t>(w->chars)) text = text.substr(0, w->chars);
  w->text = std::string(text);
  if (confirm && w->code != 0) queue(w->code);
  return true;
}

bool type_value(int32 id, float value, bool confirm) {
  Widget* w = get(id);
  if (!w || w->kind != Kind::VALUE_ENTRY || !w->editable || !usable(id) || !std::isfinite(value)) return false;
  w->value = value;
  if (confirm && w->code != 0) queue(w->code);
  return true;
}

namespace detail {
// Radio exclusivity, shared by the program-side set and the user's switch.
void set_toggle(Widget& t, int32 state_) {
  t.state = state_ != 0 ? 1 : 0;
  Widget* box = get(t.parent);
  if (t.state == 1 && box && box->kind == Kind::RADIO_BOX) {
    for (Widget& other : state().widgets)
      if (other.kind == Kind::TOGGLE && other.parent == box->id && other.id != t.id) other.state = 0;
  }
}
}  // namespace detail

bool switch_toggle(int32 id, int32 new_state) {
  Widget* w = get(id);
  if (!w || w->kind != Kind::TOGGLE || !usable(id)) return false;
  new_state = new_state != 0 ? 1 : 0;
  Widget* box = get(w->parent);
  // A radio toggle that is on cannot be switched off by the user: another is chosen instead.
  if (box && box->kind == Kind::RADIO_BOX && new_state == 0 && w->state == 1) return false;
  bool changed = w->state != new_state;
  detail::set_toggle(*w, new_state);
  if (changed && w->code != 0) queue(w->code);
  return true;
}

bool choose_entry(int32 id, int32 entry) {
  Widget* w = get(id);
  if (!w || w->kind != Kind::LIST_BOX || !usable(id)) return false;
  if (entry < 1 || entry > static_cast<int32>(w->entries.size())) return false;
  w->chosen = entry;
  return true;
}

bool close_window(int32 id) {
  Widget* w = get(id);
  if (!w || !is_window(w->kind) || !w->shown || !state().kit_open) return false;
  if (w->kind == Kind::MASTER_WINDOW) queue(-1);
  return true;
}

bool timer_tick() {
  detail::State& s = state();
  if (s.timer_code == 0 || s.tick_waiting) return false;
  s.tick_waiting = true;
  s.waiting.push_back({s.timer_code, true});
  return true;
}

bool event_waiting() { return !state().waiting.empty(); }

long dropped_primitives() { return state().dropped; }

void set_widget_locator(WidgetLocator locate) { g_locator = locate; }
int32 locate_widget(int32 group, int32 index) { return g_locator ? g_locator(group, index) : 0; }

void set_icon_source(IconSource source) { g_icons = source; }
const char* const* icon_image(int32 resource) { return g_icons ? g_icons(resource) : nullptr; }

}  // namespace kalvoro::platform
