// Joint least squares of UB and omega corrections, by elimination of UB.
//
// Sums and the small solves are held in double: the part of a parameter's
// effect that UB cannot absorb is a few per cent of it (for the omega zero),
// and it is that remainder, formed as a difference of nearly equal sums,
// which carries the estimate.
#include "geometry/omega_shift_lsq.h"

#include <array>
#include <cmath>

namespace kalvoro {

namespace {

constexpr double DEG_PER_RAD_HPHI = 57.2958;  // the constant of ANGLES_TO_HPHI
// A parameter of which UB absorbs all but this fraction (of the squared
// length of its effect on the diffraction vectors) is not determined.
constexpr double UNABSORBED_FLOOR = 1.0E-6;
// Parameters whose correlation matrix has a determinant below this cannot be
// told apart.
constexpr double CORRELATION_FLOOR = 1.0E-6;
constexpr int MAXP = 4;

using D3 = std::array<double, 3>;
using D33 = std::array<D3, 3>;

}  // namespace

void HPHI_WITH_OMEGA_DERIVATIVE(const Vec<float, 4>& A, std::array<double, 3>& x, std::array<double, 3>& dx) {
  const double t = std::sin(static_cast<double>(A(1)) * 0.5 / DEG_PER_RAD_HPHI);
  const double om = A(2) / DEG_PER_RAD_HPHI, ch = A(3) / DEG_PER_RAD_HPHI, ph = A(4) / DEG_PER_RAD_HPHI;
  const double co = std::cos(om), so = std::sin(om);
  const double cc = std::cos(ch), sc = std::sin(ch);
  const double cp = std::cos(ph), sp = std::sin(ph);
  const double f = 2.0 * t / static_cast<double>(INSTRUMENT.WAVEL(1));
  x = {f * (co * cc * cp - so * sp), f * (so * cp + co * cc * sp), f * (co * sc)};
  const double g = f / DEG_PER_RAD_HPHI;
  dx = {g * (-so * cc * cp - co * sp), g * (co * cp - so * cc * sp), g * (-so * sc)};
}

namespace {

bool invert3(const D33& a, D33& inv) {
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (det == 0.0) return false;
  inv[0] = {c00 / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det,
            (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det};
  inv[1] = {c01 / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det,
            (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det};
  inv[2] = {c02 / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det,
            (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det};
  return true;
}

// Solves C y = b (order n) by elimination with partial pivoting; returns the
// determinant of C, with y valid only when it is not 0.
double solve(double C[MAXP][MAXP], double b[MAXP], int n) {
  double det = 1.0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(C[i][k]) > std::fabs(C[p][k])) p = i;
    if (C[p][k] == 0.0) return 0.0;
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(C[p][j], C[k][j]);
      std::swap(b[p], b[k]);
      det = -det;
    }
    det *= C[k][k];
    for (int i = k + 1; i < n; ++i) {
      const double m = C[i][k] / C[k][k];
      for (int j = k; j < n; ++j) C[i][j] -= m * C[k][j];
      b[i] -= m * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    double s = b[k];
    for (int j = k + 1; j < n; ++j) s -= C[k][j] * b[j];
    b[k] = s / C[k][k];
  }
  return det;
}

// (r, c) = sum over k of S(r, k) SHHINV(k, c): the matrix fitted to the
// vectors whose sums with the indices are S.
D33 fitted(const D33& S, const D33& SHHINV) {
  D33 B{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) B[r][c] += S[r][k] * SHHINV[k][c];
  return B;
}

D3 times(const D33& B, const Vec<int32, 3>& h) {
  D3 y{};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) y[r] += B[r][k] * static_cast<double>(h(k + 1));
  return y;
}

}  // namespace

bool OMEGA_SHIFT_STEP(int32 N, const OmegaShiftRow* rows, int NP, double STEP[4]) {
  if (N < 1 || NP < 1 || NP > MAXP) return false;
  // The model x(corrected omega - sum coef p) = UB h, linearised: the effect
  // of parameter k on reflection n is g = dx/domega coef(k); UB is fitted to
  // x and to each g, and only what it leaves of them enters the step.
  D33 SHH{}, SXH{};
  D33 SGH[MAXP]{};
  for (int n = 0; n < N; ++n) {
    D3 x, dx;
    HPHI_WITH_OMEGA_DERIVATIVE(rows[n].ang, x, dx);
    for (int k = 0; k < 3; ++k) {
      const double h = rows[n].hkl(k + 1);
      for (int j = 0; j < 3; ++j) SHH[k][j] += h * static_cast<double>(rows[n].hkl(j + 1));
      for (int r = 0; r < 3; ++r) {
        SXH[r][k] += x[r] * h;
        for (int p = 0; p < NP; ++p) SGH[p][r][k] += dx[r] * rows[n].coef[p] * h;
      }
    }
  }
  D33 SHHINV;
  if (!invert3(SHH, SHHINV)) return false;
  const D33 BX = fitted(SXH, SHHINV);
  D33 BG[MAXP];
  for (int p = 0; p < NP; ++p) BG[p] = fitted(SGH[p], SHHINV);

  double M[MAXP][MAXP] = {}, v[MAXP] = {}, G[MAXP] = {};
  for (int n = 0; n < N; ++n) {
    D3 x, dx;
    HPHI_WITH_OMEGA_DERIVATIVE(rows[n].ang, x, dx);
    const D3 ux = times(BX, rows[n].hkl);
    D3 q[MAXP];
    for (int p = 0; p < NP; ++p) {
      const D3 ug = times(BG[p], rows[n].hkl);
      for (int r = 0; r < 3; ++r) {
        const double g = dx[r] * rows[n].coef[p];
        q[p][r] = g - ug[r];
        G[p] += g * g;
      }
    }
    for (int r = 0; r < 3; ++r) {
      const double res = x[r] - ux[r];
      for (int p = 0; p < NP; ++p) {
        v[p] += q[p][r] * res;
        for (int s = 0; s < NP; ++s) M[p][s] += q[p][r] * q[s][r];
      }
    }
  }

  for (int p = 0; p < NP; ++p)
    if (!(G[p] > 0.0) || !(M[p][p] > UNABSORBED_FLOOR * G[p])) return false;
  // On the correlation matrix: unit diagonal, whatever the units.
  double C[MAXP][MAXP], b[MAXP], s[MAXP];
  for (int p = 0; p < NP; ++p) s[p] = 1.0 / std::sqrt(M[p][p]);
  for (int p = 0; p < NP; ++p) {
    for (int q = 0; q < NP; ++q) C[p][q] = M[p][q] * s[p] * s[q];
    b[p] = v[p] * s[p];
  }
  const double det = solve(C, b, NP);
  if (!(std::fabs(det) > CORRELATION_FLOOR)) return false;
  for (int p = 0; p < NP; ++p) STEP[p] = b[p] * s[p];
  return true;
}

}  // namespace kalvoro
