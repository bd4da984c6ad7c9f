// The values behind the integrated records: the Lorentz-polarisation factor
// against the textbook in double precision, the decimals of the intensity
// fields, the angle turns, and the beam direction cosines against a
// Busing-Levy reference of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/bl_reference.h"
#include "output/integrated_file.h"
#include "records/records.h"
#include "textio/format.h"

using namespace kalvoro;
namespace bl = kalvoro::blref;

namespace {

// 1 / (L p): L = 1 / sin 2theta; p for a beam polarised by a monochromator
// crystal at 2theta_m whose scattering plane is turned by rho about the beam
// against the sample's: the sample sees the monochromator's perpendicular
// part (1) and parallel part (cos^2 2theta_m) resolved on its own axes,
//   p = [(cos^2 rho + C sin^2 rho) + (sin^2 rho + C cos^2 rho) cos^2 2theta] / (1 + C),
// C = cos^2 2theta_m; without a monochromator p = (1 + cos^2 2theta) / 2.
double reference_lp(double twotheta, bool mono, double mono_2theta, double rho) {
  const double s2 = std::fabs(std::sin(twotheta * bl::RAD));
  const double c2 = std::cos(twotheta * bl::RAD);
  double p;
  if (!mono) {
    p = (1.0 + c2 * c2) / 2.0;
  } else {
    const double C = std::pow(std::cos(mono_2theta * bl::RAD), 2);
    const double cr = std::pow(std::cos(rho * bl::RAD), 2), sr = std::pow(std::sin(rho * bl::RAD), 2);
    p = ((cr + C * sr) + (sr + C * cr) * c2 * c2) / (1.0 + C);
  }
  return s2 / p;
}

TEST(LpFactor, AgreesWithTheTextbookWithAndWithoutMonochromator) {
  struct Mono {
    int32 present;
    float two_theta, dihedral;
  };
  const std::vector<Mono> monos = {{0, 0, 0}, {1, 12.16f, 0}, {1, 12.16f, 90}, {1, 26.6f, 90}, {1, 26.6f, 35}};
  for (const Mono& m : monos) {
    INSTRUMENT.MONO_PRESENT = m.present;
    INSTRUMENT.MONO_2THETA = m.two_theta;
    INSTRUMENT.MONO_DIHEDRAL = m.dihedral;
    for (float tth : {0.5f, 5.0f, 20.0f, 45.0f, 90.0f, 118.25f, 150.0f, 179.0f, -20.0f, -118.25f}) {
      const double ref = reference_lp(tth, m.present == 1, m.two_theta, m.dihedral);
      // Near back-scattering the 32-bit cos(theta) = sqrt(1 - sin^2) keeps only
      // a few digits: 1.5e-4 relative at 179 degrees.
      const double rel = std::fabs(tth) > 170.0f ? 3e-4 : 2e-6;
      EXPECT_NEAR(LP_FACTOR(tth), ref, rel * ref + 1e-7) << "2theta " << tth << " mono " << m.two_theta << "/"
                                                          << m.dihedral;
    }
  }
  INSTRUMENT.MONO_PRESENT = 0;
  EXPECT_EQ(LP_FACTOR(0.0f), 0.0f);
  EXPECT_NEAR(LP_FACTOR(90.0f), 2.0f, 1e-6f);
  // A monochromator at 2theta_m = 0 in the parallel setting changes nothing.
  INSTRUMENT.MONO_PRESENT = 1;
  INSTRUMENT.MONO_2THETA = 0.0f;
  INSTRUMENT.MONO_DIHEDRAL = 0.0f;
  for (float tth : {10.0f, 60.0f, 135.0f}) {
    INSTRUMENT.MONO_PRESENT = 1;
    const float with = LP_FACTOR(tth);
    INSTRUMENT.MONO_PRESENT = 0;
    EXPECT_NEAR(with, LP_FACTOR(tth), 1e-6f) << tth;
  }
}

struct DecimalsRow {
  int32 width;
  float value;
  int32 decimals;  // -1: does not fit
  const char* shown;
};

TEST(FitDecimals, FillsTheFieldAndRefusesWhatCannotFit) {
  const std::vector<DecimalsRow> rows = {
      {11, 123.5f, 7, "123.5000000"},
      {7, 5.5f, 5, "5.50000"},
      {11, 0.0f, 9, "0.000000000"},
      {7, 12345.6f, 1, "12345.6"},
      {7, -12.3f, 3, "-12.300"},
      {7, 9.999f, 5, "9.99900"},
      {7, 9.999996f, 4, "10.0000"},  // the 0.001 nudge moves it into two digits
      {7, 999999.0f, 0, "999999."},
      {11, 5.0e9f, 0, "5000000000."},
      {7, -99999.0f, 0, "-99999."},
      {7, 0.0005f, 5, "0.00050"},
      // Fields that the digit count alone overflowed, mended with one decimal less:
      {7, 9999.996f, 1, "10000.0"},
      {7, -9.99996f, 3, "-10.000"},
      {7, -999.996f, 1, "-1000.0"},
      {7, -0.0005f, 4, "-0.0005"},
      {11, -99.9999999f, 6, "-100.000000"},
      // Refused:
      {7, 1.0e6f, -1, ""},
      {7, 999999.6f, -1, ""},
      {7, -99999.6f, -1, ""},
      {7, -1.0e5f, -1, ""},
      {11, 2.0e10f, -1, ""},
      {11, 9999999999.5f, -1, ""},
      {7, std::numeric_limits<float>::quiet_NaN(), -1, ""},
      {7, std::numeric_limits<float>::infinity(), -1, ""},
      {7, -std::numeric_limits<float>::infinity(), -1, ""},
  };
  for (const DecimalsRow& r : rows) {
    int32 d = 77, ierr = 77;
    FIT_DECIMALS(r.width, r.value, d, ierr);
    if (r.decimals < 0) {
      EXPECT_EQ(ierr, 1) << r.value;
      EXPECT_EQ(d, 77) << "decimals left as given for " << r.value;
      continue;
    }
    EXPECT_EQ(ierr, 0) << r.value;
    EXPECT_EQ(d, r.decimals) << r.value;
    EXPECT_EQ(textio::format_F(r.value, r.width, d), r.shown) << r.value;
  }
}

TEST(FitDecimals, EveryAcceptedValueFillsItsFieldWithoutAsterisks) {
  // A sweep over the digit edges of both widths and signs.
  for (int32 w : {7, 11}) {
    for (int e = -4; e <= 10; ++e) {
      for (double edge : {0.9999995, 0.999999, 0.9999, 1.0, 1.0000001}) {
        for (double sign : {1.0, -1.0}) {
          const float x = static_cast<float>(sign * edge * std::pow(10.0, e));
          int32 d = 0, ierr = 0;
          FIT_DECIMALS(w, x, d, ierr);
          if (ierr != 0) continue;
          const std::string s = textio::format_F(x, w, d);
          EXPECT_EQ(s.find('*'), std::string::npos) << x << " F" << w << "." << d;
          EXPECT_EQ(s.size(), static_cast<std::size_t>(w));
          EXPECT_EQ(textio::format_F(x, w + 1, d)[0], ' ') << x << ": the zero before the point is kept";
        }
      }
    }
  }
}

TEST(NormalizeAngle, TurnsAnyFiniteAngleIntoTheHalfOpenCircle) {
  const std::vector<std::pair<float, float>> rows = {
      {190.0f, -170.0f}, {-180.0f, 180.0f}, {540.0f, 180.0f}, {180.0f, 180.0f},  {-179.5f, -179.5f},
      {-540.0f, 180.0f}, {725.5f, 5.5f},    {-725.5f, -5.5f}, {360.0f, 0.0f},    {0.0f, 0.0f},
  };
  for (const auto& [in, out] : rows) {
    float a = in;
    NORMALIZE_ANGLE(a);
    EXPECT_EQ(a, out) << in;
  }
  // Huge angles take no longer than small ones, and land in the circle.
  const auto start = std::chrono::steady_clock::now();
  for (float big : {1.0e7f, -3.0e12f, 3.0e38f, -3.0e38f}) {
    float a = big;
    NORMALIZE_ANGLE(a);
    EXPECT_GT(a, -180.0f) << big;
    EXPECT_LE(a, 180.0f) << big;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  float nan = std::numeric_limits<float>::quiet_NaN();
  NORMALIZE_ANGLE(nan);
  EXPECT_TRUE(std::isnan(nan));
}

// The two beams in the phi-axis frame from the Busing-Levy goniometer: in the
// laboratory, with the diffraction vector along x, the reversed incident beam
// is (sin theta, -cos theta, 0) and the diffracted beam (sin theta, cos theta, 0).
void reference_beams(const bl::Angles& a, bl::V3& v1, bl::V3& v2) {
  const bl::M3 rt = bl::transpose(bl::goniometer(a[1], a[2], a[3]));
  const double th = a[0] / 2.0 * bl::RAD;
  v1 = bl::mul(rt, bl::V3{std::sin(th), -std::cos(th), 0.0});
  v2 = bl::mul(rt, bl::V3{std::sin(th), std::cos(th), 0.0});
}

Vec<float, 4> to_vec(const bl::Angles& a) {
  return Vec<float, 4>{{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                        static_cast<float>(a[3])}};
}

TEST(BeamVectors, AgreeWithTheGoniometerReference) {
  const std::vector<bl::Angles> settings = {
      {20.0, 0.0, 0.0, 0.0}, {31.7, 0.02, -41.3, 212.9}, {118.25, -0.35, -75.5, -60.0}, {75.0, 1.5, 90.0, 45.0}};
  for (const bl::Angles& a : settings) {
    Vec<float, 6> V;
    BEAM_VECTORS(to_vec(a), V);
    bl::V3 v1, v2;
    reference_beams(a, v1, v2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(V(1 + i), v1[static_cast<std::size_t>(i)], 2e-6) << a[0] << " " << a[2];
      EXPECT_NEAR(V(4 + i), v2[static_cast<std::size_t>(i)], 2e-6) << a[0] << " " << a[2];
    }
  }
}

TEST(DirectionCosines, AreTheBeamComponentsForAnOrthogonalCell) {
  // An orthorhombic cell in a general orientation: a*, b*, c* are orthogonal,
  // so each beam's three cosines are its components on them and square-sum to 1.
  const bl::Cell cell = bl::test_cells()[3];
  bl::store(bl::ub(cell), ORIENTATION.UB);
  const bl::M3 ub = bl::ub(cell);
  for (const bl::Angles& a : {bl::Angles{25.0, 0.1, 33.0, -71.0}, bl::Angles{88.0, -0.4, -12.0, 150.0}}) {
    Vec<float, 6> V, COS;
    BEAM_VECTORS(to_vec(a), V);
    ASSERT_TRUE(DIRECTION_COSINES(V, COS));
    bl::V3 v1, v2;
    reference_beams(a, v1, v2);
    double sum1 = 0, sum2 = 0;
    for (int k = 0; k < 3; ++k) {
      const bl::V3 axis{ub[0][static_cast<std::size_t>(k)], ub[1][static_cast<std::size_t>(k)],
                        ub[2][static_cast<std::size_t>(k)]};
      const double len = bl::norm(axis);
      const double c1 = (axis[0] * v1[0] + axis[1] * v1[1] + axis[2] * v1[2]) / len;
      const double c2 = (axis[0] * v2[0] + axis[1] * v2[1] + axis[2] * v2[2]) / len;
      EXPECT_NEAR(COS(2 * k + 1), c1, 3e-6);
      EXPECT_NEAR(COS(2 * k + 2), c2, 3e-6);
      sum1 += static_cast<double>(COS(2 * k + 1)) * COS(2 * k + 1);
      sum2 += static_cast<double>(COS(2 * k + 2)) * COS(2 * k + 2);
    }
    EXPECT_NEAR(sum1, 1.0, 1e-5);
    EXPECT_NEAR(sum2, 1.0, 1e-5);
  }
}

TEST(DirectionCosines, SumToLambdaTimesTheMetricTimesHInTheDiffractingSetting) {
  // v1 + v2 = 2 sin(theta) x/|x| = lambda UB h, so for a* (and likewise b*, c*)
  // cos(1) + cos(2) = lambda (G* h)_1 / a*, with G* = UB^T UB.
  const double lambda = 0.71073;
  for (const bl::Cell& cell : bl::test_cells()) {
    const bl::M3 ub = bl::ub(cell);
    bl::store(ub, ORIENTATION.UB);
    const bl::M3 g = bl::mul(bl::transpose(ub), ub);
    for (const bl::V3& h : {bl::hkl_vector(1, 2, 3), bl::hkl_vector(-4, 1, 2), bl::hkl_vector(0, 0, 5)}) {
      const bl::V3 x = bl::mul(ub, h);
      const bl::Angles a = bl::setting_at_omega(x, lambda, 0.7);
      Vec<float, 6> V, COS;
      BEAM_VECTORS(to_vec(a), V);
      ASSERT_TRUE(DIRECTION_COSINES(V, COS));
      const bl::V3 gh = bl::mul(g, h);
      for (int k = 0; k < 3; ++k) {
        const double len = std::sqrt(g[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)]);
        EXPECT_NEAR(COS(2 * k + 1) + COS(2 * k + 2), lambda * gh[static_cast<std::size_t>(k)] / len, 2e-5)
            << cell.name << " axis " << k + 1;
      }
    }
  }
}

TEST(DirectionCosines, NoOrientationMatrixGivesNoCosines) {
  Vec<float, 6> V, COS;
  BEAM_VECTORS(Vec<float, 4>{{20.0f, 0.0f, 10.0f, 20.0f}}, V);
  COS.fill(5.0f);
  ORIENTATION.UB.fill(0.0f);
  EXPECT_FALSE(DIRECTION_COSINES(V, COS));
  ORIENTATION.UB(1, 1) = 0.1f;
  ORIENTATION.UB(2, 2) = 0.1f;
  EXPECT_FALSE(DIRECTION_COSINES(V, COS)) << "c* of zero length";
  ORIENTATION.UB(3, 3) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(DIRECTION_COSINES(V, COS));
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(COS(k), 5.0f);
}

}  // namespace
