// Setting angles, indices from angles, crystal-offset shifts and 2theta from
// the reciprocal cell, against the double-precision Busing-Levy reference.
#include "geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bl_reference.h"
#include "platform/model.h"

namespace kalvoro {
namespace {

using blref::Angles;
using blref::V3;

constexpr double MO_KA1 = 0.70926;  // the wavelength ANGLES_FROM_UB works at

Vec<int32, 3> hkl(int h, int k, int l) { return Vec<int32, 3>{{h, k, l}}; }
Vec<float, 4> angles(const Angles& a) {
  Vec<float, 4> v;
  for (int i = 1; i <= 4; ++i) v(i) = static_cast<float>(a[i - 1]);
  return v;
}
// Difference of two angles in degrees, folded into -180..180.
double angle_diff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

// A few reflections in general directions, low and high angle.
const int REFLECTIONS[][3] = {{1, 0, 0}, {0, 2, 1}, {-1, 3, 2}, {2, -2, 3}, {3, 1, -4}, {-4, -2, 1}};

class Angles_ : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::clear_boxes();
  }
};

TEST_F(Angles_, BisectingAnglesFromUbMatchReferenceForEveryCrystalSystem) {
  INSTRUMENT.WAVEL(1) = 1.54056f;  // Cu: ANGLES_FROM_UB must not use it
  for (const blref::Cell& cell : blref::test_cells()) {
    SCOPED_TRACE(cell.name);
    const blref::M3 UB = blref::ub(cell);
    blref::store(UB, ORIENTATION.UB);
    for (const auto& r : REFLECTIONS) {
      SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2]);
      const V3 x = blref::mul(UB, blref::hkl_vector(r[0], r[1], r[2]));
      Vec<float, 4> ANG;
      ANGLES_FROM_UB(hkl(r[0], r[1], r[2]), ANG);
      if (blref::norm(x) * MO_KA1 / 2.0 > 1.0) {
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(ANG(i), 0.0f);
        continue;
      }
      const Angles ref = blref::bisecting(x, MO_KA1);
      EXPECT_NEAR(ANG(1), ref[0], 2e-3);
      EXPECT_EQ(ANG(2), 0.0f);
      EXPECT_NEAR(ANG(3), ref[2], 2e-3);
      EXPECT_NEAR(angle_diff(ANG(4), ref[3]), 0.0, 2e-3);
    }
  }
}

TEST_F(Angles_, AnglesFromUbAndBackGiveTheDiffractionVector) {
  INSTRUMENT.WAVEL(1) = 0.70926f;
  const blref::M3 UB = blref::ub(blref::test_cells()[0]);
  blref::store(UB, ORIENTATION.UB);
  for (const auto& r : REFLECTIONS) {
    SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2]);
    Vec<float, 4> ANG;
    ANGLES_FROM_UB(hkl(r[0], r[1], r[2]), ANG);
    Vec<float, 3> X;
    ANGLES_TO_HPHI(ANG, X);
    const V3 x = blref::mul(UB, blref::hkl_vector(r[0], r[1], r[2]));
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(X(i), x[i - 1], 2e-5 * blref::norm(x));
  }
}

TEST_F(Angles_, AnglesFromUbAndBackGiveTheIndicesInEveryCrystalSystem) {
  INSTRUMENT.WAVEL(1) = 0.70926f;
  for (const blref::Cell& cell : blref::test_cells()) {
    SCOPED_TRACE(cell.name);
    blref::store(blref::ub(cell), ORIENTATION.UB);
    for (const auto& r : REFLECTIONS) {
      SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2]);
      Vec<float, 4> ANG;
      ANGLES_FROM_UB(hkl(r[0], r[1], r[2]), ANG);
      if (ANG(1) == 0.0f) continue;  // out of reach at Mo
      Vec<float, 3> H;
      ANGLES_TO_HKL(ANG, H);
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(H(i), r[i - 1], 2e-4);
    }
  }
}

TEST_F(Angles_, IdentityUbEdgeCases) {
  ORIENTATION.UB(1, 1) = ORIENTATION.UB(2, 2) = ORIENTATION.UB(3, 3) = 1.0f;
  INSTRUMENT.WAVEL(1) = 1.54056f;
  Vec<float, 4> ANG;
  ANG.fill(7.0f);
  ANGLES_FROM_UB(hkl(0, 0, 0), ANG);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(ANG(i), 0.0f);

  // d = 1 A at 0.70926 A: 2theta = 2 asin(0.35463) = 41.54 degrees; a vector
  // along -x has phi = +180 (a zero y component summed as +0).
  ANGLES_FROM_UB(hkl(-1, 0, 0), ANG);
  EXPECT_NEAR(ANG(1), 41.54f, 0.01f);
  EXPECT_EQ(ANG(2), 0.0f);
  EXPECT_EQ(ANG(3), 0.0f);
  EXPECT_FALSE(std::signbit(ANG(3)));
  EXPECT_GT(ANG(4), 179.99f);

  // sin(theta) = 3 x 0.70926 / 2 = 1.064: out of reach.
  ANG.fill(7.0f);
  ANGLES_FROM_UB(hkl(3, 0, 0), ANG);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(ANG(i), 0.0f);
}

TEST_F(Angles_, EachRoutineKeepsItsOwnDegreeConstant) {
  // Cases whose results reduce to one short formula, evaluated here in 32-bit
  // reals with the constant of each routine: 57.2958 for the diffraction
  // vector and the bisecting angles, 0.017453292 for the offset shifts, and
  // 45 / 0.7853982 for 2theta from the reciprocal cell. The neighbouring
  // constants (57.29578, 57.295776) move the last digits of every one.
  // The inputs are read through a volatile so that the compiler cannot fold
  // the expected values with its own, correctly rounded, functions.
  volatile float one = 1.0f;
  ORIENTATION.UB(1, 1) = ORIENTATION.UB(2, 2) = ORIENTATION.UB(3, 3) = 1.0f;
  INSTRUMENT.WAVEL(1) = 1.54056f;
  Vec<float, 4> ANG;
  ANGLES_FROM_UB(hkl(-1, 0, 0), ANG);
  EXPECT_EQ(ANG(1), std::asin(one * 0.70926f * 0.5f) * (57.2958f * 2.0f));
  EXPECT_EQ(ANG(4), std::atan2(0.0f, -one) * 57.2958f);

  Vec<float, 3> X;
  ANGLES_TO_HPHI(angles({40.0, 0.0, 0.0, 0.0}), X);
  EXPECT_EQ(X(1), 2.0f * std::sin(40.0f * one * 0.5f / 57.2958f) / 1.54056f);

  INSTRUMENT.RCRS(2) = 200.0f;
  CRYSTAL_OFFSETS.XOFF = Vec<float, 3>{{0.1f, 0.2f, 0.0f}};
  Vec<float, 3> S;
  const float tth = 42.4000244f;  // where / 0.017453292 and x 57.29578 round apart
  OFFSET_SHIFTS(Vec<float, 4>{{tth, 0.0f, 0.0f, 0.0f}}, S);
  const float theta = tth * one * 0.017453292f / 2.0f;
  EXPECT_EQ(S(1), (0.2f * std::sin(theta) + 0.1f * std::cos(theta)) / 200.0f / 0.017453292f);

  ORIENTATION.RCELL = Vec<float, 6>{{0.2f, 0.2f, 0.2f, 90.0f, 90.0f, 90.0f}};
  const float s = std::sqrt(0.2f * one * 0.2f) * 1.54056f / 2.0f;
  EXPECT_EQ(TWOTHETA_HKL(hkl(1, 0, 0)), std::asin(s) * 2.0f * 45.0f / 0.7853982f);
}

TEST_F(Angles_, DiffractionVectorOfGeneralAnglesMatchesReference) {
  INSTRUMENT.WAVEL(1) = 1.54056f;
  const Angles cases[] = {
      {20.0, 0.0, 0.0, 0.0}, {35.2, 3.5, 47.0, -120.0}, {78.9, -12.0, -63.5, 211.0}, {141.0, 0.7, 89.0, 33.3}};
  for (const Angles& a : cases) {
    SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2] << " " << a[3]);
    Vec<float, 3> X;
    ANGLES_TO_HPHI(angles(a), X);
    const V3 x = blref::vector_of_angles(a, 1.54056);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(X(i), x[i - 1], 2e-6);
  }
}

TEST_F(Angles_, IndicesFromAnglesAwayFromTheBisectingPosition) {
  INSTRUMENT.WAVEL(1) = 0.71073f;
  for (const blref::Cell& cell : blref::test_cells()) {
    SCOPED_TRACE(cell.name);
    const blref::M3 UB = blref::ub(cell);
    blref::store(UB, ORIENTATION.UB);
    for (const auto& r : REFLECTIONS) {
      const V3 x = blref::mul(UB, blref::hkl_vector(r[0], r[1], r[2]));
      if (blref::norm(x) * 0.71073 / 2.0 > 1.0) continue;
      for (double omega : {-4.0, 0.0, 2.5}) {
        SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2] << " omega " << omega);
        const Vec<float, 4> ANG = angles(blref::setting_at_omega(x, 0.71073, omega));
        Vec<float, 3> H;
        ANGLES_TO_HKL(ANG, H);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(H(i), r[i - 1], 2e-4);
        EXPECT_LT(HKL_MISFIT(ANG, hkl(r[0], r[1], r[2])), 5e-4f);
        // One index off by one in each direction: the misfit counts both.
        EXPECT_NEAR(HKL_MISFIT(ANG, hkl(r[0] + 1, r[1], r[2] - 1)), 2.0f, 1e-3f);
      }
    }
  }
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(Angles_, IndicesThroughAUbWithoutInverseAreZeroAfterOneBox) {
  INSTRUMENT.WAVEL(1) = 0.71073f;
  ORIENTATION.UB(1, 1) = 0.1f;
  ORIENTATION.UB(3, 3) = 0.1f;  // row 2 all zero
  Vec<float, 3> H;
  H.fill(99.0f);
  ANGLES_TO_HKL(angles({20.0, 0.0, 10.0, 30.0}), H);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(H(i), 0.0f);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
  EXPECT_EQ(platform::boxes()[0].text, "Singular matrix in LUDCMP");
}

// Offsets moved into the laboratory frame by R = Omega Chi Phi; the omega
// shift is the offset component along the scattering-plane bisector,
// (v2 sin(theta) + v1 cos(theta)) / RCRS(2), in degrees.
TEST_F(Angles_, OffsetShiftsHandWorked) {
  INSTRUMENT.RCRS(2) = 200.0f;
  CRYSTAL_OFFSETS.XOFF = Vec<float, 3>{{0.1f, 0.2f, 0.0f}};
  CRYSTAL_OFFSETS.OMEGA0 = 0.3f;
  Vec<float, 3> S;
  // All circles at zero, 2theta = 60: v = XOFF,
  // (0.2 x 0.5 + 0.1 x 0.8660254) / 200 rad = 9.330127e-4 rad = 0.0534577 deg.
  OFFSET_SHIFTS(angles({60.0, 0.0, 0.0, 0.0}), S);
  EXPECT_NEAR(S(1), 0.0534577f, 2e-6f);
  EXPECT_NEAR(S(2), 0.3534577f, 2e-6f);
  EXPECT_EQ(S(3), 0.0f);
  // omega = 90: v = (XOFF(2), -XOFF(1), XOFF(3)) = (0.2, -0.1, 0),
  // (-0.1 x 0.5 + 0.2 x 0.8660254) / 200 rad = 6.160254e-4 rad = 0.0352956 deg.
  OFFSET_SHIFTS(angles({60.0, 90.0, 0.0, 0.0}), S);
  EXPECT_NEAR(S(1), 0.0352956f, 2e-6f);
  EXPECT_NEAR(S(2), 0.3352956f, 2e-6f);
}

TEST_F(Angles_, OffsetShiftsAtGeneralAnglesMatchReference) {
  INSTRUMENT.RCRS(2) = 173.0f;
  CRYSTAL_OFFSETS.XOFF = Vec<float, 3>{{-0.05f, 0.12f, 0.31f}};
  CRYSTAL_OFFSETS.OMEGA0 = -0.04f;
  const Angles a = {47.3, 1.2, -33.0, 151.0};
  const blref::M3 R = blref::goniometer(a[1], a[2], a[3]);
  const V3 v = blref::mul(R, V3{-0.05, 0.12, 0.31});
  const double theta = a[0] / 2.0 * blref::RAD;
  const double shift = (v[1] * std::sin(theta) + v[0] * std::cos(theta)) / 173.0 / blref::RAD;
  Vec<float, 3> S;
  OFFSET_SHIFTS(angles(a), S);
  EXPECT_NEAR(S(1), shift, 1e-6);
  EXPECT_NEAR(S(2), shift - 0.04, 1e-6);
}

TEST_F(Angles_, OffsetShiftsThreshold) {
  Vec<float, 3> S;
  // An omega zero refined without offsets moves every predicted position by
  // itself alone.
  CRYSTAL_OFFSETS.OMEGA0 = 0.3f;
  OFFSET_SHIFTS(angles({60.0, 0.0, 0.0, 0.0}), S);
  EXPECT_EQ(S(1), 0.0f);
  EXPECT_EQ(S(2), 0.3f);
  EXPECT_EQ(S(3), 0.0f);
  // Magnitudes summing to exactly 1e-5 are not below the threshold.
  CRYSTAL_OFFSETS.XOFF = Vec<float, 3>{{1.0E-5f, 0.0f, 0.0f}};
  OFFSET_SHIFTS(angles({60.0, 0.0, 0.0, 0.0}), S);
  EXPECT_GT(S(1), 0.0f);
  EXPECT_FLOAT_EQ(S(2), 0.3f + S(1));
  CRYSTAL_OFFSETS.XOFF = Vec<float, 3>{{4.0E-6f, -4.0E-6f, 1.0E-6f}};
  OFFSET_SHIFTS(angles({60.0, 0.0, 0.0, 0.0}), S);
  EXPECT_EQ(S(1), 0.0f);
  EXPECT_EQ(S(2), 0.3f);
}

TEST_F(Angles_, TwothetaFromReciprocalCellMatchesReference) {
  INSTRUMENT.WAVEL(1) = 0.71073f;
  for (const blref::Cell& cell : blref::test_cells()) {
    SCOPED_TRACE(cell.name);
    const blref::Reciprocal r = blref::reciprocal(cell);
    ORIENTATION.RCELL = Vec<float, 6>{{static_cast<float>(r.as), static_cast<float>(r.bs),
                                       static_cast<float>(r.cs), static_cast<float>(std::acos(r.cas) / blref::RAD),
                                       static_cast<float>(std::acos(r.cbs) / blref::RAD),
                                       static_cast<float>(std::acos(r.cgs) / blref::RAD)}};
    for (const auto& h : REFLECTIONS) {
      const double inv_d = blref::norm(blref::mul(blref::bmatrix(cell), blref::hkl_vector(h[0], h[1], h[2])));
      const double s = inv_d * 0.71073 / 2.0;
      const float tth = TWOTHETA_HKL(hkl(h[0], h[1], h[2]));
      if (s > 1.0)
        EXPECT_EQ(tth, 180.0f);
      else
        EXPECT_NEAR(tth, 2.0 * std::asin(s) / blref::RAD, 2e-3);
    }
  }
  EXPECT_EQ(TWOTHETA_HKL(hkl(0, 0, 0)), 0.0f);
  // Si 20 20 20 at Mo: sin(theta) = 0.71073 x sqrt(1200) / (2 x 5.431) > 1.
  EXPECT_EQ(TWOTHETA_HKL(hkl(20, 20, 20)), 180.0f);
}

}  // namespace
}  // namespace kalvoro
