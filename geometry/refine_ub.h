// The orientation matrix fitted to a reflection list without constraints, its
// cell with standard uncertainties, and the same fit with an omega zero.
//
// Reflections are passed as the reflection list holds them: angles (2theta,
// omega, chi, phi) in columns 1 to 4 and indices in columns 1 to 3, one row a
// reflection, 1000 rows reserved.
#pragma once

#include "records/records.h"

namespace kalvoro {

using AngleTable = Mat<float, MAX_REFLECTIONS, 6>;
using IndexTable = Mat<int32, MAX_REFLECTIONS, 3>;

// Row n of the tables as the angle routines take it.
inline Vec<float, 4> row_angles(const AngleTable& ANG, int n) {
  Vec<float, 4> A;
  for (int i = 1; i <= 4; ++i) A(i) = ANG(n, i);
  return A;
}
inline Vec<int32, 3> row_indices(const IndexTable& HKL, int n) {
  Vec<int32, 3> h;
  for (int i = 1; i <= 3; ++i) h(i) = HKL(n, i);
  return h;
}

// True when the indices of reflections 1 to N span all three dimensions, found
// in exact integer arithmetic (sum h h^T is then regular).
bool INDICES_SPAN_SPACE(int32 N, const IndexTable& HKL);

// UB = (sum x h^T) (sum h h^T)^-1 over the N reflections, then CELL and B
// through OMTOB and, from N = 4 on, CELLESD by perturbing each element of UB
// by its esd (ESD_FLAG = 1). Three reflections fit exactly and give the cell
// no esds (NO_CELL_ESDS). IERR = 1 with nothing written when the indices lie in one plane
// (or N lies outside 1 to 1000). The plane is recognised from the integer
// indices themselves: the determinant of sum h h^T in 32-bit reals can come
// out well away from zero for a singular matrix of larger indices.
void REFINE_UB(int32 N, const AngleTable& ANG, const IndexTable& HKL, int32& IERR);

// The cell has no esds: CELLESD all 0, ESD_FLAG = 0.
void NO_CELL_ESDS();

// REFINE_UB on the listed reflections with every observed omega corrected by
// a common OMEGA0, estimated jointly with UB (one more parameter of the same
// least squares) and iterated until a step changes it by less than 0.001
// degrees; at most 10 cycles (a warning box after the tenth). UB and CELL
// are left for the omegas corrected by the final OMEGA0, CELLESD from the
// joint least squares of UB and OMEGA0 (JOINT_CELL_ESDS). Reflections
// that determine no omega zero (three fix UB exactly) give the box
// "SINGULAR MATRIX IN LSQ FOR OMEGA ZERO" and leave it 0, with UB refined;
// DETERMINED says whether it was refined. IERR is that of a failing
// REFINE_UB, else 0.
void LSQ_OMEGA_ZERO(int32& IERR, bool& DETERMINED);
inline void LSQ_OMEGA_ZERO(int32& IERR) {
  bool determined = false;
  LSQ_OMEGA_ZERO(IERR, determined);
}

}  // namespace kalvoro
