// The table of open channels, shared inside textio by the record I/O
// (channels.cpp) and the guard of the files the program writes
// (guarded_files.cpp). Nothing outside textio includes it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "textio/channels.h"

namespace kalvoro::textio::detail {

enum class LastOp { NONE, READ, WRITE };

struct Channel {
  std::FILE* fp = nullptr;
  std::string path;
  std::string real_path;        // the file itself when opened (links resolved, absolute): the name checked before writes
  bool failed = false;          // a write failed since the file was opened
  OpenMode mode = OpenMode::READ_ONLY;
  bool carriage_control = false;
  bool record_written = false;  // a record was written since the file was opened
  bool owes_line_end = false;   // an appended file's last line has no line end: the first record brings it
  std::int64_t pos = 0;         // byte offset of the next record
  std::int64_t records_before = 0;  // records (lines) before pos; -1 when not known (counted when asked)
  std::int64_t last_length = 0;     // characters of the record read last, before padding or cutting
  std::uint64_t opening = 0;    // tells this opening from every other
  LastOp last = LastOp::NONE;
  char* line = nullptr;         // getline's buffer
  std::size_t line_cap = 0;

  // The guard (claim): the file's lock is held by the stream's descriptor,
  // and passed on to a rewrite's new file, which is locked from its birth.
  bool claimed = false;
  bool name_lost = false;       // the name no longer led to the file: nothing more is written

  // WHOLE_FILE: the records go to a new file beside the name (beside), or,
  // where the folder takes no new file, to a scratch file copied over the
  // held file at the close (in_place); target is the file the name leads to
  // (links resolved, absolute), held_fd the old file there, locked (-1 for a
  // new file, or a device written directly).
  bool whole = false;
  std::string beside;
  std::string target;
  int held_fd = -1;
  bool in_place = false;
};

Channel* find(int unit);
// Notes the system's error for the unit (EIO for none) and returns false.
bool failed(int unit, int error);
// Enters a stream just opened on path into the table as unit (guard holds
// the guard's fields of the new channel); false, with the stream closed,
// when an appended file cannot be positioned at its end.
bool adopt(int unit, std::FILE* fp, const std::string& path, OpenMode mode, bool carriage_control,
           const Channel& guard = Channel());
FileIdentity identity_of(const struct stat& st);
// A nameless file in the temporary folder, gone when closed and at process end.
std::FILE* open_scratch();

// The guard's side of the channels (guarded_files.cpp).

// Whether the name still leads to the file a claimed channel on unit holds;
// false (and the name noted as lost, for name_lost) when it leads to another
// file or none.
bool check_name(int unit, Channel& c);
// A new opening of the unit: its name is not lost.
void forget_lost_name(int unit);
// Puts a WHOLE_FILE channel's new contents in place of the file its name
// leads to (renamed over it, or written over it in place); false, with the
// reason noted for the unit, when it could not be: the name then holds what
// it held before. The stream is closed either way.
bool commit_whole(int unit, Channel& c);
// Closes a WHOLE_FILE channel without putting its contents in place.
void drop_whole(Channel& c);

}  // namespace kalvoro::textio::detail
