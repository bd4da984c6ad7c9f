// Eight-position centring: groups generated from known true angles, zero
// errors and offset patterns, the grouping of the list, the log report and
// the replaced list.
#include "geometry/zref.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bl_reference.h"
#include "platform/backend.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/log_capture.h"

namespace kalvoro {
namespace {

// A reflection seen at the eight equivalent settings, with zero errors of the
// 2theta, omega and chi circles added to every reading.
struct EightPositions {
  double T = 40.5, W = 3.25, C = 25.5, P = 60.0;  // true setting, degrees
  double zt = 0.0, zw = 0.0, zc = 0.0;            // zero errors of the circle readings
  std::array<int, 3> hkl{1, 2, 3};

  // The true setting k (1..8): the same diffraction vector (k odd) or its
  // negative (k even). Omega is counted from the bisecting position, so the
  // omega circle itself stands at 2theta / 2 + omega.
  blref::Angles truth(int k) const {
    const double s = ZREF_TWOTHETA_SIGN[k - 1], o = ZREF_OMEGA_SIGN[k - 1];
    static const double chi_turn[8] = {0, 0, 180, 180, 180, 180, 0, 0};
    static const double chi_sign[8] = {1, 1, 1, 1, -1, -1, -1, -1};
    static const double phi_turn[8] = {0, 0, 0, 0, 180, 180, 180, 180};
    return {s * T, o * W, chi_turn[k - 1] + chi_sign[k - 1] * C, P + phi_turn[k - 1]};
  }

  // What the diffractometer reads: each circle off by its zero error.
  blref::Angles reading(int k) const {
    const blref::Angles a = truth(k);
    const double twotheta = a[0] + zt;
    const double omega_circle = a[0] / 2.0 + a[1] + zw;
    return {twotheta, omega_circle - twotheta / 2.0, a[2] + zc, a[3]};
  }
};

void put(int row, const std::array<int, 3>& hkl, const blref::Angles& a, float fwhm = 0.0f,
         float esd = 0.0f) {
  for (int j = 1; j <= 3; ++j) REFLECTION_LIST.HKLREF(row, j) = hkl[j - 1];
  for (int j = 1; j <= 4; ++j) REFLECTION_LIST.ANGOBS(row, j) = static_cast<float>(a[j - 1]);
  REFLECTION_LIST.ANGOBS(row, 5) = fwhm;
  REFLECTION_LIST.ANGOBS(row, 6) = esd;
}

// Appends the eight readings of g to the list, the even ones with negated indices.
void append(const EightPositions& g, float fwhm = 0.0f, float esd = 0.0f) {
  for (int k = 1; k <= 8; ++k) {
    const int sign = (k % 2 == 0) ? -1 : 1;
    const std::array<int, 3> h{sign * g.hkl[0], sign * g.hkl[1], sign * g.hkl[2]};
    put(++REFLECTION_LIST.NREF, h, g.reading(k), fwhm + 0.001f * static_cast<float>(k), esd);
  }
}

Mat<float, 8, 4> settings(const EightPositions& g) {
  Mat<float, 8, 4> S;
  for (int k = 1; k <= 8; ++k) {
    const blref::Angles a = g.reading(k);
    for (int j = 1; j <= 4; ++j) S(k, j) = static_cast<float>(a[j - 1]);
  }
  return S;
}

Vec<float, 4> ones() {
  Vec<float, 4> U;
  U.fill(1.0f);
  return U;
}

class Zref : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::set_backend(nullptr);
    platform::reset();
  }
  void TearDown() override { platform::reset(); }
};

TEST(ZrefGenerator, TheEightSettingsDiffractTheIndicesOrTheirNegatives) {
  // The generator's settings are truly equivalent: at (2theta, omega, chi, phi)
  // of each, Busing and Levy's rotation brings +x or -x onto the diffraction
  // position, x being the vector of setting 1.
  const EightPositions g;
  const blref::V3 x1 = blref::vector_of_angles(g.truth(1), 0.71073);
  for (int k = 2; k <= 8; ++k) {
    const blref::V3 xk = blref::vector_of_angles(g.truth(k), 0.71073);
    const double sign = (k % 2 == 0) ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xk[i], sign * x1[i], 1e-12) << "setting " << k;
  }
}

TEST(CalcOffsets, ZeroErrorsAndTrueAnglesAreRecoveredExactly) {
  // Dyadic angles and errors: every sum of the formulas is exact in 32 bits.
  struct Case {
    const char* name;
    double zt, zw, zc;
  } cases[] = {
      {"no errors", 0, 0, 0},
      {"all three circles off", 0.125, -0.0625, 0.25},
      {"large errors", -0.5, 0.375, -1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EightPositions g;
    g.zt = c.zt;
    g.zw = c.zw;
    g.zc = c.zc;
    Mat<float, 8, 4> S = settings(g);
    Vec<float, 10> RES;
    int32 IERR = -1;
    CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);
    ASSERT_EQ(IERR, ZREF_ERROR::NONE);
    EXPECT_EQ(RES(1), 40.5f);
    EXPECT_EQ(RES(2), 3.25f);
    EXPECT_EQ(RES(3), 25.5f);
    EXPECT_EQ(RES(4), static_cast<float>(c.zt));
    EXPECT_EQ(RES(5), static_cast<float>(c.zw));
    EXPECT_EQ(RES(6), static_cast<float>(c.zc));
    for (int i = 7; i <= 10; ++i) EXPECT_EQ(RES(i), 0.0f) << "offset/delta-H " << i;
  }
}

TEST(CalcOffsets, RealisticAnglesAreRecoveredToThePrecisionOf32Bits) {
  EightPositions g;
  g.T = 37.8614;
  g.W = -2.417;
  g.C = -63.208;
  g.P = 141.75;
  g.zt = 0.0213;
  g.zw = -0.0371;
  g.zc = 0.1147;
  Mat<float, 8, 4> S = settings(g);
  Vec<float, 10> RES;
  int32 IERR = -1;
  CALC_OFFSETS(S, ones(), 173.0f, 210.0f, RES, IERR);
  ASSERT_EQ(IERR, 0);
  const double expected[] = {g.T, g.W, g.C, g.zt, g.zw, g.zc, 0, 0, 0, 0};
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(RES(i), expected[i - 1], 2e-4) << "result " << i;
}

TEST(CalcOffsets, ChiGivenAsTheEquivalentAngle360LowerIsBroughtBack) {
  // Settings 3-6 written in -180..180: chi + 180 as chi - 180, 180 - chi as -180 - chi.
  EightPositions g;
  g.zc = 0.25;
  Mat<float, 8, 4> S = settings(g);
  for (int k = 3; k <= 6; ++k) S(k, 3) -= 360.0f;
  Vec<float, 10> RES;
  int32 IERR = -1;
  CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);
  ASSERT_EQ(IERR, 0);
  EXPECT_EQ(RES(3), 25.5f);
  EXPECT_EQ(RES(6), 0.25f);
  for (int k = 3; k <= 6; ++k) EXPECT_EQ(S(k, 3), static_cast<float>(g.reading(k)[2])) << "setting " << k;
}

TEST(CalcOffsets, DifferencePatternsGiveTheOffsetsInThePhiAxisFrame) {
  // Sums that the zero errors and true angles cannot make: omega readings off
  // by +-d1 in the pattern of B1 and +-d2 in that of B2, chi readings by +-e in
  // the pattern of A2. They stand for a displacement V = (d1 R2 / cos theta,
  // d2 R2 / sin theta, 2 e sin theta / cos omega / (1/R1 + 1/R2)) in radians
  // of the laboratory frame, which the goniometer rotation of Busing and Levy
  // at the true setting takes back into the phi-axis frame: x = R^T V.
  const double b1[8] = {1, 1, -1, -1, 1, 1, -1, -1}, b2[8] = {1, -1, -1, 1, -1, 1, 1, -1};
  const double a2[8] = {1, -1, 1, -1, -1, 1, -1, 1}, a1[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
  const double d1 = 0.03125, d2 = -0.015625, e = 0.0625, h = 0.5;
  const double R1 = 180.0, R2 = 220.0;
  EightPositions g;
  g.T = 52.0;
  g.W = 4.0;
  g.C = 33.0;
  g.P = -20.0;
  Mat<float, 8, 4> S = settings(g);
  for (int k = 1; k <= 8; ++k) {
    S(k, 2) += static_cast<float>(d1 * b1[k - 1] + d2 * b2[k - 1]);
    S(k, 3) += static_cast<float>(e * a2[k - 1] + h * a1[k - 1]);
  }
  Vec<float, 10> RES;
  int32 IERR = -1;
  CALC_OFFSETS(S, ones(), static_cast<float>(R2), static_cast<float>(R1), RES, IERR);
  ASSERT_EQ(IERR, 0);
  EXPECT_NEAR(RES(1), 52.0, 1e-4);
  EXPECT_NEAR(RES(2), 4.0, 1e-4);
  EXPECT_NEAR(RES(3), 33.0, 1e-4);

  const double rad = 57.295;  // the formulas' own degree factor
  const double th = 26.0 / rad, om = 4.0 / rad;
  const blref::V3 V = {d1 * R2 / std::cos(th) / rad, d2 * R2 / std::sin(th) / rad,
                       2.0 * e * std::sin(th) / std::cos(om) / (1.0 / R1 + 1.0 / R2) / rad};
  const blref::M3 Rt = blref::transpose(blref::goniometer(4.0, 33.0, -20.0));
  const blref::V3 x = blref::mul(Rt, V);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(RES(7 + i), x[i], 2e-4 * std::fabs(x[i]) + 1e-6) << "offset " << i + 1;
  EXPECT_NEAR(RES(10), -(2.0 * R1 * h * std::sin(th) / std::cos(om) / rad), 1e-3);
}

TEST(CalcOffsets, SignAndChiTestsNameTheirFault) {
  struct Case {
    const char* name;
    int row, col;
    float value;  // replaces S(row, col)
    int32 ierr;
  } cases[] = {
      {"2theta of setting 2 positive", 2, 1, 40.5f, ZREF_ERROR::TWOTHETA_SIGNS},
      {"2theta of setting 8 negative", 8, 1, -40.5f, ZREF_ERROR::TWOTHETA_SIGNS},
      {"omega of setting 3 positive", 3, 2, 3.0f, ZREF_ERROR::OMEGA_SIGNS},
      {"chi of setting 4 six degrees from setting 3", 4, 3, 211.5f, ZREF_ERROR::CHI_PAIR},
      {"chi of setting 7 off by more than 5", 7, 3, -31.0f, ZREF_ERROR::CHI_PAIR},
      {"2theta of setting 4 exactly 0 counts as positive", 4, 1, 0.0f, ZREF_ERROR::NONE},
      {"chi pair differing by exactly 5 passes", 2, 3, 30.5f, ZREF_ERROR::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat<float, 8, 4> S = settings(EightPositions{});
    S(c.row, c.col) = c.value;
    Vec<float, 10> RES;
    RES.fill(7.0f);
    int32 IERR = -1;
    CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);
    EXPECT_EQ(IERR, c.ierr);
    if (c.ierr != 0) {
      for (int i = 1; i <= 10; ++i) EXPECT_EQ(RES(i), 0.0f);
    }
  }
}

TEST(CalcOffsets, OmegaSignsAreNotTestedNearTheBisectingPosition) {
  for (float w1 : {1.0f, -1.0f, 0.5f}) {
    Mat<float, 8, 4> S = settings(EightPositions{});
    S(1, 2) = w1;
    S(3, 2) = 2.0f;  // the wrong sign, which only a tested group notices
    Vec<float, 10> RES;
    int32 IERR = -1;
    CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);
    EXPECT_EQ(IERR, 0) << "omega of setting 1 = " << w1;
  }
  Mat<float, 8, 4> S = settings(EightPositions{});
  S(1, 2) = 1.0001f;
  S(3, 2) = 2.0f;
  Vec<float, 10> RES;
  int32 IERR = -1;
  CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);
  EXPECT_EQ(IERR, ZREF_ERROR::OMEGA_SIGNS);
}

TEST(CalcOffsets, NonFiniteChiEndsTheAdjustment) {
  for (float bad : {std::nanf(""), -INFINITY}) {
    Mat<float, 8, 4> S = settings(EightPositions{});
    S(3, 3) = bad;
    S(4, 3) = bad;  // a pair of equal NaNs fails no pair test (NaN > 5 is false)
    Vec<float, 10> RES;
    int32 IERR = -1;
    CALC_OFFSETS(S, ones(), 200.0f, 200.0f, RES, IERR);  // returns: no endless turn by 360
    EXPECT_EQ(IERR, 0);
  }
}

TEST_F(Zref, GroupsOfTheListAreCentredAndReplaceIt) {
  EightPositions a;
  a.hkl = {-1, -2, -3};
  a.zt = 0.125;
  a.zw = -0.0625;
  a.zc = 0.25;
  EightPositions b = a;
  b.hkl = {2, 0, 4};
  b.T = 60.0;
  b.W = -4.5;
  b.C = -12.0;
  b.P = 100.0;
  append(a, 0.30f, 0.01f);  // entries 1..8, FWHM 0.301 .. 0.308
  append(b, 0.40f, 0.02f);  // entries 9..16, FWHM 0.401 .. 0.408
  ZREF_GROUPS();

  ASSERT_EQ(REFLECTION_LIST.NREF, 2);
  const int32 h1[3] = {-1, -2, -3}, h2[3] = {2, 0, 4};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(REFLECTION_LIST.HKLREF(1, j), h1[j - 1]);
    EXPECT_EQ(REFLECTION_LIST.HKLREF(2, j), h2[j - 1]);
  }
  const float true1[4] = {40.5f, 3.25f, 25.5f, 60.0f}, true2[4] = {60.0f, -4.5f, -12.0f, 100.0f};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, j), true1[j - 1]) << "column " << j;
    EXPECT_EQ(REFLECTION_LIST.ANGOBS(2, j), true2[j - 1]) << "column " << j;
  }
  // Each group keeps the width of its own first entry (entries 1 and 9), not
  // that of the old list row it lands in (row 2 held entry 2's width).
  EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, 5), 0.301f);
  EXPECT_EQ(REFLECTION_LIST.ANGOBS(2, 5), 0.401f);
  EXPECT_EQ(REFLECTION_LIST.ANGOBS(2, 6), 0.02f);

  ASSERT_FALSE(platform::boxes().empty());
  const platform::BoxRecord& box = platform::boxes().back();
  EXPECT_EQ(box.title, "KALVORO");
  EXPECT_EQ(box.text, "    2 Reflection groups processed by Zref" + std::string(9, ' '));
  EXPECT_EQ(box.text.size(), 50u);
  EXPECT_EQ(box.icon, 3);
  EXPECT_EQ(box.buttons, 0);
}

TEST_F(Zref, GroupingOfTheListTableOfCases) {
  // Each case lays out the list as runs of entries of one reflection; a run of
  // eight is a group. Returns the groups kept.
  const EightPositions g;
  EightPositions other = g;
  other.hkl = {0, 4, 1};
  struct Case {
    const char* name;
    std::vector<std::pair<const EightPositions*, int>> runs;  // reflection, entries of it
    int32 groups;
  } cases[] = {
      {"sixteen entries of one reflection: two groups", {{&g, 16}}, 2},
      {"seven then another reflection's eight: the seven are dropped", {{&g, 7}, {&other, 8}}, 1},
      {"eight then seven at the end: the seven are dropped", {{&g, 8}, {&other, 7}}, 1},
      {"a single stray entry between two groups", {{&g, 8}, {&other, 1}, {&g, 8}}, 2},
      {"nothing but strays", {{&g, 3}, {&other, 3}, {&g, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    platform::reset();
    for (const auto& [refl, count] : c.runs) {
      for (int i = 0; i < count; ++i) {
        const int k = i % 8 + 1;
        const int sign = (k % 2 == 0) ? -1 : 1;
        const std::array<int, 3> h{sign * refl->hkl[0], sign * refl->hkl[1], sign * refl->hkl[2]};
        put(++REFLECTION_LIST.NREF, h, refl->reading(k));
      }
    }
    const int32 before = REFLECTION_LIST.NREF;
    const float first_two_theta = REFLECTION_LIST.ANGOBS(1, 1);
    ZREF_GROUPS();
    ASSERT_FALSE(platform::boxes().empty());
    if (c.groups == 0) {
      EXPECT_EQ(REFLECTION_LIST.NREF, before);  // the list is left as it was
      EXPECT_EQ(REFLECTION_LIST.ANGOBS(1, 1), first_two_theta);
      EXPECT_EQ(platform::boxes().back().text, "No reflections processed by ZREF");
    } else {
      EXPECT_EQ(REFLECTION_LIST.NREF, c.groups);
      for (int i = 1; i <= c.groups; ++i) EXPECT_NEAR(REFLECTION_LIST.ANGOBS(i, 1), 40.5f, 1e-5);
    }
  }
}

TEST_F(Zref, LogReportsEveryGroupWithItsSettingsAndResultsOrItsError) {
  EightPositions a;
  a.zt = 0.125;
  a.zw = -0.0625;
  a.zc = 0.25;
  append(a);
  EightPositions bad = a;
  bad.hkl = {3, 1, 0};
  append(bad);
  REFLECTION_LIST.ANGOBS(10, 1) = 12.0f;  // setting 2 of the second group at positive 2theta
  testing::LogCapture log;
  ZREF_GROUPS();
  const std::vector<std::string> got = log.lines();
  // Each record loses its first character, the log's carriage control.
  const std::vector<std::string> expected = {
      "",
      std::string(79, '*'),
      "         OUTPUT FROM ZREF",
      "",
      "",
      "Results For Reflection No.  1 : hkl=     1    2    3",
      "                     2Theta    Omega      Chi      Phi",
      "                    40.6250    3.1250   25.7500   60.0000",
      "                   -40.3750    3.1250   25.7500   60.0000",
      "                   -40.3750   -3.3750  205.7500   60.0000",
      "                    40.6250   -3.3750  205.7500   60.0000",
      "                    40.6250   -3.3750  154.7500  240.0000",
      "                   -40.3750   -3.3750  154.7500  240.0000",
      "                   -40.3750    3.1250  -25.2500  240.0000",
      "                    40.6250    3.1250  -25.2500  240.0000",
      "",
      "",
      "    TRUE ANGLES:    40.5000    3.2500   25.5000   60.0000",
      "         ZEROES:     0.1250   -0.0625    0.2500",
      "CRYSTAL OFFSETS:     0.0000    0.0000    0.0000",
      "        DELTA-H:     0.0000",
      "",
      "Results For Reflection No.  2 : hkl=     3    1    0",
      "                     2Theta    Omega      Chi      Phi",
      "                    40.6250    3.1250   25.7500   60.0000",
      "                    12.0000    3.1250   25.7500   60.0000",
      "                   -40.3750   -3.3750  205.7500   60.0000",
      "                    40.6250   -3.3750  205.7500   60.0000",
      "                    40.6250   -3.3750  154.7500  240.0000",
      "                   -40.3750   -3.3750  154.7500  240.0000",
      "                   -40.3750    3.1250  -25.2500  240.0000",
      "                    40.6250    3.1250  -25.2500  240.0000",
      "",
      "",
      " SUBROUTINE CALC_OFFSETS RETURNED IERR = 1",
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(REFLECTION_LIST.NREF, 1);
  EXPECT_EQ(platform::boxes().back().text.substr(0, 41), "    1 Reflection groups processed by Zref");
}

TEST_F(Zref, GroupNumbersAbove99AreWrittenWhole) {
  for (int i = 0; i < 101; ++i) {
    EightPositions g;
    g.hkl = {1 + i % 7, i / 7, 2};
    append(g);
  }
  testing::LogCapture log;
  ZREF_GROUPS();
  const std::vector<std::string> got = log.lines();
  int heads = 0;
  for (const std::string& line : got) {
    if (line.rfind("Results For Reflection No. ", 0) != 0) continue;
    ++heads;
    const std::string number = line.substr(27, line.find(" : hkl=") - 27);
    EXPECT_EQ(number, (heads < 10 ? " " : "") + std::to_string(heads)) << line;
  }
  EXPECT_EQ(heads, 101);
  EXPECT_EQ(REFLECTION_LIST.NREF, 101);
}

TEST_F(Zref, ListCountsOutsideTheStorageReadNoMissingRow) {
  for (int32 nref : {-5, MAX_REFLECTIONS + 7}) {
    RESET_RECORDS();
    REFLECTION_LIST.NREF = nref;
    ZREF_GROUPS();  // the sanitizer build checks every index
    EXPECT_EQ(REFLECTION_LIST.NREF, nref);
  }
}

}  // namespace
}  // namespace kalvoro
