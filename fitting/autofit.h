// The automatic profile fit ("Auto profile fit").
#pragma once

namespace kalvoro {

// Fits and writes the work file reflection by reflection under a timer.
void AUTOFIT();

}  // namespace kalvoro
