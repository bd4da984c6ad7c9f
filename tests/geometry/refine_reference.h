// Reflection lists for the refinement tests, generated in double precision
// from a known cell and orientation with the Busing-Levy reference
// (bl_reference.h): the indices of a sphere of reflection, the setting of
// each at a chosen omega away from the bisecting position, and on request
// Gaussian errors of the angles, a crystal displaced from the instrument
// centre and a common omega zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bl_reference.h"
#include "records/records.h"
#include "support/synthetic_scan.h"

namespace kalvoro::refref {

constexpr double LAMBDA = 0.71073;  // Mo K-alpha1
constexpr double RCRS2 = 200.0;     // crystal-to-detector distance, the length unit of the offsets, mm

struct Errors {
  double two_theta = 0, omega = 0, chi = 0, phi = 0;  // esds of the measured angles, degrees
};

struct Mounting {
  blref::V3 xoff{0, 0, 0};  // crystal offset in the phi-axis frame, mm
  double omega0 = 0;        // degrees added to every measured omega
  double distance = RCRS2;  // crystal-to-detector distance, mm
};

// a, b, c, alpha, beta, gamma and V of a reference cell, k = 1 to 7 as in CELL.
inline double true_cell(const blref::Cell& c, int k) {
  const double v[7] = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma, blref::reciprocal(c).V};
  return v[k - 1];
}

// Gaussian variates by Box and Muller from the suites' own seeded generator.
class Gauss {
 public:
  explicit Gauss(std::uint64_t seed) : random_(seed) {}
  double operator()() {
    double u1 = random_.uniform();
    while (u1 <= 0.0) u1 = random_.uniform();
    const double u2 = random_.uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * blref::PI * u2);
  }

 private:
  kalvoro_test::SeededRandom random_;
};

// Omega shift (degrees) of a crystal displaced by xoff when the reflection is
// set at ang, to first order: the displacement in the laboratory, R xoff,
// along (cos theta, sin theta, 0), over the crystal-to-detector distance.
inline double offset_shift(const blref::V3& xoff, const blref::Angles& ang, double distance = RCRS2) {
  const blref::M3 R = blref::goniometer(ang[1], ang[2], ang[3]);
  const blref::V3 v = blref::mul(R, xoff);
  const double th = ang[0] * 0.5 * blref::RAD;
  return (v[1] * std::sin(th) + v[0] * std::cos(th)) / distance / blref::RAD;
}

// Every h k l with |h|, |k|, |l| <= limit, 2theta between 8 and 50 degrees,
// taken in a fixed scattered order and cut at count.
inline std::vector<blref::V3> sphere(const blref::M3& UB, int count, int limit = 4) {
  std::vector<blref::V3> all;
  for (int h = -limit; h <= limit; ++h)
    for (int k = -limit; k <= limit; ++k)
      for (int l = -limit; l <= limit; ++l) {
        const blref::V3 hkl = blref::hkl_vector(h, k, l);
        const double d = blref::norm(blref::mul(UB, hkl));
        if (d == 0.0) continue;
        const double tth = 2.0 * std::asin(d * LAMBDA / 2.0) / blref::RAD;
        if (tth >= 8.0 && tth <= 50.0) all.push_back(hkl);
      }
  std::vector<blref::V3> picked;
  // A stride prime to the size scatters the choice over the whole sphere.
  const std::size_t n = all.size();
  std::size_t stride = 37;
  while (n % stride == 0) ++stride;
  for (std::size_t i = 0, j = 0; i < n && static_cast<int>(picked.size()) < count; ++i, j = (j + stride) % n)
    picked.push_back(all[j]);
  return picked;
}

// Fills REFLECTION_LIST with the reflections hkls of the cell in orientation U,
// each measured at an omega of its own between -4 and 4 degrees (the list's
// omega is what the profile fit would give: the true omega plus the offset
// shift, the omega zero and the errors). Sets WAVEL(1) and RCRS(1), RCRS(2)
// to the distance of the mounting.
inline void fill_list_of(const blref::Cell& cell, const blref::M3& U, const std::vector<blref::V3>& hkls,
                         std::uint64_t seed, const Errors& err = {}, const Mounting& mount = {}) {
  INSTRUMENT.WAVEL(1) = static_cast<float>(LAMBDA);
  INSTRUMENT.RCRS(1) = INSTRUMENT.RCRS(2) = static_cast<float>(mount.distance);
  const blref::M3 UB = blref::ub(cell, U);
  Gauss gauss(seed);
  kalvoro_test::SeededRandom pick(seed ^ 0x5DEECE66Dull);
  ReflectionList& L = REFLECTION_LIST;
  L.NREF = static_cast<int32>(hkls.size());
  for (std::size_t i = 0; i < hkls.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const blref::V3 x = blref::mul(UB, hkls[i]);
    double omega = -4.0 + 8.0 * pick.uniform();
    // Near chi = 90 no setting reaches the vector away from the bisecting position.
    if (std::fabs(x[2]) / blref::norm(x) > 0.99 * std::cos(omega * blref::RAD)) omega = 0.0;
    blref::Angles a = blref::setting_at_omega(x, LAMBDA, omega);
    const double measured_omega = a[1] + offset_shift(mount.xoff, a, mount.distance) + mount.omega0;
    a[0] += err.two_theta * gauss();
    a[1] = measured_omega + err.omega * gauss();
    a[2] += err.chi * gauss();
    a[3] += err.phi * gauss();
    for (int k = 1; k <= 3; ++k) L.HKLREF(n, k) = static_cast<int32>(hkls[i][k - 1]);
    for (int k = 1; k <= 4; ++k) L.ANGOBS(n, k) = static_cast<float>(a[k - 1]);
  }
}

inline void fill_list(const blref::Cell& cell, const blref::M3& U, int count, std::uint64_t seed,
                      const Errors& err = {}, const Mounting& mount = {}) {
  fill_list_of(cell, U, sphere(blref::ub(cell, U), count), seed, err, mount);
}

}  // namespace kalvoro::refref
