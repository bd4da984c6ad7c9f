// The main program: start-up, the main event loop with its command dispatch,
// and the exit question.
#pragma once

namespace kalvoro {

// Start-up (defaults, windows, data file, parameter file, first reflection),
// then the main event loop. Never returns: the run ends in END_PROGRAM.
[[noreturn]] void MAIN_PROGRAM();

// Waits for the user's commands in the master window and runs each to its end
// before the next; codes it does not know are ignored. Never returns.
[[noreturn]] void MAIN_EVENT_LOOP();

// "Are you sure you want to exit the program?": No returns, any other answer
// ends the program without a box.
void CONFIRM_EXIT();

}  // namespace kalvoro
