// Every file the program writes is opened, held, checked and replaced the
// same way, whichever writer it serves (the integrated data file, the log,
// the profile export, the standard data file, the CIF, the experiment file,
// the defaults file):
// - opened under an exclusive advisory lock (flock), taken before any byte
//   of it changes and held while the unit has it open, through every
//   rewrite: another Kalvoro that wants the file meanwhile is refused;
// - before each write, the name it was opened by must still lead to the
//   very file held (device and inode): a file replaced at its name (an
//   editor's save by rename, `sed -i`) or deleted gets nothing more, and
//   name_lost says so;
// - a file written whole goes into a copy beside its name (".<name>.kalvoro-"
//   and six characters, locked from its creation), renamed over the file the
//   user agreed to replace only once complete; where the folder takes no new
//   file but the file itself may be written, it is written over in place
//   once its space is reserved, with the termination signals held back;
// - copies left by a program that ended in the middle are removed when the
//   file is next claimed, those of this very file only, and never one that
//   another program holds; SIGTERM, SIGHUP and SIGINT remove the copies in
//   progress before the program ends as the signal would.
#pragma once

#include <string>

#include "textio/channels.h"

namespace kalvoro::textio {

enum class Claim {
  OPENED,  // open on unit, locked
  IN_USE,  // another program holds the file: nothing changed
  FAILED,  // not opened (the system's reason in last_error(unit))
};

// Opens path on unit for writing, as open does in the same mode and never
// blocking: NEW_OR_REPLACE (emptied once it is locked), APPEND (created when
// missing), or WHOLE_FILE (see above; a device is written directly, without
// a lock). A name that turns out to be no regular file (a named pipe, a
// folder) is refused for the first two. wait_ms: how long another program's
// lock is waited for before IN_USE (a lock held only around a rewrite, as
// the defaults file's, is soon free). Leftover copies of this very file are
// removed once it is claimed.
Claim claim(int unit, const std::string& path, OpenMode mode, bool carriage_control = false, int wait_ms = 0);

// True once the name of the file claimed on unit was found no longer leading
// to it: the write that found it failed, and none after it is made.
bool name_lost(int unit);

// Whether another program holds the file path names (false when none does,
// or the file cannot be looked at). Opens nothing that could block.
bool claimed_elsewhere(const std::string& path);

// Why a file at path could not be kept as a file the program rewrites (new
// contents in a copy beside it, renamed over it): empty when it can be, or
// does not exist. Says what the name is when it is no regular file, whether
// it can be written, whether a file can be created in its folder, and
// whether the sticky bit of the folder forbids renaming over it.
std::string why_not_replaceable(const std::string& path);

// Why a claim of path failed with the system's error (last_error), where the
// user could not tell it from the file: the folder's permission where no
// file could be created in it ("no file can be created in its folder
// /data/ro/ (Permission denied)"), a named pipe; empty for any other failure
// (a file the user may not write, say).
std::string why_not_claimed(const std::string& path, int error);

// Deletes the copies left beside the file claimed on unit by a program that
// ended during a rewrite or a write whole (those of this very file that no
// program holds). Returns how many were deleted.
int remove_leftover_copies(int unit);

}  // namespace kalvoro::textio
