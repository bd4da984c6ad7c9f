// The keys in the fields and choices of the program's dialogues, typed as
// real key presses into the dialogue the window manager has focused, on a
// 1024x768 screen with openbox: Return in a value field takes the value and
// presses the dialogue's default button (a field with a command of its own
// sends that alone); no arrow takes the keyboard off a radio toggle or a
// list, so Return after a choice keeps it; and a list with the keyboard
// shows it.
//
// The checks run in a child process of their own, which opens the display of
// its server; what fails there is reported back here.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/typed_keys.h"
#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/picture.h"
#include "platform/desktop/realiser.h"
#include "platform/dialogue_keys.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/script_naming.h"
#include "support/gui_fixture.h"

namespace {

using namespace kalvoro;
using platform::Kind;
using test::code_after;
using test::code_of;
using test::focused_widget;
using test::type_keys;

// The checks of one kind, in the child process, on the program's GUI with
// the desktop back end; the failures they report.
std::string run_checks(const std::function<void(platform::desktop::DesktopBackend&, std::vector<std::string>&)>& checks) {
  if (!test::installed("xdotool")) return "SKIP xdotool is not installed";
  test::XServer server("1024x768", true);
  if (server.display().empty()) return "SKIP " + server.why();
  if (!server.window_manager()) return "openbox did not take over the screen";
  bool normal = false;
  const std::string report = test::checks_in_child(
      server.display(), 300,
      [&] {
        test::build_fresh_gui();
        platform::desktop::DesktopBackend desktop;
        platform::set_backend(&desktop);
        gmManage();
        test::settle();
        std::vector<std::string> failures;
        checks(desktop, failures);
        gmCloseMenu();
        platform::set_backend(nullptr);
        return failures;
      },
      normal);
  return normal ? report : "the checks ended abnormally\n" + report;
}

void report(const std::string& failures) {
  if (failures.rfind("SKIP ", 0) == 0) GTEST_SKIP() << failures.substr(5);
  std::istringstream lines(failures);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

int32 field_labelled(int32 window, const std::string& label) {
  std::string why;
  return platform::naming::by_label(platform::find(window)->label, label, platform::naming::Need::FIELD, why);
}

int32 window_holding(const std::string& title, const std::string& label) {
  for (int32 id : platform::windows_titled(title))
    if (platform::widget_labelled(id, label)) return id;
  return 0;
}

// Tab from where the dialogue starts to the field, the text typed over what
// it shows, Return: the code the program gets, the value the field holds.
void type_into(platform::desktop::DesktopBackend& desktop, int32 field, const std::string& text, int32& code,
               float& value) {
  test::tab_to(desktop, field);
  std::system(("xdotool type --delay 10 '" + text + "'").c_str());
  code = code_after("Return");
  value = platform::find(field)->value;
}

void check_return_in_fields(platform::desktop::DesktopBackend& desktop, std::vector<std::string>& failures) {
  struct Case {
    const char* window;
    const char* holding;  // a label of the window, where titles are shared
    const char* field;
    const char* typed;
    float taken;
    const char* pressed;  // nullptr: the field's own code, alone
  };
  const Case cases[] = {
      {"Peak parameter default values", "Eta", "Eta", "0.45", 0.45f, "Save + Exit"},
      {"Preprocessing Control", "Use params when I/sigma >", "Use params when I/sigma >", "50", 50.0f, "Go"},
      {"Kalvoro", "Input omega step size:", "Input omega step size:", "0.05", 0.05f, "Ok"},
      {"Peak parameter default values", "Eta", "b", "0.125", 0.125f, "Save + Exit"},
      // The master window has no default button: the ISEQ field's Enter is its own look-up.
      {"KALVORO V3.5", "ISEQ =", "ISEQ =", "3", 3.0f, nullptr},
  };
  int named = 0;
  for (const Case& c : cases) {
    const std::string what = std::string("\"") + c.window + "\", \"" + c.field + "\": ";
    const int32 window = window_holding(c.window, c.holding);
    const bool dialogue = window && platform::find(window)->kind == Kind::DIALOGUE;
    if (!window || (dialogue && !test::shown_with_keyboard(desktop, window))) {
      failures.push_back(what + "the window is not shown with the keyboard");
      continue;
    }
    if (!dialogue) {
      // The browse panel in view, as during a manual fit.
      for (int32 j = 2; j <= 20; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), GSTATUS_SELECTABLE);
      test::shown_with_keyboard(desktop, window);
    }
    const int32 field = field_labelled(window, c.field);
    if (!field) {
      failures.push_back(what + "no such field");
      continue;
    }
    int32 code = 0;
    float value = 0;
    type_into(desktop, field, c.typed, code, value);
    const int32 want = c.pressed ? code_of(test::button_labelled(window, c.pressed)) : code_of(field);
    if (code != want || value != c.taken)
      failures.push_back(what + c.typed + " and Return send " + std::to_string(code) + " with " +
                         std::to_string(value) + " taken, not " + std::to_string(want) + " with " + c.typed);
    if (dialogue) gmRemoveWindow(window);
    ++named;
  }
  // Every field of every dialogue with a default button, as the user Tabs to it.
  int swept = 0;
  for (const platform::Widget& w : platform::widgets()) {
    if (w.kind != Kind::DIALOGUE) continue;
    if (!test::shown_with_keyboard(desktop, w.id)) {
      failures.push_back(w.label + ": not shown with the keyboard");
      continue;
    }
    const int32 dflt = platform::default_button(w.id);
    for (const platform::Widget& f : platform::widgets()) {
      if (!dflt || platform::window_of(f.id) != w.id || f.kind != Kind::VALUE_ENTRY || !f.editable || f.code != 0 ||
          !platform::usable(f.id))
        continue;
      // From the default button, where the dialogue starts.
      desktop.realiser().widget(dflt)->take_focus();
      int32 code = 0;
      float value = 0;
      type_into(desktop, f.id, "7", code, value);
      if (code != code_of(dflt) || value != 7.0f)
        failures.push_back(w.label + ": 7 and Return in value field " + std::to_string(f.id) + " send " +
                           std::to_string(code) + " with " + std::to_string(value) + " taken, not \"" +
                           platform::find(dflt)->label + "\" with 7");
      ++swept;
    }
    gmRemoveWindow(w.id);
  }
  if (swept < 8) failures.push_back("only " + std::to_string(swept) + " value fields in dialogues with a default button");
}

TEST(DesktopFieldKeys, ReturnInAValueFieldPressesTheDialoguesDefaultButtonWithTheValueTaken) {
  report(run_checks(check_return_in_fields));
}

// A choice the user has Tabbed to: Space chooses it, the arrows leave the
// keyboard on it (a list's Up and Down move its choice, as a list's own), and
// Return presses the default button with the choice made.
void check_arrows_on_choices(platform::desktop::DesktopBackend& desktop, std::vector<std::string>& failures) {
  // "Output Format": Tab to "Rfine extended", Space, Down, Return.
  const int32 formats = platform::window_titled("Output Format");
  const int32 extended = platform::widget_labelled(formats, "Rfine extended");
  if (!test::shown_with_keyboard(desktop, formats) || !test::tab_to(desktop, extended)) {
    failures.push_back("\"Output Format\": Tab does not reach \"Rfine extended\"");
  } else {
    type_keys("space");
    while (platform::event_waiting()) gmAction();  // the toggle's own code
    const int32 code = code_after("Down Return");
    if (code != code_of(test::button_labelled(formats, "Save + Exit")) || test::radio_states(formats) != "010")
      failures.push_back("\"Output Format\": Tab to \"Rfine extended\", Space, Down, Return sends " +
                         std::to_string(code) + " with the choice " + test::radio_states(formats) +
                         ", not \"Save + Exit\" with 010");
    gmRemoveWindow(formats);
  }
  int checked = 0;
  for (const platform::Widget& c : platform::widgets()) {
    if (!test::is_choice(c)) continue;
    const int32 window = platform::window_of(c.id);
    const std::string what = platform::find(window)->label + ", \"" + c.label + "\": ";
    if (!test::shown_with_keyboard(desktop, window)) {
      failures.push_back(what + "not shown with the keyboard");
      continue;
    }
    if (!platform::usable(c.id)) {
      gmRemoveWindow(window);
      continue;
    }
    if (!test::tab_to(desktop, c.id)) {
      failures.push_back(what + "Tab does not reach it");
      gmRemoveWindow(window);
      continue;
    }
    ++checked;
    if (c.kind == Kind::TOGGLE) {
      type_keys("space");
      while (platform::event_waiting()) gmAction();
    }
    const std::string radios = test::radio_states(window);
    for (const char* arrow : {"Up", "Down", "Left", "Right", "Down Down Right Up Left"}) {
      type_keys(arrow);
      const platform::Widget* focused = focused_widget(desktop);
      if (!focused || focused->id != c.id)
        failures.push_back(what + "\"" + arrow + "\" takes the keyboard to \"" + (focused ? focused->label : "") + "\"");
      if (test::radio_states(window) != radios)
        failures.push_back(what + "\"" + arrow + "\" changes the choice to " + test::radio_states(window));
      desktop.realiser().widget(c.id)->take_focus();
    }
    const int32 code = code_after("Return");
    if (code != code_of(platform::default_button(window)))
      failures.push_back(what + "Return sends " + std::to_string(code) + ", not the default button's code");
    gmRemoveWindow(window);
  }
  if (checked < 12) failures.push_back("only " + std::to_string(checked) + " choices reached by Tab");
}

TEST(DesktopFieldKeys, NoArrowTakesTheKeyboardOffAChoiceAndReturnKeepsIt) { report(run_checks(check_arrows_on_choices)); }

// The pixels of the rectangle that differ between two pictures, in the bands
// along each of its four edges.
struct EdgeChanges {
  long top = 0, bottom = 0, left = 0, right = 0;
  bool all_round() const { return top > 0 && bottom > 0 && left > 0 && right > 0; }
};

EdgeChanges changes(const platform::desktop::Picture& a, const platform::desktop::Picture& b, int X, int Y, int W, int H) {
  EdgeChanges e;
  const int band = 5;
  for (int y = Y; y < Y + H && y < a.height; ++y)
    for (int x = X; x < X + W && x < a.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
      if (a.rgb[at] == b.rgb[at] && a.rgb[at + 1] == b.rgb[at + 1] && a.rgb[at + 2] == b.rgb[at + 2]) continue;
      e.top += y < Y + band;
      e.bottom += y >= Y + H - band;
      e.left += x < X + band;
      e.right += x >= X + W - band;
    }
  return e;
}

void check_list_focus_mark(platform::desktop::DesktopBackend& desktop, std::vector<std::string>& failures) {
  int checked = 0;
  for (const platform::Widget& list : platform::widgets()) {
    if (list.kind != Kind::LIST_BOX) continue;
    const int32 window = platform::window_of(list.id);
    if (!test::shown_with_keyboard(desktop, window)) {
      failures.push_back(platform::find(window)->label + ": not shown with the keyboard");
      continue;
    }
    Fl_Window* win = desktop.realiser().window(window);
    Fl_Widget* fl_list = desktop.realiser().widget(list.id);
    // Without a choice and with one ("Orthorhombic").
    for (int32 chosen : {0, 3}) {
      if (chosen) platform::choose_entry(list.id, chosen);
      desktop.realiser().refresh(list.id);
      desktop.realiser().widget(platform::default_button(window))->take_focus();
      const platform::desktop::Picture away = platform::desktop::picture_of(win);
      if (!test::tab_to(desktop, list.id)) {
        failures.push_back("Tab does not reach the list");
        break;
      }
      const platform::desktop::Picture on = platform::desktop::picture_of(win);
      const EdgeChanges e = changes(away, on, fl_list->x(), fl_list->y(), fl_list->w(), fl_list->h());
      if (!e.all_round())
        failures.push_back(std::string("the list ") + (chosen ? "with a choice" : "without a choice") +
                           " draws no mark all round when it has the keyboard (changed pixels at the top " +
                           std::to_string(e.top) + ", bottom " + std::to_string(e.bottom) + ", left " +
                           std::to_string(e.left) + ", right " + std::to_string(e.right) + ")");
      ++checked;
    }
    gmRemoveWindow(window);
  }
  if (checked < 2) failures.push_back("no list box checked");
}

TEST(DesktopFieldKeys, AListWithTheKeyboardDrawsAFocusMark) { report(run_checks(check_list_focus_mark)); }

}  // namespace
