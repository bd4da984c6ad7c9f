// The keys a dialogue answers alike in every back end: Enter presses its
// default button where no button has the keyboard, Escape its "Quit" or
// "Cancel", and Enter in a field that serves no command of its own is the
// dialogue's Enter.
#pragma once

#include "platform/model.h"

namespace kalvoro::platform {

// The button Enter presses in the dialogue where no button has the keyboard
// ("OK", "Ok", "Refine", "Save + Exit", "Go"); 0 for none, and for the master
// window, whose two "Go" buttons serve their own fields.
int32 default_button(int32 window);
// The button Escape presses in the dialogue ("Quit", "Cancel"); 0 for none.
int32 cancel_button(int32 window);
// Enter typed into an editable field once the field has taken what was
// typed: a field with a code of its own has sent it (type_value, type_text);
// any other presses the default button of its dialogue, so that Return after
// a value typed ends the dialogue as it would from a button. Whether a
// button was pressed.
bool enter_in_field(int32 field);

}  // namespace kalvoro::platform
