// The symmetry-constrained refinement on reflection lists of every crystal
// system: the constrained angles and equal lengths stay exact, the cell
// agrees with the truth within its esds, and each failure path.
#include "geometry/lsvec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bl_reference.h"
#include "geometry/lsvec_work.h"
#include "geometry/refine_ub.h"
#include "platform/model.h"
#include "refine_reference.h"

namespace kalvoro {
namespace {

// The test cells by crystal-system code (bl_reference.h lists the triclinic first).
struct System {
  int32 code;
  int cell;
  int nfree;
};
const System SYSTEMS[] = {
    {CRYSTAL_SYSTEM::MONOCLINIC_B, 1, 7}, {CRYSTAL_SYSTEM::MONOCLINIC_C, 2, 7}, {CRYSTAL_SYSTEM::ORTHORHOMBIC, 3, 6},
    {CRYSTAL_SYSTEM::TETRAGONAL, 4, 5},   {CRYSTAL_SYSTEM::HEXAGONAL, 5, 5},    {CRYSTAL_SYSTEM::CUBIC, 6, 4},
};

using refref::true_cell;

// The fixed-cosine esd of an angle: sqrt(1e-24) in degrees over its sine.
float fixed_esd(double angle) { return 57.2958f * 1.0E-12f / static_cast<float>(std::sin(angle * blref::RAD)); }

// Which angles (4 alpha, 5 beta, 6 gamma) the system fixes, and which lengths it makes equal.
bool fixes_angle(int32 sys, int k) {
  if (k == 5) return sys != CRYSTAL_SYSTEM::MONOCLINIC_B;
  if (k == 6) return sys != CRYSTAL_SYSTEM::MONOCLINIC_C;
  return true;
}
bool a_equals_b(int32 sys) { return sys >= CRYSTAL_SYSTEM::TETRAGONAL; }
bool a_equals_c(int32 sys) { return sys == CRYSTAL_SYSTEM::CUBIC; }

class Lsvec : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    LSVEC_WORK = LsvecWork{};
    platform::clear_boxes();
  }
};

void expect_constraints_kept(int32 sys, const blref::Cell& c) {
  const Vec<float, 7>& CELL = ORIENTATION.CELL;
  for (int k = 4; k <= 6; ++k)
    if (fixes_angle(sys, k)) {
      EXPECT_NEAR(CELL(k), true_cell(c, k), 1e-4) << "fixed angle " << k;
      EXPECT_FLOAT_EQ(ORIENTATION.CELLESD(k), fixed_esd(true_cell(c, k))) << "fixed angle " << k;
    }
  if (a_equals_b(sys)) {
    EXPECT_NEAR(CELL(1), CELL(2), 2e-6 * CELL(1));
  }
  if (a_equals_c(sys)) {
    EXPECT_NEAR(CELL(1), CELL(3), 2e-6 * CELL(1));
  }
}

TEST_F(Lsvec, ExactDataGiveTheTrueCellWithItsConstraints) {
  for (const System& s : SYSTEMS) {
    const blref::Cell c = blref::test_cells()[s.cell];
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    refref::fill_list(c, blref::umatrix(), 30, 3);
    int32 IERR = -1;
    LSVEC(s.code, IERR);
    ASSERT_EQ(IERR, 0);
    for (int k = 1; k <= 7; ++k) {
      const double tol = k <= 3 ? 2e-5 * true_cell(c, k) : k <= 6 ? 1e-4 : 1e-4 * true_cell(c, 7);
      EXPECT_NEAR(ORIENTATION.CELL(k), true_cell(c, k), tol) << "cell " << k;
    }
    for (int k = 1; k <= 3; ++k) EXPECT_LT(ORIENTATION.CELLESD(k), 1e-4) << k;
    expect_constraints_kept(s.code, c);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  }
  EXPECT_TRUE(platform::boxes().empty());
}

// Errors in the angles: the unconstrained first stage sees a general cell,
// the constrained one still keeps the system's angles and lengths, lies
// within three esds of the truth and keeps the matrix of the first stage.
TEST_F(Lsvec, NoisyDataKeepTheConstraintsAndLieWithinThreeEsds) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  for (const System& s : SYSTEMS) {
    const blref::Cell c = blref::test_cells()[s.cell];
    for (std::uint64_t seed : {31u, 33u, 35u}) {
      SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
      RESET_RECORDS();
      refref::fill_list(c, blref::umatrix(-140.0, 12.0, 200.0), 40, seed, err);
      int32 IERR = -1;
      REFINE_UB(REFLECTION_LIST.NREF, REFLECTION_LIST.ANGOBS, REFLECTION_LIST.HKLREF, IERR);
      const Mat<float, 3, 3> unconstrained = ORIENTATION.UB;
      ORIENTATION.UB.fill(0.0f);
      LSVEC(s.code, IERR);
      ASSERT_EQ(IERR, 0);
      expect_constraints_kept(s.code, c);
      for (int k = 1; k <= 7; ++k)
        if (k <= 3 || k == 7 || !fixes_angle(s.code, k)) {
          EXPECT_GT(ORIENTATION.CELLESD(k), 1e-6f) << k;
          EXPECT_LE(std::fabs(ORIENTATION.CELL(k) - true_cell(c, k)), 3.0 * ORIENTATION.CELLESD(k)) << "cell " << k;
        }
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(ORIENTATION.UB.v[i], unconstrained.v[i], 1e-7) << i;
    }
  }
}

// Esds of the constrained cell against the scatter over many data sets, for
// every crystal system and for an orthorhombic cell with axes of 5, 10 and 20
// A, where each component of the residuals in the frame of UB0 has errors of
// its own size: the esd of every length (and of the free angles and the
// volume) describes the scatter of its values. 100 data sets know a scatter
// to about 7 %.
TEST_F(Lsvec, EsdsAgreeWithTheScatterOverSeeds) {
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  struct Case {
    int32 code;
    blref::Cell cell;
  };
  std::vector<Case> cases;
  for (const System& s : SYSTEMS) cases.push_back({s.code, blref::test_cells()[s.cell]});
  cases.push_back({CRYSTAL_SYSTEM::ORTHORHOMBIC, {"orthorhombic 5 x 10 x 20", 5.0, 10.0, 20.0, 90.0, 90.0, 90.0}});
  for (const Case& k : cases) {
    const blref::Cell& c = k.cell;
    SCOPED_TRACE(c.name);
    constexpr int SEEDS = 100;
    double sum_sq[7] = {}, mean_esd[7] = {};
    for (int seed = 1; seed <= SEEDS; ++seed) {
      RESET_RECORDS();
      refref::fill_list(c, blref::umatrix(), 30, 500 + seed, err);
      int32 IERR = -1;
      LSVEC(k.code, IERR);
      ASSERT_EQ(IERR, 0);
      for (int i = 1; i <= 7; ++i) {
        const double d = ORIENTATION.CELL(i) - true_cell(c, i);
        sum_sq[i - 1] += d * d;
        mean_esd[i - 1] += ORIENTATION.CELLESD(i) / SEEDS;
      }
    }
    for (int i = 1; i <= 7; ++i) {
      if (i >= 4 && i <= 6 && fixes_angle(k.code, i)) continue;
      const double ratio = std::sqrt(sum_sq[i - 1] / SEEDS) / mean_esd[i - 1];
      EXPECT_GT(ratio, 0.75) << "cell " << i;
      EXPECT_LT(ratio, 1.33) << "cell " << i;
    }
  }
}

// Lists of a few reflections (three and eight, drawn at random from one
// octant of an orthorhombic cell with b twice a and c, L-alanine: Simpson &
// Marsh, Acta Cryst. 20 (1966) 550; equal errors of 0.01 degrees on every
// angle): the esds still describe the errors. With 3 N - 6 degrees of
// freedom, |error| / esd would follow Student's t, beyond 3 in 5.8 % of the
// lists of three reflections and 0.6 % of those of eight; the model's one
// variance for every component of a diffraction vector, where 2theta errors
// weigh more along it than the other angles across it, adds a few per cent
// (9 % and 2 to 4 % here). Weights estimated from the fit's own residuals put
// 41 % of the lists of three reflections beyond 3 esds in b, their esds a
// fifth of the scatter.
TEST_F(Lsvec, FewReflectionsGiveEsdsThatFollowTheScatter) {
  const blref::Cell c{"L-alanine", 6.032, 12.343, 5.784, 90.0, 90.0, 90.0};
  const blref::M3 UB = blref::ub(c);
  std::vector<blref::V3> octant;  // 2theta from 4 to 45 degrees, as a data set of it
  for (int h = 0; h <= 6; ++h)
    for (int k = 0; k <= 12; ++k)
      for (int l = 0; l <= 6; ++l) {
        const double s = blref::norm(blref::mul(UB, blref::hkl_vector(h, k, l)));
        const double tth = 2.0 * std::asin(s * refref::LAMBDA / 2.0) / blref::RAD;
        if (s > 0.0 && tth >= 4.0 && tth <= 45.0) octant.push_back(blref::hkl_vector(h, k, l));
      }
  const refref::Errors err{0.01, 0.01, 0.01, 0.01};
  struct Case {
    int reflections;
    double beyond_3_esds;  // the largest fraction of lists allowed
  };
  for (const Case& k : {Case{3, 0.13}, Case{8, 0.06}}) {
    SCOPED_TRACE(std::to_string(k.reflections) + " reflections");
    constexpr int LISTS = 300;
    kalvoro_test::SeededRandom pick(k.reflections);
    int lists = 0;
    int beyond[7] = {};
    for (int seed = 1; lists < LISTS; ++seed) {
      std::vector<blref::V3> hkl;
      while (static_cast<int>(hkl.size()) < k.reflections)
        hkl.push_back(octant[static_cast<std::size_t>(pick.uniform() * static_cast<double>(octant.size()))]);
      RESET_RECORDS();
      refref::fill_list_of(c, blref::umatrix(), hkl, 4000 + seed, err);
      int32 IERR = -1;
      LSVEC(CRYSTAL_SYSTEM::ORTHORHOMBIC, IERR);
      if (IERR == 2) continue;  // indices in one plane
      ASSERT_EQ(IERR, 0);
      ++lists;
      for (int i : {1, 2, 3, 7})
        if (std::fabs(ORIENTATION.CELL(i) - true_cell(c, i)) > 3.0 * ORIENTATION.CELLESD(i)) ++beyond[i - 1];
    }
    for (int i : {1, 2, 3, 7}) EXPECT_LE(beyond[i - 1], k.beyond_3_esds * LISTS) << "cell " << i;
  }
}

// Cells of 100,000 A^3 and more (a 47 A cubic cell, a 79.1 x 79.1 x 37.9 A
// tetragonal one) refine like small ones: the test for a singular idealised
// matrix does not depend on the size of the cell.
TEST_F(Lsvec, LargeCellsRefine) {
  struct Case {
    int32 code;
    blref::Cell cell;
  };
  const Case cases[] = {
      {CRYSTAL_SYSTEM::CUBIC, {"cubic 47 A", 47.0, 47.0, 47.0, 90.0, 90.0, 90.0}},
      {CRYSTAL_SYSTEM::TETRAGONAL, {"tetragonal 79.1 x 79.1 x 37.9 A", 79.1, 79.1, 37.9, 90.0, 90.0, 90.0}},
  };
  const refref::Errors err{0.01, 0.005, 0.02, 0.02};
  for (const Case& k : cases) {
    const blref::Cell& c = k.cell;
    const blref::M3 U = blref::umatrix();
    const std::vector<blref::V3> hkl = refref::sphere(blref::ub(c, U), 40, 24);
    for (bool noisy : {false, true}) {
      SCOPED_TRACE(c.name + (noisy ? " noisy" : " exact"));
      RESET_RECORDS();
      platform::clear_boxes();
      refref::fill_list_of(c, U, hkl, 17, noisy ? err : refref::Errors{});
      ASSERT_EQ(REFLECTION_LIST.NREF, 40);
      ASSERT_GT(true_cell(c, 7), 1.0e5);
      int32 IERR = -1;
      LSVEC(k.code, IERR);
      EXPECT_EQ(IERR, 0);
      EXPECT_TRUE(platform::boxes().empty());
      expect_constraints_kept(k.code, c);
      for (int i : {1, 2, 3, 7}) {
        if (noisy) {
          EXPECT_LE(std::fabs(ORIENTATION.CELL(i) - true_cell(c, i)), 4.0 * ORIENTATION.CELLESD(i)) << "cell " << i;
        } else {
          EXPECT_NEAR(ORIENTATION.CELL(i), true_cell(c, i), 5e-5 * true_cell(c, i)) << "cell " << i;
        }
      }
    }
  }
}

TEST_F(Lsvec, UnconstrainedStageAloneChangesOnlyTheMatrix) {
  const blref::Cell c = blref::test_cells()[0];
  refref::fill_list(c, blref::umatrix(), 20, 3);
  ORIENTATION.CELL.fill(7.0f);
  ORIENTATION.CELLESD.fill(0.5f);
  int32 IERR = -1;
  LSVEC(CRYSTAL_SYSTEM::UNCONSTRAINED, IERR);
  EXPECT_EQ(IERR, 0);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  const blref::M3 ref = blref::ub(c);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], 1e-6);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(ORIENTATION.CELL(k), 7.0f);
    EXPECT_EQ(ORIENTATION.CELLESD(k), 0.5f);
  }
}

TEST_F(Lsvec, FailuresAndWhatTheyLeave) {
  struct Case {
    const char* name;
    blref::Cell cell;
    std::vector<blref::V3> hkl;
    int32 sys;
    int32 ierr;
    int32 ub_flag;  // after the call (it was 0)
    const char* box;
  };
  const blref::Cell ortho = blref::test_cells()[3];
  const Case cases[] = {
      {"dependent indices", ortho, {{1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, CRYSTAL_SYSTEM::ORTHORHOMBIC, 2, 0, ""},
      // Singular in the integers, not at the tolerance of the elimination.
      {"one plane, large indices", ortho, {{-4, -4, -4}, {-4, 0, -3}, {-4, 4, -2}}, CRYSTAL_SYSTEM::ORTHORHOMBIC, 2, 0, ""},
      {"code 7", ortho, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 7, 2, 0, ""},
      {"code -1", ortho, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, -1, 2, 0, ""},
      // 0 0 1 measured where 2 0 0 lies: c* comes out parallel to a*, and the
      // idealised matrix spans no volume.
      {"c* along a*", ortho, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}, CRYSTAL_SYSTEM::MONOCLINIC_B, 1, 1,
       "Normal Equations Matrix in LSVEC is Singular"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RESET_RECORDS();
    platform::clear_boxes();
    refref::fill_list_of(k.cell, blref::umatrix(), k.hkl, 9);
    if (std::string(k.name) == "c* along a*") {
      for (int i = 1; i <= 4; ++i) REFLECTION_LIST.ANGOBS(3, i) = REFLECTION_LIST.ANGOBS(4, i);
      REFLECTION_LIST.NREF = 3;
    }
    ORIENTATION.UB.fill(0.125f);
    ORIENTATION.CELL.fill(7.0f);
    ORIENTATION.CELLESD.fill(0.5f);
    int32 IERR = -5;
    LSVEC(k.sys, IERR);
    EXPECT_EQ(IERR, k.ierr);
    EXPECT_EQ(ORIENTATION.UB_FLAG, k.ub_flag);
    if (k.ub_flag == 0) {
      EXPECT_EQ(ORIENTATION.UB(1, 1), 0.125f);
    } else {
      EXPECT_NE(ORIENTATION.UB(1, 1), 0.125f);
    }
    for (int i = 1; i <= 7; ++i) {
      EXPECT_EQ(ORIENTATION.CELL(i), 7.0f);
      EXPECT_EQ(ORIENTATION.CELLESD(i), 0.5f);
    }
    if (*k.box) {
      ASSERT_EQ(platform::boxes().size(), 1u);
      EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
      EXPECT_EQ(platform::boxes()[0].text, k.box);
    } else {
      EXPECT_TRUE(platform::boxes().empty());
    }
  }
}

// The bordered system on its own: the number of free parameters per system,
// a refused code, and a normal matrix without information (only the
// constraints: rank 2 NCON, short of 9 + NCON).
TEST_F(Lsvec, SymmetryConstraintsCountsRanksAndCodes) {
  LSVEC_WORK.WORK_RCELL = Vec<float, 6>{{0.1f, 0.1f, 0.08f, 0.0f, 0.0f, 0.0f}};
  for (const System& s : SYSTEMS) {
    SCOPED_TRACE(s.code);
    LsvecWork& W = LSVEC_WORK;
    W.BORDERED_MATRIX.fill(0.0f);
    for (int b = 0; b < 3; ++b)
      for (int i = 1; i <= 3; ++i) W.BORDERED_MATRIX(3 * b + i, 3 * b + i) = 40.0f;
    for (int i = 1; i <= 9; ++i) W.NORMAL_RHS(i) = (i == 1 || i == 5 || i == 9) ? 40.0f : 0.0f;
    int32 IERR = -1, NFREE = -1;
    SYMMETRY_CONSTRAINTS(s.code, IERR, NFREE);
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(NFREE, s.nfree);
    // Normal equations of M = I with the identity meeting every constraint.
    for (int i = 1; i <= 9; ++i) EXPECT_NEAR(W.NORMAL_RHS(i), (i == 1 || i == 5 || i == 9) ? 1.0f : 0.0f, 1e-6) << i;

    W.BORDERED_MATRIX.fill(0.0f);
    SYMMETRY_CONSTRAINTS(s.code, IERR, NFREE);
    EXPECT_EQ(IERR, 1);
  }
  int32 IERR = -1, NFREE = -1;
  SYMMETRY_CONSTRAINTS(0, IERR, NFREE);
  EXPECT_EQ(IERR, 2);
  EXPECT_EQ(NFREE, -1);
  SYMMETRY_CONSTRAINTS(7, IERR, NFREE);
  EXPECT_EQ(IERR, 2);
}

// Every constraint type holds the relation of its system to first order:
// along any correction that meets the constraints, the metric of UB0 M moves
// only at second order in the step.
TEST_F(Lsvec, ConstraintTablesKeepEachSystemsMetricToFirstOrder) {
  for (const System& s : SYSTEMS) {
    const blref::Cell c = blref::test_cells()[s.cell];
    SCOPED_TRACE(c.name);
    const blref::Reciprocal r = blref::reciprocal(c);
    const double RC[6] = {r.as, r.bs, r.cs, r.cas, r.cbs, r.cgs};
    for (int i = 1; i <= 6; ++i) LSVEC_WORK.WORK_RCELL(i) = static_cast<float>(RC[i - 1]);
    // The constraints as rows of coefficients, from the tables and C1 to C15.
    const double as = r.as, bs = r.bs, cs = r.cs, cb = r.cbs, cg = r.cgs;
    const double C[16] = {0,       as / bs,      bs / as,  as / cs,           cs / as,           bs / cs,
                          cs / bs, 1,            -1,       bs * cg / cs,      -cs * cg / as,     (1 - cg * cg) * bs / cs,
                          as * cb / bs, -bs * cb / cs, (1 - cb * cb) * as / bs, 0};
    const int ncon = CONSTRAINT_TABLES.count[s.code];
    ASSERT_EQ(9 - ncon, s.nfree);
    // A correction in the null space of the constraints, by projecting a
    // fixed direction with Gram-Schmidt on the constraint rows.
    std::vector<std::array<double, 9>> rows;
    for (int k = 0; k < ncon; ++k) {
      const ConstraintType& t = CONSTRAINT_TABLES.type[CONSTRAINT_TABLES.types[s.code][k]];
      std::array<double, 9> row{};
      for (int m = 0; m < t.terms; ++m) row[t.parameter[m] - 1] += C[t.coefficient[m]];
      for (const auto& q : rows) {
        double d = 0;
        for (int i = 0; i < 9; ++i) d += row[i] * q[i];
        for (int i = 0; i < 9; ++i) row[i] -= d * q[i];
      }
      double n = 0;
      for (double v : row) n += v * v;
      ASSERT_GT(n, 1e-12) << "constraint " << k + 1 << " depends on the others";
      for (double& v : row) v /= std::sqrt(n);
      rows.push_back(row);
    }
    std::array<double, 9> e = {0.3, -0.7, 0.2, 0.5, -0.1, 0.9, -0.4, 0.6, 0.8};
    for (const auto& q : rows) {
      double d = 0;
      for (int i = 0; i < 9; ++i) d += e[i] * q[i];
      for (int i = 0; i < 9; ++i) e[i] -= d * q[i];
    }
    // Reciprocal metric of B0 (I + t e): the system's relations, as functions of t.
    const blref::M3 B0 = blref::bmatrix(c);
    auto defect = [&](double t) {
      blref::M3 M{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = (i == j ? 1.0 : 0.0) + t * e[3 * i + j];
      const blref::M3 X = blref::mul(B0, M);
      const blref::M3 G = blref::mul(blref::transpose(X), X);
      auto cosang = [&](int i, int j) { return G[i][j] / std::sqrt(G[i][i] * G[j][j]); };
      double d = std::fabs(cosang(1, 2) - r.cas);
      if (fixes_angle(s.code, 5)) d += std::fabs(cosang(0, 2) - r.cbs);
      if (fixes_angle(s.code, 6)) d += std::fabs(cosang(0, 1) - r.cgs);
      if (a_equals_b(s.code)) d += std::fabs(std::sqrt(G[0][0]) - std::sqrt(G[1][1])) / r.as;
      if (a_equals_c(s.code)) d += std::fabs(std::sqrt(G[0][0]) - std::sqrt(G[2][2])) / r.as;
      return d;
    };
    // Halving the step quarters the defect.
    const double d1 = defect(1e-3), d2 = defect(5e-4);
    EXPECT_LT(d1, 1e-5);
    EXPECT_NEAR(d1 / d2, 4.0, 0.5);
  }
}

}  // namespace
}  // namespace kalvoro
