// What an integrated data file holds before the program appends to it: the
// layout of its records and its line ends, so that new records match both.
#pragma once

#include <string>

#include "records/records.h"

namespace kalvoro {

enum class RECORD_LAYOUT {
  EMPTY,           // no record: takes any format
  RFINE,           // 79-column records whose last field is 0
  RFINE_EXTENDED,  // 79-column records marked 3, each followed by FACTORS, PARAMETERS, SIGMAS
  HKLF4,           // HKLF 4 records, with or without direction cosines
  OTHER,           // anything else, or a mixture
};

struct ExistingRecords {
  RECORD_LAYOUT layout = RECORD_LAYOUT::EMPTY;
  std::string line_end = "\n";  // the file's own: the first line end decides
  bool owes_line_end = false;   // its last line has no line end
  bool readable = true;
};

// Reads the file path names.
ExistingRecords READ_EXISTING_RECORDS(const std::string& path);

// Whether records of OUTPUT_FORMAT may follow records of that layout.
bool LAYOUT_TAKES(RECORD_LAYOUT layout, int32 format);

// The layout's name as the user chooses its format: "Rfine", "Shelx hkl", ...
const char* LAYOUT_NAME(RECORD_LAYOUT layout);

}  // namespace kalvoro
