// Keeping the master window's controls in step with what the user may do
// next: the end of a fitting command and the refinement entries of "Utilities".
#pragma once

#include <cstdint>

namespace kalvoro {

// Back to the idle master window after "Auto profile fit", "Manual profile
// fit" or "Preprocess": the plot cleared, the fitting dialogue taken away, the
// browse panel showing only "Exit" (whose status is left as it is), the four
// menu titles selectable, the master window redrawn. Safe to call again.
void END_FIT_SESSION();

// on = 0 (a new data file): no preprocessed list; "Calc UB", "Calc FWHM",
// "Zref" and "Delta-d/d" greyed ("Calc Background" untouched). Any other on
// (a preprocess or "Zref" ran): the list exists; "Calc UB", "Calc
// Background", "Calc FWHM" and "Zref" selectable, "Delta-d/d" too when an
// orientation matrix exists. nozref = 1 then greys "Zref" (only the value 1).
void SET_REFINE_MENU(std::int32_t on, std::int32_t nozref);

// PREPROCESSED and the statuses of "Calc UB", "Calc FWHM", "Zref" and
// "Delta-d/d" as they stand, and put back: a data file chosen but not read
// leaves the data set in use, and its preprocessed list, as they were.
struct RefineMenuState {
  std::int32_t preprocessed = 0;
  std::int32_t status[4] = {0, 0, 0, 0};
};
RefineMenuState SAVE_REFINE_MENU();
void RESTORE_REFINE_MENU(const RefineMenuState& state);

}  // namespace kalvoro
