// The scan plot in the master window's graphics frame.
#pragma once

namespace kalvoro {

// Activates and clears the graphics frame and reads its limits into XMIN,
// YMIN, XMAX and YMAX of PLOT_WINDOW. Nothing is drawn.
void CLEAR_PLOT();

}  // namespace kalvoro
