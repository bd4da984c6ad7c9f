// MATINV, LUDCMP, LU_BACKSUBST and GAUSS_JORDAN against inverses, determinants
// and solutions computed in double precision by the textbook elimination below.
#include "geometry/linear_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/model.h"

namespace kalvoro {
namespace {

// Column-major n x n matrix in double, the reference side.
struct RefMatrix {
  int n;
  std::vector<double> a;
  double operator()(int i, int j) const { return a[(i - 1) + (j - 1) * n]; }
  double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * n]; }
};

// Inverse and determinant by Gaussian elimination with partial pivoting, in
// double. Returns false for an exactly singular matrix.
bool ref_inverse(const std::vector<float>& A, int n, std::vector<double>& inv, double& det) {
  RefMatrix m{n, std::vector<double>(A.begin(), A.end())};
  RefMatrix e{n, std::vector<double>(n * n, 0.0)};
  for (int i = 1; i <= n; ++i) e(i, i) = 1.0;
  det = 1.0;
  for (int k = 1; k <= n; ++k) {
    int p = k;
    for (int i = k + 1; i <= n; ++i)
      if (std::fabs(m(i, k)) > std::fabs(m(p, k))) p = i;
    if (m(p, k) == 0.0) return false;
    if (p != k) {
      det = -det;
      for (int j = 1; j <= n; ++j) {
        std::swap(m(p, j), m(k, j));
        std::swap(e(p, j), e(k, j));
      }
    }
    det *= m(k, k);
    const double d = m(k, k);
    for (int j = 1; j <= n; ++j) {
      m(k, j) /= d;
      e(k, j) /= d;
    }
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double f = m(i, k);
      for (int j = 1; j <= n; ++j) {
        m(i, j) -= f * m(k, j);
        e(i, j) -= f * e(k, j);
      }
    }
  }
  inv = e.a;
  return true;
}

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// A table of regular matrices: fixed ones with pivoting traps and seeded
// random ones of every order from 1 to 6, kept well conditioned by a
// dominant diagonal of either sign.
struct Case {
  const char* name;
  int n;
  std::vector<float> a;  // column-major
};

std::vector<Case> regular_cases() {
  std::vector<Case> cases = {
      {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"zero leading pivot", 3, {0, 2, 1, 1, 1, 0, 3, 0, 2}},
      {"row scales 1e-3 to 1e3", 3, {1e-3f, 2.0f, 500.0f, 2e-3f, -1.0f, 900.0f, 5e-4f, 3.0f, -1000.0f}},
      // Largest elements off the diagonal, pivot rows and columns differing
      // (first pivot at row 2, column 3): the interchanges must be undone.
      {"pivots off the diagonal", 4,
       {1.0f, 0.3f, 2.0f, -0.6f, 0.5f, 0.1f, 0.7f, 5.0f, 0.2f, 6.0f, 0.4f, 0.1f, -3.0f, 0.2f, 0.9f, 0.3f}},
      {"pivots 2 -2 0.5", 3, {2, 0, 0, 0, -2, 0, 0, 0, 0.5f}},
      {"UB-like triclinic", 3,
       {0.1176f, 0.0113f, -0.0205f, -0.0188f, 0.0985f, 0.0071f, 0.0222f, -0.0137f, 0.0839f}},
      {"four with omega zero", 4, {4, 1, 0, 2, 1, 3, 1, 0, 0, 1, 5, 1, 2, 0, 1, 6}},
  };
  std::mt19937 gen(20261217);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int n = 1; n <= 6; ++n) {
    for (int rep = 0; rep < 3; ++rep) {
      Case c{"random", n, std::vector<float>(n * n)};
      for (float& x : c.a) x = u(gen);
      for (int i = 0; i < n; ++i) c.a[i + i * n] += (rep == 1 ? -1.0f : 1.0f) * static_cast<float>(n);
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(Matinv, InverseAndDeterminantMatchDoubleReference) {
  for (const Case& c : regular_cases()) {
    SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(c.n));
    std::vector<double> inv;
    double det = 0.0;
    ASSERT_TRUE(ref_inverse(c.a, c.n, inv, det));
    std::vector<float> ainv(c.n * c.n, -7.0f);
    float DET = 0.0f;
    MATINV(c.a.data(), ainv.data(), DET, c.n);
    EXPECT_NEAR(DET, det, 1e-5 * std::fabs(det));
    const double scale = max_abs(inv);
    for (int k = 0; k < c.n * c.n; ++k) EXPECT_NEAR(ainv[k], inv[k], 2e-5 * scale) << "element " << k;
  }
}

TEST(Matinv, InverseMayOverwriteTheMatrix) {
  std::vector<float> a = {4, 1, 0, 2, 1, 3, 1, 0, 0, 1, 5, 1, 2, 0, 1, 6};
  std::vector<double> inv;
  double det = 0.0;
  ASSERT_TRUE(ref_inverse(a, 4, inv, det));
  float DET = 0.0f;
  MATINV(a.data(), a.data(), DET, 4);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], inv[k], 1e-5);
}

TEST(Matinv, ExchangedRowsInvertToThemselvesWithNegativeDeterminant) {
  const std::vector<float> p = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  std::vector<float> inv(9);
  float DET = 0.0f;
  MATINV(p.data(), inv.data(), DET, 3);
  EXPECT_EQ(DET, -1.0f);
  EXPECT_EQ(inv, p);
}

TEST(Matinv, ZeroRowLeavesInverseUntouchedAndDeterminantZero) {
  const std::vector<float> a = {1, 0, 4, 2, 0, 5, 3, 0, 6};  // row 2 is zero
  std::vector<float> inv(9, 42.0f);
  float DET = 5.0f;
  platform::clear_boxes();
  MATINV(a.data(), inv.data(), DET, 3);
  EXPECT_EQ(DET, 0.0f);
  EXPECT_EQ(inv, std::vector<float>(9, 42.0f));
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].source, platform::BoxRecord::ERROR);
  EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
  EXPECT_EQ(platform::boxes()[0].text, "Singular matrix in LUDCMP");
}

TEST(Matinv, EqualRowsGiveTinyDeterminantNotZero) {
  // Rows 1 and 3 equal, no zero row: the zero pivot becomes 1e-20.
  const std::vector<float> a = {1, 4, 1, 2, 5, 2, 3, 6, 3};
  std::vector<float> inv(9);
  float DET = 0.0f;
  platform::clear_boxes();
  MATINV(a.data(), inv.data(), DET, 3);
  EXPECT_TRUE(platform::boxes().empty());
  EXPECT_NE(DET, 0.0f);
  EXPECT_LT(std::fabs(DET), 1e-18f);
  EXPECT_GT(max_abs(std::vector<double>(inv.begin(), inv.end())), 1e15);
}

// LUDCMP of a packed n x n matrix in the 6 x 6 work storage MATINV uses.
struct LuRun {
  float W[36] = {};
  int32 INDX[6] = {};
  float D = 0;
  int32 IERR = -1;
};

LuRun run_lu(const std::vector<float>& packed, int n) {
  LuRun r;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r.W[i + 6 * j] = packed[i + n * j];
  LUDCMP(r.W, r.INDX, n, r.D, r.IERR);
  return r;
}

TEST(Ludcmp, EqualScaledCandidatesTakeTheLaterRow) {
  // Rows (2, 1) and (1, 1): column 1 scaled gives 2 x (1/2) = 1 and 1 x (1/1) = 1.
  const LuRun r = run_lu({2, 1, 1, 1}, 2);
  EXPECT_EQ(r.IERR, 0);
  EXPECT_EQ(r.INDX[0], 2);
  EXPECT_EQ(r.D, -1.0f);
}

TEST(Ludcmp, ZeroColumnPivotsOnLastRowAndBecomesTiny) {
  // Rows (1, 2, 3), (0, 0, 4), (0, 0, 5): column 2 below the diagonal is zero
  // after step 1, so rows 2 and 3 are exchanged (the last row reaching the
  // maximum 0) and the pivot becomes 1e-20.
  const LuRun r = run_lu({1, 0, 0, 2, 0, 0, 3, 4, 5}, 3);
  EXPECT_EQ(r.IERR, 0);
  EXPECT_EQ(r.INDX[0], 1);
  EXPECT_EQ(r.INDX[1], 3);
  EXPECT_EQ(r.W[1 + 6 * 1], 1.0E-20f);
  EXPECT_EQ(r.D, -1.0f);
}

TEST(LuBacksubst, SolvesWithPermutationAndLeadingZeros) {
  // Right-hand side (0, 0, 1) exercises the skip of leading zeros.
  const std::vector<float> a = {0, 2, 1, 1, 1, 0, 3, 0, 2};
  std::vector<double> inv;
  double det = 0.0;
  ASSERT_TRUE(ref_inverse(a, 3, inv, det));
  LuRun r = run_lu(a, 3);
  float b[3] = {0, 0, 1};
  LU_BACKSUBST(r.W, r.INDX, 3, b);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], inv[i + 3 * 2], 1e-6);
}

// GAUSS_JORDAN on storage with leading dimension LDA and N + M columns, guard
// values in the rows beyond N.
struct GjRun {
  std::vector<float> a;
  float DET = 0;
  int32 RANK = -1;
  int32 IWORK[255] = {};
};

GjRun run_gj(const std::vector<float>& packed, int n, int lda, const std::vector<float>& rhs, int m,
             float eps = 1.0E-6f) {
  GjRun r;
  r.a.assign(static_cast<std::size_t>(lda) * (n + m), 99.0f);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) r.a[i + j * lda] = packed[i + j * n];
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) r.a[i + (n + j) * lda] = rhs[i + j * n];
  GAUSS_JORDAN(r.a.data(), n, lda, r.DET, r.RANK, eps, r.IWORK, m);
  return r;
}

TEST(GaussJordan, InverseSolutionsAndDeterminantMatchDoubleReference) {
  for (const Case& c : regular_cases()) {
    for (int lda : {c.n, 15}) {
      SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(c.n) + " lda=" + std::to_string(lda));
      std::vector<double> inv;
      double det = 0.0;
      ASSERT_TRUE(ref_inverse(c.a, c.n, inv, det));
      std::vector<float> rhs(2 * c.n);
      for (int i = 0; i < 2 * c.n; ++i) rhs[i] = 0.5f * static_cast<float>(i) - 1.25f;
      GjRun r = run_gj(c.a, c.n, lda, rhs, 2);
      ASSERT_EQ(r.RANK, c.n);
      EXPECT_NEAR(r.DET, det, 1e-5 * std::fabs(det));
      const double scale = max_abs(inv);
      for (int j = 0; j < c.n; ++j)
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(r.a[i + j * lda], inv[i + j * c.n], 2e-5 * scale);
      for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < c.n; ++i) {
          double x = 0.0;
          for (int k = 0; k < c.n; ++k) x += inv[i + k * c.n] * rhs[k + s * c.n];
          EXPECT_NEAR(r.a[i + (c.n + s) * lda], x, 5e-5 * (1.0 + std::fabs(x)) * scale);
        }
      }
      for (int j = 0; j < c.n + 2; ++j)
        for (int i = c.n; i < lda; ++i) EXPECT_EQ(r.a[i + j * lda], 99.0f) << "row beyond N written";
    }
  }
}

TEST(GaussJordan, PivotRecordTakesLowestColumnThenLowestRowAmongEqualMagnitudes) {
  // Magnitude 2 at (2,1), (1,2) and (3,3): column 1 is searched first.
  GjRun r = run_gj({1, -2, 0, 2, 1, 0, 0, 0, 2}, 3, 3, {}, 0);
  ASSERT_EQ(r.RANK, 3);
  EXPECT_EQ(r.IWORK[0], 256 * 2 + 1);
}

TEST(GaussJordan, RankStopsAtTheToleranceAndEqualToleranceIsAccepted) {
  const float eps = 1.0E-6f;
  const float below = std::nextafter(eps, 0.0f);
  struct RankCase {
    const char* name;
    std::vector<float> a;
    int32 rank;
  };
  const RankCase cases[] = {
      {"last pivot equal to EPS", {1, 0, 0, 0, 1, 0, 0, 0, eps}, 3},
      {"last pivot just below EPS", {1, 0, 0, 0, 1, 0, 0, 0, below}, 2},
      {"equal rows", {1, 4, 1, 2, 5, 2, 3, 6, 3}, 2},
      {"rank one", {1, 2, 3, 2, 4, 6, 3, 6, 9}, 1},
  };
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.name);
    GjRun r = run_gj(c.a, 3, 3, {}, 0, eps);
    EXPECT_EQ(r.RANK, c.rank);
  }
  GjRun tiny = run_gj({below, 0, 0, 0, below, 0, 0, 0, below}, 3, 3, {}, 0, eps);
  EXPECT_EQ(tiny.RANK, 0);
  EXPECT_EQ(tiny.DET, 1.0f);
}

TEST(GaussJordan, OverflowGuardStopsOnlyBeforeALargePositivePivot) {
  // The first two pivots (1.5e19 then 1e19) bring DET to 1.5e38 > 1e38; the
  // third pivot decides.
  struct GuardCase {
    float third;
    int32 rank;
  };
  for (const GuardCase& c : {GuardCase{2.0f, 2}, GuardCase{-2.0f, 3}, GuardCase{0.5f, 3}}) {
    SCOPED_TRACE(c.third);
    GjRun r = run_gj({1e19f, 0, 0, 0, 1.5e19f, 0, 0, 0, c.third}, 3, 3, {}, 0);
    EXPECT_EQ(r.RANK, c.rank);
    if (r.RANK == 3) {
      EXPECT_FLOAT_EQ(r.a[8], 1.0f / c.third);
      EXPECT_FLOAT_EQ(r.DET, 1.5e38f * c.third);
    } else {
      EXPECT_FLOAT_EQ(r.DET, 1.5e38f);
    }
  }
}

TEST(OrderOutOfRange, RefusedWithoutTouchingTheResult) {
  platform::clear_boxes();
  std::vector<float> a(49, 1.0f), inv(49, 42.0f);
  for (int i = 0; i < 7; ++i) a[i + 7 * i] = 3.0f;
  float DET = 5.0f;
  MATINV(a.data(), inv.data(), DET, 7);
  EXPECT_EQ(DET, 0.0f);
  EXPECT_EQ(inv, std::vector<float>(49, 42.0f));
  EXPECT_TRUE(platform::boxes().empty());

  // 256 x 256: the pivot record 256 p + q could not tell rows from columns.
  std::vector<float> big(256 * 256, 0.0f);
  for (int i = 0; i < 256; ++i) big[i + 256 * i] = 1.0f;
  std::vector<int32> iwork(256);
  int32 RANK = -1;
  GAUSS_JORDAN(big.data(), 256, 256, DET, RANK, 1.0E-6f, iwork.data(), 0);
  EXPECT_EQ(RANK, 0);
}

}  // namespace
}  // namespace kalvoro
