// The program end and the working message.
#include "shell/program_end.h"

#include <algorithm>
#include <vector>

#include "platform/gino.h"
#include "platform/kit.h"
#include "platform/transcript.h"
#include "records/records.h"
#include "textio/channels.h"
#include "textio/text.h"

namespace kalvoro {

namespace {
// The width of the shown message: messages are cut to it and blank-padded to it.
constexpr std::size_t END_TEXT_LENGTH = 60;

// Being a function-local static, the list is built on first use, so actions registered during
// static initialisation still find it.
std::vector<void (*)()>& end_actions() {
  static std::vector<void (*)()> actions;
  return actions;
}
}  // namespace

void AT_PROGRAM_END(void (*action)()) {
  // Null is ignored and a pointer already held is not added again, so each action runs once, in
  // the order registered.
  if (action == nullptr) return;
  auto& actions = end_actions();
  if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
}

// For example, "Disk full\n" with length 10 stops at the line feed (code 10) and gives "Disk full"
// plus 51 blanks. A '{' (123) or any byte above 122 also ends the run.
std::string END_PROGRAM_TEXT(std::string_view message, std::int32_t length) {
  std::size_t n = length < 0 ? 0 : static_cast<std::size_t>(length);
  if (n > message.size()) n = message.size();
  if (n > END_TEXT_LENGTH) n = END_TEXT_LENGTH;
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(message[i]);
    if (c < 32 || c > 122) break;
    text += static_cast<char>(c);
  }
  text.resize(END_TEXT_LENGTH, ' ');
  return text;
}

int END_PROGRAM_STATUS(std::string_view message, std::int32_t length) {
  std::size_t n = length < 0 ? 0 : static_cast<std::size_t>(length);
  // The message is cut to length before the blank test, so blanks beyond length do not matter.
  // Because only the right is trimmed, the leading blank of " END OF PROGRAM" must match exactly.
  message = message.substr(0, n < message.size() ? n : message.size());
  if (textio::trim_right(message).empty()) return 0;
  const std::string text = END_PROGRAM_TEXT(message, length);
  return textio::trim_right(text) == " END OF PROGRAM" ? 0 : 1;
}

bool EXIT_WANTED() {
  return gmDisplayMessageBox("KALVORO", "Are you sure you want to exit the program?", GICON_QUESTION,
                             GBUTTONS_YES_NO) != GANSWER_NO;
}

void END_PROGRAM(std::string_view message, std::int32_t length) {
  const std::string text = END_PROGRAM_TEXT(message, length);
  const std::string shown(textio::trim_right(text));
  // A run is empty only when its first character is outside the range; a
  // message of blanks is still shown.
  bool has_text = length > 0 && !message.empty() && static_cast<unsigned char>(message[0]) >= 32 &&
                  static_cast<unsigned char>(message[0]) <= 122;
  if (has_text) gmDisplayErrorBox("Kalvoro", shown);
  // Actions run after the box and before the menu, graphics and file channels close, so they can
  // still write files.
  for (void (*action)() : end_actions()) action();
  gmCloseMenu();
  GCLOSEDEVICE();
  GCLOSEGINO();
  textio::close_all();
  int status = END_PROGRAM_STATUS(message, length);
  platform::transcript_line("end " + std::to_string(status) + " " + platform::quoted(shown));
  // Throwing instead of exiting lets main return the status and lets a test catch the end.
  throw ProgramEnded{status, shown};
}

void WORKING_WINDOW(std::int32_t on) {
  // Identifier 0 means the working window was never created.
  int32 working = WIDGETS.WIDGET_ID(6, 60);
  if (working == 0) return;
  if (on == 1) {
    gmDrawWindow(working);
    gmSetActiveWindow(working);
  } else {
    gmRemoveWindow(working);
    gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
  }
}

}  // namespace kalvoro
