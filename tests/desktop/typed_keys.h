// Real key presses into the program's windows in this process (xdotool,
// through the X server's test extension, into the window that has the
// keyboard), and what they did: the codes the program got, where the
// keyboard is. For the checks that run in a child process with the display of
// a private server (checks_in_child).
//
// xdotool has returned once its keys are in the server (it closes its
// connection with a round trip); a round trip of ours then has every event
// they made in this process's queue, and FLTK handles them all at once: no
// key is waited for by time.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "desktop/x_windows.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"

namespace kalvoro::test {

// The events the server holds for this process, handled.
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    XSync(fl_display, False);
    Fl::check();
  }
}

// Keys typed into the window that has the keyboard, and handled.
inline void type_keys(const std::string& keys) {
  std::system(("xdotool key --delay 10 " + keys).c_str());
  settle();
}

// The code the keys send to the program, 0 when none; minus the second one
// when they send two (a key that pressed two buttons).
inline int32 code_after(const std::string& keys) {
  type_keys(keys);
  if (!platform::event_waiting()) return 0;
  const int32 code = gmAction();
  return platform::event_waiting() ? -gmAction() : code;
}

// The dialogue shown, on the screen, and given the keyboard as the window
// manager gives it to a window newly shown. False when it did not come.
inline bool shown_with_keyboard(platform::desktop::DesktopBackend& desktop, int32 window) {
  gmDrawWindow(window);
  Fl_Window* win = desktop.realiser().window(window);
  auto pump = [] { Fl::wait(0.01); };
  if (!win || !until([&] { return win->shown() && viewable(fl_display, fl_xid(win)); }, 60, pump)) return false;
  XSetInputFocus(fl_display, fl_xid(win), RevertToParent, CurrentTime);
  return until(
      [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(fl_display, &focus, &revert);
        return focus == fl_xid(win);
      },
      60, pump);
}

inline int32 button_labelled(int32 window, const char* label) {
  for (const platform::Widget& w : platform::widgets())
    if (w.kind == platform::Kind::PUSH_BUTTON && platform::window_of(w.id) == window && w.label == label) return w.id;
  return 0;
}

inline int32 code_of(int32 id) { return id ? platform::find(id)->code : 0; }

inline bool is_radio_toggle(const platform::Widget& w) {
  const platform::Widget* box = platform::find(w.parent);
  return w.kind == platform::Kind::TOGGLE && box && box->kind == platform::Kind::RADIO_BOX;
}

inline bool is_choice(const platform::Widget& w) { return w.kind == platform::Kind::LIST_BOX || is_radio_toggle(w); }

// The states of the window's radio toggles, "010" for the second of three on.
inline std::string radio_states(int32 window) {
  std::string s;
  for (const platform::Widget& w : platform::widgets())
    if (is_radio_toggle(w) && platform::window_of(w.id) == window) s += w.state ? '1' : '0';
  return s;
}

// The model widget that has the keyboard, nullptr for none.
inline const platform::Widget* focused_widget(platform::desktop::DesktopBackend& desktop) {
  for (const platform::Widget& t : platform::widgets())
    if (t.kind != platform::Kind::DIALOGUE && desktop.realiser().widget(t.id) == Fl::focus()) return &t;
  return nullptr;
}

// Tab pressed until the widget has the keyboard, at most once round the
// window's controls; whether it got there.
inline bool tab_to(platform::desktop::DesktopBackend& desktop, int32 widget) {
  for (int i = 0; i < 40; ++i) {
    const platform::Widget* f = focused_widget(desktop);
    if (f && f->id == widget) return true;
    type_keys("Tab");
  }
  return false;
}

}  // namespace kalvoro::test
