// The keys of every dialogue the program builds, typed as real key presses
// (xdotool, through the X server's test extension) into the dialogue the
// window manager has focused, on a 1024x768 screen with openbox: Enter
// presses the focused button, else the default button; Space the focused
// button, Escape "Quit" or "Cancel"; Tab reaches every control, radio
// toggles and lists among them; no arrow reaches a radio toggle and no key
// but Space on a focused one switches it. And the keys of the message boxes,
// whose keyboard starts on the answer that keeps the user's file where
// another would empty or replace it.
//
// The checks run in a child process of their own, which opens the display of
// its server; what fails there is reported back here.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/typed_keys.h"
#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/dialogue_keys.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "support/gui_fixture.h"

namespace {

using namespace kalvoro;
using platform::Kind;
using test::code_after;
using test::code_of;
using test::focused_widget;
using test::is_choice;
using test::radio_states;
using test::settle;

int32 button(int32 window, const char* label) { return test::button_labelled(window, label); }

// Moves the focus with the keys; nothing reaches the program.
void move_focus(const std::string& keys) { test::type_keys(keys); }

bool is_control(const platform::Widget& w) {
  return w.kind == Kind::PUSH_BUTTON || w.kind == Kind::TOGGLE || w.kind == Kind::LIST_BOX ||
         ((w.kind == Kind::VALUE_ENTRY || w.kind == Kind::TEXT_ENTRY) && w.editable);
}

std::vector<std::string> check_keys() {
  test::build_fresh_gui();
  platform::desktop::DesktopBackend desktop;
  platform::set_backend(&desktop);
  gmManage();
  settle();
  std::vector<std::string> failures;
  auto expect_code = [&](const std::string& window, const std::string& what, int32 got, int32 want) {
    if (got != want)
      failures.push_back(window + ": " + what + " sends " + std::to_string(got) + ", not " + std::to_string(want));
  };
  int checked = 0;
  for (const platform::Widget& w : platform::widgets()) {
    if (w.kind != Kind::DIALOGUE) continue;
    const int32 id = w.id;
    // The window manager has given the new dialogue the keyboard.
    if (!test::shown_with_keyboard(desktop, id)) {
      failures.push_back(w.label + ": not shown with the keyboard");
      continue;
    }
    const int32 dflt = platform::default_button(id);
    int32 cancel = button(id, "Quit");
    if (!cancel) cancel = button(id, "Cancel");
    // Two buttons, one of them neither: the focused one answers Enter.
    int32 other = 0;
    for (const platform::Widget& b : platform::widgets())
      if (b.kind == Kind::PUSH_BUTTON && platform::window_of(b.id) == id && b.id != dflt && b.id != cancel) other = b.id;
    if (!dflt && !cancel) {
      gmRemoveWindow(id);
      continue;
    }
    ++checked;
    const std::string radios = radio_states(id);
    if (dflt) {
      expect_code(w.label, "Enter on the dialogue as shown", code_after("Return"), code_of(dflt));
      expect_code(w.label, "Space on the dialogue as shown", code_after("space"), code_of(dflt));
      expect_code(w.label, "Enter on the keypad", code_after("KP_Enter"), code_of(dflt));
    }
    if (cancel) {
      expect_code(w.label, "Escape", code_after("Escape"), code_of(cancel));
      desktop.realiser().widget(cancel)->take_focus();
      expect_code(w.label, "Space on \"" + platform::find(cancel)->label + "\"", code_after("space"), code_of(cancel));
      desktop.realiser().widget(cancel)->take_focus();
      expect_code(w.label, "Enter with the focus on \"" + platform::find(cancel)->label + "\"", code_after("Return"),
                  code_of(cancel));
      if (dflt) {
        // A focused toggle is no button: Enter presses the default one.
        for (const platform::Widget& t : platform::widgets())
          if (t.kind == Kind::TOGGLE && platform::window_of(t.id) == id && platform::usable(t.id) &&
              desktop.realiser().widget(t.id)->take_focus()) {
            expect_code(w.label, "Enter with the focus on the toggle \"" + t.label + "\"", code_after("Return"),
                        code_of(dflt));
            break;
          }
      }
    } else {
      expect_code(w.label, "Escape", code_after("Escape"), 0);
    }
    if (!dflt && other) {
      desktop.realiser().widget(other)->take_focus();
      expect_code(w.label, "Enter with the focus on \"" + platform::find(other)->label + "\"", code_after("Return"),
                  code_of(other));
    }
    // The arrows, as a user finding the way round the dialogue presses
    // them, never reach a radio toggle, where Space would switch it, nor a
    // list, where the next arrow would change its choice.
    for (const char* move : {"Up", "Down", "Left", "Right", "Right Right Right", "Down Down Down", "Left Left Left"}) {
      desktop.realiser().widget(dflt ? dflt : cancel)->take_focus();
      move_focus(move);
      const platform::Widget* focused = focused_widget(desktop);
      if (focused && is_choice(*focused))
        failures.push_back(w.label + ": \"" + move + "\" takes the focus to the choice \"" + focused->label + "\"");
    }
    // Tab goes round every control the user can reach.
    std::set<int32> controls, reached;
    for (const platform::Widget& c : platform::widgets())
      if (platform::window_of(c.id) == id && platform::usable(c.id) && is_control(c)) controls.insert(c.id);
    desktop.realiser().widget(dflt ? dflt : cancel)->take_focus();
    for (std::size_t i = 0; i <= controls.size(); ++i) {
      move_focus("Tab");
      if (const platform::Widget* focused = focused_widget(desktop)) reached.insert(focused->id);
    }
    for (int32 c : controls)
      if (!reached.count(c))
        failures.push_back(w.label + ": Tab never reaches \"" + platform::find(c)->label + "\" (" +
                           std::to_string(static_cast<int>(platform::find(c)->kind)) + ")");
    if (radio_states(id) != radios)
      failures.push_back(w.label + ": the keys change the radio choice from " + radios + " to " + radio_states(id));
    // Space on a radio toggle that Tab reached chooses it.
    for (const platform::Widget& t : platform::widgets()) {
      const platform::Widget* box = platform::find(t.parent);
      if (t.kind != Kind::TOGGLE || platform::window_of(t.id) != id || !box || box->kind != Kind::RADIO_BOX || t.state ||
          !platform::usable(t.id))
        continue;
      desktop.realiser().widget(t.id)->take_focus();
      move_focus("space");
      if (!platform::find(t.id)->state) failures.push_back(w.label + ": Space does not choose \"" + t.label + "\"");
      while (platform::event_waiting()) gmAction();  // the toggle's own code
      break;
    }
    gmRemoveWindow(id);
    settle();
  }
  if (checked < 9) failures.push_back("only " + std::to_string(checked) + " dialogues with a default or quit button");
  gmCloseMenu();
  platform::set_backend(nullptr);
  return failures;
}

TEST(DesktopKeys, EnterSpaceEscapeAndTabReachTheirControlsAndNoArrowSwitchesAChoice) {
  if (!test::installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  test::XServer server("1024x768", true);
  if (server.display().empty()) GTEST_SKIP() << server.why();
  bool normal = false;
  const std::string report = test::checks_in_child(server.display(), 300, check_keys, normal);
  ASSERT_TRUE(normal) << "the checks ended abnormally\n" << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

// A box answered by keys typed into it once it is on the screen; the button
// that has the keyboard then, and the one that bears Return's mark, noted.
class KeyedBoxes : public platform::desktop::DesktopBackend {
 public:
  std::string keys;
  std::string focused, marked;

 protected:
  void box_on_screen(const platform::BoxRequest&) override {
    Fl_Window* box = Fl::modal() ? Fl::modal() : Fl::first_window();
    if (!box) return;
    // The window manager's focus, and what it made of the keyboard.
    XSetInputFocus(fl_display, fl_xid(box), RevertToParent, CurrentTime);
    settle();
    focused = Fl::focus() && Fl::focus()->label() ? Fl::focus()->label() : "";
    marked.clear();
    for (int i = 0; i < box->children(); ++i)
      if (dynamic_cast<Fl_Return_Button*>(box->child(i))) marked = box->child(i)->label();
    std::system(("xdotool key --delay 10 " + keys).c_str());
  }
};

std::vector<std::string> check_box_keys() {
  test::build_fresh_gui();
  KeyedBoxes desktop;
  platform::set_backend(&desktop);
  gmManage();
  settle();
  const char* const overwrite = "Output file already exists: Overwrite (YES) or Append (No)";
  const char* const replace = "This file already exists: replace it?";
  const char* const exit = "Are you sure you want to exit the program?";
  struct Case {
    const char* text;
    const char* keys;
    int32 buttons;
    int32 keeping;  // the answer that keeps the user's file, as the program names it
    const char* starts_on;
    int32 answer;
  };
  const int32 first = GNOT_GIVEN;
  const Case cases[] = {
      // The keyboard starts on the first button; Tab moves it on.
      {exit, "Return", GBUTTONS_YES_NO_CANCEL, first, "Yes", GANSWER_YES},
      {exit, "Tab Return", GBUTTONS_YES_NO_CANCEL, first, "Yes", GANSWER_NO},
      {exit, "Tab Tab Return", GBUTTONS_YES_NO_CANCEL, first, "Yes", GANSWER_CANCEL},
      {exit, "Tab KP_Enter", GBUTTONS_YES_NO, first, "Yes", GANSWER_NO},
      {exit, "Tab shift+Tab Return", GBUTTONS_YES_NO, first, "Yes", GANSWER_YES},
      {exit, "Tab space", GBUTTONS_YES_NO, first, "Yes", GANSWER_NO},
      {exit, "Escape", GBUTTONS_YES_NO, first, "Yes", GANSWER_NO},
      {"Cif created successfully", "Return", GBUTTONS_OK, first, "OK", GANSWER_OK},
      // A question that would empty the file starts on the answer that
      // keeps it: Return, Space and the keypad's Enter append; "Yes" is a
      // deliberate Shift+Tab away.
      {overwrite, "Return", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_NO},
      {overwrite, "space", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_NO},
      {overwrite, "KP_Enter", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_NO},
      {overwrite, "shift+Tab Return", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_YES},
      {overwrite, "Tab Return", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_CANCEL},
      {overwrite, "Escape", GBUTTONS_YES_NO_CANCEL, GANSWER_NO, "No", GANSWER_CANCEL},
      {replace, "Return", GBUTTONS_YES_NO, GANSWER_NO, "No", GANSWER_NO},
      {replace, "shift+Tab Return", GBUTTONS_YES_NO, GANSWER_NO, "No", GANSWER_YES},
      {replace, "Escape", GBUTTONS_YES_NO, GANSWER_NO, "No", GANSWER_NO},
      // An answer the box does not offer leaves the keyboard on the first.
      {replace, "Return", GBUTTONS_YES_NO, GANSWER_CANCEL, "Yes", GANSWER_YES},
  };
  std::vector<std::string> failures;
  for (const Case& c : cases) {
    desktop.keys = c.keys;
    const int32 answer = gmDisplayMessageBox("Kalvoro", c.text, GICON_QUESTION, c.buttons, c.keeping);
    const std::string which = std::string("\"") + c.text + "\": ";
    if (answer != c.answer)
      failures.push_back(which + "\"" + c.keys + "\" answers " + std::to_string(answer) + ", not " +
                         std::to_string(c.answer));
    if (desktop.focused != c.starts_on || desktop.marked != c.starts_on)
      failures.push_back(which + "the keyboard starts on \"" + desktop.focused + "\", Return's mark is on \"" +
                         desktop.marked + "\", not both on \"" + c.starts_on + "\"");
  }
  gmCloseMenu();
  platform::set_backend(nullptr);
  return failures;
}

TEST(DesktopKeys, EnterInABoxAnswersWithTheButtonThatHasTheKeyboard) {
  if (!test::installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  test::XServer server("1024x768", true);
  if (server.display().empty()) GTEST_SKIP() << server.why();
  bool normal = false;
  const std::string report = test::checks_in_child(server.display(), 300, check_box_keys, normal);
  ASSERT_TRUE(normal) << "the checks ended abnormally\n" << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

}  // namespace
