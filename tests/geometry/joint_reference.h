// A joint least squares of UB with the omega zero, the crystal offsets or
// both, written for the refinement tests independently of the program: all
// 9 + P parameters in one set of normal equations, double precision,
// Gauss-Newton from zero, the derivatives by central differences of the
// Busing-Levy reference (bl_reference.h), the omega shift of the offsets from
// refine_reference.h, the cell and its esds by error propagation. The
// residuals are the components of x - UB h, x the diffraction vector of the
// measured angles with the omega corrected.
#pragma once

#include <cmath>
#include <vector>

#include "bl_reference.h"
#include "records/records.h"
#include "refine_reference.h"

namespace kalvoro::jointref {

// One measured reflection: its setting angles (degrees; the omega as the
// profile fit found it) and its indices.
struct Observation {
  blref::Angles ang;
  blref::V3 h;
};

// Which corrections are refined beside UB.
struct Corrections {
  bool omega_zero = true;
  bool offsets = false;
};

struct Fit {
  double omega0 = 0, omega0_esd = 0;
  blref::V3 xoff{0, 0, 0}, xoff_esd{0, 0, 0};
  blref::M3 ub{};
  double cell[7] = {}, cell_esd[7] = {};  // a, b, c, alpha, beta, gamma, V and their esds
  int dof = 0;                            // 3 N - 9 - the corrections; no esds when 0
  bool ok = false;
};

// Inverts the n x n matrix a (row-major) in place by Gauss-Jordan with
// partial pivoting; false when a pivot vanishes.
inline bool invert(std::vector<double>& a, int n) {
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  std::vector<double> inv(n * n, 0.0);
  for (int i = 0; i < n; ++i) inv[i * n + i] = 1.0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
    if (a[p * n + k] == 0.0) return false;
    for (int j = 0; j < n; ++j) {
      std::swap(a[p * n + j], a[k * n + j]);
      std::swap(inv[p * n + j], inv[k * n + j]);
    }
    const double d = a[k * n + k];
    for (int j = 0; j < n; ++j) {
      a[k * n + j] /= d;
      inv[k * n + j] /= d;
    }
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double m = a[i * n + k];
      for (int j = 0; j < n; ++j) {
        a[i * n + j] -= m * a[k * n + j];
        inv[i * n + j] -= m * inv[k * n + j];
      }
    }
  }
  a = inv;
  return true;
}

// a, b, c, alpha, beta, gamma and V of an orientation matrix: the reciprocal
// cell from the lengths of its columns and the angles between them, then the
// direct cell by the same relations read the other way (the reciprocal of the
// reciprocal cell is the direct one).
inline void cell_of_ub(const blref::M3& ub, double cell[7]) {
  const blref::M3 t = blref::transpose(ub);
  auto dot = [&](int i, int j) { return t[i][0] * t[j][0] + t[i][1] * t[j][1] + t[i][2] * t[j][2]; };
  const double as = std::sqrt(dot(0, 0)), bs = std::sqrt(dot(1, 1)), cs = std::sqrt(dot(2, 2));
  const blref::Cell star{"reciprocal",
                         as,
                         bs,
                         cs,
                         std::acos(dot(1, 2) / (bs * cs)) / blref::RAD,
                         std::acos(dot(0, 2) / (as * cs)) / blref::RAD,
                         std::acos(dot(0, 1) / (as * bs)) / blref::RAD};
  const blref::Reciprocal direct = blref::reciprocal(star);
  const double v[7] = {direct.as,
                       direct.bs,
                       direct.cs,
                       std::acos(direct.cas) / blref::RAD,
                       std::acos(direct.cbs) / blref::RAD,
                       std::acos(direct.cgs) / blref::RAD,
                       direct.Vstar};
  for (int k = 0; k < 7; ++k) cell[k] = v[k];
}

// The joint least squares of the observations at wavelength lambda.
// Parameters after the nine of UB (UB(r, c) the number 3 r + c, from 0): the
// omega zero when refined, then the three offsets (mm, at the given
// crystal-to-detector distance) when refined. Every component of x - UB h
// counts alike, with one variance from the residuals over 3 N - 9 - P degrees
// of freedom; the cell's esds are those of its derivatives by UB (central
// differences) with the UB block of the covariance, so they carry the
// uncertainty of the corrections.
inline Fit joint_fit(const std::vector<Observation>& obs, double lambda, const Corrections& which,
                     double distance = refref::RCRS2) {
  const int N = static_cast<int>(obs.size());
  const int P = (which.omega_zero ? 1 : 0) + (which.offsets ? 3 : 0), NT = 9 + P;
  const int first_offset = which.omega_zero ? 1 : 0;
  auto vec = [&](int n, const std::vector<double>& p) {
    blref::Angles a = obs[n].ang;
    double shift = which.omega_zero ? p[0] : 0.0;
    if (which.offsets)
      shift += refref::offset_shift({p[first_offset], p[first_offset + 1], p[first_offset + 2]}, obs[n].ang,
                                    distance);
    a[1] -= shift;
    return blref::vector_of_angles(a, lambda);
  };
  std::vector<double> theta(NT, 0.0), JTJ;
  double rss = 0.0;
  for (int iter = 0; iter < 12; ++iter) {
    const std::vector<double> p(theta.begin() + 9, theta.end());
    JTJ.assign(NT * NT, 0.0);
    std::vector<double> JTr(NT, 0.0);
    rss = 0.0;
    for (int n = 0; n < N; ++n) {
      const blref::V3 x = vec(n, p);
      double dxdp[4][3];
      for (int k = 0; k < P; ++k) {
        std::vector<double> up = p, dn = p;
        const double d = 1e-4;
        up[k] += d;
        dn[k] -= d;
        const blref::V3 a = vec(n, up), b = vec(n, dn);
        for (int r = 0; r < 3; ++r) dxdp[k][r] = (a[r] - b[r]) / (2 * d);
      }
      for (int r = 0; r < 3; ++r) {
        double res = x[r];
        for (int c = 0; c < 3; ++c) res -= theta[3 * r + c] * obs[n].h[c];
        rss += res * res;
        std::vector<double> J(NT, 0.0);
        for (int c = 0; c < 3; ++c) J[3 * r + c] = -obs[n].h[c];
        for (int k = 0; k < P; ++k) J[9 + k] = dxdp[k][r];
        for (int i = 0; i < NT; ++i) {
          JTr[i] += J[i] * res;
          for (int j = 0; j < NT; ++j) JTJ[i * NT + j] += J[i] * J[j];
        }
      }
    }
    std::vector<double> inv = JTJ;
    if (!invert(inv, NT)) return {};
    for (int i = 0; i < NT; ++i)
      for (int j = 0; j < NT; ++j) theta[i] -= inv[i * NT + j] * JTr[j];
    JTJ = inv;
  }
  Fit f;
  f.dof = 3 * N - NT;
  const double s2 = f.dof > 0 ? rss / f.dof : 0.0;
  auto esd = [&](int i) { return std::sqrt(s2 * JTJ[i * NT + i]); };
  if (which.omega_zero) {
    f.omega0 = theta[9];
    f.omega0_esd = esd(9);
  }
  if (which.offsets)
    for (int k = 0; k < 3; ++k) {
      f.xoff[k] = theta[9 + first_offset + k];
      f.xoff_esd[k] = esd(9 + first_offset + k);
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) f.ub[r][c] = theta[3 * r + c];
  cell_of_ub(f.ub, f.cell);
  double D[7][9];
  for (int q = 0; q < 9; ++q) {
    blref::M3 up = f.ub, dn = f.ub;
    const double d = 1e-7;
    up[q / 3][q % 3] += d;
    dn[q / 3][q % 3] -= d;
    double cu[7], cd[7];
    cell_of_ub(up, cu);
    cell_of_ub(dn, cd);
    for (int k = 0; k < 7; ++k) D[k][q] = (cu[k] - cd[k]) / (2 * d);
  }
  for (int k = 0; k < 7; ++k) {
    double v = 0.0;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) v += D[k][i] * s2 * JTJ[i * NT + j] * D[k][j];
    f.cell_esd[k] = std::sqrt(v);
  }
  f.ok = true;
  return f;
}

// The same fit of the listed reflections (REFLECTION_LIST, at the wavelength
// of the generated data): the omega zero, and the offsets beside it on request.
inline Fit joint_fit(bool offsets, double distance = refref::RCRS2) {
  const ReflectionList& L = REFLECTION_LIST;
  std::vector<Observation> obs(L.NREF);
  for (int n = 0; n < L.NREF; ++n) {
    for (int k = 0; k < 4; ++k) obs[n].ang[k] = L.ANGOBS(n + 1, k + 1);
    for (int k = 0; k < 3; ++k) obs[n].h[k] = L.HKLREF(n + 1, k + 1);
  }
  return joint_fit(obs, refref::LAMBDA, {true, offsets}, distance);
}

}  // namespace kalvoro::jointref
