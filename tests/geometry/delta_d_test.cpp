// The delta-d/d table and statistics against a cell of known scale error,
// and the axes of its plot.
#include "geometry/delta_d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bl_reference.h"
#include "records/records.h"
#include "support/log_capture.h"

namespace kalvoro {
namespace {

constexpr double LAMBDA = 0.71073;  // Mo K-alpha1, Angstrom

// 2theta (degrees) of hkl in a cell, from 1/d = |B h| (Busing and Levy).
double twotheta_of(const blref::Cell& cell, int h, int k, int l) {
  // The length of B h is 1/d, so Bragg's law gives sin(theta) = lambda / (2 d); the result is
  // doubled and turned from radians into degrees with blref::RAD.
  const blref::V3 x = blref::mul(blref::bmatrix(cell), blref::hkl_vector(h, k, l));
  // Past the Bragg limit the argument of asin exceeds 1 and std::asin returns NaN.
  return 2.0 * std::asin(blref::norm(x) * LAMBDA / 2.0) / blref::RAD;
}

class DeltaD : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    // The table computes its calculated 2theta at this wavelength, so it must match the LAMBDA
    // that twotheta_of uses, or every delta-d/d picks up a spurious offset.
    INSTRUMENT.WAVEL(1) = static_cast<float>(LAMBDA);
    // RCELL of the monoclinic test cell, as "Calc UB" leaves it.
    cell_ = blref::test_cells()[1];
    // RCELL holds a*, b*, c* and the reciprocal angles in degrees, so the reciprocal cosines are
    // turned back into angles with acos.
    const blref::Reciprocal r = blref::reciprocal(cell_);
    ORIENTATION.RCELL = Vec<float, 6>{
        {static_cast<float>(r.as), static_cast<float>(r.bs), static_cast<float>(r.cs),
         static_cast<float>(std::acos(r.cas) / blref::RAD), static_cast<float>(std::acos(r.cbs) / blref::RAD),
         static_cast<float>(std::acos(r.cgs) / blref::RAD)}};
  }

  // A reflection observed in a crystal whose cell is larger by the factor
  // 1 + scale: its d is larger by that factor, so delta-d/d = scale.
  void add(int h, int k, int l, double scale, double sign = 1.0) {
    // Only the lengths are scaled and the angles are kept, so every d of the cell grows by the
    // same factor. For scale 0.0021, d_obs = 1.0021 d_cal, and (d_obs - d_cal) / d_cal = 0.0021.
    blref::Cell observed = cell_;
    observed.a *= 1.0 + scale;
    observed.b *= 1.0 + scale;
    observed.c *= 1.0 + scale;
    // The pre-increment gives the 1-based number of the new reflection and stores the new count
    // back in NREF.
    const int n = ++REFLECTION_LIST.NREF;
    REFLECTION_LIST.HKLREF(n, 1) = h;
    REFLECTION_LIST.HKLREF(n, 2) = k;
    REFLECTION_LIST.HKLREF(n, 3) = l;
    // A sign of -1 stores a negative observed 2theta, which tests that the table still works from
    // its magnitude.
    REFLECTION_LIST.ANGOBS(n, 1) = static_cast<float>(sign * twotheta_of(observed, h, k, l));
  }

  blref::Cell cell_;
  // These are the 1-based outputs of DELTA_D_TABLE: |2theta| in X and delta-d/d in Y.
  Vec<float, MAX_REFLECTIONS> X, Y;
};

double value_after(const std::string& line, const std::string& label) {
  // rfind(label, 0) returns 0 only when the line starts with the label; otherwise the check fails,
  // but a number is still parsed.
  EXPECT_EQ(line.rfind(label, 0), 0u) << line;
  return std::strtod(line.c_str() + label.size(), nullptr);
}

TEST_F(DeltaD, RelativeDifferencesOfAScaledCellWithTheirStatistics) {
  // The mean is (0.0021 - 0.0013 + 0.0004 + 0 + 0.0034) / 5 = 0.00092, the average checked below.
  const double scales[] = {0.0021, -0.0013, 0.0004, 0.0, 0.0034};
  const int hkl[][3] = {{1, 0, 0}, {2, -1, 3}, {0, 4, 1}, {-3, 2, 2}, {1, 1, -5}};
  for (int i = 0; i < 5; ++i) add(hkl[i][0], hkl[i][1], hkl[i][2], scales[i], i == 1 ? -1.0 : 1.0);
  testing::LogCapture log;
  ASSERT_EQ(DELTA_D_TABLE(X, Y), 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(Y(i), scales[i - 1], 3e-6) << "reflection " << i;
    EXPECT_EQ(X(i), std::fabs(REFLECTION_LIST.ANGOBS(i, 1)));  // plotted at |2theta|
  }

  const std::vector<std::string> lines = log.lines();
  // The log has 4 header lines, one row per reflection, then a blank line, the minimum, maximum
  // and average, and two more blank lines.
  ASSERT_EQ(lines.size(), 4u + 5u + 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "   RESULTS OF DELTA-D/D CALCULATION");
  EXPECT_EQ(lines[3], "  H   K   L  2TH(OBS) 2TH(cal) DELTAD/D");
  // 3I4, F9.4, F9.4, F10.6, less the control character; the second row keeps
  // the sign of its observed 2theta.
  const std::string& row = lines[5];
  EXPECT_EQ(row.substr(0, 11), "  2  -1   3");
  // 3I4 is 12 characters less the control character, which makes 11. Add 9 + 9 + 10 for the angle
  // fields and delta-d/d.
  EXPECT_EQ(row.size(), 11u + 9u + 9u + 10u);
  EXPECT_LT(std::strtod(row.substr(11, 9).c_str(), nullptr), 0.0);
  EXPECT_NEAR(std::strtod(row.substr(11, 9).c_str(), nullptr), -twotheta_of(cell_, 2, -1, 3) * (1 - 0.0013),
              0.05);
  // F9.4 keeps four decimals, which sets the 2e-4 tolerance. The calculated angle is printed
  // positive even when the observed one is negative.
  EXPECT_NEAR(std::strtod(row.substr(20, 9).c_str(), nullptr), twotheta_of(cell_, 2, -1, 3), 2e-4);
  EXPECT_NEAR(std::strtod(row.substr(29).c_str(), nullptr), -0.0013, 3e-6);
  EXPECT_EQ(lines[9], "");
  EXPECT_NEAR(value_after(lines[10], "  MINIMUM VALUE OF DELTA-D/D = "), -0.0013, 3e-6);
  EXPECT_NEAR(value_after(lines[11], "  MAXIMUM VALUE OF DELTA-D/D = "), 0.0034, 3e-6);
  EXPECT_NEAR(value_after(lines[12], "  AVERAGE VALUE OF DELTA-D/D = "), 0.00092, 3e-6);
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "");
}

TEST_F(DeltaD, ReflectionsWithoutADSpacingAreListedButNotCounted) {
  add(1, 0, 0, 0.002);
  // Indices 000 give |B h| = 0. The observed angle is then set to 12 so that only the calculated
  // side lacks a d.
  add(0, 0, 0, 0.0);  // 2theta(calc) = 0
  REFLECTION_LIST.ANGOBS(2, 1) = 12.0f;
  add(0, 2, 0, 0.0);
  REFLECTION_LIST.ANGOBS(3, 1) = 0.0f;  // 2theta(obs) = 0
  add(0, 0, 2, 0.0);
  REFLECTION_LIST.ANGOBS(4, 1) = std::nanf("");
  add(1, 1, 1, 0.004);
  testing::LogCapture log;
  DELTA_D_TABLE(X, Y);
  // Only reflections 1 and 5 enter the statistics: (0.002 + 0.004) / 2 = 0.003.
  for (int i : {2, 3, 4}) EXPECT_TRUE(std::isnan(Y(i))) << i;
  const std::vector<std::string> lines = log.lines();
  for (int i : {5, 6, 7}) EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(29), " undefined") << lines[i];
  EXPECT_NEAR(value_after(lines[10], "  MINIMUM VALUE OF DELTA-D/D = "), 0.002, 3e-6);
  EXPECT_NEAR(value_after(lines[11], "  MAXIMUM VALUE OF DELTA-D/D = "), 0.004, 3e-6);
  EXPECT_NEAR(value_after(lines[12], "  AVERAGE VALUE OF DELTA-D/D = "), 0.003, 3e-6);
}

// Indices of a large cell fill their I4 fields ("-100"): a row still reads
// value by value, each index parted from the one before.
TEST_F(DeltaD, RowsOfIndicesThatFillTheirFieldsReadValueByValue) {
  add(1, 0, 0, 0.0);
  // -100, 1000 and -999 each take all four characters of an I4 field, so only a minus sign or an
  // adjacent digit marks where one value ends. The stream read below must still split them
  // correctly.
  REFLECTION_LIST.HKLREF(1, 1) = -100;
  REFLECTION_LIST.HKLREF(1, 2) = 1000;
  REFLECTION_LIST.HKLREF(1, 3) = -999;
  testing::LogCapture log;
  DELTA_D_TABLE(X, Y);
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 5u);
  std::istringstream row(lines[4]);
  int h = 0, k = 0, l = 0;
  ASSERT_TRUE(row >> h >> k >> l) << lines[4];
  EXPECT_EQ(h, -100);
  EXPECT_EQ(k, 1000);
  EXPECT_EQ(l, -999);
}

TEST_F(DeltaD, AnEmptyListGivesNoStatistics) {
  testing::LogCapture log;
  // With nothing to compare, the minimum, maximum and average lines give way to a single message.
  EXPECT_EQ(DELTA_D_TABLE(X, Y), 0);
  const std::vector<std::string> expected = {"",
                                             "",
                                             "   RESULTS OF DELTA-D/D CALCULATION",
                                             "  H   K   L  2TH(OBS) 2TH(cal) DELTAD/D",
                                             "",
                                             "  NO REFLECTIONS TO COMPARE",
                                             "",
                                             ""};
  EXPECT_EQ(log.lines(), expected);
}

TEST_F(DeltaD, NoLogNoTableButTheValuesAllTheSame) {
  add(1, 0, 0, 0.001);
  // No LogCapture is set up here. The return shows that the read stops at MAX_REFLECTIONS.
  REFLECTION_LIST.NREF = MAX_REFLECTIONS + 3;  // beyond the storage: read up to its end only
  EXPECT_EQ(DELTA_D_TABLE(X, Y), MAX_REFLECTIONS);
  EXPECT_NEAR(Y(1), 0.001, 3e-6);
}

TEST(DeltaDAxes, BoundsTableOfCases) {
  struct Case {
    const char* name;
    std::vector<float> x, y;
    float xlo, xhi;
    int32 nt;
    float ylo, yhi;
  } cases[] = {
      {"2theta 12.3 to 95: 10 to 100 in ten ticks",
       {12.3f, 95.0f, 40.0f},
       {-0.0021f, 0.0034f, 0.0f},
       10,
       100,
       10,
       -0.003f,
       0.004f},
      {"all positive: the minimum's bound is raised too",
       {20, 30},
       {0.0012f, 0.0034f},
       20,
       40,
       3,
       0.002f,
       0.004f},
      {"all negative", {20, 30}, {-0.0034f, -0.0012f}, 20, 40, 3, -0.004f, -0.002f},
      {"a bound of exactly one digit goes one up", {20}, {0.004f}, 20, 30, 2, -0.005f, 0.005f},
      {"one bucket (0.0011 to 0.0019): symmetric about zero",
       {20, 21},
       {0.0011f, 0.0019f},
       20,
       30,
       2,
       -0.002f,
       0.002f},
      {"all exactly zero", {20, 21}, {0.0f, 0.0f}, 20, 30, 2, -0.001f, 0.001f},
      {"zero maximum with a negative minimum", {20, 21}, {-0.0021f, 0.0f}, 20, 30, 2, -0.003f, 0.0f},
      {"magnitudes above 1", {5, 175}, {-0.5f, 5.0f}, 0, 180, 19, -0.6f, 6.0f},
      {"no point: an empty frame", {}, {}, 0, 10, 2, -0.001f, 0.001f},
      {"points that are not numbers are left out",
       {20, std::nanf(""), INFINITY},
       {0.0034f, 0.001f, 0.001f},
       20,
       30,
       2,
       -0.004f,
       0.004f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeltaDAxes a = DELTA_D_AXES(c.x.data(), c.y.data(), static_cast<int32>(c.x.size()));
    EXPECT_EQ(a.xlo, c.xlo);
    EXPECT_EQ(a.xhi, c.xhi);
    EXPECT_EQ(a.nt, c.nt);
    // For the first case this is (100 - 10) / 9 = 10 degrees per tick.
    EXPECT_EQ(a.xstep, (c.xhi - c.xlo) / static_cast<float>(c.nt - 1));
    // The tolerance is relative, so a bound of exactly 0.0 must come out exactly zero.
    EXPECT_NEAR(a.ylo, c.ylo, 1e-6 * std::fabs(c.ylo));
    EXPECT_NEAR(a.yhi, c.yhi, 1e-6 * std::fabs(c.yhi));
    // Every case, including all-zero and empty input, must give a nonempty y range, since the plot
    // divides by it.
    EXPECT_LT(a.ylo, a.yhi);
  }
}

TEST(DeltaDAxes, ValuesBeyondEveryIntegerStillGiveFiniteBoundedAxes) {
  // These values exceed the range of any 32-bit integer, so bounds rounded through an integer
  // conversion could not represent them.
  const float x[] = {20.0f, 3.0e30f}, y[] = {-2.0e30f, 1.0e35f};
  const DeltaDAxes a = DELTA_D_AXES(x, y, 2);
  EXPECT_TRUE(std::isfinite(a.yhi) && std::isfinite(a.ylo));
  EXPECT_GE(a.yhi, 1.0e35f);
  EXPECT_LE(a.ylo, -2.0e30f);
  EXPECT_EQ(a.nt, 200);  // ticks bounded: the drawing never stalls
}

}  // namespace
}  // namespace kalvoro
