// Weighted least-squares fit of the six-parameter alpha1/alpha2 pseudo-Voigt
// profile to one omega step scan (damped Gauss-Newton on normal equations).
#pragma once

#include "data/records.h"

namespace kalvoro {

// What PROFILE_LSQ reports.
namespace LSQ_STATUS {
constexpr int32 OK = 0;            // converged, or nothing refined
constexpr int32 SINGULAR = 1;      // singular normal equations, a variance too small, or no usable model
constexpr int32 NO_CONVERGENCE = 2;  // not converged within 200 cycles
constexpr int32 TOO_FEW_STEPS = 3;   // not more steps than refined parameters
}  // namespace LSQ_STATUS

constexpr int32 LSQ_MAX_CYCLES = 200;

// Fits P (BACKGROUND, FWHM, INTENSITY, POSITION, ETA, IRATIO) to the first N
// steps of OMEGA / COUNTS. IFLAG(k) = 1 refines parameter k. TWOTHETA is the
// signed 2theta (PARITY(1) x ANGLES(1)); WAVEL(2) < 0.1 means one line, and
// then P(6) is set to 0. On return CALC holds the model of the last
// evaluation, background included (1.0 at every step for status 3), ESD the
// esds of the refined parameters (0 for fixed ones), RWP the weighted R as a
// fraction and CHI2 the reduced chi-square. Which outputs each status leaves
// untouched is documented at the exits in profile_lsq.cpp.
void PROFILE_LSQ(const Vec<float, MAX_STEPS>& OMEGA, const Vec<float, MAX_STEPS>& COUNTS, int32 N,
                 const Vec<float, 2>& WAVEL, float MONO_SHIFT, float TWOTHETA, Vec<float, 6>& P,
                 const Vec<int32, 6>& IFLAG, Vec<float, MAX_STEPS>& CALC, Vec<float, 6>& ESD, float& RWP,
                 float& CHI2, int32& STATUS);

}  // namespace kalvoro
