// The record reader of the Xcalibur Ascii layout, beside its header and
// reflection readers (declared in layout_readers.h).
#pragma once

#include <string>

#include "records/records.h"

namespace kalvoro {

// Reads the next record of the input data file as 80 columns and counts it
// for the messages. flag 1 at the end of the file, else 0. A record that
// cannot be read, or whose first column is not expected (unless expected is a
// blank), ends the run with the record's line number.
void READ_XCALIBUR_LINE(std::string& record, char expected, int32& flag);

// The number of the record read last (1 for the file's first); a record
// stepped back over counts again when it is read again.
int32 XCALIBUR_LINE_COUNT();

}  // namespace kalvoro
