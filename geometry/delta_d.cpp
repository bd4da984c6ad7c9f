// The delta-d/d table with its statistics, and the axes of its plot.
#include "geometry/delta_d.h"

#include <algorithm>
#include <cmath>

#include "geometry/angles.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {

using textio::A;
using textio::RF;
using textio::SLASH;

namespace {

constexpr float RAD_PER_DEG_DELTA_D = 0.017453292f;

// Start values of the statistics and of the plot's extremes.
constexpr float STAT_MIN_START = 1000.0f, STAT_MAX_START = -1000.0f;
constexpr float PLOT_XMIN_START = 180.0f, PLOT_XMAX_START = 0.0f;
constexpr float PLOT_YMAX_START = -1.0E5f, PLOT_YMIN_START = 9999999.0f;

// Bound of a zero y range whose common bound is itself 0.
constexpr float ZERO_RANGE_BOUND = 0.001f;
// Ticks are 10 degrees apart; more than this many would mean angles no
// diffractometer reaches (a damaged list), which must not stall the drawing.
constexpr int32 MAX_TICKS = 200;

// d = lambda / |2 sin(theta)|; infinite at 2theta = 0.
float d_spacing(float twotheta) {
  return INSTRUMENT.WAVEL(1) / std::fabs(2.0f * std::sin(RAD_PER_DEG_DELTA_D * twotheta / 2.0f));
}

bool usable(float d) { return std::isfinite(d) && d != 0.0f; }

// The magnitude of an extreme raised to the next value with one significant
// digit: 0.0034 gives 0.004, 0.004 gives 0.005, 5 gives 6. A zero magnitude
// stays 0 (multiplying it by 10 would never pass 1).
float raised_bound(float extreme) {
  float m = std::fabs(extreme);
  if (m == 0.0f) return 0.0f;
  float f = 1.0f;
  while (m <= 1.0f) {
    m = 10.0f * m;
    f = 10.0f * f;
  }
  // Truncated as a real: a magnitude beyond every 32-bit integer has no
  // integer conversion, and at that size the +1 is lost anyway.
  m = (std::trunc(m) + 1.0f) / f;
  return extreme > 0.0f ? m : -m;
}

}  // namespace

int32 DELTA_D_TABLE(Vec<float, MAX_REFLECTIONS>& X, Vec<float, MAX_REFLECTIONS>& Y) {
  const bool log = PROGRAM_STATE.LOG_OPEN == 1;
  const ReflectionList& list = REFLECTION_LIST;
  const int32 n = std::clamp<int32>(list.NREF, 0, MAX_REFLECTIONS);
  if (log)
    textio::write(UNIT::LOG, SLASH, SLASH, "    RESULTS OF DELTA-D/D CALCULATION", SLASH,
                  "   H   K   L  2TH(OBS) 2TH(cal) DELTAD/D");

  float ymin = STAT_MIN_START, ymax = STAT_MAX_START, sum = 0.0f;
  int32 counted = 0;
  for (int i = 1; i <= n; ++i) {
    Vec<int32, 3> H;
    for (int j = 1; j <= 3; ++j) H(j) = list.HKLREF(i, j);
    const float twotheta_obs = list.ANGOBS(i, 1);
    const float twotheta_calc = TWOTHETA_HKL(H);
    const float d_obs = d_spacing(twotheta_obs);
    const float d_calc = d_spacing(twotheta_calc);
    X(i) = std::fabs(twotheta_obs);
    Y(i) = usable(d_obs) && usable(d_calc) ? d_obs / d_calc - 1.0f : std::nanf("");
    const bool defined = std::isfinite(Y(i));
    if (defined) {
      if (Y(i) > ymax) ymax = Y(i);
      if (Y(i) < ymin) ymin = Y(i);
      sum += Y(i);
      ++counted;
    }
    if (log) {
      const std::string value = defined ? textio::format_F(Y(i), 10, 6) : " undefined";
      textio::write(UNIT::LOG, textio::RI{H(1), 4}, textio::RI{H(2), 4}, textio::RI{H(3), 4},
                    textio::RF{twotheta_obs, 9, 4}, textio::RF{twotheta_calc, 9, 4}, A{value});
    }
  }

  if (log) {
    if (counted == 0) {
      // Nothing to average: no statistics rather than 0/0 and the start values.
      textio::write(UNIT::LOG, SLASH, "   NO REFLECTIONS TO COMPARE", SLASH, SLASH);
    } else {
      const float average = sum / static_cast<float>(counted);
      textio::write(UNIT::LOG, SLASH, "   MINIMUM VALUE OF DELTA-D/D = ", RF{ymin, 10, 6}, SLASH,
                    "   MAXIMUM VALUE OF DELTA-D/D = ", RF{ymax, 10, 6}, SLASH,
                    "   AVERAGE VALUE OF DELTA-D/D = ", RF{average, 10, 6}, SLASH, SLASH);
    }
  }
  return n;
}

DeltaDAxes DELTA_D_AXES(const float* X, const float* Y, int32 N) {
  float xlo0 = PLOT_XMIN_START, xhi0 = PLOT_XMAX_START;
  float yhi0 = PLOT_YMAX_START, ylo0 = PLOT_YMIN_START;
  int32 points = 0;
  for (int32 i = 0; i < N; ++i) {
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
    ++points;
    if (X[i] < xlo0) xlo0 = X[i];
    if (X[i] > xhi0) xhi0 = X[i];
    if (Y[i] > yhi0) yhi0 = Y[i];
    if (Y[i] < ylo0) ylo0 = Y[i];
  }
  if (points == 0) {
    // An empty frame with its axes: 0 to 10 degrees, delta-d/d about 0.
    xlo0 = xhi0 = 0.0f;
    ylo0 = yhi0 = 0.0f;
  }

  DeltaDAxes a;
  a.xlo = 10.0f * std::trunc(xlo0 / 10.0f);
  a.xhi = 10.0f * (std::trunc(xhi0 / 10.0f) + 1.0f);
  const double ticks = std::round(static_cast<double>(a.xhi - a.xlo) / 10.0) + 1.0;
  a.nt = static_cast<int32>(std::clamp(ticks, 2.0, static_cast<double>(MAX_TICKS)));
  a.xstep = (a.xhi - a.xlo) / static_cast<float>(a.nt - 1);

  a.yhi = raised_bound(yhi0);
  a.ylo = raised_bound(ylo0);
  if (a.yhi == a.ylo) {
    // Every value in one bucket of one significant digit (0.0011 to 0.0019,
    // or a single reflection): no range to scale by.
    const float b = a.yhi == 0.0f ? ZERO_RANGE_BOUND : std::fabs(a.yhi);
    a.ylo = -b;
    a.yhi = b;
  }
  return a;
}

}  // namespace kalvoro
