// The delta-d/d check ("Delta-d/d"): the d-spacing of every listed
// reflection from its observed 2theta against the one the reciprocal cell
// gives its indices, as a log table with statistics and as a plot against
// 2theta in the master window's graphics frame.
#pragma once

#include "records/records.h"

namespace kalvoro {

// The "Delta-d/d" command (code 336): DELTA_D_TABLE, then PLOT_DELTA_D.
void DELTA_D();

// X(i) = |2theta(obs)| and Y(i) = d(obs) / d(calc) - 1 of the listed
// reflections 1..NREF, d(calc) from RCELL and WAVEL(1); the table and its
// statistics go to the log while one is open. A reflection with no d-spacing
// (2theta observed or calculated 0, or not a number) has Y = NaN: its row says
// "undefined" and the statistics and the plot leave it out. Returns the number
// of entries filled (NREF, kept within the list).
int32 DELTA_D_TABLE(Vec<float, MAX_REFLECTIONS>& X, Vec<float, MAX_REFLECTIONS>& Y);

// Draws Y against X, points 1..N of arrays of LDIM, in the graphics frame:
// axes, ticks, labels, the line of delta-d/d = 0, a filled square per point
// and the title. Writes PLOT_HEIGHT, XSCALE and YSCALE of PLOT_WINDOW.
void PLOT_DELTA_D(const float* X, const float* Y, int32 LDIM, int32 N);

// The axes of the plot: x from xlo to xhi in nt ticks xstep apart, y from
// ylo to yhi, each bound raised to one significant digit.
struct DeltaDAxes {
  float xlo = 0, xhi = 0, xstep = 0;
  int32 nt = 0;
  float ylo = 0, yhi = 0;
};
// Points that are not finite are left out. Never an empty range: with no
// point, or y bounds that come out equal, the y axis runs symmetrically about
// zero (+-0.001 when the bound itself is 0).
DeltaDAxes DELTA_D_AXES(const float* X, const float* Y, int32 N);

}  // namespace kalvoro
