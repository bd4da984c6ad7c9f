// The end of a fitting command and the state of the refinement menu.
#pragma once

#include <cstdint>

namespace kalvoro {

// Puts the master window back into its idle state after a fitting command.
void END_FIT_SESSION();

// Enables (on 1) or greys (on 0) "Calc UB", "Calc FWHM", "Zref" and
// "Delta-d/d" and keeps PREPROCESSED; nozref 1 keeps "Zref" greyed.
void SET_REFINE_MENU(std::int32_t on, std::int32_t nozref);

}  // namespace kalvoro
