// The keys of a dialogue as dialogues answer them: Enter presses the default
// button (the focused button where there is none), Escape "Quit" or
// "Cancel". Space on a focused button is the button's own; a field keeps
// Enter for its value. Radio toggles take no focus (Realiser::create), so
// no key moves a choice the user did not make.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstddef>

#include "platform/desktop/realiser.h"
#include "platform/model.h"

namespace kalvoro::platform::desktop {

namespace {

const char* const DEFAULT_BUTTONS[] = {"OK", "Ok", "Refine", "Save + Exit", "Go"};
const char* const CANCEL_BUTTONS[] = {"Quit", "Cancel"};

template <std::size_t N>
int32 button_among(int32 window, const char* const (&labels)[N]) {
  for (const Widget& w : widgets()) {
    if (w.kind != Kind::PUSH_BUTTON || window_of(w.id) != window || !usable(w.id)) continue;
    for (const char* label : labels)
      if (w.label == label) return w.id;
  }
  return 0;
}

class DialogueWindow : public Fl_Double_Window {
 public:
  DialogueWindow(int32 id, const char* title, const Realiser& realiser)
      : Fl_Double_Window(10, 10, title), id_(id), realiser_(realiser) {}
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
      const int key = Fl::event_key();
      int32 button = 0;
      if (key == FL_Enter || key == FL_KP_Enter) {
        button = button_among(id_, DEFAULT_BUTTONS);
        if (!button) button = focused_button();
      } else if (key == FL_Escape) {
        button = button_among(id_, CANCEL_BUTTONS);
      }
      if (button) {
        platform::press(button);
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  int32 focused_button() const {
    for (const Widget& w : widgets())
      if (w.kind == Kind::PUSH_BUTTON && window_of(w.id) == id_ && realiser_.widget(w.id) == Fl::focus()) return w.id;
    return 0;
  }
  int32 id_;
  const Realiser& realiser_;
};

}  // namespace

int32 default_button(int32 window) {
  const Widget* w = find(window);
  return w && w->kind == Kind::DIALOGUE ? button_among(window, DEFAULT_BUTTONS) : 0;
}

Fl_Double_Window* new_dialogue_window(int32 id, const char* title, const Realiser& realiser) {
  return new DialogueWindow(id, title, realiser);
}

}  // namespace kalvoro::platform::desktop
