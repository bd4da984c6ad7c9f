// The one program end, and the "Working; Please wait..." message window.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoro {

// Shows the message (its leading run of printable characters, at most 60) in
// an error box, rewrites the defaults file, closes the kit and ends the run.
// Never returns.
[[noreturn]] void END_PROGRAM(std::string_view message, std::int32_t length);

// on = 1 shows the working window; any other value hides it.
void WORKING_WINDOW(std::int32_t on);

}  // namespace kalvoro
