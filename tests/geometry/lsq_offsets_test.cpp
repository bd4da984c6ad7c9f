// Crystal offsets and omega zero refined with UB, on reflection lists of a
// crystal displaced from the instrument centre by a known amount.
#include "geometry/lsq_offsets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bl_reference.h"
#include "geometry/angles.h"
#include "platform/model.h"
#include "refine_reference.h"

namespace kalvoro {
namespace {

const blref::V3 DISPLACED{0.06, -0.04, 0.05};  // mm: shifts of about 0.01 to 0.02 degrees at 200 mm

class LsqOffsets : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::clear_boxes();
  }
};

int run(int flag) {
  int32 IERR = -1;
  LSQ_OFFSETS(flag, IERR);
  return IERR;
}

std::vector<std::string> box_texts() {
  std::vector<std::string> t;
  for (const auto& b : platform::boxes()) t.push_back(b.text);
  return t;
}

TEST_F(LsqOffsets, InjectedOffsetsAreRecoveredInEveryCrystalSystem) {
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    platform::clear_boxes();
    refref::Mounting m;
    m.xoff = DISPLACED;
    refref::fill_list(c, blref::umatrix(), 40, 5, {}, m);
    CRYSTAL_OFFSETS.OMEGA0 = 0.3f;  // a run starts from omega zero 0
    ASSERT_EQ(run(0), 0);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(k), DISPLACED[k - 1], 1e-3) << k;
    EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    EXPECT_TRUE(platform::boxes().empty());
    // With the offsets taken out, the matrix is the crystal's own.
    const blref::M3 ref = blref::ub(c);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], 2e-6) << i << "," << j;
  }
}

TEST_F(LsqOffsets, NoisyDataOfACentredCrystalGiveSmallOffsetsAndThePlainCell) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  const blref::Cell c = blref::test_cells()[1];
  refref::fill_list(c, blref::umatrix(), 40, 21, err);
  int32 IERR = -1;
  REFINE_UB(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, IERR);
  ASSERT_EQ(IERR, 0);
  const Vec<float, 7> plain = ORIENTATION.CELL;
  const Vec<float, 7> plain_esd = ORIENTATION.CELLESD;
  ASSERT_EQ(run(0), 0);
  // Errors of 0.005 to 0.02 degrees at 200 mm are worth some 0.02 to 0.07 mm.
  for (int k = 1; k <= 3; ++k) EXPECT_LT(std::fabs(CRYSTAL_OFFSETS.XOFF(k)), 0.1f) << k;
  for (int k = 1; k <= 7; ++k) EXPECT_LE(std::fabs(ORIENTATION.CELL(k) - plain(k)), plain_esd(k)) << k;
}

// With the omega zero refined as well the common shift is shared out between
// the offsets and a slowly growing omega zero, which twenty cycles do not
// settle: the warning, and the results of cycle 20 stand.
TEST_F(LsqOffsets, OmegaZeroWithOffsetsWarnsAfterTwentyCycles) {
  refref::Mounting m;
  m.xoff = DISPLACED;
  m.omega0 = 0.03;
  refref::fill_list(blref::test_cells()[0], blref::umatrix(), 40, 5, {}, m);
  ASSERT_EQ(run(1), 0);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"WARNING: NO CONVERGENCE AFTER 20 CYCLES IN LSQ_OFFSETS"});
  EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
  EXPECT_GT(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_LT(CRYSTAL_OFFSETS.OMEGA0, 0.03f);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(k), DISPLACED[k - 1], 3e-3) << k;
}

// Three reflections cannot carry four parameters: the singular box in each
// of two cycles, whose misfit sums agree, and a run that ends without offsets.
// UB fits three reflections exactly and the omega searches land on the
// measured omegas, so both sums are exactly 0: they agree (the old test
// divided 0 by 0 and ran on to the twentieth cycle and its warning).
TEST_F(LsqOffsets, ThreeReflectionsWithOmegaZeroEndAfterTwoCyclesWithoutOffsets) {
  refref::fill_list_of(blref::test_cells()[3], blref::umatrix(), {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}}, 4);
  ASSERT_EQ(run(1), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>(2, "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS"));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(k), 0.0f);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
}

TEST_F(LsqOffsets, IndicesInOnePlaneFailAtOnceWithoutOffsets) {
  refref::fill_list_of(blref::test_cells()[3], blref::umatrix(), {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, 4);
  ORIENTATION.UB_FLAG = 0;
  EXPECT_EQ(run(1), 1);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(k), 0.0f);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Singular matrix in LUDCMP"});
}

// The step reads the observations and never writes them: a caller's omegas
// must survive for the next cycle's correction.
TEST_F(LsqOffsets, StepLeavesTheObservationsAlone) {
  refref::Mounting m;
  m.xoff = DISPLACED;
  refref::fill_list(blref::test_cells()[4], blref::umatrix(), 30, 8, {}, m);
  int32 IERR = -1;
  REFINE_UB(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, IERR);
  const AngleTable before = REFLECTION_LIST.ANGOBS;
  LSQ_OFFSETS_STEP(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, 0);
  for (int i = 0; i < MAX_REFLECTIONS * 6; ++i) ASSERT_EQ(REFLECTION_LIST.ANGOBS.v[i], before.v[i]);
  // One step from the matrix of the raw omegas already finds most of the offsets.
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(k), DISPLACED[k - 1], 0.02) << k;
}

}  // namespace
}  // namespace kalvoro
