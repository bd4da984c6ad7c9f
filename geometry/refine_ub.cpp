// Unconstrained least squares of UB on the diffraction vectors, the cell esds
// by perturbation, and the omega-zero iteration around it.
#include "geometry/refine_ub.h"

#include <array>
#include <cmath>

#include "geometry/angles.h"
#include "geometry/cell.h"
#include "geometry/joint_esds.h"
#include "geometry/linear_algebra.h"
#include "geometry/omega_shift_lsq.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {

constexpr float DEG_PER_RAD_REFINE = 57.2958f;  // cell angles of the perturbed matrices
constexpr float SINGULAR_INDICES = 1.0E-4f;     // |det(sum h h^T)| at or below: indices in one plane
constexpr float OMEGA_ZERO_SETTLED = 0.001f;    // degrees
constexpr int OMEGA_ZERO_CYCLES = 10;

// a, b, c, alpha, beta, gamma and V of a trial matrix, as the esd estimate
// forms them (the same formulas as OMTOB, but without its box and B).
void cell_of_matrix(const Mat<float, 3, 3>& M, float cell[6], float& V) {
  Mat<float, 3, 3> GSTAR;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += M(k, i) * M(k, j);
      GSTAR(i, j) = s;
    }
  Mat<float, 3, 3> G;
  float D = 0.0f;
  MATINV(GSTAR.data(), G.data(), D, 3);
  V = 1.0f / std::sqrt(D);
  const float a = std::sqrt(G(1, 1)), b = std::sqrt(G(2, 2)), c = std::sqrt(G(3, 3));
  cell[0] = a;
  cell[1] = b;
  cell[2] = c;
  cell[3] = std::acos(G(2, 3) / (c * b)) * DEG_PER_RAD_REFINE;
  cell[4] = std::acos(G(1, 3) / (c * a)) * DEG_PER_RAD_REFINE;
  cell[5] = std::acos(G(1, 2) / (a * b)) * DEG_PER_RAD_REFINE;
}

// CELLESD from the esds SIGMA of the elements of UB: each element moved by
// its esd in turn, the squared changes of the cell summed (correlations
// between the elements are not taken into account).
void cell_esds(const Mat<float, 3, 3>& SIGMA) {
  Mat<float, 3, 3>& UB = ORIENTATION.UB;
  float SC[6] = {0, 0, 0, 0, 0, 0};
  float SV = 0.0f;
  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= 3; ++r) {
      const float kept = UB(r, c);
      UB(r, c) = UB(r, c) + SIGMA(r, c);
      float cell[6];
      float V = 0.0f;
      cell_of_matrix(UB, cell, V);
      for (int k = 0; k < 6; ++k) {
        const float d = cell[k] - ORIENTATION.CELL(k + 1);
        SC[k] = SC[k] + d * d;
      }
      const float dv = V - ORIENTATION.CELL(7);
      SV = SV + dv * dv;
      UB(r, c) = kept;
    }
  }
  for (int k = 1; k <= 6; ++k) ORIENTATION.CELLESD(k) = std::sqrt(SC[k - 1]);
  ORIENTATION.CELLESD(7) = std::sqrt(SV);
}

}  // namespace

bool INDICES_SPAN_SPACE(int32 N, const IndexTable& HKL) {
  // Indices are at most four digits, so the triple products stay far inside
  // 64 bits. A first non-zero vector, a second off its line, a third off
  // their plane.
  using I64 = long long;
  auto vec = [&](int n) { return std::array<I64, 3>{HKL(n, 1), HKL(n, 2), HKL(n, 3)}; };
  int n = 1;
  std::array<I64, 3> a{};
  for (; n <= N; ++n) {
    a = vec(n);
    if (a[0] != 0 || a[1] != 0 || a[2] != 0) break;
  }
  std::array<I64, 3> axb{};
  for (++n; n <= N; ++n) {
    const std::array<I64, 3> b = vec(n);
    axb = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    if (axb[0] != 0 || axb[1] != 0 || axb[2] != 0) break;
  }
  for (++n; n <= N; ++n) {
    const std::array<I64, 3> c = vec(n);
    if (axb[0] * c[0] + axb[1] * c[1] + axb[2] * c[2] != 0) return true;
  }
  return false;
}

void REFINE_UB(int32 N, const AngleTable& ANG, const IndexTable& HKL, int32& IERR) {
  IERR = 0;
  if (N < 1 || N > MAX_REFLECTIONS) {
    IERR = 1;
    return;
  }
  Mat<float, 3, 3> SXH;  // (k, r): sum of h_k x_r
  Mat<float, 3, 3> SHH;  // sum of h h^T
  for (int n = 1; n <= N; ++n) {
    Vec<float, 3> x;
    ANGLES_TO_HPHI(row_angles(ANG, n), x);
    for (int k = 1; k <= 3; ++k) {
      for (int r = 1; r <= 3; ++r) SXH(k, r) = SXH(k, r) + static_cast<float>(HKL(n, k)) * x(r);
      for (int j = 1; j <= 3; ++j) SHH(k, j) = SHH(k, j) + static_cast<float>(HKL(n, k) * HKL(n, j));
    }
  }
  Mat<float, 3, 3> SINV;
  float D = 0.0f;
  MATINV(SHH.data(), SINV.data(), D, 3);
  if (std::fabs(D) <= SINGULAR_INDICES || !INDICES_SPAN_SPACE(N, HKL)) {
    IERR = 1;
    return;
  }

  Mat<float, 3, 3>& UB = ORIENTATION.UB;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += SXH(k, r) * SINV(k, c);
      UB(r, c) = s;
    }

  Vec<float, 3> R;  // residual sums of the three components
  if (N >= 4) {
    for (int n = 1; n <= N; ++n) {
      Vec<float, 3> x;
      ANGLES_TO_HPHI(row_angles(ANG, n), x);
      for (int i = 1; i <= 3; ++i) {
        float uh = 0.0f;
        for (int k = 1; k <= 3; ++k) uh += UB(i, k) * static_cast<float>(HKL(n, k));
        const float d = x(i) - uh;
        R(i) = R(i) + d * d;
      }
    }
  }

  OMTOB();
  // Three reflections give nine components for the nine elements: an exact
  // fit, which says nothing of their uncertainty. Esds of an earlier
  // refinement must not pass for this cell's.
  if (N < 4) {
    NO_CELL_ESDS();
    return;
  }

  Mat<float, 3, 3> SIGMA;
  const float dof = static_cast<float>(N - 3);
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 3; ++r) SIGMA(r, c) = std::sqrt(SINV(c, c) / dof * R(r));
  cell_esds(SIGMA);
  ORIENTATION.ESD_FLAG = 1;
}

void NO_CELL_ESDS() {
  ORIENTATION.CELLESD.fill(0.0f);
  ORIENTATION.ESD_FLAG = 0;
}

void LSQ_OMEGA_ZERO(int32& IERR, bool& DETERMINED) {
  IERR = 0;
  DETERMINED = false;
  const int32 N = REFLECTION_LIST.NREF;
  if (N < 1 || N > MAX_REFLECTIONS) {
    IERR = 1;
    return;
  }
  static AngleTable Y;  // the listed angles with corrected omegas
  static Vec<float, MAX_REFLECTIONS> WOBS;
  static OmegaShiftRow rows[MAX_REFLECTIONS];
  for (int n = 1; n <= N; ++n) {
    for (int i = 1; i <= 4; ++i) Y(n, i) = REFLECTION_LIST.ANGOBS(n, i);
    WOBS(n) = REFLECTION_LIST.ANGOBS(n, 2);
  }
  float& OMEGA0 = CRYSTAL_OFFSETS.OMEGA0;
  OMEGA0 = 0.0f;
  for (int cycle = 1;; ++cycle) {
    REFINE_UB(N, Y, REFLECTION_LIST.HKLREF, IERR);
    if (IERR != 0) return;
    // The omega zero as one more parameter of the fit of UB: a common omega
    // error that UB would take up as a rotation stays with the omega zero.
    for (int n = 1; n <= N; ++n) {
      rows[n - 1].ang = row_angles(Y, n);
      rows[n - 1].hkl = row_indices(REFLECTION_LIST.HKLREF, n);
      rows[n - 1].coef[0] = 1.0;
    }
    double step[4] = {0, 0, 0, 0};
    // Three reflections fix UB exactly and leave nothing for an omega zero:
    // it keeps what it has (0 in the first cycle) and the matrix stands, but
    // the user who asked for it learns that it was not refined.
    if (!OMEGA_SHIFT_STEP(N, rows, 1, step)) {
      GUIERR("Kalvoro", SINGULAR_OMEGA_ZERO);
      // The matrix of this cycle is fitted to the omegas the omega zero kept
      // corrects, as the last fit below would be.
      if (DETERMINED) JOINT_CELL_ESDS(N, rows, 1);
      return;
    }
    DETERMINED = true;
    OMEGA0 = static_cast<float>(OMEGA0 + step[0]);
    for (int n = 1; n <= N; ++n) Y(n, 2) = WOBS(n) - OMEGA0;
    if (std::fabs(step[0]) < OMEGA_ZERO_SETTLED) break;
    if (cycle >= OMEGA_ZERO_CYCLES) {
      // The text names the crystal-offset routine, as it always has: users
      // and their notes know the warning by it.
      GUIERR("Kalvoro", "WARNING: NO CONVERGENCE AFTER 10 CYCLES IN LSQ_OFFSETS");
      break;
    }
  }
  // UB and the cell for the omegas corrected by the omega zero that is
  // reported with them; the esds carry its uncertainty.
  REFINE_UB(N, Y, REFLECTION_LIST.HKLREF, IERR);
  if (IERR != 0) return;
  for (int n = 1; n <= N; ++n) rows[n - 1].ang = row_angles(Y, n);
  JOINT_CELL_ESDS(N, rows, 1);
}

}  // namespace kalvoro
