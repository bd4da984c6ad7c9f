// The scripted back end: plays the user from a session script.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/dialogue_keys.h"
#include "platform/layout.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/script_naming.h"
#include "platform/transcript.h"

namespace kalvoro::platform {

namespace {

// Only a ticks item that runs until the timer stops uses this bound: once more than this many
// ticks have been given and the timer still runs, the run fails instead of looping for ever.
constexpr long MOST_TICKS_UNTIL_STOPPED = 1000000;  // a timer that never stops fails the run

// Edits change what the user sees. They are carried out before the next event or answer item, in
// run_edits_and_checks.
bool is_edit(ScriptItem::Kind k) {
  return k == ScriptItem::SET || k == ScriptItem::TOGGLE || k == ScriptItem::CHOOSE;
}

// This relies on the enum's order. Every kind declared from EXPECT_BOX on is a check, including
// SVG and SCREENSHOT.
bool is_check(ScriptItem::Kind k) { return k >= ScriptItem::EXPECT_BOX; }

// Only trailing spaces are cut, so "Run   " compares equal to "Run". A text of blanks alone
// becomes empty.
std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

bool is_window(Kind k) { return k == Kind::MASTER_WINDOW || k == Kind::DIALOGUE; }

using naming::name_of;

// Why the user cannot act on the widget; empty when they can.
std::string unusable_reason(int32 id) {
  const Widget* w = find(id);
  if (!w) return "does not exist";
  if (!kit_open()) return "cannot be used: the kit is not open";
  for (const Widget* p = w; p; p = find(p->parent)) {
    const char* state = p->status == 0 ? "greyed" : (p->status < 0 ? "out of view" : nullptr);
    if (state) return p == w ? std::string("is ") + state : "is in the " + name_of(*p) + ", which is " + state;
    if (is_window(p->kind)) return p->shown ? std::string() : "is in the window " + quoted(p->label) + ", which is hidden";
    // Parents are created before their children, so a parent whose id is not lower than the
    // child's ends the walk; the walk cannot cycle.
    if (p->parent >= p->id) break;
  }
  return "is in no window";
}

// Code 3 is Yes/No, 4 is Yes/No/Cancel, and any other number reads as OK.
const char* buttons_name(int32 buttons) {
  return buttons == 3 ? "Yes/No" : (buttons == 4 ? "Yes/No/Cancel" : "OK");
}

}  // namespace

// The default hands forward each action straight to the widget model.
bool UserHands::press(int32 widget) { return platform::press(widget); }
// Enter after the typing, as in the windows: the field's code, or the
// dialogue's default button.
bool UserHands::type_text(int32 widget, std::string_view text, bool confirm) {
  // When the model refuses the text, no Enter follows, so nothing is sent.
  if (!platform::type_text(widget, text, confirm)) return false;
  if (confirm) enter_in_field(widget);
  return true;
}
bool UserHands::type_value(int32 widget, float value, bool confirm) {
  if (!platform::type_value(widget, value, confirm)) return false;
  if (confirm) enter_in_field(widget);
  return true;
}
bool UserHands::switch_toggle(int32 toggle, int32 state) { return platform::switch_toggle(toggle, state); }
bool UserHands::choose_entry(int32 list, int32 entry) { return platform::choose_entry(list, entry); }
bool UserHands::close_window(int32 window) { return platform::close_window(window); }
bool UserHands::timer_tick() { return platform::timer_tick(); }
// Without a desktop only a transcript line is written. It reports success, so a screenshot item
// never fails a headless run.
bool UserHands::screenshot(int32 window, const std::string& path) {
  const Widget* w = find(window);
  transcript_line("screenshot " + quoted(path) + " of " + quoted(w ? w->label : std::string()) +
                  " passed over: no desktop");
  return true;
}

ScriptBackend::ScriptBackend(Script script) : script_(std::move(script)) {}

const ScriptItem* ScriptBackend::current() const {
  return next_ < script_.items.size() ? &script_.items[next_] : nullptr;
}

// Messages take the form "name:line: message", with the line of the current item. Once every item
// is used, only the script's name leads.
void ScriptBackend::fail(const std::string& message) const {
  std::string where = script_.name;
  std::size_t at = next_ < script_.items.size() ? next_ : script_.items.size();
  if (at < script_.items.size()) where += ":" + std::to_string(script_.items[at].line);
  throw ScriptFailure(where + ": " + message);
}

// There are three cases: the script has no items left at all (no end item was written), the
// program waits past the end item, or the next item is of another kind.
void ScriptBackend::mismatch(const std::string& what) const {
  const ScriptItem* it = current();
  if (!it) throw ScriptFailure(script_.name + ": " + what + ", but the script has run out (it has no end item)");
  if (it->kind == ScriptItem::END) fail(what + ", but the script has ended");
  fail(what + ", but the script's next item is: " + it->source);
}

// Empty and absolute paths (leading '/') are kept. Others get base_dir joined as it stands, with
// no separator added: base "tests/" and "out.svg" give "tests/out.svg".
std::string ScriptBackend::path_of(const std::string& path) const {
  if (path.empty() || path[0] == '/') return path;
  return script_.base_dir + path;
}

namespace {

// Gives the kind of widget the naming look-up must find for an item. Kinds not listed accept any
// widget.
naming::Need need_of(ScriptItem::Kind k) {
  using naming::Need;
  switch (k) {
    case ScriptItem::PRESS: return Need::PRESSABLE;
    case ScriptItem::SET: return Need::FIELD;
    case ScriptItem::TOGGLE:
    case ScriptItem::EXPECT_TOGGLE: return Need::TOGGLE;
    case ScriptItem::CHOOSE:
    case ScriptItem::EXPECT_ENTRIES: return Need::LIST;
    case ScriptItem::EXPECT_VALUE: return Need::VALUE;
    case ScriptItem::EXPECT_TEXT: return Need::TEXT;
    default: return Need::ANY;
  }
}

// The windows of a title that hold a widget labelled label (all of the title when label is empty).
std::vector<int32> windows_with(const std::string& title, const std::string& label) {
  // Keeps the order of windows_titled: shown windows first, then the rest in creation order.
  std::vector<int32> found;
  for (int32 w : windows_titled(title))
    if (label.empty() || widget_labelled(w, label)) found.push_back(w);
  return found;
}

// Gives the window as messages name it, for example "Kalvoro" with "Step" when a label tells
// same-titled windows apart.
std::string window_name(const ScriptItem& it) {
  return quoted(it.text1) + (it.text2.empty() ? std::string() : " with " + quoted(it.text2));
}

}  // namespace

// Naming by code or by label goes through the naming look-ups, which fill why when nothing fits. A
// place is taken from the program's locator and only checked to exist, not for its kind. Since
// fail never returns, no case falls through.
int32 ScriptBackend::resolve(const ScriptItem& item) const {
  const WidgetRef& ref = item.ref;
  std::string why;
  int32 id = 0;
  switch (ref.kind) {
    case WidgetRef::CODE:
      id = naming::by_code(ref.code, need_of(item.kind), why);
      break;
    case WidgetRef::PLACE:
      id = locate_widget(ref.group, ref.index);
      if (!id || !find(id))
        fail("there is no widget (" + std::to_string(ref.group) + ", " + std::to_string(ref.index) + ")");
      return id;
    case WidgetRef::LABEL:
      id = naming::by_label(ref.window, ref.label, need_of(item.kind), why);
      break;
    case WidgetRef::NONE:
      fail("the item names no widget");
  }
  if (!id) fail(why);
  return id;
}

// The loop stops at the first item that is neither an edit nor a check. An edit that queued a
// code, such as a confirmed field or a switched toggle, returns false at once. The caller then
// lets gmAction take that code before any later item runs. Checks never stop the loop.
bool ScriptBackend::run_edits_and_checks() {
  while (const ScriptItem* it = current()) {
    if (is_edit(it->kind)) {
      run_edit(*it);
      ++next_;
      if (event_waiting()) return false;
    } else if (is_check(it->kind)) {
      run_check(*it);
      ++next_;
    } else {
      break;
    }
  }
  return true;
}

void ScriptBackend::run_edit(const ScriptItem& it) {
  int32 id = resolve(it);
  const Widget& w = *find(id);
  // Usability is tested before the kind, so an edit on a hidden or greyed widget fails with that
  // reason.
  std::string why = unusable_reason(id);
  if (!why.empty()) fail("the " + name_of(w) + " " + why);
  switch (it.kind) {
    case ScriptItem::SET:
      if (w.kind == Kind::VALUE_ENTRY) {
        float v = 0;
        // read_number accepts "nan" and "inf", so the isfinite test is what refuses them as field
        // values.
        if (!read_number(it.text1, v) || !std::isfinite(v))
          fail(quoted(it.text1) + " is not a number for the value field");
        if (!hands_->type_value(id, v, it.flag)) fail("the " + name_of(w) + " cannot be edited");
      } else if (w.kind == Kind::TEXT_ENTRY) {
        if (!hands_->type_text(id, it.text1, it.flag)) fail("the " + name_of(w) + " cannot be edited");
      } else {
        fail("the " + name_of(w) + " is not a field");
      }
      break;
    case ScriptItem::TOGGLE:
      if (w.kind != Kind::TOGGLE) fail("the " + name_of(w) + " is not a toggle");
      // The model refuses to switch a radio toggle off directly; only choosing another toggle of
      // its box does that.
      if (!hands_->switch_toggle(id, it.number))
        fail("the radio toggle " + quoted(w.label) + " is switched off only by choosing another");
      break;
    case ScriptItem::CHOOSE: {
      if (w.kind != Kind::LIST_BOX) fail("the " + name_of(w) + " is not a list");
      int32 n = it.number;
      // Number 0 means choosing by text, compared without trailing blanks. The loop runs to the
      // end, so with duplicate entries the last match is chosen.
      if (n == 0) {
        for (std::size_t i = 0; i < w.entries.size(); ++i)
          if (rtrim(w.entries[i]) == rtrim(it.text1)) n = static_cast<int32>(i) + 1;
        if (n == 0) fail("the list has no entry " + quoted(it.text1));
      }
      // The model refuses an entry number outside the list.
      if (!hands_->choose_entry(id, n)) fail("the list has no entry " + std::to_string(n));
      break;
    }
    default:
      break;
  }
}

void ScriptBackend::run_check(const ScriptItem& it) {
  switch (it.kind) {
    // The search starts at the mark left by the last matched box. The first matching box moves the
    // mark past it, so earlier unmatched boxes are passed over and later ones stay for the next
    // check.
    case ScriptItem::EXPECT_BOX: {
      const auto& shown = boxes();
      for (std::size_t i = boxes_checked_; i < shown.size(); ++i) {
        // A box of several lines (a message and its details, such as the
        // lines of a data file passed over) is matched by its first line too.
        const std::string& text = shown[i].text;
        // With no newline, find gives npos and the substring is the whole text.
        const std::string first = text.substr(0, text.find('\n'));
        if (shown[i].title == it.text1 && (rtrim(text) == rtrim(it.text2) || rtrim(first) == rtrim(it.text2))) {
          boxes_checked_ = i + 1;
          return;
        }
      }
      // On failure, every box shown since the mark is listed to help the reader.
      std::string seen;
      for (std::size_t i = boxes_checked_; i < shown.size(); ++i)
        seen += "\n  " + quoted(shown[i].title) + " " + quoted(shown[i].text);
      fail("expected the box " + quoted(it.text1) + " " + quoted(it.text2) + "; boxes shown since the last check:" +
           (seen.empty() ? std::string(" none") : seen));
    }
    case ScriptItem::EXPECT_VALUE: {
      const Widget& w = *find(resolve(it));
      if (w.kind != Kind::VALUE_ENTRY) fail("the " + name_of(w) + " holds no value");
      // What the field shows is compared: the number expected, shown in the
      // same field (a text of asterisks is compared as it stands).
      Widget want = w;
      std::string expected = it.text1;
      // A text of asterisks alone, or an empty text, is compared as written and not read as a
      // number.
      if (expected.find_first_not_of('*') != std::string::npos) {
        read_number(it.text1, want.value);
        expected = shown_value(want);
      }
      if (shown_value(w) != expected) fail("the " + name_of(w) + " shows " + shown_value(w) + ", not " + expected);
      return;
    }
    case ScriptItem::EXPECT_TEXT: {
      const Widget& w = *find(resolve(it));
      // Status bars hold text as text entries do, so both are checked the same way.
      if (w.kind != Kind::TEXT_ENTRY && w.kind != Kind::STATUS_BAR) fail("the " + name_of(w) + " holds no text");
      if (rtrim(w.text) != rtrim(it.text1))
        fail("the " + name_of(w) + " shows " + quoted(rtrim(w.text)) + ", not " + quoted(it.text1));
      return;
    }
    case ScriptItem::EXPECT_TOGGLE: {
      const Widget& w = *find(resolve(it));
      if (w.kind != Kind::TOGGLE) fail("the " + name_of(w) + " is not a toggle");
      if (w.state != it.number) fail("the toggle " + quoted(w.label) + " is " + (w.state ? "on" : "off"));
      return;
    }
    case ScriptItem::EXPECT_STATUS: {
      // The status compares exactly: 1 selectable, 0 greyed, -1 out of view.
      const Widget& w = *find(resolve(it));
      if (w.status != it.number)
        fail("the " + name_of(w) + " has status " + std::to_string(w.status) + ", not " + std::to_string(it.number));
      return;
    }
    case ScriptItem::EXPECT_SHOWN:
    case ScriptItem::EXPECT_HIDDEN: {
      // Of windows sharing a title, one shown counts as shown; a label tells them apart.
      std::vector<int32> windows = windows_with(it.text1, it.text2);
      if (windows.empty()) fail("there is no window titled " + window_name(it));
      bool want = it.kind == ScriptItem::EXPECT_SHOWN;
      bool shown = false;
      // One shown window among the matches counts as shown, so expect hidden passes only when all
      // of them are hidden.
      for (int32 w : windows) shown = shown || find(w)->shown;
      if (shown != want) fail("the window " + window_name(it) + " is " + (want ? "hidden" : "shown"));
      return;
    }
    case ScriptItem::EXPECT_ACTIVE: {
      std::vector<int32> windows = windows_with(it.text1, it.text2);
      // The check passes when the active window is any of the matching windows. An active id of 0
      // is reported as none.
      int32 active = active_window();
      if (std::find(windows.begin(), windows.end(), active) == windows.end())
        fail("the active window is " + (find(active) ? quoted(find(active)->label) : std::string("none")) +
             ", not " + window_name(it));
      return;
    }
    case ScriptItem::EXPECT_NO_BOX: {
      const auto& shown = boxes();
      // Only boxes since the last matched expect box count, so boxes already checked do not fail
      // this item.
      if (shown.size() > boxes_checked_) {
        std::string seen;
        for (std::size_t i = boxes_checked_; i < shown.size(); ++i)
          seen += "\n  " + quoted(shown[i].title) + " " + quoted(shown[i].text);
        fail("expected no box; boxes shown since the last check:" + seen);
      }
      return;
    }
    case ScriptItem::EXPECT_ENTRIES: {
      const Widget& w = *find(resolve(it));
      if (w.kind != Kind::LIST_BOX) fail("the " + name_of(w) + " is not a list");
      std::vector<std::string> have, want;
      // Both lists are compared in order and by count, without trailing blanks.
      for (const std::string& e : w.entries) have.push_back(rtrim(e));
      for (const std::string& e : it.texts) want.push_back(rtrim(e));
      if (have != want) {
        std::string list;
        for (const std::string& e : have) list += " " + quoted(e);
        fail("the list holds" + (list.empty() ? std::string(" no entries") : list));
      }
      return;
    }
    case ScriptItem::EXPECT_DIALOGUE:
    case ScriptItem::EXPECT_BROWSER:
      check_offered(it);
      return;
    case ScriptItem::EXPECT_TIMER:
      // A nonzero timer code means the timer runs; flag true expects it running.
      if ((timer_code() != 0) != it.flag) fail(std::string("the timer is ") + (it.flag ? "stopped" : "running"));
      return;
    case ScriptItem::SCREENSHOT: {
      int32 window = it.text2.empty() ? master_window() : window_titled(it.text2);
      if (!window) fail(it.text2.empty() ? "there is no master window" : "there is no window titled " + quoted(it.text2));
      if (!hands_->screenshot(window, path_of(it.text1))) fail("cannot write " + quoted(path_of(it.text1)));
      return;
    }
    case ScriptItem::SVG: {
      // With a window named, its layout is pictured. The stream is checked after close, so a
      // failure to open or to write is caught.
      if (!it.text2.empty()) {
        int32 window = window_titled(it.text2);
        if (!window) fail("there is no window titled " + quoted(it.text2));
        std::ofstream out(path_of(it.text1), std::ios::binary | std::ios::trunc);
        out << window_layout_svg(window);
        out.close();
        if (!out) fail("cannot write " + quoted(path_of(it.text1)));
        return;
      }
      // Without a window, the first graphics frame in creation order is written.
      int32 frame = 0;
      for (const Widget& w : widgets())
        if (w.kind == Kind::GRAPHICS_FRAME) {
          frame = w.id;
          break;
        }
      if (!frame) fail("there is no graphics frame to write");
      if (!write_frame_svg(frame, path_of(it.text1))) fail("cannot write " + quoted(path_of(it.text1)));
      return;
    }
    default:
      return;
  }
}

// The title of the last offer must match before any clause is read. A clause key not listed here
// leaves have empty, so it passes only against an empty value.
void ScriptBackend::check_offered(const ScriptItem& it) const {
  const bool dialogue = it.kind == ScriptItem::EXPECT_DIALOGUE;
  const std::string what = dialogue ? "open-file dialogue" : "file browser";
  if (dialogue ? !open_offered_ : !browse_offered_) fail("no " + what + " has been shown");
  const std::string title = dialogue ? offered_open_.title : offered_browse_.title;
  if (title != it.text1) fail("the last " + what + " shown is " + quoted(title) + ", not " + quoted(it.text1));
  for (const auto& [key, value] : it.clauses) {
    std::string have;
    if (key == "folder") {
      have = dialogue ? offered_open_.initial_dir : offered_browse_.start_folder;
    } else if (key == "name") {
      have = dialogue ? offered_open_.file : offered_browse_.name;
    } else if (key == "filters") {
      if (dialogue) {
        for (const FileFilter& f : offered_open_.filters)
          have += (have.empty() ? "" : "|") + f.label + "|" + f.pattern;
      } else {
        have = offered_browse_.filters;
      }
    } else if (key == "filter") {
      // The preselected filter; 0 preselects the first.
      have = std::to_string(offered_open_.filter_index < 1 ? 1 : offered_open_.filter_index);
    }
    if (have != value)
      fail("the " + what + " " + quoted(title) + " offered the " + key + " " + quoted(have) + ", not " + quoted(value));
  }
}

// The method returns as soon as a code waits for gmAction. An event that queues nothing, such as a
// button with no code or a dialogue's close box, lets the loop go on to the next items in the same
// call. The end item throws ScriptEnd.
void ScriptBackend::wait_for_event() {
  for (;;) {
    if (!run_edits_and_checks()) return;
    const ScriptItem* it = current();
    if (!it) mismatch("the program waits for an event");
    switch (it->kind) {
      case ScriptItem::END:
        throw ScriptEnd();
      case ScriptItem::PRESS:
      case ScriptItem::MENU: {
        int32 id = 0;
        if (it->kind == ScriptItem::MENU) {
          id = menu_entry(it->text1, it->text2);
          if (!id) fail("there is no menu entry " + quoted(it->text1 + "/" + it->text2));
        } else {
          id = resolve(*it);
        }
        std::string why = unusable_reason(id);
        if (!why.empty()) fail("the " + name_of(*find(id)) + " " + why);
        if (!hands_->press(id)) fail("the " + name_of(*find(id)) + " cannot be pressed");
        ++next_;
        break;
      }
      case ScriptItem::CLOSE: {
        int32 window = it->text1.empty() ? master_window() : window_titled(it->text1);
        if (!window) fail(it->text1.empty() ? "there is no master window" : "there is no window titled " + quoted(it->text1));
        if (!hands_->close_window(window)) fail("the window " + quoted(find(window)->label) + " is not shown");
        ++next_;
        break;
      }
      // ticks_given_ counts across calls, since each tick returns to gmAction. "ticks 3" gives one
      // tick in each of three calls and steps to the next item on the third. A count of -1 ends
      // its item when the timer is found stopped.
      case ScriptItem::TICKS:
        if (timer_code() == 0) {
          if (it->number < 0) {
            ++next_;
            ticks_given_ = 0;
            continue;
          }
          fail("the script gives timer ticks, but the timer is not running (" + std::to_string(ticks_given_) + " of " +
               std::to_string(it->number) + " given)");
        }
        hands_->timer_tick();
        ++ticks_given_;
        if (it->number > 0 && ticks_given_ >= it->number) {
          ++next_;
          ticks_given_ = 0;
        } else if (it->number < 0 && ticks_given_ > MOST_TICKS_UNTIL_STOPPED) {
          fail("the timer has not stopped after " + std::to_string(MOST_TICKS_UNTIL_STOPPED) + " ticks");
        }
        break;
      default:
        mismatch("the program waits for an event");
    }
    if (event_waiting()) return;
  }
}

int32 ScriptBackend::message_box(const BoxRequest& box) {
  // Error boxes and OK-only boxes take no script item and return 0.
  if (box.error || (box.buttons != 3 && box.buttons != 4)) return 0;  // nothing to choose: OK
  // The loop stops at the first edit that queues a code, so the answer must be the item right
  // after that edit.
  run_edits_and_checks();
  const ScriptItem* it = current();
  std::string what = "the program asks " + quoted(box.title) + " " + quoted(box.text) + " (" +
                     buttons_name(box.buttons) + ")";
  if (!it || it->kind != ScriptItem::ANSWER) mismatch(what);
  int32 answer = it->number;
  // Code 1 is the Cancel answer, which a Yes/No box lacks. Dismissing gives 3 in a Yes/No box and
  // 1 in a Yes/No/Cancel box.
  if (answer == 1 && box.buttons == 3) fail(what + ", which has no Cancel");
  ++next_;
  if (answer == 0) return box.buttons == 3 ? 3 : 1;  // dismissed
  return answer;
}

bool ScriptBackend::open_file(OpenFileName& ofn) {
  // The offer is recorded before the standing checks run, so an expect dialogue just before the
  // open item sees this dialogue.
  offered_open_ = ofn;
  open_offered_ = true;
  run_edits_and_checks();
  const ScriptItem* it = current();
  std::string what = "the program shows the open-file dialogue " + quoted(ofn.title);
  if (!it || it->kind != ScriptItem::OPEN) mismatch(what);
  if (it->text1 != ofn.title) fail(what + ", but the script answers the dialogue " + quoted(it->text1));
  // A filter number above the dialogue's count fails. Number 0 keeps the preselected filter,
  // raised to 1 when below 1.
  if (it->number > static_cast<int32>(ofn.filters.size()))
    fail(what + ", which has only " + std::to_string(ofn.filters.size()) + " filters");
  ++next_;
  // A cancelled open returns false and leaves the file name as it was.
  if (it->flag) return false;
  ofn.file = path_of(it->text2);
  if (it->number > 0)
    ofn.filter_index = it->number;
  else if (ofn.filter_index < 1)
    ofn.filter_index = 1;
  return true;
}

void ScriptBackend::file_refused(const OpenFileName& ofn, const std::string& why) {
  // open_file already stepped past the open item; stepping back makes the message name that item's
  // line.
  --next_;  // name the open item in the message
  fail("the open-file dialogue " + quoted(ofn.title) + " refuses " + why);
}

// The offer is recorded first for expect browser. An empty browser title in the item skips the
// title test. A cancel returns an empty name.
std::string ScriptBackend::browse(const BrowseRequest& request) {
  offered_browse_ = request;
  browse_offered_ = true;
  run_edits_and_checks();
  const ScriptItem* it = current();
  std::string what = "the program shows the file browser " + quoted(request.title);
  if (!it || it->kind != ScriptItem::BROWSE) mismatch(what);
  if (!it->text2.empty() && it->text2 != request.title)
    fail(what + ", but the script answers the browser " + quoted(it->text2));
  if (it->text1.size() > 30) fail("the browser takes a name of at most 30 characters");
  ++next_;
  return it->flag ? std::string() : it->text1;
}

// After the program ends, only end items (any number of them) and checks may remain. Any event,
// edit or answer left fails.
void ScriptBackend::finish() {
  while (const ScriptItem* it = current()) {
    if (it->kind == ScriptItem::END) {
      ++next_;
    } else if (is_check(it->kind)) {
      run_check(*it);
      ++next_;
    } else {
      fail("the program has ended, but the script's next item is: " + it->source);
    }
  }
}

// Scripts given here are named "session", so messages read "session:N: ...". The back end in use
// is saved before this one is installed.
ScriptedSession::ScriptedSession(std::string_view script_text, const std::string& base_dir)
    : backend_(parse_script(script_text, "session", base_dir)), previous_(platform::backend()) {
  set_backend(&backend_);
}

// The destructor runs during unwinding too, so a test that throws still gets its earlier back end
// back.
ScriptedSession::~ScriptedSession() { set_backend(previous_); }

}  // namespace kalvoro::platform
