// What is typed into the editable fields of the windows: a text field takes
// its text; a value field a whole number, and refuses what is none with a
// message. Enter is the field's own command when it has one, else its
// dialogue's default button.
#include <FL/Fl.H>
#include <FL/Fl_Input.H>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "platform/desktop/realiser.h"
#include "platform/dialogue_keys.h"
#include "platform/model.h"

namespace kalvoro::platform::desktop {

namespace {

// The text as a whole number, as the script back end reads it: blanks
// around it allowed, nothing else ("0.45x", "1,5" and "nan" are no numbers).
bool whole_number(std::string text, float& v) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  return read_number(text, v) && std::isfinite(v);
}

// The value a field held before the edit under way, by field.
std::map<int32, float>& edit_started() {
  static std::map<int32, float> before;
  return before;
}

}  // namespace

void forget_edits() { edit_started().clear(); }

void field_typed(Fl_Widget* w, void* data) {
  const auto id = static_cast<int32>(reinterpret_cast<std::intptr_t>(data));
  const Widget* model = find(id);
  if (!model) return;
  const bool confirm = Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
  auto* in = static_cast<Fl_Input*>(w);
  const std::string text = in->value();
  if (model->kind == Kind::TEXT_ENTRY) {
    if (platform::type_text(id, text, confirm) && confirm) enter_in_field(id);
    return;
  }
  // A value field takes a number as it is typed; while the text is no whole
  // number ("-", "1e") the field's value is what it was before the edit. Left
  // or confirmed with no number in it, the text is refused with a message
  // and the field shows its value again.
  const bool done = confirm || Fl::focus() != w;
  auto& before = edit_started();
  if (!before.count(id)) {
    // Left unchanged; Enter is Enter all the same.
    if (text == shown_value(*model)) {
      if (confirm && platform::type_value(id, model->value, true)) enter_in_field(id);
      return;
    }
    before[id] = model->value;
  }
  float v = 0;
  if (whole_number(text, v)) {
    const bool taken = platform::type_value(id, v, confirm);
    if (done) before.erase(id);
    if (taken && confirm) enter_in_field(id);
    return;
  }
  const float last = before[id];
  platform::type_value(id, last, false);
  if (!done) return;
  before.erase(id);
  const std::string shown = shown_value(*find(id));
  in->value(shown.c_str());
  Realiser* realiser = Realiser::in_use();
  if (realiser && realiser->refuse) realiser->refuse("\"" + text + "\" is not a number. The field keeps " + shown + ".");
}

}  // namespace kalvoro::platform::desktop
