// What the readers of the converted layouts share: finding a standard
// reflection among those the header declared.
#pragma once

#include "records/records.h"

namespace kalvoro {

// The first i of 1..NSTD whose STDHKL(i, 1..3) equals the indices of the
// current reflection; ends the run with "Unidentified Standard Refln" when
// none does. NSTD is held to 0..MAX_STANDARDS by every header reader.
int32 FIND_HEADER_STANDARD();

// The same first i, or 0 when none of the header's standards has the indices
// of the current reflection: the reader then reports the reflection.
int32 LISTED_STANDARD();

}  // namespace kalvoro
