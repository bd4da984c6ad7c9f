// The one program end, and the "Working; Please wait..." message window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvoro {

// How the run ends: END_PROGRAM does its work (box, defaults file, kit and
// graphics closed, every file channel flushed and closed) and then throws this.
// main() catches it and returns status from the process; a test catches it to
// check the end. It deliberately derives from nothing, so that no
// catch (const std::exception&) swallows it: let it through any catch (...).
struct ProgramEnded {
  int status = 0;        // 0 for the normal end, 1 for every fatal error
  std::string message;   // the message as shown (its leading printable run), blanks trimmed at the right
};

// The text END_PROGRAM shows: the leading run of characters with codes 32 to
// 122, at most 60 (and at most length of them), blank-padded to 60.
std::string END_PROGRAM_TEXT(std::string_view message, std::int32_t length);

// Exit status of END_PROGRAM's message: 0 for an empty (or all-blank) message
// and for " END OF PROGRAM" (the user's own end), 1 for every other message,
// also one whose printable run is empty (a fatal error must not look like success).
int END_PROGRAM_STATUS(std::string_view message, std::int32_t length);

// Shows the message (its leading printable run, at most 60 characters) in an
// error box titled "Kalvoro" when not empty, runs the end-of-program actions
// (the defaults file is rewritten by one), closes the kit, the graphics layer
// and every file, and ends the run by throwing ProgramEnded. Never returns.
[[noreturn]] void END_PROGRAM(std::string_view message, std::int32_t length);
[[noreturn]] inline void END_PROGRAM(std::string_view message) {
  END_PROGRAM(message, static_cast<std::int32_t>(message.size()));
}

// Asks "Are you sure you want to exit the program?"; false only for No. The
// idle loop and a running fit ask the same question when the master window
// is closed.
bool EXIT_WANTED();

// Registers an action that END_PROGRAM runs after its box and before the kit
// closes, in the order registered; an action registered again is run once.
// Higher layers register what must happen at every end (the defaults file
// registers its rewrite when it is read), so the program end, which every
// layer calls, calls up into none of them.
void AT_PROGRAM_END(void (*action)());

// on = 1 shows the working window and makes it active; any other value hides
// it and makes the master window active. Nothing happens to a window that does
// not exist (identifier 0).
void WORKING_WINDOW(std::int32_t on);

}  // namespace kalvoro
