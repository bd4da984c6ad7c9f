// What the readers of the converted layouts share: finding a standard
// reflection among those the header declared.
#pragma once

#include "records/records.h"

namespace kalvoro {

// The first i of 1..NSTD whose STDHKL(i, 1..3) equals the indices of the
// current reflection; ends the run with "Unidentified Standard Refln" when
// none does. NSTD is held to 0..MAX_STANDARDS by every header reader.
int32 FIND_HEADER_STANDARD();

// The same search for a reader that reports such a reflection instead of
// ending the run: 0 when no standard of the header has the indices.
int32 HEADER_STANDARD_INDEX();

}  // namespace kalvoro
