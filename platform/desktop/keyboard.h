// Where the keyboard goes in the desktop windows (for the files of the
// desktop back end only): Enter on a focused button presses that button, in
// every window, box and file chooser; and when windows come and go, the
// keyboard goes to the window the user goes on in, on the widget the user
// left there.
#pragma once

#include <map>
#include <set>

#include "platform/model.h"

class Fl_Widget;
class Fl_Window;

namespace kalvoro::platform::desktop {

class Realiser;

class KeyboardRoute {
 public:
  // Installs the Enter rule for the process's FLTK windows while it lives.
  explicit KeyboardRoute(const Realiser& realiser);
  ~KeyboardRoute();
  KeyboardRoute(const KeyboardRoute&) = delete;
  KeyboardRoute& operator=(const KeyboardRoute&) = delete;

  // The user has acted (the program has an event): where the keyboard is
  // now is where the user works.
  void user_acted();
  // Before the program waits for the user: when windows were shown or
  // hidden, a box or file chooser closed, or the program made another window
  // the active one since the user acted, the keyboard goes to the window the
  // user goes on in: the window the program made active, else the window
  // newly shown (not the fitting dialogue beside the master window, whose
  // commands are the master window's), else the window the user was in,
  // else the active window, else the master window. Nothing changed: the
  // keyboard stays where the user has put it.
  void route();
  // A box or file chooser is about to open: the window with the keyboard.
  Fl_Window* opening();
  // It has closed: the keyboard goes back to that window (or, gone, to the
  // active window or the master window).
  void closed(Fl_Window* before);

 private:
  int32 owner_of(Fl_Window* win) const;   // the model window, 0 for a box or chooser
  int32 keyboard_owner() const;           // the model window with the keyboard, 0 for none
  void give(int32 window);
  std::set<int32> shown_now() const;

  const Realiser& realiser_;
  std::set<int32> shown_;        // model windows on the screen when the user acted
  int32 active_ = 0;             // the active window then
  int32 user_window_ = 0;        // the window the user acted in
  bool closed_ = false;          // a box or chooser closed since
  std::map<int32, Fl_Widget*> last_focus_;  // window -> the widget the user left it on
};

// Whether the widget is a push button (not a toggle) that Enter presses when
// it has the keyboard.
bool enter_presses(const Fl_Widget* widget);

}  // namespace kalvoro::platform::desktop
