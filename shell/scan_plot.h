// The scan plot in the master window's graphics frame: observed counts,
// calculated profile, peak markers and the largest count, with the
// reflection's indices, sequence number and angles in the browse panel.
#pragma once

#include <cstdint>

#include "records/records.h"

namespace kalvoro {

// Draws the current reflection anew (the frame is cleared first) and fills
// the browse panel's HKL, ISEQ and angle fields. A scan of fewer than two
// steps or without an omega range draws no curves and no markers; a scan
// with no positive count or calculated value draws its curves on the
// baseline; values that are not numbers are drawn on the baseline and a
// marker whose position is not a number is left out.
void PLOT_SCAN();

// Activates and clears the graphics frame and reads its limits into XMIN,
// YMIN, XMAX and YMAX of PLOT_WINDOW. Draws nothing.
void CLEAR_PLOT();

// One curve of N points in colour COLOUR with the scales in PLOT_WINDOW:
// x from X(1), y above the baseline. A point that is not a number is drawn
// on the baseline.
void PLOT_CURVE(const float* X, const float* Y, std::int32_t N, std::int32_t COLOUR);

}  // namespace kalvoro
