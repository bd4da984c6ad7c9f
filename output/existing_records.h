// What an integrated data file holds before the program appends to it: the
// layout of its records and its line ends, so that new records match both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kalvoro {

enum class RECORD_LAYOUT {
  EMPTY,           // no record: takes any format
  RFINE,           // 79-column records whose last field is 0
  RFINE_EXTENDED,  // 79-column records marked 3, each followed by FACTORS, PARAMETERS, SIGMAS
  HKLF4,           // HKLF 4 records, with or without direction cosines
  OTHER,           // anything else, or a mixture
};

// The most bytes of blank lines and end record at the end of a file that
// records appended before them carry along (each append writes them anew).
constexpr std::int64_t MAX_TAIL_BYTES = 1 << 16;

struct ExistingRecords {
  RECORD_LAYOUT layout = RECORD_LAYOUT::EMPTY;
  std::string line_end = "\n";  // the file's own: the first line end decides
  bool owes_line_end = false;   // its last line has no line end
  bool readable = true;
  // The file's tail, which new records must stay before: its last record
  // when that is the HKLF 4 end record (indices 0 0 0, where every HKLF 4
  // reader stops), with the blank lines after it, or else the blank lines
  // at its end (which such a reader takes as the end record). tail_start is
  // where the tail begins, always at the start of a line; -1 for none.
  std::int64_t tail_start = -1;
  std::string tail;              // its bytes, when it has at most MAX_TAIL_BYTES
  bool tail_too_long = false;    // it has more: they are not read
  bool records_after_end = false;  // an end record 0 0 0 stands before other records
  // The line (from 1) that makes the layout OTHER for a tab in it (fixed
  // columns cannot be told where a tab stands); 0 when none does.
  std::int64_t tab_line = 0;
};

// Reads what deciding the layout, the line ends and the tail of the file
// path names needs, in bounded chunks: memory stays small whatever the
// file. Reading stops at the first line that no layout holds (OTHER), a
// line longer than any record included, which is never held whole. Blanks
// at the end of a line (Fortran's padding, to any length) and a UTF-8
// byte-order mark before the first line are no part of a record.
ExistingRecords READ_EXISTING_RECORDS(const std::string& path);

// Whether the line (without its line end) is the HKLF 4 end record: three
// I4 indices that read 0 in columns 1 to 12, then nothing or the rest of an
// HKLF 4 record.
bool END_RECORD(std::string_view line);

// Whether records of OUTPUT_FORMAT may follow records of that layout.
bool LAYOUT_TAKES(RECORD_LAYOUT layout, int32 format);

// The layout's name as the user chooses its format: "Rfine", "Shelx hkl", ...
const char* LAYOUT_NAME(RECORD_LAYOUT layout);

}  // namespace kalvoro
