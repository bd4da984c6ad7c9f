// The record reader of the Xcalibur Ascii layout, beside its header and
// reflection readers (declared in layout_readers.h).
#pragma once

#include <string>

#include "records/records.h"

namespace kalvoro {

// Reads the next record of the input data file, padded to 80 columns (whole
// when longer). flag 0 when it was read and its first column is expected (or
// expected is a blank), 2 when it holds another type, 1 at the end of the
// file, 3 when the file cannot be read.
void READ_XCALIBUR_LINE(std::string& record, char expected, int32& flag);

// The number of the record read last (1 for the file's first); a record
// stepped back over counts again when it is read again.
int32 XCALIBUR_LINE_COUNT();

}  // namespace kalvoro
