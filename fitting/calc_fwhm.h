// The peak-width model from the reflection list ("Calc FWHM").
#pragma once

namespace kalvoro {

void CALC_FWHM();

}  // namespace kalvoro
