// The keys of every dialogue the program builds, typed as real key presses
// (xdotool, through the X server's test extension) into the dialogue the
// window manager has focused, on a 1024x768 screen with openbox: Enter
// presses the focused button, else the default button; Space the focused
// button, Escape "Quit" or "Cancel"; Tab reaches every control, radio
// toggles and lists among them; no arrow reaches a radio toggle and no key
// but Space on a focused one switches it. And the keys of the message boxes.
//
// The checks run in a child process of their own, which opens the display of
// its server; what fails there is reported back here.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "support/gui_fixture.h"

namespace {

using namespace kalvoro;
using platform::Kind;

// xdotool has returned: its keys are in the server; these take them in.
void settle(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    XSync(fl_display, False);
    Fl::wait(0.01);
  }
}

// The code the key press sends to the program, 0 when none arrives.
int32 code_after(const std::string& keys) {
  std::system(("xdotool key --delay 10 " + keys).c_str());
  settle();
  const auto start = std::chrono::steady_clock::now();
  while (!platform::event_waiting() &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < 1.0) {
    XSync(fl_display, False);
    Fl::wait(0.02);
  }
  if (!platform::event_waiting()) return 0;
  const int32 code = gmAction();
  // A second code would be a key that pressed two buttons.
  return platform::event_waiting() ? -gmAction() : code;
}

// Moves the focus with the keys; nothing reaches the program.
void move_focus(const std::string& keys) {
  std::system(("xdotool key --delay 10 " + keys).c_str());
  settle();
}

int32 button(int32 window, const char* label) {
  for (const platform::Widget& w : platform::widgets())
    if (w.kind == Kind::PUSH_BUTTON && platform::window_of(w.id) == window && w.label == label) return w.id;
  return 0;
}

int32 code_of(int32 id) { return id ? platform::find(id)->code : 0; }

std::string radio_states(int32 window) {
  std::string s;
  for (const platform::Widget& w : platform::widgets()) {
    const platform::Widget* box = platform::find(w.parent);
    if (w.kind == Kind::TOGGLE && platform::window_of(w.id) == window && box && box->kind == Kind::RADIO_BOX)
      s += w.state ? '1' : '0';
  }
  return s;
}

const platform::Widget* focused_widget(platform::desktop::DesktopBackend& desktop) {
  for (const platform::Widget& t : platform::widgets())
    if (t.kind != Kind::DIALOGUE && desktop.realiser().widget(t.id) == Fl::focus()) return &t;
  return nullptr;
}

bool is_choice(const platform::Widget& w) {
  const platform::Widget* box = platform::find(w.parent);
  return w.kind == Kind::LIST_BOX || (w.kind == Kind::TOGGLE && box && box->kind == Kind::RADIO_BOX);
}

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
    gmDrawWindow(id);
    settle(10);
    const int32 dflt = platform::desktop::default_button(id);
    int32 cancel = button(id, "Quit");
    if (!cancel) cancel = button(id, "Cancel");
    // Two buttons, one of them neither: the focused one answers Enter.
    int32 other = 0;
    for (const platform::Widget& b : platform::widgets())
      if (b.kind == Kind::PUSH_BUTTON && platform::window_of(b.id) == id && b.id != dflt && b.id != cancel) other = b.id;
    Fl_Window* win = desktop.realiser().window(id);
    if (!dflt && !cancel) {
      gmRemoveWindow(id);
      continue;
    }
    if (!win || !win->shown()) {
      failures.push_back(w.label + ": not shown");
      continue;
    }
    ++checked;
    // The window manager has given the new dialogue the keyboard.
    XSetInputFocus(fl_display, fl_xid(win), RevertToParent, CurrentTime);
    settle();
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
  const std::string report = test::checks_in_child(server.display(), 60, check_keys, normal);
  ASSERT_TRUE(normal) << "the checks ended abnormally\n" << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

// A box answered by keys typed into it once it is on the screen.
class KeyedBoxes : public platform::desktop::DesktopBackend {
 public:
  std::string keys;

 protected:
  void box_on_screen(const platform::BoxRequest&) override {
    Fl_Window* box = Fl::modal() ? Fl::modal() : Fl::first_window();
    if (!box) return;
    XSetInputFocus(fl_display, fl_xid(box), RevertToParent, CurrentTime);
    settle();
    std::system(("xdotool key --delay 10 " + keys).c_str());
  }
};

std::vector<std::string> check_box_keys() {
  test::build_fresh_gui();
  KeyedBoxes desktop;
  platform::set_backend(&desktop);
  gmManage();
  settle();
  struct Case {
    const char* keys;
    int32 buttons;
    int32 answer;
  };
  // The keyboard starts on the first button; Tab moves it on.
  const Case cases[] = {
      {"Return", GBUTTONS_YES_NO_CANCEL, GANSWER_YES},    {"Tab Return", GBUTTONS_YES_NO_CANCEL, GANSWER_NO},
      {"Tab Tab Return", GBUTTONS_YES_NO_CANCEL, GANSWER_CANCEL}, {"Tab KP_Enter", GBUTTONS_YES_NO, GANSWER_NO},
      {"Tab shift+Tab Return", GBUTTONS_YES_NO, GANSWER_YES}, {"Tab space", GBUTTONS_YES_NO, GANSWER_NO},
      {"Escape", GBUTTONS_YES_NO, GANSWER_NO},             {"Return", GBUTTONS_OK, GANSWER_OK},
  };
  std::vector<std::string> failures;
  for (const Case& c : cases) {
    desktop.keys = c.keys;
    const int32 answer = gmDisplayMessageBox("Open output file", "Output file already exists: Overwrite (YES) or Append (No)",
                                             GICON_QUESTION, c.buttons);
    if (answer != c.answer)
      failures.push_back(std::string("\"") + c.keys + "\" answers " + std::to_string(answer) + ", not " +
                         std::to_string(c.answer));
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
  const std::string report = test::checks_in_child(server.display(), 60, check_box_keys, normal);
  ASSERT_TRUE(normal) << "the checks ended abnormally\n" << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

}  // namespace
