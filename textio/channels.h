// File channels addressed by unit number, with the record semantics of
// Fortran sequential formatted files: read a record padded to a width, step
// back one record, rewind, write a record with or without carriage control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::textio {

enum class OpenMode {
  READ_ONLY,       // an existing file, never written
  NEW_OR_REPLACE,  // created, or emptied when it exists
  APPEND,          // created when missing, positioned at its end
  READ_WRITE,      // an existing file, or a new one, positioned at its start, not emptied
  SCRATCH,         // a nameless temporary file, gone when closed and at process end
  WHOLE_FILE,      // a file written whole: see open
};

// What a read returns.
enum class ReadResult {
  OK,
  END_OF_FILE,
  ERROR,  // the channel is not open, or the system reported a read failure
};

// Opens path on unit (closing whatever the unit had open). carriage_control
// makes every record written lose its first character, which says where the
// record starts: blank or any other character a new line, "0" one empty line
// first, "1" a new page, "+" over the current line; lines end in CR LF and
// the last line feed is written at close. Without it, each record is written
// as it is, one line per record, ending in LF. Trailing blanks of path are
// not part of the name (a blank-padded name opens the file it names).
// Returns false, with the unit left closed, when the file cannot be opened in
// that mode.
//
// WHOLE_FILE: the records go to a new file beside the name (".<name>.kalvoro-
// XXXXXX" in the same folder); close puts it in place of the file the name
// names (renamed over it once synced, with its permissions and owner; a new
// file gets those of a plain create; a symbolic link stays a link). Until
// then the name holds what it held before. A write that failed, discard, or
// a program end before the close (close_all) remove the new file and leave
// the old one as it was. A name that cannot be written as a file would be
// (a read-only file, a folder) is refused as NEW_OR_REPLACE refuses it. A
// name that is no plain file (a device) is written directly.
bool open(int unit, const std::string& path, OpenMode mode, bool carriage_control = false);

// Unit 6 is the console: it is always open for writing and never closed.
bool is_open(int unit);
// The path a unit was opened with (empty for scratch files and the console).
std::string path_of(int unit);
// What makes a file the same file however it is named: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator<(const FileIdentity& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
};
// The identity of the file path names now; false when it names none.
bool file_identity(const std::string& path, FileIdentity& id);

// What tells the contents of one file from every other: a 128-bit hash of
// its bytes (MurmurHash3, x64 128-bit variant). Two files with the same bytes
// have the same fingerprint, whatever their names and identities.
struct Fingerprint {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  bool operator==(const Fingerprint& o) const { return h1 == o.h1 && h2 == o.h2; }
  bool operator<(const Fingerprint& o) const { return h1 != o.h1 ? h1 < o.h1 : h2 < o.h2; }
};
// The fingerprint of the whole file open on unit, read without moving its
// position; false when the unit is not open or a read failed.
bool fingerprint(int unit, Fingerprint& print);

// True when unit is open on the very file that path names now (the same
// device and inode), however either was named: a bare name opened before the
// current folder changed, a path through "..", another link to it.
bool holds_file(int unit, const std::string& path);
// True when the two paths name the same existing file (device and inode).
bool same_file(const std::string& a, const std::string& b);
// Flushes and closes; a scratch file is deleted. Closing a closed unit does
// nothing. False when the system reported a failure writing what was buffered;
// for a WHOLE_FILE unit also when a write failed or the file could not be put
// in place (the name then holds what it held before).
bool close(int unit);
// Closes a WHOLE_FILE unit without putting what was written in place: the
// name keeps what it held before. Any other unit is closed as by close.
void discard(int unit);
// The file open on unit goes over to new_unit as it stands (position, mode,
// a scratch file still alive); what new_unit had open is closed first, and
// unit is left closed. False, with nothing changed, when unit is not open
// (or either is the console).
bool move_unit(int unit, int new_unit);
// Flushes and closes every open unit (the program end; also run at process
// exit). A WHOLE_FILE unit still open is discarded: its file was not finished.
void close_all();
bool flush(int unit);

// Back to the first record.
void rewind(int unit);
// Back to the start of the record before the current position (nothing at the
// first record). After a read that met the end of the file the position is the
// end of the file, so a step back goes to the start of the last record.
void backspace(int unit);

// Byte position of the next record and a jump to one returned by it, for
// callers that remember where a record started.
std::int64_t tell(int unit);
bool seek(int unit, std::int64_t position);

// Appends bytes at the end of a file open for writing with one write; when
// the system writes less (a full disk) the file is cut back to its length
// before, so that no part of bytes stays. The position is left at the end.
bool append_whole(int unit, std::string_view bytes);

// Puts bytes in front of the tail that ends the file open for writing on
// unit (tail stands at offset at, up to the file's end): bytes and tail are
// written at at with one write, so the tail stays last. When the system
// writes less (a full disk) the tail is put back and the file cut to its
// length before, so that no part of bytes stays and the tail is whole.
// False as well, with nothing written, when the file no longer ends at
// at + tail's size. The position is left at the end.
bool insert_before_tail(int unit, std::int64_t at, std::string_view bytes, std::string_view tail);

// Bytes [start, end) of a file replaced by bytes.
struct Replacement {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string_view bytes;
};
// Rewrites the file open for writing on unit with the replacements (in
// ascending, non-overlapping order) without changing a byte of it in place:
// the new contents go to a temporary file in the same folder, which is
// synced, given the file's permissions, owner and group (the group alone
// where the owner cannot be given), locked when the unit is claimed, and
// renamed over the file (over the file a symbolic link names, so the link
// stays a link; other hard links keep the old contents); the unit is then
// open on the new file, at its end, as the same opening. False when any step fails: the temporary file is removed, and the
// file and the unit stay as they were.
bool rewrite(int unit, const std::vector<Replacement>& replacements);

// Opening a file that one program at a time may write (the integrated data
// file): an exclusive advisory lock (flock) is taken on the file before any
// byte of it changes and held while the unit has it open, through every
// rewrite (the new file is locked before it takes the old one's name), so
// another program of ours that opens the file meanwhile is refused.
enum class Claim {
  OPENED,  // open on unit, locked
  IN_USE,  // another program holds the file open: nothing changed
  FAILED,  // not opened (the system's reason in last_error(unit))
};
// Opens path on unit for writing in mode NEW_OR_REPLACE (emptied once it is
// locked) or APPEND, as open does, never blocking: a name that turns out to
// be no regular file (a named pipe, a device) is refused.
Claim claim(int unit, const std::string& path, OpenMode mode);
// Whether another program holds the file path names (false when none does,
// or the file cannot be looked at). Opens nothing that could block.
bool claimed_elsewhere(const std::string& path);
// Why a file at path could not be kept as a file the program rewrites (new
// contents in a copy beside it, renamed over it): empty when it can be, or
// does not exist. Says what the name is when it is no regular file, whether
// it can be written, whether a file can be created in its folder, and
// whether the sticky bit of the folder forbids renaming over it.
std::string why_not_replaceable(const std::string& path);
// Deletes the copies a program ended during a rewrite left beside the file
// open on unit (".<name>.kalvoro-" and six characters, in its folder). Only
// for a claimed unit: no other program of ours is writing one of them.
// Returns how many were deleted.
int remove_leftover_copies(int unit);
// The number of records (lines) of the file open on unit; a last line
// without its line end counts. -1 when it cannot be read.
std::int64_t count_records(int unit);
// The system's error number of the last failure of open, claim, append_whole,
// insert_before_tail or rewrite on unit (kept after a failed claim, when the unit is closed);
// 0 when none failed.
int last_error(int unit);

// A number that tells this opening of the unit from every other one (0 when
// the unit is not open): a file reopened under the same name gets a new one.
std::uint64_t opening(int unit);

// Reads the next record into line, exactly width characters: a shorter record
// is padded with blanks, characters beyond width are not seen. A trailing CR
// is dropped, so files with LF and CR LF line ends read alike; so is a UTF-8
// byte-order mark before the file's first record. width < 0 gives the whole
// record unpadded.
ReadResult read_record(int unit, std::string& line, int width);

// The number of the record read last (1 for the first line of the file), that
// is the number of records before the current position: a backspace steps it
// back, a rewind makes it 0. Lets a reader name the line it could not take.
std::int64_t record_number(int unit);
// How many characters the record read last has (without its line end, and
// before read_record padded or cut it to its width): a field that lies past
// this is missing from the record, not blank.
std::int64_t last_record_length(int unit);

// Writes one record (see open for carriage control). Returns false when the
// unit is not open for writing or the system reports a failure.
bool write_record(int unit, std::string_view record);

}  // namespace kalvoro::textio
