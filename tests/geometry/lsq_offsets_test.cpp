// Crystal offsets and omega zero refined with UB, on reflection lists of a
// crystal displaced from the instrument centre by a known amount.
#include "geometry/lsq_offsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bl_reference.h"
#include "geometry/angles.h"
#include "joint_reference.h"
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

// The omega zero refined with the offsets: estimated jointly with UB it
// comes back whole beside the offsets, for large and small values and cells
// of several systems, without a warning.
TEST_F(LsqOffsets, OmegaZeroWithOffsetsComesBackWhole) {
  for (int cell : {0, 1, 3, 5}) {
    for (double shift : {0.05, 0.01}) {
      const blref::Cell c = blref::test_cells()[cell];
      SCOPED_TRACE(c.name + " omega zero " + std::to_string(shift));
      RESET_RECORDS();
      platform::clear_boxes();
      refref::Mounting m;
      m.xoff = DISPLACED;
      m.omega0 = shift;
      refref::fill_list(c, blref::umatrix(), 40, 5, {}, m);
      ASSERT_EQ(run(1), 0);
      EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
      EXPECT_TRUE(platform::boxes().empty());
      EXPECT_NEAR(CRYSTAL_OFFSETS.OMEGA0, shift, 5e-4);
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(k), DISPLACED[k - 1], 1e-3) << k;
      const blref::M3 ref = blref::ub(c);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], 2e-6) << i << "," << j;
    }
  }
}

// On noisy data the omega zero and the offsets are those of one joint least
// squares of UB, offsets and omega zero (written in the test): each data set
// gives the reference's values to a small part of their esds, the cell its
// esds (which carry the uncertainty of the offsets and the omega zero), and
// the omega zero scatters about the truth as the reference's does.
TEST_F(LsqOffsets, NoisyOmegaZeroWithOffsetsScattersAsTheJointLeastSquares) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  constexpr double TRUE_OMEGA0 = 0.03;
  constexpr int SETS = 30;
  double sum = 0, sq_prog = 0, sq_ref = 0, worst = 0, worst_offset = 0;
  for (int seed = 1; seed <= SETS; ++seed) {
    RESET_RECORDS();
    platform::clear_boxes();
    refref::Mounting m;
    m.xoff = DISPLACED;
    m.omega0 = TRUE_OMEGA0;
    refref::fill_list(blref::test_cells()[0], blref::umatrix(), 40, 700 + seed, err, m);
    const jointref::Fit ref = jointref::joint_fit(true);
    ASSERT_TRUE(ref.ok);
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(platform::boxes().empty());
    const double w = CRYSTAL_OFFSETS.OMEGA0;
    worst = std::max(worst, std::fabs(w - ref.omega0) / ref.omega0_esd);
    for (int k = 1; k <= 3; ++k)
      worst_offset = std::max(worst_offset, std::fabs(CRYSTAL_OFFSETS.XOFF(k) - ref.xoff[k - 1]) / ref.xoff_esd[k - 1]);
    for (int k = 1; k <= 7; ++k) {
      EXPECT_NEAR(ORIENTATION.CELL(k), ref.cell[k - 1], 0.05 * ref.cell_esd[k - 1]) << "cell " << k;
      EXPECT_NEAR(ORIENTATION.CELLESD(k), ref.cell_esd[k - 1], 0.01 * ref.cell_esd[k - 1]) << "cell " << k;
    }
    sum += w;
    sq_prog += (w - TRUE_OMEGA0) * (w - TRUE_OMEGA0);
    sq_ref += (ref.omega0 - TRUE_OMEGA0) * (ref.omega0 - TRUE_OMEGA0);
  }
  const double scatter = std::sqrt(sq_prog / SETS), scatter_ref = std::sqrt(sq_ref / SETS);
  EXPECT_LT(worst, 0.1);
  EXPECT_LT(worst_offset, 0.1);
  EXPECT_NEAR(scatter / scatter_ref, 1.0, 0.1);
  EXPECT_NEAR(sum / SETS, TRUE_OMEGA0, 3.0 * scatter / std::sqrt(SETS));
}

// Few reflections at a long crystal-to-detector distance determine the
// offsets as well as many at a short one: the singularity test does not
// depend on the distance (nor on the cell).
TEST_F(LsqOffsets, LongDistancesWithFewReflectionsAreRefined) {
  struct Case {
    double distance;
    int reflections;
    int flag;
  };
  for (const Case& k : {Case{400, 6, 0}, Case{400, 6, 1}, Case{600, 10, 0}, Case{600, 10, 1}}) {
    SCOPED_TRACE(std::to_string(k.distance) + " mm, " + std::to_string(k.reflections) + " reflections, flag " +
                 std::to_string(k.flag));
    RESET_RECORDS();
    platform::clear_boxes();
    refref::Mounting m;
    m.distance = k.distance;
    m.xoff = {0.12, -0.08, 0.1};
    m.omega0 = k.flag == 1 ? 0.02 : 0.0;
    refref::fill_list(blref::test_cells()[0], blref::umatrix(), k.reflections, 9, {}, m);
    ASSERT_EQ(REFLECTION_LIST.NREF, k.reflections);
    EXPECT_EQ(run(k.flag), 0);
    EXPECT_TRUE(platform::boxes().empty());
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    // Six reflections at 400 mm know the offsets to a few micrometres: the
    // goniometer's degree constant (57.2958) alone moves chi and phi of the
    // generated settings by up to 6e-5 degrees.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(i), m.xoff[i - 1], 5e-3) << i;
    EXPECT_NEAR(CRYSTAL_OFFSETS.OMEGA0, m.omega0, 5e-4);
  }
}

// Three reflections fix UB exactly and leave nothing for the offsets (nor an
// omega zero): the singular box once, the offsets and the omega zero stay 0,
// and the run still refines UB, which is the crystal's own.
TEST_F(LsqOffsets, ThreeReflectionsKeepZeroOffsetsAndStillRefineTheMatrix) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    RESET_RECORDS();
    platform::clear_boxes();
    const blref::Cell c = blref::test_cells()[3];
    refref::fill_list_of(c, blref::umatrix(), {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}}, 4);
    ORIENTATION.UB_FLAG = 0;
    EXPECT_EQ(run(flag), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS"});
    EXPECT_EQ(ORIENTATION.ESD_FLAG, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(k), 0.0f);
    EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    const blref::M3 ref = blref::ub(c);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], 2e-6) << i << "," << j;
    EXPECT_NEAR(ORIENTATION.CELL(1), c.a, 1e-3);
  }
}

// The cell keeps esds only while the 3 N components of the diffraction
// vectors outnumber the parameters refined: nine of UB and the corrections
// the reflections determined. Four reflections determine three offsets
// exactly (twelve for twelve: no esds) but not four corrections (the box;
// then UB alone is refined, with three to spare).
TEST_F(LsqOffsets, TheCellHasEsdsOnlyWhileReflectionsOutnumberTheParameters) {
  struct Case {
    const char* name;
    std::vector<blref::V3> hkl;
    int flag;
    bool determined;
    int32 esd_flag;
  };
  const std::vector<blref::V3> four = {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}, {0, 3, -2}};
  std::vector<blref::V3> five = four;
  five.push_back({3, 1, 2});
  const Case cases[] = {
      {"four reflections, three offsets", four, 0, true, 0},
      {"four reflections, offsets and omega zero", four, 1, false, 1},
      {"five reflections, three offsets", five, 0, true, 1},
      {"five reflections, offsets and omega zero", five, 1, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RESET_RECORDS();
    platform::clear_boxes();
    refref::Mounting m;
    m.xoff = DISPLACED;
    refref::fill_list_of(blref::test_cells()[3], blref::umatrix(), k.hkl, 6, {0.002, 0.002, 0.002, 0.002}, m);
    ORIENTATION.CELLESD.fill(0.5f);  // of an earlier refinement
    ORIENTATION.ESD_FLAG = 1;
    int32 IERR = -1;
    bool determined = !k.determined;
    LSQ_OFFSETS(k.flag, IERR, determined);
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(determined, k.determined);
    EXPECT_EQ(box_texts().size(), k.determined ? 0u : 1u) << ::testing::PrintToString(box_texts());
    EXPECT_EQ(ORIENTATION.ESD_FLAG, k.esd_flag);
    for (int c = 1; c <= 7; ++c) {
      if (k.esd_flag == 0)
        EXPECT_EQ(ORIENTATION.CELLESD(c), 0.0f) << c;
      else
        EXPECT_NE(ORIENTATION.CELLESD(c), 0.5f) << c;
    }
  }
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
  LSQ_OFFSETS_STEP(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, 0, IERR);
  EXPECT_EQ(IERR, 0);
  for (int i = 0; i < MAX_REFLECTIONS * 6; ++i) ASSERT_EQ(REFLECTION_LIST.ANGOBS.v[i], before.v[i]);
  // One joint step from zero offsets finds them (the model is nearly linear).
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(k), DISPLACED[k - 1], 1e-3) << k;
}

}  // namespace
}  // namespace kalvoro
