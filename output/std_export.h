// The standard data file export ("Write Std datafile") and the profile export
// of the manual fit ("Export").
#pragma once

namespace kalvoro {

// Copies the reflection work file into a standard data file chosen in the
// "Create Standard Data File" dialogue: the header from TITLE, CELL, UB and
// ATTEN, then every reflection (those of type W left out while "Skip weak
// reflns" is on), readable again as a Standard input file. A box reports the
// outcome. The work file's read position and the current reflection are put
// back afterwards, so a fitting command started next goes on from the
// reflection on screen.
void WRITE_STD_FILE();

// Appends the observed and calculated profile of the current reflection to a
// profile export file chosen in the kit's browser: a heading with the indices,
// then one line per step with omega, the count and the calculated value,
// comma-separated.
void EXPORT_PROFILE();

}  // namespace kalvoro
