// The keys a dialogue answers alike in every back end.
#include "platform/dialogue_keys.h"

#include <cstddef>

namespace kalvoro::platform {

namespace {

const char* const DEFAULT_BUTTONS[] = {"OK", "Ok", "Refine", "Save + Exit", "Go"};
const char* const CANCEL_BUTTONS[] = {"Quit", "Cancel"};

// Returns the id of the first usable push button of the dialogue, in widget order, whose label
// equals any of the given labels; so when two buttons match, widget order decides and not label
// order. A missing window or one that is no dialogue gives 0.
template <std::size_t N>
int32 button_among(int32 window, const char* const (&labels)[N]) {
  const Widget* win = find(window);
  if (!win || win->kind != Kind::DIALOGUE) return 0;
  for (const Widget& w : widgets()) {
    if (w.kind != Kind::PUSH_BUTTON || window_of(w.id) != window || !usable(w.id)) continue;
    for (const char* label : labels)
      if (w.label == label) return w.id;
  }
  return 0;
}

}  // namespace

int32 default_button(int32 window) { return button_among(window, DEFAULT_BUTTONS); }

int32 cancel_button(int32 window) { return button_among(window, CANCEL_BUTTONS); }

bool enter_in_field(int32 field) {
  const Widget* w = find(field);
  // Only an editable value or text entry with no code of its own gets through; a field with a code
  // returns false and presses nothing.
  if (!w || w->code != 0 || !w->editable || (w->kind != Kind::VALUE_ENTRY && w->kind != Kind::TEXT_ENTRY)) return false;
  const int32 button = default_button(window_of(field));
  // False when the dialogue has no default button; otherwise the result of press.
  return button != 0 && press(button);
}

}  // namespace kalvoro::platform
