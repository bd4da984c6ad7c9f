// "Preprocess": every reflection of the work file fitted once, unattended,
// the strong accepted ones kept in the reflection list for the refinements.
#pragma once

namespace kalvoro {

// The "Preprocessing Control" window (menu code 331): the I/sigma threshold
// and the fitting controls, until "Go" starts the run or "Quit" leaves.
void PREPROCESS_DIALOG();

// The run: one reflection fitted per timer tick from the first reflection of
// the work file; accepted non-standard fits with I/sigma above the threshold
// (at least 3) are stored, at most 1000. Returns when the run ends.
void PREPROCESS();

}  // namespace kalvoro
