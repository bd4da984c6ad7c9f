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
// WHOLE_FILE: opened as claim opens it (guarded_files.h): the records go to
// a new file beside the name, which the close puts in place of the file the
// name leads to; until then the name holds what it held before. A write that
// failed, discard, or a program end before the close (close_all) leave the
// old file as it was. False also when another program holds the file
// (last_error EWOULDBLOCK).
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
// the new contents go to a copy beside the file (locked from its creation
// when the unit is claimed), which is synced, given the file's permissions,
// owner and group (the group alone where the owner cannot be given), and
// renamed over the file (over the file a symbolic link names, so the link
// stays a link; other hard links keep the old contents); the unit is then
// open on the new file, at its end, as the same opening. False when any step
// fails (among them the name no longer leading to the file: name_lost): the
// copy is removed, and the file and the unit stay as they were.
bool rewrite(int unit, const std::vector<Replacement>& replacements);

// The number of records (lines) of the file open on unit; a last line
// without its line end counts. -1 when it cannot be read.
std::int64_t count_records(int unit);
// The system's error number of the last failure of open, claim, close,
// write_record, append_whole, insert_before_tail or rewrite on unit (kept
// after a failed claim, when the unit is closed); 0 when none failed.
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
// unit is not open for writing or the system reports a failure, and for a
// claimed file whose name no longer leads to it (name_lost).
bool write_record(int unit, std::string_view record);

// The records of one block (a report) have been written: a file claimed for
// appending (a log) gets them now, in one write, so that a program ended by
// a signal leaves whole blocks in it. Other units keep their buffer.
bool end_block(int unit);

}  // namespace kalvoro::textio
