// Crystal offsets and omega zero refined jointly with UB.
#include "geometry/lsq_offsets.h"

#include <cmath>

#include "geometry/angles.h"
#include "geometry/joint_esds.h"
#include "geometry/omega_shift_lsq.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {

constexpr float RAD_PER_DEG_OFFSETS = 0.017453292f;  // as OFFSET_SHIFTS
constexpr float SETTLED_CHANGE = 0.05f;              // relative change of the misfit sum
constexpr int OFFSET_CYCLES = 20;

// The misfit sums of two cycles agree to 5 %. Two sums of exactly zero agree;
// a zero sum after a non-zero one (or the reverse) does not.
bool settled(float previous, float sum) {
  if (previous == 0.0f) return sum == 0.0f;
  return std::fabs(previous - sum) / previous <= SETTLED_CHANGE;
}

// The omega correction of the current offsets and omega zero at the angles A
// (the omega zero counts while the offsets are zero too: a centred crystal
// can have one).
float correction(const Vec<float, 4>& A) {
  Vec<float, 3> S;
  OFFSET_SHIFTS(A, S);
  return S(2);
}

// Omega shift per unit offset along each axis of the phi-axis frame at the
// angles A (the S(1) of OFFSET_SHIFTS is their sum weighted by XOFF).
void shift_per_offset(const Vec<float, 4>& A, double coef[3]) {
  const float f = 1.0f / INSTRUMENT.RCRS(2) / RAD_PER_DEG_OFFSETS;
  const float theta = A(1) * RAD_PER_DEG_OFFSETS / 2.0f;
  const float om = A(2) * RAD_PER_DEG_OFFSETS;
  const float ch = A(3) * RAD_PER_DEG_OFFSETS;
  const float ph = A(4) * RAD_PER_DEG_OFFSETS;
  const float co = std::cos(om), so = std::sin(om);
  const float cc = std::cos(ch), sc = std::sin(ch);
  const float cp = std::cos(ph), sp = std::sin(ph);
  const float R1[3] = {co * cc * cp - so * sp, co * cc * sp + so * cp, co * sc};
  const float R2[3] = {-so * cc * cp - co * sp, -so * cc * sp + co * cp, -so * sc};
  const float ct = std::cos(theta), st = std::sin(theta);
  for (int k = 0; k < 3; ++k) coef[k] = (R1[k] * ct + R2[k] * st) * f;
}

// The row of the joint fit of one reflection observed at the angles a: the
// omega corrected by the current offsets and omega zero, and the omega
// correction per unit of each offset and of the omega zero. The correction is
// taken at the observed omega (as the refinement applies it), so these are
// its exact derivatives.
void offset_row(const Vec<float, 4>& a, const Vec<int32, 3>& hkl, OmegaShiftRow& row) {
  row.ang = a;
  row.ang(2) = a(2) - correction(a);
  row.hkl = hkl;
  shift_per_offset(a, row.coef);
  row.coef[3] = 1.0;
}

}  // namespace

void LSQ_OFFSETS_STEP(int32 N, const AngleTable& Y, const IndexTable& HKL, int32 FLAG, int32& IERR) {
  IERR = 0;
  if (N < 1 || N > MAX_REFLECTIONS) {
    IERR = 2;
    return;
  }
  const int NP = FLAG == 1 ? 4 : 3;
  static OmegaShiftRow rows[MAX_REFLECTIONS];
  for (int n = 1; n <= N; ++n) offset_row(row_angles(Y, n), row_indices(HKL, n), rows[n - 1]);
  double step[4] = {0, 0, 0, 0};
  if (!OMEGA_SHIFT_STEP(N, rows, NP, step)) {
    GUIERR("Kalvoro", SINGULAR_CORRECTIONS);
    IERR = 2;
    return;
  }
  for (int k = 1; k <= 3; ++k)
    CRYSTAL_OFFSETS.XOFF(k) = static_cast<float>(CRYSTAL_OFFSETS.XOFF(k) + step[k - 1]);
  if (NP == 4) CRYSTAL_OFFSETS.OMEGA0 = static_cast<float>(CRYSTAL_OFFSETS.OMEGA0 + step[3]);
}

void LSQ_OFFSETS(int32 FLAG, int32& IERR, bool& DETERMINED) {
  IERR = 0;
  DETERMINED = false;
  const int32 N = REFLECTION_LIST.NREF;
  if (N < 1 || N > MAX_REFLECTIONS) {
    IERR = 1;
    return;
  }
  CRYSTAL_OFFSETS.OMEGA0 = 0.0f;
  static AngleTable Y;  // the listed angles, omegas corrected by the offsets
  static Vec<float, MAX_REFLECTIONS> WOBS;
  for (int n = 1; n <= N; ++n) {
    for (int i = 1; i <= 4; ++i) Y(n, i) = REFLECTION_LIST.ANGOBS(n, i);
    WOBS(n) = REFLECTION_LIST.ANGOBS(n, 2);
  }
  const IndexTable& HKL = REFLECTION_LIST.HKLREF;
  float last_sum = 0.0f;
  for (int cycle = 1;; ++cycle) {
    const float previous = last_sum;
    REFINE_UB(N, Y, HKL, IERR);
    if (IERR != 0) return;
    for (int n = 1; n <= N; ++n) Y(n, 2) = WOBS(n);
    LSQ_OFFSETS_STEP(N, Y, HKL, FLAG, IERR);
    // Reflections that cannot tell the offsets from a turn of the crystal
    // (three fix UB exactly) still give the matrix: the offsets keep what
    // the cycles before found, 0 in the first, and one box has said so.
    // Another cycle would only show the same box again.
    if (IERR != 0) {
      IERR = 0;
      for (int n = 1; n <= N; ++n) Y(n, 2) = WOBS(n) - correction(row_angles(Y, n));
      break;
    }
    DETERMINED = true;
    float sum = 0.0f;
    for (int n = 1; n <= N; ++n) {
      const Vec<float, 4> a = row_angles(Y, n);
      float w = a(2);
      OMEGA_FROM_UB(a, row_indices(HKL, n), w);
      const float c = correction(a);
      sum += std::fabs(WOBS(n) - w - c);
      Y(n, 2) = WOBS(n) - c;
    }
    last_sum = sum;
    if (cycle == 1) continue;
    if (settled(previous, sum)) break;
    if (cycle == OFFSET_CYCLES) {
      GUIERR("Kalvoro", "WARNING: NO CONVERGENCE AFTER 20 CYCLES IN LSQ_OFFSETS");
      break;
    }
  }
  // UB and the cell for the omegas corrected by the offsets and the omega
  // zero that are reported with them; the esds carry their uncertainty.
  REFINE_UB(N, Y, HKL, IERR);
  if (IERR != 0) return;
  if (DETERMINED) {
    static OmegaShiftRow rows[MAX_REFLECTIONS];
    for (int n = 1; n <= N; ++n) {
      Vec<float, 4> a = row_angles(Y, n);
      a(2) = WOBS(n);
      offset_row(a, row_indices(HKL, n), rows[n - 1]);
    }
    JOINT_CELL_ESDS(N, rows, FLAG == 1 ? 4 : 3);
  }
  ORIENTATION.UB_FLAG = 1;
}

}  // namespace kalvoro
