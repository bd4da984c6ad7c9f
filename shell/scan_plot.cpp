// The scan plot.
#include "shell/scan_plot.h"

#include <cmath>
#include <string>

#include "platform/gino.h"
#include "platform/kit.h"
#include "textio/format.h"

namespace kalvoro {

namespace {

// Colour indices of the graphics layer.
constexpr int32 COLOUR_COUNTS = 1;  // baseline and observed counts
constexpr int32 COLOUR_TEXT = 2;
constexpr int32 COLOUR_PROFILE = 5;
constexpr int32 COLOUR_MARKER = 7;
constexpr float MARKER_FRACTION = 0.3f;  // markers reach down through 30 % of the plot height
constexpr int MAX_COUNT_TEXT = 25;       // "Max Counts = " and I8, blank-padded

float clamp_to_frame(float x) {
  const PlotWindow& PW = PLOT_WINDOW;
  if (x > PW.XMAX) return PW.XMAX;
  if (x < 0.0f) return 0.0f;
  return x;
}

// The largest count as I8: a count beyond eight columns (or not a number)
// shows the field's asterisks, as the layout writes it.
std::string max_count_text(float maxcount) {
  const long long shown = std::isfinite(maxcount) && std::fabs(maxcount) < 1.0e9f ? static_cast<long long>(maxcount)
                                                                                     : 1000000000LL;
  return textio::fmt(textio::A{"Max Counts = "}, textio::I{shown, 8}, textio::X{MAX_COUNT_TEXT - 21});
}

}  // namespace

void PLOT_CURVE(const float* X, const float* Y, int32 N, int32 COLOUR) {
  const PlotWindow& PW = PLOT_WINDOW;
  if (N < 1) return;
  auto y_of = [YSCALE = PW.YSCALE, MARGIN = PW.MARGIN](float y) {
    return std::isfinite(y) ? YSCALE * y + MARGIN : MARGIN;
  };
  LINCOL(COLOUR);
  MOVTO2(0.0f, y_of(Y[0]));
  for (int32 i = 1; i < N; ++i) {
    const float x = (X[i] - X[0]) * PW.XSCALE;
    LINTO2(std::isfinite(x) ? x : 0.0f, y_of(Y[i]));
  }
}

void CLEAR_PLOT() {
  PlotWindow& PW = PLOT_WINDOW;
  FRAACT(WIDGETS.GRAPHICS_FRAME);
  FRACLE(WIDGETS.GRAPHICS_FRAME);
  FRAENQ(WIDGETS.GRAPHICS_FRAME, PW.XMIN, PW.YMIN, PW.XMAX, PW.YMAX);
}

void PLOT_SCAN() {
  const CurrentReflection& CR = CURRENT_REFLECTION;
  PlotWindow& PW = PLOT_WINDOW;
  const int32 N = CR.NSTEPS < 0 ? 0 : (CR.NSTEPS > MAX_STEPS ? MAX_STEPS : CR.NSTEPS);

  // The higher of the two curves reaches the top edge; the scan spans the
  // full width. Without an omega range or a positive top there is no scale:
  // the curves then lie on the baseline or are not drawn, never divided by 0.
  float TOP = std::isfinite(CR.MAXCOUNT) ? CR.MAXCOUNT : 0.0f;
  for (int i = 1; i <= N; ++i)
    if (std::isfinite(CR.CALC(i)) && CR.CALC(i) > TOP) TOP = CR.CALC(i);
  PW.PLOT_HEIGHT = PW.YMAX - PW.MARGIN;
  PW.YSCALE = TOP > 0.0f ? PW.PLOT_HEIGHT / TOP : 0.0f;
  const float RANGE = N >= 2 ? CR.OMEGA(N) - CR.OMEGA(1) : 0.0f;
  const bool HAS_RANGE = std::isfinite(RANGE) && RANGE != 0.0f;
  PW.XSCALE = HAS_RANGE ? PW.XMAX / RANGE : 0.0f;
  if (!std::isfinite(PW.XSCALE)) PW.XSCALE = 0.0f;
  if (!std::isfinite(PW.YSCALE)) PW.YSCALE = 0.0f;

  CLEAR_PLOT();

  MOVTO2(0.0f, PW.MARGIN);
  LINCOL(COLOUR_COUNTS);
  LINTO2(PW.XMAX, PW.MARGIN);

  if (HAS_RANGE && PW.XSCALE != 0.0f) {
    PLOT_CURVE(CR.OMEGA.data(), CR.COUNTS.data(), N, COLOUR_COUNTS);
    PLOT_CURVE(CR.OMEGA.data(), CR.CALC.data(), N, COLOUR_PROFILE);

    LINCOL(COLOUR_MARKER);
    const float XP_RAW = (PROFILE_BLOCK.P(4) - CR.OMEGA(1)) * PW.XSCALE;
    const float YLOW = PW.YMAX - MARKER_FRACTION * PW.PLOT_HEIGHT;
    if (!std::isnan(XP_RAW)) {
      const float XP = clamp_to_frame(XP_RAW);
      MOVTO2(XP, PW.YMAX);
      LINTO2(XP, YLOW);
      if (ALPHA2_LINE(INSTRUMENT)) {
        const float XA_RAW = (CR.DELTA12 + CR.MONO_SHIFT) * PW.XSCALE + XP;
        if (!std::isnan(XA_RAW)) {
          const float XA = clamp_to_frame(XA_RAW);
          MOVTO2(XA, YLOW);
          LINTO2(XA, PW.YMAX);
        }
      }
    }
  }

  if (CR.STD_INDEX > 0) {
    MOVTO2(PW.XMIN + 5.0f, 0.5f * PW.MARGIN);
    LINCOL(COLOUR_TEXT);
    CHASIZ(5.0f, 5.0f);
    CHASTR("STANDARD");
  }
  MOVTO2(0.6f * PW.XMAX, 0.5f * PW.MARGIN);
  LINCOL(COLOUR_TEXT);
  CHASIZ(5.0f, 7.0f);
  CHASTR(max_count_text(CR.MAXCOUNT));
  FLUSHG();

  std::string HKL_TEXT;
  for (int k = 1; k <= 3; ++k) HKL_TEXT += textio::format_I(CR.HKL(k), 3);
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 5), HKL_TEXT);
  gmSetValueSetting(WIDGETS.WIDGET_ID(1, 7), static_cast<float>(CR.ISEQ));
  for (int i = 1; i <= 4; ++i)
    gmSetValueSetting(WIDGETS.WIDGET_ID(1, 12 + i), static_cast<float>(WORK_PARITY(i)) * CR.ANGLES(i));
}

}  // namespace kalvoro
