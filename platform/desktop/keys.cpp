// The keys as the windows answer them. Enter presses the button that has the
// keyboard, in every window, box and file chooser; where no button has it, a
// dialogue's default button ("OK", "Ok", "Refine", "Save + Exit", "Go"), in a
// field too unless the field serves a command of its own; Escape "Quit" or
// "Cancel". Space on a focused button is the button's own. A choice (radio
// toggle, list) is reached with Tab, never with the arrows, and no arrow
// takes the keyboard off it, so no arrow moves a choice the user did not
// make nor leaves one for a button where Enter would discard it. A list
// with the keyboard shows it. And the keyboard follows the user from window
// to window.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/desktop/keyboard.h"
#include "platform/desktop/realiser.h"
#include "platform/dialogue_keys.h"
#include "platform/layout.h"
#include "platform/model.h"

namespace kalvoro::platform::desktop {

namespace {

bool plain_key() { return !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)); }

bool enter_key() { return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter; }

class DialogueWindow : public Fl_Double_Window {
 public:
  DialogueWindow(int32 id, const char* title) : Fl_Double_Window(10, 10, title), id_(id) {}
  // Reached only when the widget with the keyboard did not take the key: a
  // focused button takes Enter itself (enter_on_button).
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
      int32 button = 0;
      if (enter_key())
        button = default_button(id_);
      else if (Fl::event_key() == FL_Escape)
        button = cancel_button(id_);
      if (button) {
        platform::press(button);
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  int32 id_;
};

// Enter on a focused button presses it as Space does. FLTK's buttons take
// Space only: Enter went on to the window's Enter button ("Yes" of a box,
// "OK" of a file chooser) whatever button had the keyboard.
// An open menu has the keys (it holds the grab) whatever has the keyboard.
int enter_on_button(int event, Fl_Window* window) {
  if (event == FL_KEYBOARD && enter_key() && plain_key() && !Fl::grab()) {
    Fl_Widget* focus = Fl::focus();
    if (enter_presses(focus) && focus->active_r() && focus->visible_r() && focus->top_window() == window) {
      const int key = Fl::e_keysym;
      Fl::e_keysym = ' ';
      const int taken = focus->handle(FL_KEYBOARD);
      Fl::e_keysym = key;
      if (taken) return 1;
    }
  }
  return Fl::handle_(event, window);
}

// The window manager that reads _NET_ACTIVE_WINDOW, as openbox and every
// current one does.
bool window_manager_running() {
  const Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool running = XGetWindowProperty(fl_display, DefaultRootWindow(fl_display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &n, &after, &data) == Success &&
                       n == 1;
  if (data) XFree(data);
  return running;
}

Window x_focus() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(fl_display, &focus, &revert);
  return focus;
}

bool arrow_key() {
  const int key = Fl::event_key();
  return key == FL_Up || key == FL_Down || key == FL_Left || key == FL_Right;
}

// The keyboard moved by an arrow key.
bool focus_by_arrow() { return (Fl::event() == FL_KEYBOARD || Fl::event() == FL_SHORTCUT) && arrow_key(); }

// A choice the arrows do not reach, nor leave: Space chooses a focused radio
// toggle, the arrows move a focused list's choice, and an arrow the choice
// does not take itself stays with it (FLTK would move the keyboard on to the
// nearest widget that way: from "Rfine extended" Down went to "Quit").
template <class Base>
class Choice : public Base {
 public:
  using Base::Base;
  int handle(int event) override {
    if (event == FL_FOCUS && focus_by_arrow()) return 0;
    const int taken = Base::handle(event);
    if (!taken && event == FL_KEYBOARD && arrow_key() && Fl::focus() == this) return 1;
    return taken;
  }
};

// A list box with the keyboard draws a dotted frame inside its own, as a
// focused button does: FLTK marks the focus of a list that holds many
// choices only, so the crystal-system list took Tab unseen.
class ListBox : public Choice<Fl_Hold_Browser> {
 public:
  ListBox() : Choice<Fl_Hold_Browser>(0, 0, 10, 10) {}
  int handle(int event) override {
    const int taken = Choice<Fl_Hold_Browser>::handle(event);
    if (event == FL_FOCUS || event == FL_UNFOCUS) redraw();
    return taken;
  }

 protected:
  void draw() override {
    Choice<Fl_Hold_Browser>::draw();
    if (Fl::focus() != this || !Fl::visible_focus()) return;
    int X = 0, Y = 0, W = 0, H = 0;
    bbox(X, Y, W, H);
    draw_focus(FL_NO_BOX, X, Y, W, H);
  }
};

}  // namespace

bool enter_presses(const Fl_Widget* widget) {
  const auto* b = dynamic_cast<const Fl_Button*>(widget);
  return b && !dynamic_cast<const Fl_Light_Button*>(b) && b->type() == FL_NORMAL_BUTTON;
}

Fl_Button* new_radio_toggle() { return new Choice<Fl_Round_Button>(0, 0, 10, 10); }
Fl_Hold_Browser* new_list_box() { return new ListBox(); }

Fl_Double_Window* new_dialogue_window(int32 id, const char* title) { return new DialogueWindow(id, title); }

KeyboardRoute::KeyboardRoute(const Realiser& realiser) : realiser_(realiser) { Fl::event_dispatch(enter_on_button); }

KeyboardRoute::~KeyboardRoute() { Fl::event_dispatch(nullptr); }

int32 KeyboardRoute::owner_of(Fl_Window* win) const {
  if (!win) return 0;
  for (const Widget& w : widgets())
    if ((w.kind == Kind::MASTER_WINDOW || w.kind == Kind::DIALOGUE) && realiser_.window(w.id) == win) return w.id;
  return 0;
}

int32 KeyboardRoute::keyboard_owner() const {
  const Window x = x_focus();
  for (const Widget& w : widgets()) {
    if (w.kind != Kind::MASTER_WINDOW && w.kind != Kind::DIALOGUE) continue;
    Fl_Window* win = realiser_.window(w.id);
    if (win && win->shown() && fl_xid(win) == x) return w.id;
  }
  return Fl::focus() ? owner_of(Fl::focus()->top_window()) : 0;
}

std::set<int32> KeyboardRoute::shown_now() const {
  std::set<int32> out;
  for (const Widget& w : widgets()) {
    if (w.kind != Kind::MASTER_WINDOW && w.kind != Kind::DIALOGUE) continue;
    Fl_Window* win = realiser_.window(w.id);
    if (win && win->shown()) out.insert(w.id);
  }
  return out;
}

void KeyboardRoute::user_acted() {
  shown_ = shown_now();
  active_ = active_window();
  closed_ = false;
  user_window_ = keyboard_owner();
  if (Fl_Widget* f = Fl::focus(); f && user_window_ && f->top_window() == realiser_.window(user_window_))
    last_focus_[user_window_] = f;
}

void KeyboardRoute::route() {
  const std::set<int32> now = shown_now();
  const int32 active = active_window();
  bool hidden = false;
  for (int32 id : shown_) hidden = hidden || !now.count(id);
  int32 newest = 0;
  bool shown = false;
  for (int32 id : now) {
    if (shown_.count(id)) continue;
    shown = true;
    if (id != beside_master() && (!newest || realiser_.shown_serial(id) > realiser_.shown_serial(newest))) newest = id;
  }
  int32 target = 0;
  if (active != active_ && now.count(active))
    target = active;
  else if (newest)
    target = newest;
  else if (hidden || closed_ || shown)
    target = now.count(user_window_) ? user_window_ : now.count(active) ? active : master_window();
  shown_ = now;
  active_ = active;
  closed_ = false;
  if (target && now.count(target)) {
    give(target);
    user_window_ = target;
  }
}

Fl_Window* KeyboardRoute::opening() {
  const int32 owner = keyboard_owner();
  if (owner) user_window_ = owner;
  return realiser_.window(user_window_);
}

void KeyboardRoute::closed(Fl_Window* before) {
  closed_ = true;
  const int32 owner = owner_of(before);
  const std::set<int32> now = shown_now();
  const int32 active = active_window();
  const int32 target = now.count(owner) ? owner : now.count(active) ? active : master_window();
  if (now.count(target)) give(target);
}

void KeyboardRoute::give(int32 window) {
  Fl_Window* win = realiser_.window(window);
  if (!win || !win->shown()) return;
  // On the widget the user left there, else a dialogue's default button.
  Fl_Widget* focus = nullptr;
  if (auto it = last_focus_.find(window); it != last_focus_.end() && it->second->active_r() && it->second->visible_r())
    focus = it->second;
  if (!focus) focus = realiser_.widget(default_button(window));
  if (focus && Fl::focus() != focus) focus->take_focus();
  if (x_focus() == fl_xid(win)) return;
  if (window_manager_running()) {
    // As a pager or task bar asks for it: the window manager raises the
    // window and gives it the keyboard.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = fl_xid(win);
    e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(fl_display, DefaultRootWindow(fl_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XSetInputFocus(fl_display, fl_xid(win), RevertToParent, CurrentTime);
  }
  XFlush(fl_display);
}

}  // namespace kalvoro::platform::desktop
