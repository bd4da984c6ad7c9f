// The standard data file export ("Write Std datafile") and the profile export
// of the manual fit ("Export").
#pragma once

namespace kalvoro {

// Copies the reflection work file into a standard data file chosen in the
// "Create Standard Data File" dialogue: the header from TITLE, CELL, UB and
// ATTEN, then every reflection (those of type W left out while "Skip weak
// reflns" is on), readable again as a Standard input file. A box reports the
// outcome. The file replaces the one of its name only when written whole: an
// export that fails (or finds no reflection to write) leaves that file as it
// was, and creates none. The work file is left at the end of its data with
// the last reflection current.
void WRITE_STD_FILE();

// Appends the observed and calculated profile of the current reflection to a
// profile export file chosen in the kit's browser: a heading with the indices,
// then one line per step with omega, the count and the calculated value,
// comma-separated.
void EXPORT_PROFILE();

}  // namespace kalvoro
