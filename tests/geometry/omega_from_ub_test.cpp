// The omega that UB predicts: known settings built by the Busing-Levy
// reference away from the bisecting position, searched from wrong starts.
#include "geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bl_reference.h"
#include "platform/model.h"

namespace kalvoro {
namespace {

constexpr double LAMBDA = 0.71073;  // Mo K-alpha

Vec<int32, 3> hkl(int h, int k, int l) { return Vec<int32, 3>{{h, k, l}}; }
Vec<float, 4> angles(const blref::Angles& a) {
  Vec<float, 4> v;
  for (int i = 1; i <= 4; ++i) v(i) = static_cast<float>(a[i - 1]);
  return v;
}

class OmegaFromUb : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::clear_boxes();
    INSTRUMENT.WAVEL(1) = static_cast<float>(LAMBDA);
  }
};

TEST_F(OmegaFromUb, RecoversTheTrueOmegaFromOffsetStartsInEveryCrystalSystem) {
  const int reflections[][3] = {{1, 1, 0}, {0, 2, 3}, {-2, 1, 4}, {3, -1, 2}};
  const double true_omegas[] = {0.0, -3.1, 6.4};
  const double offsets[] = {-0.9, -0.45, -0.013, 0.0, 0.31, 0.75, 0.99};
  for (const blref::Cell& cell : blref::test_cells()) {
    SCOPED_TRACE(cell.name);
    const blref::M3 UB = blref::ub(cell);
    blref::store(UB, ORIENTATION.UB);
    for (const auto& r : reflections) {
      const blref::V3 x = blref::mul(UB, blref::hkl_vector(r[0], r[1], r[2]));
      for (double w : true_omegas) {
        const blref::Angles a = blref::setting_at_omega(x, LAMBDA, w);
        for (double off : offsets) {
          SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2] << " omega " << w << " start "
                                            << w + off);
          Vec<float, 4> ANG = angles(a);
          ANG(2) = static_cast<float>(w + off);
          const Vec<float, 4> before = ANG;
          float OMEGA = -555.0f;
          OMEGA_FROM_UB(ANG, hkl(r[0], r[1], r[2]), OMEGA);
          EXPECT_NEAR(OMEGA, w, 1e-3);
          for (int i = 1; i <= 4; ++i) EXPECT_EQ(ANG(i), before(i)) << "caller's angles changed";
        }
      }
    }
  }
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(OmegaFromUb, ExactFitAtTheStartIsKeptWithinOneFineStep) {
  const blref::M3 UB = blref::ub(blref::test_cells()[0]);
  blref::store(UB, ORIENTATION.UB);
  const blref::V3 x = blref::mul(UB, blref::hkl_vector(2, -1, 3));
  const blref::Angles a = blref::setting_at_omega(x, LAMBDA, 1.7);
  float OMEGA = 0.0f;
  OMEGA_FROM_UB(angles(a), hkl(2, -1, 3), OMEGA);
  EXPECT_NEAR(OMEGA, 1.7, 2e-4);
}

TEST_F(OmegaFromUb, BestOmegaOutOfReachStaysInsideTheSearchWindow) {
  // The true omega lies 3 degrees below the start: the search ends at its
  // lower edge, never beyond ANG(2) - 1.0 .. ANG(2) + 1.02.
  const blref::M3 UB = blref::ub(blref::test_cells()[3]);
  blref::store(UB, ORIENTATION.UB);
  const blref::V3 x = blref::mul(UB, blref::hkl_vector(1, 2, 2));
  for (double start_off : {-3.0, 3.0}) {
    Vec<float, 4> ANG = angles(blref::setting_at_omega(x, LAMBDA, 0.0));
    ANG(2) = static_cast<float>(start_off);
    float OMEGA = 0.0f;
    OMEGA_FROM_UB(ANG, hkl(1, 2, 2), OMEGA);
    EXPECT_GE(OMEGA, ANG(2) - 1.0f);
    EXPECT_LE(OMEGA, ANG(2) + 1.0201f);  // "about": the fine steps are summed in 32 bits
    EXPECT_NEAR(OMEGA, start_off > 0 ? ANG(2) - 1.0f : ANG(2) + 1.0f, 0.03f);
  }
}

TEST_F(OmegaFromUb, UbWithoutInverseShowsOneBoxAndLeavesOmega) {
  ORIENTATION.UB(1, 1) = 0.1f;
  ORIENTATION.UB(2, 2) = 0.1f;  // row 3 zero
  float OMEGA = 12.5f;
  OMEGA_FROM_UB(angles({25.0, 0.3, 40.0, 10.0}), hkl(1, 1, 1), OMEGA);
  EXPECT_EQ(OMEGA, 12.5f);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "Singular matrix in LUDCMP");
}

TEST_F(OmegaFromUb, NoUsableMisfitKeepsTheCallersOmega) {
  // Without a wavelength every diffraction vector is infinite and no misfit
  // falls below 1000: the omega passed in comes back unchanged.
  blref::store(blref::ub(blref::test_cells()[1]), ORIENTATION.UB);
  INSTRUMENT.WAVEL(1) = 0.0f;
  float OMEGA = -7.25f;
  OMEGA_FROM_UB(angles({25.0, 0.3, 40.0, 10.0}), hkl(1, 1, 1), OMEGA);
  EXPECT_EQ(OMEGA, -7.25f);
}

TEST_F(OmegaFromUb, SearchEndsForNaNAndHugeStartingOmega) {
  // A NaN start never improves on anything in the coarse stage, and an omega
  // of 1e6 swallows the fine step of 0.0002: both must still return.
  blref::store(blref::ub(blref::test_cells()[0]), ORIENTATION.UB);
  Vec<float, 4> ANG = angles({25.0, 0.0, 40.0, 10.0});
  ANG(2) = std::numeric_limits<float>::quiet_NaN();
  float OMEGA = 3.0f;
  OMEGA_FROM_UB(ANG, hkl(1, 1, 1), OMEGA);
  EXPECT_NEAR(OMEGA, 3.0f, 0.021f);  // at most moved by the fine stage around it

  ANG(2) = 1.0e6f;
  OMEGA = 0.0f;
  OMEGA_FROM_UB(ANG, hkl(1, 1, 1), OMEGA);
  EXPECT_GE(OMEGA, 1.0e6f - 1.1f);
  EXPECT_LE(OMEGA, 1.0e6f + 1.1f);
}

}  // namespace
}  // namespace kalvoro
