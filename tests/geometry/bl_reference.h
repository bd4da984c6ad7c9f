// Independent double-precision reference for the geometry tests, written from
// the textbook: Busing & Levy, Acta Cryst. 22 (1967) 457-464. Cells and
// reciprocal cells from the standard relations, B from their eq. (3), U from
// three rotations, UB = U B, the goniometer rotation R = Omega Chi Phi of
// their eqs. (8)-(10), and the bisecting angles of a diffraction vector.
// No factor 2 pi anywhere: |UB h| = 1/d.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "records/onebased.h"

namespace kalvoro::blref {

using M3 = std::array<std::array<double, 3>, 3>;  // [row][column]
using V3 = std::array<double, 3>;

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

inline M3 mul(const M3& a, const M3& b) {
  M3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}
inline V3 mul(const M3& a, const V3& x) {
  V3 y{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) y[i] += a[i][k] * x[k];
  return y;
}
inline M3 transpose(const M3& a) {
  M3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
  return t;
}
inline double norm(const V3& x) { return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]); }

// A cell of a named crystal system: lengths in Angstrom, angles in degrees.
struct Cell {
  std::string name;
  double a, b, c, alpha, beta, gamma;
};

// One cell of every crystal system the refinement knows.
inline std::vector<Cell> test_cells() {
  return {
      {"triclinic", 8.5, 10.2, 12.3, 82.0, 95.0, 103.0},
      {"monoclinic b", 7.12, 9.31, 11.44, 90.0, 104.5, 90.0},
      {"monoclinic c", 6.05, 8.77, 10.9, 90.0, 90.0, 112.3},
      {"orthorhombic", 5.21, 7.93, 11.62, 90.0, 90.0, 90.0},
      {"tetragonal", 6.51, 6.51, 9.84, 90.0, 90.0, 90.0},
      {"hexagonal", 4.913, 4.913, 5.405, 90.0, 90.0, 120.0},  // alpha-quartz
      {"cubic", 5.431, 5.431, 5.431, 90.0, 90.0, 90.0},      // silicon
  };
}

// Reciprocal cell: a*, b*, c* (1/Angstrom), the three reciprocal cosines,
// and both volumes.
struct Reciprocal {
  double as, bs, cs;
  double cas, cbs, cgs;  // cos alpha*, cos beta*, cos gamma*
  double V, Vstar;
};

inline Reciprocal reciprocal(const Cell& c) {
  const double ca = std::cos(c.alpha * RAD), cb = std::cos(c.beta * RAD), cg = std::cos(c.gamma * RAD);
  const double sa = std::sin(c.alpha * RAD), sb = std::sin(c.beta * RAD), sg = std::sin(c.gamma * RAD);
  Reciprocal r{};
  r.V = c.a * c.b * c.c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  r.Vstar = 1.0 / r.V;
  r.as = c.b * c.c * sa / r.V;
  r.bs = c.c * c.a * sb / r.V;
  r.cs = c.a * c.b * sg / r.V;
  r.cas = (cb * cg - ca) / (sb * sg);
  r.cbs = (cg * ca - cb) / (sg * sa);
  r.cgs = (ca * cb - cg) / (sa * sb);
  return r;
}

// Busing & Levy eq. (3).
inline M3 bmatrix(const Cell& c) {
  const Reciprocal r = reciprocal(c);
  const double sbs = std::sqrt(1.0 - r.cbs * r.cbs), sgs = std::sqrt(1.0 - r.cgs * r.cgs);
  M3 b{};
  b[0] = {r.as, r.bs * r.cgs, r.cs * r.cbs};
  b[1] = {0.0, r.bs * sgs, -r.cs * sbs * std::cos(c.alpha * RAD)};
  b[2] = {0.0, 0.0, 1.0 / c.c};
  return b;
}

inline M3 rot_x(double deg) {
  const double c = std::cos(deg * RAD), s = std::sin(deg * RAD);
  return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
inline M3 rot_y(double deg) {
  const double c = std::cos(deg * RAD), s = std::sin(deg * RAD);
  return M3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
inline M3 rot_z(double deg) {
  const double c = std::cos(deg * RAD), s = std::sin(deg * RAD);
  return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// A crystal mounted in a general orientation.
inline M3 umatrix(double z1 = 23.0, double y = -41.0, double x = 67.0) {
  return mul(rot_z(z1), mul(rot_y(y), rot_x(x)));
}

inline M3 ub(const Cell& c, const M3& u = umatrix()) { return mul(u, bmatrix(c)); }

// Busing & Levy eqs. (8)-(10): Phi, Chi and Omega; R = Omega Chi Phi takes a
// vector of the phi-axis frame to the laboratory frame.
inline M3 goniometer(double omega, double chi, double phi) {
  const double co = std::cos(omega * RAD), so = std::sin(omega * RAD);
  const double cc = std::cos(chi * RAD), sc = std::sin(chi * RAD);
  const double cp = std::cos(phi * RAD), sp = std::sin(phi * RAD);
  const M3 Om{{{co, so, 0}, {-so, co, 0}, {0, 0, 1}}};
  const M3 Ch{{{cc, 0, sc}, {0, 1, 0}, {-sc, 0, cc}}};
  const M3 Ph{{{cp, sp, 0}, {-sp, cp, 0}, {0, 0, 1}}};
  return mul(Om, mul(Ch, Ph));
}

// Setting angles (2theta, omega, chi, phi) in degrees.
using Angles = std::array<double, 4>;

// The diffraction vector of a reflection seen at these angles: the one whose
// laboratory image R x lies along the first laboratory axis.
inline V3 vector_of_angles(const Angles& ang, double lambda) {
  const double len = 2.0 * std::sin(ang[0] * 0.5 * RAD) / lambda;
  const M3 r = goniometer(ang[1], ang[2], ang[3]);
  return {len * r[0][0], len * r[0][1], len * r[0][2]};
}

// Bisecting setting (omega = 0) of a diffraction vector.
inline Angles bisecting(const V3& x, double lambda) {
  const double d = norm(x);
  return {2.0 * std::asin(d * lambda / 2.0) / RAD, 0.0,
          std::atan2(x[2], std::hypot(x[0], x[1])) / RAD, std::atan2(x[1], x[0]) / RAD};
}

// The setting at a given omega that brings x into the diffraction position:
// first row of R(omega, chi, phi) = x / |x|. With u that unit vector,
// sin(chi) = u3 / cos(omega), and (u1, u2) is (cos(omega) cos(chi), sin(omega))
// turned by phi. Needs abs(u3) <= abs(cos(omega)).
inline Angles setting_at_omega(const V3& x, double lambda, double omega) {
  const double d = norm(x);
  const V3 u = {x[0] / d, x[1] / d, x[2] / d};
  const double co = std::cos(omega * RAD), so = std::sin(omega * RAD);
  const double chi = std::asin(u[2] / co);
  const double phi = std::atan2(u[1], u[0]) - std::atan2(so, co * std::cos(chi));
  return {2.0 * std::asin(d * lambda / 2.0) / RAD, omega, chi / RAD, phi / RAD};
}

inline V3 hkl_vector(int h, int k, int l) {
  return {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
}

// Stores a reference matrix as the program's 32-bit column-major matrix.
inline void store(const M3& a, Mat<float, 3, 3>& m) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = static_cast<float>(a[i - 1][j - 1]);
}

}  // namespace kalvoro::blref
