// The scan plot in the master window's graphics frame.
#pragma once

namespace kalvoro {

// Activates and clears the graphics frame and reads its limits into XMIN,
// YMIN, XMAX and YMAX of PLOT_WINDOW. Nothing is drawn.
void CLEAR_PLOT();

// The current reflection's counts and its calculated profile in the frame.
void PLOT_SCAN();

}  // namespace kalvoro
