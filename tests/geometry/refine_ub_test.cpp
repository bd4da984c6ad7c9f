// The unconstrained UB refinement and the omega-zero iteration, on reflection
// lists generated from known cells of every crystal system.
#include "geometry/refine_ub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bl_reference.h"
#include "geometry/angles.h"
#include "joint_reference.h"
#include "platform/model.h"
#include "refine_reference.h"

namespace kalvoro {
namespace {

void expect_ub_near(const blref::M3& ref, double tol) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], tol) << "UB " << i << "," << j;
}

using refref::true_cell;

int refine_listed() {
  int32 IERR = -1;
  REFINE_UB(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, IERR);
  return IERR;
}

class RefineUb : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::clear_boxes();
  }
};

TEST_F(RefineUb, ExactDataGiveTheTrueMatrixAndCellInEveryCrystalSystem) {
  for (const blref::Cell& c : blref::test_cells()) {
    for (const blref::M3& U : {blref::umatrix(), blref::umatrix(-140.0, 12.0, 200.0)}) {
      SCOPED_TRACE(c.name);
      refref::fill_list(c, U, 25, 7);
      ASSERT_EQ(REFLECTION_LIST.NREF, 25);
      ASSERT_EQ(refine_listed(), 0);
      expect_ub_near(blref::ub(c, U), 1e-6);
      for (int k = 1; k <= 7; ++k) {
        const double tol = k <= 3 ? 2e-5 * true_cell(c, k) : k <= 6 ? 2e-3 : 1e-4 * true_cell(c, 7);
        EXPECT_NEAR(ORIENTATION.CELL(k), true_cell(c, k), tol) << "cell " << k;
      }
      // Only 32-bit rounding is left in the residuals.
      for (int k = 1; k <= 3; ++k) EXPECT_LT(ORIENTATION.CELLESD(k), 1e-4) << k;
      for (int k = 4; k <= 6; ++k) EXPECT_LT(ORIENTATION.CELLESD(k), 2e-3) << k;
      EXPECT_LT(ORIENTATION.CELLESD(7), 1e-4 * true_cell(c, 7));
      // B is rebuilt from the new cell.
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          EXPECT_NEAR(ORIENTATION.B(i, j), blref::bmatrix(c)[i - 1][j - 1], 2e-6);
    }
  }
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(RefineUb, NoisyDataLieWithinThreeEsdsOfTheTruth) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    refref::fill_list(c, blref::umatrix(), 40, 11, err);
    ASSERT_EQ(refine_listed(), 0);
    for (int k = 1; k <= 7; ++k) {
      EXPECT_GT(ORIENTATION.CELLESD(k), 0.0f) << k;
      EXPECT_LE(std::fabs(ORIENTATION.CELL(k) - true_cell(c, k)), 3.0 * ORIENTATION.CELLESD(k)) << "cell " << k;
    }
  }
}

// The esds estimated from one data set against the spread of the refined
// cells over many data sets with the same errors.
TEST_F(RefineUb, EsdsAgreeWithTheScatterOverSeeds) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  for (const blref::Cell& c : {blref::test_cells()[0], blref::test_cells()[3]}) {
    SCOPED_TRACE(c.name);
    constexpr int SEEDS = 60;
    double sum_sq[7] = {}, mean_esd[7] = {};
    for (int seed = 1; seed <= SEEDS; ++seed) {
      RESET_RECORDS();
      refref::fill_list(c, blref::umatrix(), 30, 1000 + seed, err);
      ASSERT_EQ(refine_listed(), 0);
      for (int k = 1; k <= 7; ++k) {
        const double d = ORIENTATION.CELL(k) - true_cell(c, k);
        sum_sq[k - 1] += d * d;
        mean_esd[k - 1] += ORIENTATION.CELLESD(k) / SEEDS;
      }
    }
    for (int k = 1; k <= 7; ++k) {
      const double scatter = std::sqrt(sum_sq[k - 1] / SEEDS);
      // 60 seeds know the scatter to about 10 %; the perturbation estimate
      // leaves out the correlations of the matrix elements, most visibly in
      // the volume.
      EXPECT_GT(scatter / mean_esd[k - 1], 0.7) << "cell " << k;
      EXPECT_LT(scatter / mean_esd[k - 1], 1.5) << "cell " << k;
    }
  }
}

// An exact fit says nothing of the uncertainty: the cell of three
// reflections has no esds, and those of the refinement before it are gone.
TEST_F(RefineUb, ThreeReflectionsFitExactlyAndGiveTheCellNoEsds) {
  const blref::Cell c = blref::test_cells()[0];
  refref::fill_list_of(c, blref::umatrix(), {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}}, 3, {0.05, 0.05, 0.05, 0.05});
  ASSERT_EQ(REFLECTION_LIST.NREF, 3);
  for (int k = 1; k <= 7; ++k) ORIENTATION.CELLESD(k) = 0.5f * k;
  ORIENTATION.ESD_FLAG = 1;
  ORIENTATION.CELL(1) = -1.0f;
  ASSERT_EQ(refine_listed(), 0);
  // Nine equations, nine unknowns: the measured vectors come back.
  for (int n = 1; n <= 3; ++n) {
    Vec<float, 4> A;
    for (int i = 1; i <= 4; ++i) A(i) = REFLECTION_LIST.ANGOBS(n, i);
    Vec<float, 3> x;
    ANGLES_TO_HPHI(A, x);
    for (int i = 1; i <= 3; ++i) {
      float uh = 0.0f;
      for (int k = 1; k <= 3; ++k) uh += ORIENTATION.UB(i, k) * static_cast<float>(REFLECTION_LIST.HKLREF(n, k));
      EXPECT_NEAR(uh, x(i), 1e-6) << n << " " << i;
    }
  }
  EXPECT_GT(ORIENTATION.CELL(1), 0.0f);  // the cell is rebuilt for every N
  EXPECT_EQ(ORIENTATION.ESD_FLAG, 0);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(ORIENTATION.CELLESD(k), 0.0f);

  // A fourth reflection gives esds again.
  refref::fill_list_of(blref::test_cells()[0], blref::umatrix(),
                       {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}, {0, 1, 1}}, 3, {0.05, 0.05, 0.05, 0.05});
  ASSERT_EQ(refine_listed(), 0);
  EXPECT_EQ(ORIENTATION.ESD_FLAG, 1);
  EXPECT_GT(ORIENTATION.CELLESD(1), 0.0f);
}

// Indices in one plane through the origin leave the matrix undetermined.
TEST_F(RefineUb, IndicesInOnePlaneFailWithoutChangingAnything) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> hkl;
    std::size_t boxes;  // a plane l = 0 gives sum h h^T a row of zeros
  };
  const Case cases[] = {
      {"l = 0", {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, -1, 0}, {1, 3, 0}}, 1},
      {"h + k + l = 0", {{1, -1, 0}, {0, 1, -1}, {1, 0, -1}, {2, -1, -1}, {1, 1, -2}}, 0},
      // The determinant of this singular sum h h^T comes out as 0.0014 in
      // 32-bit reals, far above the threshold of 1e-4: the dependence must be
      // seen in the integers.
      {"(-4 -4 -4) + (-4 4 -2) = 2 (-4 0 -3)", {{-4, -4, -4}, {-4, 0, -3}, {-4, 4, -2}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    platform::clear_boxes();
    INSTRUMENT.WAVEL(1) = 0.71073f;
    REFLECTION_LIST.NREF = static_cast<int32>(c.hkl.size());
    for (int n = 1; n <= REFLECTION_LIST.NREF; ++n) {
      for (int k = 1; k <= 3; ++k) REFLECTION_LIST.HKLREF(n, k) = c.hkl[n - 1][k - 1];
      const float a[4] = {10.0f + 3.0f * n, 0.1f * n, 20.0f * n, 33.0f * n};
      for (int k = 1; k <= 4; ++k) REFLECTION_LIST.ANGOBS(n, k) = a[k - 1];
    }
    ORIENTATION.UB.fill(0.25f);
    ORIENTATION.CELL.fill(3.0f);
    ORIENTATION.B.fill(2.0f);
    ORIENTATION.CELLESD.fill(1.0f);
    EXPECT_EQ(refine_listed(), 1);
    for (int i = 1; i <= 9; ++i) {
      EXPECT_EQ(ORIENTATION.UB.v[i - 1], 0.25f);
      EXPECT_EQ(ORIENTATION.B.v[i - 1], 2.0f);
    }
    for (int k = 1; k <= 7; ++k) {
      EXPECT_EQ(ORIENTATION.CELL(k), 3.0f);
      EXPECT_EQ(ORIENTATION.CELLESD(k), 1.0f);
    }
    ASSERT_EQ(platform::boxes().size(), c.boxes);
    if (c.boxes == 1) {
      EXPECT_EQ(platform::boxes()[0].text, "Singular matrix in LUDCMP");
    }

    // The omega-zero refinement hands the failure on from its first cycle.
    CRYSTAL_OFFSETS.OMEGA0 = 0.7f;
    int32 IERR = -1;
    LSQ_OMEGA_ZERO(IERR);
    EXPECT_EQ(IERR, 1);
    EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  }
}

TEST_F(RefineUb, OmegaZeroOfExactDataSettlesInTheFirstCycle) {
  refref::fill_list(blref::test_cells()[2], blref::umatrix(), 30, 5);
  CRYSTAL_OFFSETS.XOFF(2) = 0.125f;  // not the omega zero's business
  int32 IERR = -1;
  LSQ_OMEGA_ZERO(IERR);
  EXPECT_EQ(IERR, 0);
  EXPECT_LT(std::fabs(CRYSTAL_OFFSETS.OMEGA0), 0.001f);
  EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(2), 0.125f);
  EXPECT_TRUE(platform::boxes().empty());
}

// A common omega error of exact data is estimated together with UB: it comes
// back whole, in two cycles and without the warning, for large and small
// shifts and every crystal system (the fit of UB alone would take up most of
// it as a rotation), and UB and the cell are then the crystal's own.
TEST_F(RefineUb, OmegaZeroOfAShiftComesBackWithTheTrueMatrix) {
  for (const blref::Cell& c : blref::test_cells()) {
    for (double shift : {0.05, 0.01, -0.2}) {
      SCOPED_TRACE(c.name + " omega zero " + std::to_string(shift));
      RESET_RECORDS();
      platform::clear_boxes();
      refref::Mounting m;
      m.omega0 = shift;
      refref::fill_list(c, blref::umatrix(), 30, 5, {}, m);
      int32 IERR = -1;
      LSQ_OMEGA_ZERO(IERR);
      EXPECT_EQ(IERR, 0);
      EXPECT_NEAR(CRYSTAL_OFFSETS.OMEGA0, shift, 2e-4);
      EXPECT_TRUE(platform::boxes().empty());
      expect_ub_near(blref::ub(c), 1e-6);
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(ORIENTATION.CELL(k), true_cell(c, k), 2e-5 * true_cell(c, k)) << k;
      for (int k = 1; k <= 3; ++k) EXPECT_LT(ORIENTATION.CELLESD(k), 1e-4) << k;
      // The position the fitting predicts (the matrix's omega plus the
      // shift of the mounting) is where each peak was measured.
      const ReflectionList& L = REFLECTION_LIST;
      for (int n = 1; n <= L.NREF; ++n) {
        Vec<float, 4> A;
        Vec<int32, 3> H;
        for (int k = 1; k <= 4; ++k) A(k) = L.ANGOBS(n, k);
        for (int k = 1; k <= 3; ++k) H(k) = L.HKLREF(n, k);
        float w = 0.0f;
        OMEGA_FROM_UB(A, H, w);
        Vec<float, 3> S;
        OFFSET_SHIFTS(A, S);
        EXPECT_NEAR(w + S(2), A(2), 2e-3) << n;
      }
    }
  }
}

// On noisy data the estimate is that of one joint least squares of UB and
// the omega zero (written in the test, in double precision): the same value
// in every data set to a small part of its esd, so the same scatter, centred
// on the truth; the cell and its esds are the joint fit's too. Alternating fits of UB and the omega zero, even run to
// convergence, scatter several times wider.
TEST_F(RefineUb, OmegaZeroOfNoisyDataScattersAsTheJointLeastSquares) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  constexpr double TRUE_OMEGA0 = 0.03;
  for (const blref::Cell& c : {blref::test_cells()[0], blref::test_cells()[3]}) {
    SCOPED_TRACE(c.name);
    constexpr int SETS = 100;
    double sum = 0, sq_prog = 0, sq_ref = 0, mean_esd = 0, worst = 0;
    for (int seed = 1; seed <= SETS; ++seed) {
      RESET_RECORDS();
      refref::Mounting m;
      m.omega0 = TRUE_OMEGA0;
      refref::fill_list(c, blref::umatrix(), 30, 3000 + seed, err, m);
      const jointref::Fit ref = jointref::joint_fit(false);
      ASSERT_TRUE(ref.ok);
      int32 IERR = -1;
      LSQ_OMEGA_ZERO(IERR);
      ASSERT_EQ(IERR, 0);
      const double w = CRYSTAL_OFFSETS.OMEGA0;
      worst = std::max(worst, std::fabs(w - ref.omega0) / ref.omega0_esd);
      // The cell's esds are the joint fit's: they carry the omega zero's uncertainty.
      for (int k = 1; k <= 7; ++k) {
        EXPECT_NEAR(ORIENTATION.CELL(k), ref.cell[k - 1], 0.05 * ref.cell_esd[k - 1]) << "cell " << k;
        EXPECT_NEAR(ORIENTATION.CELLESD(k), ref.cell_esd[k - 1], 0.01 * ref.cell_esd[k - 1]) << "cell " << k;
      }
      sum += w;
      sq_prog += (w - TRUE_OMEGA0) * (w - TRUE_OMEGA0);
      sq_ref += (ref.omega0 - TRUE_OMEGA0) * (ref.omega0 - TRUE_OMEGA0);
      mean_esd += ref.omega0_esd / SETS;
    }
    const double scatter = std::sqrt(sq_prog / SETS), scatter_ref = std::sqrt(sq_ref / SETS);
    EXPECT_LT(worst, 0.05);
    EXPECT_NEAR(scatter / scatter_ref, 1.0, 0.05);
    // Recovered within its esd: the esd of the joint fit (which counts every
    // component alike, so with these errors, smallest along omega, it errs
    // on the large side) covers the scatter.
    EXPECT_LT(scatter / mean_esd, 1.0);
    EXPECT_NEAR(sum / SETS, TRUE_OMEGA0, 3.0 * scatter / std::sqrt(SETS));
  }
}

// Three reflections fix UB exactly and leave nothing to estimate an omega
// zero from: it stays 0, the singular box says it was not refined, and the
// matrix is fitted to the three.
TEST_F(RefineUb, ThreeReflectionsLeaveTheOmegaZeroAtZeroWithTheBox) {
  refref::Mounting m;
  m.omega0 = 0.05;
  refref::fill_list_of(blref::test_cells()[0], blref::umatrix(), {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}}, 3, {}, m);
  int32 IERR = -1;
  bool determined = true;
  LSQ_OMEGA_ZERO(IERR, determined);
  EXPECT_EQ(IERR, 0);
  EXPECT_FALSE(determined);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_EQ(ORIENTATION.ESD_FLAG, 0);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "SINGULAR MATRIX IN LSQ FOR OMEGA ZERO");
  for (int n = 1; n <= 3; ++n) {
    const blref::Angles a{REFLECTION_LIST.ANGOBS(n, 1), REFLECTION_LIST.ANGOBS(n, 2), REFLECTION_LIST.ANGOBS(n, 3),
                          REFLECTION_LIST.ANGOBS(n, 4)};
    const blref::V3 x = blref::vector_of_angles(a, refref::LAMBDA);
    for (int i = 1; i <= 3; ++i) {
      double uh = 0.0;
      for (int k = 1; k <= 3; ++k) uh += ORIENTATION.UB(i, k) * REFLECTION_LIST.HKLREF(n, k);
      EXPECT_NEAR(uh, x[i - 1], 2e-6) << n << "," << i;
    }
  }
}

// Angles that no matrix fits (chi, phi and omega of every reflection thrown
// up to 20 degrees off): the omega zero wanders and ten cycles do not settle
// it. The warning, which names the crystal-offset routine, and the estimate
// of the tenth cycle stand.
TEST_F(RefineUb, OmegaZeroThatDoesNotSettleWarnsAfterTenCycles) {
  refref::fill_list(blref::test_cells()[0], blref::umatrix(), 12, 5);
  kalvoro_test::SeededRandom random(1);
  for (int n = 1; n <= REFLECTION_LIST.NREF; ++n)
    for (int k = 2; k <= 4; ++k) REFLECTION_LIST.ANGOBS(n, k) += static_cast<float>(40.0 * (random.uniform() - 0.5));
  int32 IERR = -1;
  LSQ_OMEGA_ZERO(IERR);
  EXPECT_EQ(IERR, 0);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
  EXPECT_EQ(platform::boxes()[0].text, "WARNING: NO CONVERGENCE AFTER 10 CYCLES IN LSQ_OFFSETS");
  EXPECT_NE(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
}

}  // namespace
}  // namespace kalvoro
