// Fitting and classifying the current reflection: the profile fit from the
// start values in P, the reject tests, and the fitted and summation
// intensities of an accepted fit on the common counting-time scale.
#pragma once

#include "records/records.h"

namespace kalvoro {

// Fits CURRENT_REFLECTION from PROFILE_BLOCK.P and classifies the fit into
// FLAGS(2..3): "F " accepted, or "R" and a REJECT_REASON letter. FIX_POSITION
// = 1 keeps POSITION fixed in the first fit and the final refit whatever
// RFLAG(4) says (the second pass). RESULTS are filled for an accepted fit and
// for a rejection on Rwp ("RF") only; every other rejection leaves 0, 1, 1, 0.
// IERR = 1 when the summation found no valid background / peak limits.
// RWP, CHI2 and ESD start at 0, so a fit that ends before evaluating the scan
// leaves 0 there. With one line (ALPHA2_LINE false) the fits have no alpha2
// component and the Iratio is neither refined nor tested.
// Every fit ends in NOTE_FIT_END, which keeps the start values of a rejected
// fit, and of each value outside its limits, for CARRY_START_VALUES.
void FIT_REFLECTION(int32 FIX_POSITION, int32& IERR);

// Whether value lies outside the limits of parameter k (PARAMETER_INDEX) in
// PROFILE_BLOCK.FITLIM, as the reject tests take them: the intensity has a
// lower limit only; POSITION's are the distances below and above the current
// reflection's measured omega (above and below at 2theta zero or negative).
// A value that is no number is outside. The limit switches are not consulted.
bool OUTSIDE_FIT_LIMITS(int k, float value);

// Whether the limits of parameter k are in force: their switch is on, and
// for the Iratio there is an alpha2 line (ALPHA2_LINE; with one line the fits
// hold it at 0, which its limits would always find outside).
bool LIMITS_APPLY(int k);

// RESULTS from the fit now in P, ESD and CALC, whatever its verdict: the
// fitted intensity and esd, the summation over the peak region the
// calculated profile marks, all four on the common counting-time scale.
// IERR = 1 when the summation found no valid limits (SUMI 0, SIGSUMI 1
// before the scaling). FIT_REFLECTION ends with it for the fits it keeps;
// "Accept" takes it for a fit rejected for a limit.
void FILL_FIT_RESULTS(int32& IERR);

// Background-peak-background summation of CURRENT_REFLECTION over BGLIM
// (sorted ascending in place first) into RESULTS.SUMI and SIGSUMI, unscaled.
// IERR = 1, and the two results untouched, when the limits fall outside the
// scan.
void SUMMATION_INTEGRATE(int32& IERR);

}  // namespace kalvoro
