// What the user is told about the files the program writes, the same for
// each of them: another running program holds the chosen file, no file can
// be created in its folder, or the file no longer stands under its name.
// The files themselves are opened, held and replaced by textio's guard
// (textio/guarded_files.h).
#pragma once

#include <string>

#include "textio/channels.h"

namespace kalvoro {

// The refusal shown where a dialogue asks again for a file that another
// running program holds.
extern const char* const MSG_FILE_IN_USE_ELSEWHERE;

enum class WRITE_OPEN {
  OPENED,   // open on the unit, claimed
  REFUSED,  // another program holds it, or its folder takes no file: a box said so
  FAILED,   // not opened for another reason: the caller says so
};

// Opens path for writing on unit through the guard (textio::claim). A file
// that another running program holds, or a new file (or one that cannot be
// written over in place) in a folder where no file can be created, is
// refused in an error box titled TITLE that says why: "... choose another"
// where a dialogue then asks again (CHOOSE_AGAIN), else that it was not
// written.
WRITE_OPEN OPEN_FOR_WRITING(int unit, const std::string& path, textio::OpenMode mode, bool carriage_control,
                            const char* TITLE, bool CHOOSE_AGAIN);

// After a failed close of a file written whole on unit: when the reason was
// that the file under its name had been replaced meanwhile, a box titled
// TITLE says so (the file there is kept) and true is returned; false for
// any other reason, which the caller reports.
bool REPORT_REPLACED_WHILE_WRITTEN(int unit, const std::string& path, const char* TITLE);

// The log is given up once its name no longer leads to it (replaced,
// renamed or deleted while open): a box says so, the log is closed and
// LOG_OPEN is 0, so that nothing more is written where the user cannot find
// it. Nothing happens while the log stands under its name. Called after
// every command.
void REPORT_LOST_LOG();

}  // namespace kalvoro
