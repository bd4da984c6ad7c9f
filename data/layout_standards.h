// What the readers of the converted layouts share: finding a standard
// reflection among those the header declared, and saying why a header cannot
// be read.
#pragma once

#include <string>
#include <string_view>

#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro {

// The first i of 1..NSTD whose STDHKL(i, 1..3) equals the indices of the
// current reflection, or 0 when none does: the reader then reports the
// reflection. NSTD is held to 0..MAX_STANDARDS by every header reader.
int32 LISTED_STANDARD();

// A header reader that cannot read its header says why (with the line read
// last on the input channel, for the refusal box) and returns the status 1.
int32 HEADER_PROBLEM(const std::string& why);
// The same for a header whose next record could not be read (got is not OK):
// an empty file, a file that ends before its last header record (named by
// end_record), or a read failure.
int32 HEADER_RECORD_MISSING(textio::ReadResult got, std::string_view end_record);

}  // namespace kalvoro
