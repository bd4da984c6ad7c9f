// Crystal offsets and omega zero by alternating least squares with UB.
#include "geometry/lsq_offsets.h"

#include <cmath>

#include "geometry/angles.h"
#include "geometry/linear_algebra.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {

constexpr float RAD_PER_DEG_OFFSETS = 0.017453292f;  // as OFFSET_SHIFTS
constexpr float SINGULAR_OFFSETS = 1.0E-4f;          // |det| of the normal matrix below: singular
constexpr float SETTLED_CHANGE = 0.05f;              // relative change of the misfit sum
constexpr int OFFSET_CYCLES = 20;

// The misfit sums of two cycles agree to 5 %. Two sums of exactly zero agree;
// a zero sum after a non-zero one (or the reverse) does not.
bool settled(float previous, float sum) {
  if (previous == 0.0f) return sum == 0.0f;
  return std::fabs(previous - sum) / previous <= SETTLED_CHANGE;
}

}  // namespace

void LSQ_OFFSETS_STEP(int32 N, const AngleTable& Y, const IndexTable& HKL, int32 FLAG) {
  if (N < 1 || N > MAX_REFLECTIONS) return;
  const float f = 1.0f / INSTRUMENT.RCRS(2) / RAD_PER_DEG_OFFSETS;
  const int NP = FLAG == 1 ? 4 : 3;
  float M[16] = {};  // NP x NP, packed with leading dimension NP
  float v[4] = {0, 0, 0, 0};
  for (int n = 1; n <= N; ++n) {
    // A copy of the row: the derivatives are taken at the predicted omega,
    // and the caller's observed one must survive for the next cycle.
    Vec<float, 4> a = row_angles(Y, n);
    float w = a(2);
    OMEGA_FROM_UB(a, row_indices(HKL, n), w);
    const float rhs = a(2) - w;
    a(2) = w;
    const float theta = a(1) * RAD_PER_DEG_OFFSETS / 2.0f;
    const float om = a(2) * RAD_PER_DEG_OFFSETS;
    const float ch = a(3) * RAD_PER_DEG_OFFSETS;
    const float ph = a(4) * RAD_PER_DEG_OFFSETS;
    const float co = std::cos(om), so = std::sin(om);
    const float cc = std::cos(ch), sc = std::sin(ch);
    const float cp = std::cos(ph), sp = std::sin(ph);
    const float R1[3] = {co * cc * cp - so * sp, co * cc * sp + so * cp, co * sc};
    const float R2[3] = {-so * cc * cp - co * sp, -so * cc * sp + co * cp, -so * sc};
    const float ct = std::cos(theta), st = std::sin(theta);
    float A[4];
    for (int k = 0; k < 3; ++k) A[k] = (R1[k] * ct + R2[k] * st) * f;
    A[3] = 1.0f;
    for (int i = 0; i < NP; ++i) {
      for (int j = 0; j < NP; ++j) M[i + j * NP] += A[i] * A[j];
      v[i] += A[i] * rhs;
    }
  }
  float MINV[16] = {};
  float D = 0.0f;
  MATINV(M, MINV, D, NP);
  if (std::fabs(D) < SINGULAR_OFFSETS) {
    GUIERR("Kalvoro", "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS");
    return;
  }
  float solution[4] = {0, 0, 0, 0};
  for (int i = 0; i < NP; ++i) {
    float s = 0.0f;
    for (int j = 0; j < NP; ++j) s += MINV[i + j * NP] * v[j];
    solution[i] = s;
  }
  for (int k = 1; k <= 3; ++k) CRYSTAL_OFFSETS.XOFF(k) = solution[k - 1];
  if (NP == 4) CRYSTAL_OFFSETS.OMEGA0 = solution[3];
}

void LSQ_OFFSETS(int32 FLAG, int32& IERR) {
  IERR = 0;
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
    LSQ_OFFSETS_STEP(N, Y, HKL, FLAG);
    float sum = 0.0f;
    for (int n = 1; n <= N; ++n) {
      const Vec<float, 4> a = row_angles(Y, n);
      float w = a(2);
      OMEGA_FROM_UB(a, row_indices(HKL, n), w);
      Vec<float, 3> S;
      OFFSET_SHIFTS(a, S);
      sum += std::fabs(WOBS(n) - w - S(2));
      Y(n, 2) = WOBS(n) - S(2);
    }
    last_sum = sum;
    if (cycle == 1) continue;
    if (settled(previous, sum)) break;
    if (cycle == OFFSET_CYCLES) {
      GUIERR("Kalvoro", "WARNING: NO CONVERGENCE AFTER 20 CYCLES IN LSQ_OFFSETS");
      break;
    }
  }
  ORIENTATION.UB_FLAG = 1;
}

}  // namespace kalvoro
