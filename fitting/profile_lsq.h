// Weighted least-squares fit of the six-parameter alpha1/alpha2 pseudo-Voigt
// profile to one omega step scan (damped Gauss-Newton on normal equations).
#pragma once

#include "records/records.h"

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
// signed 2theta (PARITY(1) x ANGLES(1)); WAVEL(2) < ONE_LINE_WAVEL (0.1) means
// one line, and then P(6) is set to 0. CALC receives the model, background included; ESD
// the esds (0 for fixed parameters); RWP the weighted R as a fraction; CHI2
// the reduced chi-square. What each exit leaves:
//   3  not more steps than refined parameters (or N beyond MAX_STEPS): CALC
//      is 1.0 at steps 1..N; P, ESD, RWP and CHI2 untouched.
//   0  nothing refined: one evaluation, CHI2 = S_rr / N; P and ESD untouched.
//   0  converged: P, CALC, RWP and CHI2 of the final evaluation, ESD of the
//      cycle before it.
//   1  zero diagonal, short rank, a vanishing variance (CHI2 x the inverse
//      diagonal below 1e-8 both in the parameter's units and on the scaled,
//      unit-diagonal matrix: data matched exactly), or a shift to a FWHM of
//      zero or less or to values that are not finite: P, CALC, RWP and CHI2
//      of the last evaluation, ESD of the cycle before (untouched in cycle 1).
//   1  a start FWHM of zero or less, or an evaluation that is not finite:
//      CALC is 0; RWP and CHI2 of the last usable evaluation (untouched in
//      cycle 1); no NaN reaches any output.
//   2  200 cycles without convergence: P after the 200th shift, ESD of the
//      200th cycle, CALC, RWP and CHI2 of the 200th evaluation.
void PROFILE_LSQ(const Vec<float, MAX_STEPS>& OMEGA, const Vec<float, MAX_STEPS>& COUNTS, int32 N,
                 const Vec<float, 2>& WAVEL, float MONO_SHIFT, float TWOTHETA, Vec<float, 6>& P,
                 const Vec<int32, 6>& IFLAG, Vec<float, MAX_STEPS>& CALC, Vec<float, 6>& ESD, float& RWP,
                 float& CHI2, int32& STATUS);

}  // namespace kalvoro
