// The boxes of the files the program writes: a claim refused, a file
// replaced at its name.
#include "file_dialogs/written_files.h"

#include "platform/kit.h"
#include "records/records.h"
#include "textio/guarded_files.h"

namespace kalvoro {

// Shown where a dialogue then asks again; without CHOOSE_AGAIN the box names the file and says it
// was not written.
const char* const MSG_FILE_IN_USE_ELSEWHERE = "This file is in use by another running program: choose another";

namespace {

// Splits only at '/', so a path with no slash is shown whole.
std::string name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WRITE_OPEN OPEN_FOR_WRITING(int unit, const std::string& path, textio::OpenMode mode, bool carriage_control,
                            const char* TITLE, bool CHOOSE_AGAIN) {
  // Only IN_USE and FAILED fall through to a box; FAILED goes on to the reason check below.
  switch (textio::claim(unit, path, mode, carriage_control)) {
    case textio::Claim::OPENED: return WRITE_OPEN::OPENED;
    case textio::Claim::IN_USE:
      GUIERR(TITLE, CHOOSE_AGAIN ? std::string(MSG_FILE_IN_USE_ELSEWHERE)
                                 : name_of(path) + " is in use by another running program: it was not written");
      return WRITE_OPEN::REFUSED;
    case textio::Claim::FAILED: break;
  }
  // An empty reason means nothing the user can act on was found: FAILED with no box, and the
  // caller shows its own error.
  const std::string why = textio::why_not_claimed(path, textio::last_error(unit));
  if (why.empty()) return WRITE_OPEN::FAILED;
  GUIERR(TITLE, name_of(path) + " cannot be written: " + why + (CHOOSE_AGAIN ? ". Choose another file" : ""));
  return WRITE_OPEN::REFUSED;
}

bool REPORT_REPLACED_WHILE_WRITTEN(int unit, const std::string& path, const char* TITLE) {
  // False means the close failed for another reason, left to the caller.
  if (!textio::name_lost(unit)) return false;
  GUIERR(TITLE, name_of(path) +
                    " was replaced by another file while it was being written: that file is kept, and this one "
                    "was not written");
  return true;
}

void REPORT_LOST_LOG() {
  ProgramState& ps = PROGRAM_STATE;
  if (ps.LOG_OPEN != 1 || !textio::name_lost(UNIT::LOG)) return;
  // Taken before the close, for the message.
  const std::string path = textio::path_of(UNIT::LOG);
  textio::close(UNIT::LOG);
  // With LOG_OPEN 0, writers that check it, such as log_opened, skip the log until a new one is
  // opened.
  ps.LOG_OPEN = 0;
  GUIERR("Kalvoro", "The log " + path +
                        " no longer stands under its name (it was replaced, renamed or deleted since it was "
                        "opened): nothing more was written to it. Open a log again to go on");
}

}  // namespace kalvoro
