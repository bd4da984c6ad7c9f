// The count decoding of the Xscans layout, beside its header and reflection
// readers (declared in layout_readers.h).
//
// Each count is a run of letters (base-52 digits, "A" to "Z" 0 to 25, "a" to
// "z" 26 to 51) closed by one of 42 terminal symbols (its lowest digit, 0 to
// 41): count = t + 42 x (d(Ln) + 52 x (d(Ln-1) + ... + 52 x d(L1))).
#pragma once

#include <array>
#include <string_view>

#include "records/records.h"

namespace kalvoro {

// Value of each terminal symbol by character code 0 to 127; 0 for the digit
// zero and for every character that is not a terminal.
extern const std::array<int32, 128> XSCANS_SYMBOLS;

// XSCANS_SYMBOLS of the character's code; 0 for codes above 127 as well.
int32 XSCANS_SYMBOL_VALUE(char c);

// The value of a run of letters (0 for an empty run), or -1 when the run
// holds a character that is not a letter or its value does not fit 32 bits.
int32 XSCANS_LETTER_VALUE(std::string_view letters);

// Decodes the next NSTEPS counts (CURRENT_REFLECTION.NSTEPS) from the count
// records into COUNTS, marking each record taken (blank lines blank).
// status 0, or 13 when the file ends, a record cannot be read or the next
// scan record comes first (the scan is cut short; that record is left for the
// next reflection), or a count cannot be decoded (the reflection's counts are
// still read to their end, so the next reflection is found where it starts).
void READ_XSCANS_COUNTS(int32& status);

}  // namespace kalvoro
