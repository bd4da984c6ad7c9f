// Building every window, menu and dialogue of the program, hidden but the master window.
#pragma once

namespace kalvoro {

// Opens the graphics layer and the kit, creates the master window and every
// dialogue, and returns after gmManage without waiting for an event.
void BUILD_GUI();

}  // namespace kalvoro
