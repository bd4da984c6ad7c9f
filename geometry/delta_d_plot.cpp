// The delta-d/d plot in the graphics frame, and the command that runs the
// table and the plot.
#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/delta_d.h"
#include "platform/gino.h"
#include "shell/scan_plot.h"
#include "textio/format.h"

namespace kalvoro {

using textio::F;

namespace {

// Colour indices of the graphics layer.
constexpr int32 AXIS_COLOUR = 1;
constexpr int32 POINT_COLOUR = 2;
constexpr int32 TITLE_COLOUR = 4;

constexpr int LABEL_LENGTH = 25;  // labels are drawn as 25-character texts, blanks and all

// Formats value with width w and d decimals, fits it to LABEL_LENGTH characters, and draws it at
// the current pen position.
void label(float value, int w, int d) { CHASTR(textio::format_A(textio::fmt(F{value, w, d}), LABEL_LENGTH)); }

}  // namespace

void PLOT_DELTA_D(const float* X, const float* Y, int32 LDIM, int32 N) {
  PlotWindow& pw = PLOT_WINDOW;
  // A negative N or one beyond LDIM is kept within the arrays; with no points the axes still get a
  // default range.
  const int32 n = std::clamp<int32>(N, 0, std::max<int32>(LDIM, 0));
  const DeltaDAxes a = DELTA_D_AXES(X, Y, n);

  // The scales use the frame limits as they stand before CLEAR_PLOT reads them anew.
  pw.PLOT_HEIGHT = pw.YMAX - pw.MARGIN;
  // DELTA_D_AXES never gives an empty range: the y bounds differ and xhi is at least 10 above xlo,
  // so neither scale divides by zero.
  pw.YSCALE = pw.PLOT_HEIGHT / (a.yhi - a.ylo);
  pw.XSCALE = (pw.XMAX - pw.XMIN) / (a.xhi - a.xlo);
  CLEAR_PLOT();

  MOVTO2(0.0f, pw.MARGIN);
  LINCOL(AXIS_COLOUR);
  LINTO2(pw.XMAX, pw.MARGIN);
  const float y0 = pw.MARGIN - a.ylo * pw.YSCALE;
  MOVTO2(0.0f, y0);
  LINTO2(pw.XMAX, y0);

  for (int32 i = 1; i <= a.nt; ++i) {
    // nt is at least 2, so the ticks run from 0 to XMAX across the full width.
    const float xt = static_cast<float>(i - 1) * pw.XMAX / static_cast<float>(a.nt - 1);
    LINCOL(AXIS_COLOUR);
    MOVTO2(xt, pw.MARGIN);
    LINTO2(xt, 0.9f * pw.MARGIN);
  }

  LINCOL(AXIS_COLOUR);
  CHASIZ(5.0f, 7.0f);
  MOVTO2(0.45f * pw.XMAX, 0.2f * pw.MARGIN);
  CHASTR("2THETA: DEG");

  const float label_y = 0.5f * pw.MARGIN;
  MOVTO2(0.0f, label_y);
  label(a.xlo, 5, 2);
  MOVTO2(0.89f * pw.XMAX, label_y);
  label(a.xhi, 5, 2);
  // Only the inner ticks get labels here; the end labels sit at fixed places, and each inner one
  // is shifted left by 2% of the width.
  for (int32 i = 1; i <= a.nt - 2; ++i) {
    MOVTO2(static_cast<float>(i) * pw.XMAX / static_cast<float>(a.nt - 1) - 0.02f * pw.XMAX, label_y);
    label(a.xlo + static_cast<float>(i) * a.xstep, 5, 2);
  }

  const float ystep = (a.yhi - a.ylo) / 4.0f;
  // Labels go at ylo and the next three quarter steps; yhi is drawn on its own below, near the
  // top.
  for (int i = 1; i <= 4; ++i) {
    const float yv = static_cast<float>(i - 1) * ystep + a.ylo;
    const float yp = (yv - a.ylo) * pw.YSCALE + pw.MARGIN;
    MOVTO2(0.0f, yp);
    LINTO2(0.05f * pw.XMAX, yp);
    MOVTO2(0.0f, yp + 0.01f * pw.PLOT_HEIGHT);
    label(yv, 8, 5);
  }
  MOVTO2(0.0f, 0.96f * pw.PLOT_HEIGHT + pw.MARGIN);
  label(a.yhi, 8, 5);

  LINCOL(POINT_COLOUR);
  CHASIZ(7.0f, 10.0f);
  for (int32 i = 0; i < n; ++i) {
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
    const float px = (X[i] - a.xlo) * pw.XSCALE;
    float py = (Y[i] - a.ylo) * pw.YSCALE + pw.MARGIN;
    // A point above the frame is drawn just under its top edge; one at x of 1 or less, or at or
    // below the margin, is not drawn.
    if (py > pw.PLOT_HEIGHT + pw.MARGIN) py = pw.PLOT_HEIGHT - 1.0f + pw.MARGIN;
    if (px > 1.0f && py > pw.MARGIN) RFILL(0, 0, px - 1.0f, py - 1.0f, px + 1.0f, py + 1.0f);
  }

  LINCOL(TITLE_COLOUR);
  MOVTO2(0.35f * pw.XMAX, 1.2f * pw.MARGIN);
  CHASTR("DELTA-D/D PLOT");
  FLUSHG();
}

void DELTA_D() {
  // Static, so the two MAX_REFLECTIONS arrays are kept off the stack and hold the last table
  // between calls.
  static Vec<float, MAX_REFLECTIONS> X, Y;
  const int32 n = DELTA_D_TABLE(X, Y);
  PLOT_DELTA_D(X.data(), Y.data(), MAX_REFLECTIONS, n);
}

}  // namespace kalvoro
