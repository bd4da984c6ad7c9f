// Omega corrections (omega zero, crystal offsets) estimated jointly with UB in
// one least squares on the diffraction vectors.
//
// The unconstrained fit of UB takes up most of a common omega error as a
// small rotation of the crystal, so a correction fitted to the omega misfits
// of a fixed UB recovers only the few per cent that no rotation can mimic,
// and alternating the two fits creeps. Here the matrix is eliminated from the
// joint normal equations instead: each correction parameter is fitted to the
// part of the residuals that UB cannot absorb, which is the Gauss-Newton step
// of the whole problem (UB and the parameters together).
#pragma once

#include <array>

#include "records/records.h"

namespace kalvoro {

// The boxes of a refinement whose omega corrections the reflections do not
// determine: the crystal offsets (with or without the omega zero), and the
// omega zero refined alone.
constexpr const char* SINGULAR_CORRECTIONS = "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS";
constexpr const char* SINGULAR_OMEGA_ZERO = "SINGULAR MATRIX IN LSQ FOR OMEGA ZERO";

// One reflection of the joint fit: its angles with the omega corrected by the
// current parameters, its indices, and the omega correction (degrees) per unit
// of each parameter, so that the corrected omega is the observed one minus
// sum over k of coef[k] p_k.
struct OmegaShiftRow {
  Vec<float, 4> ang;
  Vec<int32, 3> hkl;
  double coef[4];
};

// The changes STEP[0] to STEP[NP - 1] of the NP parameters (at most 4) that
// minimise, together with a free UB, the sum over the N rows of the squared
// components of x - UB h, linearised in the parameters at the corrected omegas. False,
// with STEP untouched, when the rows do not determine the parameters: a
// parameter whose effect UB can absorb almost wholly, or parameters whose
// effects cannot be told apart (both judged on normalised quantities, so the
// test does not depend on the cell size or the detector distance).
bool OMEGA_SHIFT_STEP(int32 N, const OmegaShiftRow* rows, int NP, double STEP[4]);

// X = the diffraction vector of the angles A (as ANGLES_TO_HPHI, in double
// precision) and DX = its derivative by omega, per degree.
void HPHI_WITH_OMEGA_DERIVATIVE(const Vec<float, 4>& A, std::array<double, 3>& X, std::array<double, 3>& DX);

}  // namespace kalvoro
