// A joint least squares of UB with the omega zero and, on request, the crystal
// offsets, written for the refinement tests independently of the program:
// all 9 + P parameters in one set of normal equations, double precision,
// Gauss-Newton from zero, the derivatives by central differences of the
// Busing-Levy reference (bl_reference.h), the omega shift of the offsets from
// refine_reference.h. The residuals are the components of x - UB h, x the
// diffraction vector of the measured angles with the omega corrected.
#pragma once

#include <cmath>
#include <vector>

#include "bl_reference.h"
#include "records/records.h"
#include "refine_reference.h"

namespace kalvoro::jointref {

struct Fit {
  double omega0 = 0, omega0_esd = 0;
  blref::V3 xoff{0, 0, 0}, xoff_esd{0, 0, 0};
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

// The fit of the listed reflections (REFLECTION_LIST, at the wavelength of
// the generated data). Parameters after the nine of UB: the omega zero, then
// with offsets the three offsets (mm) at the given distance.
inline Fit joint_fit(bool offsets, double distance = refref::RCRS2) {
  const ReflectionList& L = REFLECTION_LIST;
  const int N = L.NREF, P = offsets ? 4 : 1, NT = 9 + P;
  std::vector<blref::Angles> obs(N);
  std::vector<blref::V3> h(N);
  for (int n = 0; n < N; ++n) {
    for (int k = 0; k < 4; ++k) obs[n][k] = L.ANGOBS(n + 1, k + 1);
    for (int k = 0; k < 3; ++k) h[n][k] = L.HKLREF(n + 1, k + 1);
  }
  auto vec = [&](int n, const std::vector<double>& p) {
    blref::Angles a = obs[n];
    double shift = p[0];
    if (offsets) shift += refref::offset_shift({p[1], p[2], p[3]}, obs[n], distance);
    a[1] -= shift;
    return blref::vector_of_angles(a, refref::LAMBDA);
  };
  std::vector<double> theta(NT, 0.0), JTJ;
  double rss = 0.0;
  for (int iter = 0; iter < 8; ++iter) {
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
        for (int c = 0; c < 3; ++c) res -= theta[3 * r + c] * h[n][c];
        rss += res * res;
        std::vector<double> J(NT, 0.0);
        for (int c = 0; c < 3; ++c) J[3 * r + c] = -h[n][c];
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
  const double s2 = rss / (3 * N - NT);
  f.omega0 = theta[9];
  f.omega0_esd = std::sqrt(s2 * JTJ[9 * NT + 9]);
  if (offsets)
    for (int k = 0; k < 3; ++k) {
      f.xoff[k] = theta[10 + k];
      f.xoff_esd[k] = std::sqrt(s2 * JTJ[(10 + k) * NT + 10 + k]);
    }
  f.ok = true;
  return f;
}

}  // namespace kalvoro::jointref
