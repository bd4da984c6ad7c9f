// The records of a data file after its header as the Enraf CAD4, Phillips
// Febo, Old Tarvel and Xcalibur readers take them: whole (a record longer than
// its layout is not cut unseen), with the number of characters it really has
// (a field that lies past the end of its line is missing, not zero), and blank
// lines passed over and accounted for, wherever they stand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/line_ledger.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro {

struct DataRecord {
  std::string text;         // the record padded with blanks to its layout's width; whole when longer
  std::int64_t length = 0;  // its characters before padding (without the line end)

  // Empty, or blanks and tabs only.
  bool blank() const;
  // Whether the record holds every column up to column (1-based): a field
  // that ends there is whole.
  bool reaches(int column) const { return length >= column; }
  // Non-blank text past column width: something its layout has no place for.
  bool text_past(int width) const;
};

// Reads the next record of the input data file, padded to width (width < 0:
// as it stands).
textio::ReadResult read_data_record(DataRecord& record, int width);

// Reads the next record that is not blank; the blank lines before it are
// marked BLANK in the account of the file's lines.
textio::ReadResult next_data_record(DataRecord& record, int width);

// The number of the line of the input data file read last.
std::int64_t input_line();

// Marks the line read last as part of the reflection being read.
void take_line();

// The reflection whose lines start at first is left out: its lines read so
// far (up to the one read last) are reported with why.
void leave_out_from(std::int64_t first, std::string_view why);

// Marks the records that follow the one read last with use and why while
// they are part of the reflection being read (part says so, in turn); the
// first that is not stays to be read.
void mark_rest(int width, const std::function<bool(const DataRecord&)>& part, LINE_USE use, std::string_view why);

// Leaves the reflection whose lines start at first out, with the records
// still to come that are part of it (when part is given): all are reported
// with why. status 13.
void leave_out_reflection(std::int64_t first, const std::string& why, int width,
                          const std::function<bool(const DataRecord&)>& part, int32& status);

}  // namespace kalvoro
