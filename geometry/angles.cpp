// Setting angles, diffraction vectors and the omega predicted from UB.
#include "geometry/angles.h"

#include <cmath>

#include "geometry/linear_algebra.h"

namespace kalvoro {

namespace {

// Each routine keeps the degree constant it has always used; they differ in
// the last digits and the predicted positions depend on them.
constexpr float DEG_PER_RAD_HPHI = 57.2958f;        // ANGLES_TO_HPHI, ANGLES_FROM_UB
constexpr float RAD_PER_DEG_OFFSETS = 0.017453292f;  // OFFSET_SHIFTS, TWOTHETA_HKL
constexpr float QUARTER_PI_TWOTHETA = 0.7853982f;    // TWOTHETA_HKL: degrees = rad x 45 / (pi/4)

// ANGLES_FROM_UB works at Mo K-alpha1 unless given a wavelength: the Phillips
// Febo files carry none with their matrix (their reader passes the
// instrument's).
constexpr float WAVEL_ANGLES_FROM_UB = 0.70926f;

// The omega search of OMEGA_FROM_UB.
constexpr float COARSE_START = 1.0f;    // first point is ANG(2) - 1.0 + 0.02
constexpr float COARSE_STEP = 0.02f;
constexpr int COARSE_POINTS = 100;
constexpr float FINE_HALF_WIDTH = 0.02f;
constexpr float FINE_STEP = 0.0002f;
// The fine stage ends when the running omega reaches the upper bound; in
// 32-bit reals that takes about 200 steps for any omega of a real setting
// (at most 219 below 1024 degrees). An omega so large that 0.0002 is lost in
// its rounding, or a NaN, would never get there: the count bounds it.
constexpr int FINE_MAX_STEPS = 300;

// Indices of a diffraction vector through a given inverse of UB, each
// component summed from zero.
void hkl_of_vector(const Mat<float, 3, 3>& UBINV, const Vec<float, 3>& X, Vec<float, 3>& H) {
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += UBINV(i, j) * X(j);
    H(i) = s;
  }
}

// Indices of the angles through a given inverse of UB.
void hkl_of_angles(const Mat<float, 3, 3>& UBINV, const Vec<float, 4>& ANG, Vec<float, 3>& H) {
  Vec<float, 3> X;
  ANGLES_TO_HPHI(ANG, X);
  hkl_of_vector(UBINV, X, H);
}

float misfit_of(const Vec<float, 3>& H, const Vec<int32, 3>& HKL) {
  float m = 0.0f;
  for (int i = 1; i <= 3; ++i) m += std::fabs(H(i) - static_cast<float>(HKL(i)));
  return m;
}

float misfit_with_inverse(const Mat<float, 3, 3>& UBINV, const Vec<float, 4>& ANG, const Vec<int32, 3>& HKL) {
  Vec<float, 3> H;
  hkl_of_angles(UBINV, ANG, H);
  return misfit_of(H, HKL);
}

// MATINV writes neither the inverse nor anything else when UB has a row of
// zeros; DET = 0 tells the caller so.
bool invert_ub(Mat<float, 3, 3>& UBINV) {
  float DET = 0.0f;
  MATINV(ORIENTATION.UB.data(), UBINV.data(), DET, 3);
  return DET != 0.0f;
}

}  // namespace

void ANGLES_TO_HPHI(const Vec<float, 4>& ANG, Vec<float, 3>& X) {
  const float t = std::sin(ANG(1) * 0.5f / DEG_PER_RAD_HPHI);
  const float om = ANG(2) / DEG_PER_RAD_HPHI;
  const float ch = ANG(3) / DEG_PER_RAD_HPHI;
  const float ph = ANG(4) / DEG_PER_RAD_HPHI;
  const float co = std::cos(om), so = std::sin(om);
  const float cc = std::cos(ch), sc = std::sin(ch);
  const float cp = std::cos(ph), sp = std::sin(ph);
  const float f = 2.0f * t / INSTRUMENT.WAVEL(1);
  X(1) = f * (co * cc * cp - so * sp);
  X(2) = f * (so * cp + co * cc * sp);
  X(3) = f * (co * sc);
}

void ANGLES_FROM_UB(const Vec<int32, 3>& HKL, Vec<float, 4>& ANG) {
  ANGLES_FROM_UB(HKL, ANG, WAVEL_ANGLES_FROM_UB);
}

void ANGLES_FROM_UB(const Vec<int32, 3>& HKL, Vec<float, 4>& ANG, float WAVELENGTH) {
  const Mat<float, 3, 3>& UB = ORIENTATION.UB;
  // Summed from +0.0, so that a zero component is +0 and phi of a vector
  // along -x comes out as +180, not -180.
  Vec<float, 3> x;
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += UB(i, j) * static_cast<float>(HKL(j));
    x(i) = s;
  }
  const float d = std::sqrt(x(1) * x(1) + x(2) * x(2) + x(3) * x(3));
  const float s = d * WAVELENGTH * 0.5f;
  if (d <= 1.0E-6f || s > 1.0f) {
    ANG.fill(0.0f);
    return;
  }
  ANG(1) = std::asin(s) * (DEG_PER_RAD_HPHI * 2.0f);
  ANG(2) = 0.0f;
  ANG(3) = std::atan2(x(3), std::sqrt(x(1) * x(1) + x(2) * x(2))) * DEG_PER_RAD_HPHI;
  ANG(4) = std::atan2(x(2), x(1)) * DEG_PER_RAD_HPHI;
}

void ANGLES_TO_HKL(const Vec<float, 4>& ANG, Vec<float, 3>& H) {
  Mat<float, 3, 3> UBINV;  // stays zero when UB has no inverse
  invert_ub(UBINV);
  hkl_of_angles(UBINV, ANG, H);
}

float HKL_MISFIT(const Vec<float, 4>& ANG, const Vec<int32, 3>& HKL) {
  Vec<float, 3> H;
  ANGLES_TO_HKL(ANG, H);
  return misfit_of(H, HKL);
}

void OMEGA_FROM_UB(const Vec<float, 4>& ANG, const Vec<int32, 3>& HKL, float& OMEGA) {
  // UB does not change during the search: one inversion serves every point,
  // and a UB without an inverse gives one box and leaves OMEGA alone instead
  // of one box per point.
  Mat<float, 3, 3> UBINV;
  if (!invert_ub(UBINV)) return;

  float best = 1000.0f;
  Vec<float, 4> Y = ANG;
  const float w0 = ANG(2) - COARSE_START;
  for (int i = 1; i <= COARSE_POINTS; ++i) {
    Y(2) = w0 + COARSE_STEP * static_cast<float>(i);
    const float m = misfit_with_inverse(UBINV, Y, HKL);
    if (m < best) {
      best = m;
      OMEGA = Y(2);
    }
  }

  const float lo = OMEGA - FINE_HALF_WIDTH;
  const float hi = OMEGA + FINE_HALF_WIDTH;
  Y(2) = lo;
  for (int step = 1; step <= FINE_MAX_STEPS; ++step) {
    Y(2) = Y(2) + FINE_STEP;
    const float m = misfit_with_inverse(UBINV, Y, HKL);
    if (m < best) {
      best = m;
      OMEGA = Y(2);
    }
    if (Y(2) >= hi) break;
  }
}

void OFFSET_SHIFTS(const Vec<float, 4>& ANG, Vec<float, 3>& S) {
  S.fill(0.0f);
  // The orientation matrix is refined against omegas corrected by the omega
  // zero, so every predicted position carries it, with or without offsets.
  S(2) = CRYSTAL_OFFSETS.OMEGA0;
  const Vec<float, 3>& XOFF = CRYSTAL_OFFSETS.XOFF;
  float size = 0.0f;
  for (int k = 1; k <= 3; ++k) size += std::fabs(XOFF(k));
  if (size < 1.0E-5f) return;

  const float tth = ANG(1) * RAD_PER_DEG_OFFSETS;
  const float om = ANG(2) * RAD_PER_DEG_OFFSETS;
  const float ch = ANG(3) * RAD_PER_DEG_OFFSETS;
  const float ph = ANG(4) * RAD_PER_DEG_OFFSETS;
  const float theta = tth / 2.0f;
  const float co = std::cos(om), so = std::sin(om);
  const float cc = std::cos(ch), sc = std::sin(ch);
  const float cp = std::cos(ph), sp = std::sin(ph);
  // R = Omega Chi Phi, phi-axis frame to laboratory.
  Mat<float, 3, 3> R;
  R(1, 1) = co * cc * cp - so * sp;
  R(1, 2) = co * cc * sp + so * cp;
  R(1, 3) = co * sc;
  R(2, 1) = -so * cc * cp - co * sp;
  R(2, 2) = -so * cc * sp + co * cp;
  R(2, 3) = -so * sc;
  R(3, 1) = -sc * cp;
  R(3, 2) = -sc * sp;
  R(3, 3) = cc;
  Vec<float, 3> v;
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += R(i, j) * XOFF(j);
    v(i) = s;
  }
  S(1) = (v(2) * std::sin(theta) + v(1) * std::cos(theta)) / INSTRUMENT.RCRS(2) / RAD_PER_DEG_OFFSETS;
  S(2) = CRYSTAL_OFFSETS.OMEGA0 + S(1);
}

float TWOTHETA_HKL(const Vec<int32, 3>& HKL) {
  const Vec<float, 6>& RC = ORIENTATION.RCELL;
  const float ca = std::cos(RC(4) * RAD_PER_DEG_OFFSETS);
  const float cb = std::cos(RC(5) * RAD_PER_DEG_OFFSETS);
  const float cg = std::cos(RC(6) * RAD_PER_DEG_OFFSETS);
  Mat<float, 3, 3> G;
  G(1, 1) = RC(1) * RC(1);
  G(2, 2) = RC(2) * RC(2);
  G(3, 3) = RC(3) * RC(3);
  G(1, 2) = G(2, 1) = RC(1) * RC(2) * cg;
  G(1, 3) = G(3, 1) = RC(1) * RC(3) * cb;
  G(2, 3) = G(3, 2) = RC(2) * RC(3) * ca;
  Vec<float, 3> h;
  for (int i = 1; i <= 3; ++i) h(i) = static_cast<float>(HKL(i));
  float q = 0.0f;
  for (int i = 1; i <= 3; ++i) {
    float gh = 0.0f;
    for (int j = 1; j <= 3; ++j) gh += G(i, j) * h(j);
    q += h(i) * gh;
  }
  if (!(q > 0.0f)) return 0.0f;
  const float s = std::sqrt(q) * INSTRUMENT.WAVEL(1) / 2.0f;
  if (std::fabs(s) > 1.0f) return 180.0f;
  return std::asin(s) * 2.0f * 45.0f / QUARTER_PI_TWOTHETA;
}

}  // namespace kalvoro
