// Cell esds of UB refined with omega corrections, from the joint covariance.
//
// The refinement alternates a fit of UB to the corrected omegas with a step
// of the corrections, and ends with UB fitted to the omegas its corrections
// give. Esds taken from that last fit alone treat the corrections as known:
// an omega zero from four reflections, uncertain by half a degree, then
// leaves the cell angles with esds a fifth of their scatter. Here the
// corrections count as what they are, parameters of the same least squares.
//
// Double precision throughout: the corrections' effects on the diffraction
// vectors are small beside those of UB (a hundredth of a vector per degree),
// and the covariance of UB is the inverse of a normal matrix whose blocks
// differ by that much in size.
#include "geometry/joint_esds.h"

#include <array>
#include <cmath>

#include "geometry/refine_ub.h"

namespace kalvoro {

namespace {

constexpr int MAXT = 13;  // 9 elements of UB and at most 4 corrections
constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double DERIVATIVE_STEP = 1.0e-6;  // relative to the largest element of UB

using D33 = std::array<std::array<double, 3>, 3>;

// Inverts the leading n x n block of a in place (Gauss-Jordan, partial
// pivoting) after scaling it to a unit diagonal, which the blocks of UB and
// of the corrections, of very different size, need. False for a matrix
// without an inverse.
bool invert(double a[MAXT][MAXT], int n) {
  double s[MAXT];
  for (int i = 0; i < n; ++i) {
    if (!(a[i][i] > 0.0)) return false;
    s[i] = 1.0 / std::sqrt(a[i][i]);
  }
  double inv[MAXT][MAXT] = {};
  for (int i = 0; i < n; ++i) {
    inv[i][i] = 1.0;
    for (int j = 0; j < n; ++j) a[i][j] *= s[i] * s[j];
  }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
    // On the scaled matrix a pivot this small is a dependence, not a size.
    if (!(std::fabs(a[p][k]) > 1.0e-12)) return false;
    for (int j = 0; j < n; ++j) {
      std::swap(a[p][j], a[k][j]);
      std::swap(inv[p][j], inv[k][j]);
    }
    const double d = a[k][k];
    for (int j = 0; j < n; ++j) {
      a[k][j] /= d;
      inv[k][j] /= d;
    }
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double m = a[i][k];
      if (m == 0.0) continue;
      for (int j = 0; j < n; ++j) {
        a[i][j] -= m * a[k][j];
        inv[i][j] -= m * inv[k][j];
      }
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = inv[i][j] * s[i] * s[j];
  return true;
}

// a, b, c, alpha, beta, gamma (degrees) and V of the matrix ub: G* = UB^T UB,
// its inverse G the direct metric.
void cell_of(const D33& ub, double cell[7]) {
  D33 gs{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) gs[i][j] += ub[k][i] * ub[k][j];
  const double det = gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                     gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                     gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]);
  const double g11 = (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) / det;
  const double g22 = (gs[0][0] * gs[2][2] - gs[0][2] * gs[2][0]) / det;
  const double g33 = (gs[0][0] * gs[1][1] - gs[0][1] * gs[1][0]) / det;
  const double g23 = (gs[0][2] * gs[1][0] - gs[0][0] * gs[1][2]) / det;
  const double g13 = (gs[0][1] * gs[1][2] - gs[0][2] * gs[1][1]) / det;
  const double g12 = (gs[0][2] * gs[2][1] - gs[0][1] * gs[2][2]) / det;
  const double a = std::sqrt(g11), b = std::sqrt(g22), c = std::sqrt(g33);
  cell[0] = a;
  cell[1] = b;
  cell[2] = c;
  cell[3] = std::acos(g23 / (b * c)) * DEG_PER_RAD;
  cell[4] = std::acos(g13 / (a * c)) * DEG_PER_RAD;
  cell[5] = std::acos(g12 / (a * b)) * DEG_PER_RAD;
  cell[6] = 1.0 / std::sqrt(det);
}

}  // namespace

void JOINT_CELL_ESDS(int32 N, const OmegaShiftRow* rows, int NP) {
  const int NT = 9 + NP;
  if (N < 1 || NP < 0 || NT > MAXT) return;
  const int dof = 3 * N - NT;
  if (dof <= 0) {
    NO_CELL_ESDS();
    return;
  }
  D33 ub{};
  double largest = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      ub[r][c] = ORIENTATION.UB(r + 1, c + 1);
      largest = std::fmax(largest, std::fabs(ub[r][c]));
    }

  // Normal matrix of the residuals x - UB h, x at the corrected omega, over
  // the parameters UB(r, c) (number 3 (r - 1) + c) and the corrections: a
  // correction p moves the corrected omega by -coef per unit, the vector by
  // -coef dx/domega. Signs do not matter in J^T J.
  double A[MAXT][MAXT] = {};
  double rss = 0.0;
  for (int n = 0; n < N; ++n) {
    std::array<double, 3> x, dx;
    HPHI_WITH_OMEGA_DERIVATIVE(rows[n].ang, x, dx);
    double h[3];
    for (int c = 0; c < 3; ++c) h[c] = rows[n].hkl(c + 1);
    for (int r = 0; r < 3; ++r) {
      double J[MAXT] = {};
      double res = x[r];
      for (int c = 0; c < 3; ++c) {
        J[3 * r + c] = h[c];
        res -= ub[r][c] * h[c];
      }
      for (int k = 0; k < NP; ++k) J[9 + k] = dx[r] * rows[n].coef[k];
      rss += res * res;
      for (int i = 0; i < NT; ++i)
        for (int j = 0; j < NT; ++j) A[i][j] += J[i] * J[j];
    }
  }
  if (!invert(A, NT)) return;
  const double s2 = rss / dof;

  // d cell / d UB by central differences.
  double D[7][9];
  const double step = DERIVATIVE_STEP * largest;
  for (int p = 0; p < 9; ++p) {
    D33 up = ub, down = ub;
    up[p / 3][p % 3] += step;
    down[p / 3][p % 3] -= step;
    double cu[7], cd[7];
    cell_of(up, cu);
    cell_of(down, cd);
    for (int k = 0; k < 7; ++k) D[k][p] = (cu[k] - cd[k]) / (2.0 * step);
  }
  for (int k = 0; k < 7; ++k) {
    double v = 0.0;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) v += D[k][i] * A[i][j] * D[k][j];
    ORIENTATION.CELLESD(k + 1) = static_cast<float>(std::sqrt(std::fmax(v * s2, 0.0)));
  }
  ORIENTATION.ESD_FLAG = 1;
}

}  // namespace kalvoro
