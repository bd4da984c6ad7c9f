// How a session script names a widget: by callback code, by the program's
// (group, index), or by window title and label. Internal to the scripted
// back end.
//
// A name never silently picks one of several widgets. A code shared by a field
// and a button names the one the item acts on (press: the button; set: the
// field). A label names a field by what the user sees: the fields whose
// nearest neighbour on their left in their row is that label or, when there
// are none, those whose nearest neighbour above them is the label. When a name still fits several widgets the user can reach, the item
// is refused with a message that lists them.
#pragma once

#include <string>
#include <vector>

#include "platform/model.h"

namespace kalvoro::platform::naming {

// What the item needs the widget to be.
enum class Need {
  ANY,        // expect status
  PRESSABLE,  // press: push button, menu entry or graphics frame
  FIELD,      // set: editable text or value entry
  TEXT,       // expect text: text entry or status bar
  VALUE,      // expect value: value entry
  TOGGLE,     // toggle, expect toggle
  LIST,       // choose, expect entries
};

// The widget, or 0 with why filled in.
int32 by_code(int32 code, Need need, std::string& why);
int32 by_label(const std::string& window_title, const std::string& label, Need need, std::string& why);

// The fields (of the kind need asks for) that the label widget names, in creation order.
std::vector<int32> fields_named_by(int32 label, Need need);

// "push button \"Start\"", "value entry 54", for messages.
std::string name_of(const Widget& w);

}  // namespace kalvoro::platform::naming
