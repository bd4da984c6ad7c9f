// Background models: the four options of the start background, the sort, the
// per-degree table and the exponential law, and "Calc Background" over a work
// file generated from a known background law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "data/std_fixture.h"
#include "data/work_file.h"
#include "fitting/background.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/synthetic_scan.h"
#include "textio/channels.h"

using namespace kalvoro;

namespace {

// A scan of n steps: the first and last five counts given, 10 elsewhere.
void load_scan(int n, float first, float last, float time_factor = 1.0f) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  CR.NSTEPS = n;
  CR.TIME_FACTOR = time_factor;
  for (int i = 1; i <= n; ++i) CR.COUNTS(i) = 10.0f;
  for (int i = 1; i <= std::min(n, 5); ++i) CR.COUNTS(i) = first;
  for (int i = std::max(1, n - 4); i <= n; ++i) CR.COUNTS(i) = last;
}

struct OptionRow {
  const char* what;
  int32 option;
  int32 nstep_bg;
  int nsteps;
  float first, last, time_factor, twotheta;
  float expected;
  int32 unequal;
};

TEST(BackgroundAt, EachOptionAsTheTableSays) {
  RESET_RECORDS();
  Vec<float, 90>& T = BACKGROUND_SETTINGS.BGTAB;
  for (int j = 1; j <= 90; ++j) T(j) = 100.0f + 2.0f * static_cast<float>(j);
  PROFILE_BLOCK.PKPAR(1, 1) = 800.0f;
  PROFILE_BLOCK.PKPAR(1, 2) = 0.05f;
  PROFILE_BLOCK.PKPAR(1, 3) = 40.0f;
  const float EXP20 = 800.0f * std::exp(-0.05f * 20.0f) + 40.0f;
  const std::vector<OptionRow> rows = {
      {"none: mean of the two end counts", 0, 5, 40, 20, 30, 2.0f, 20.0f, 25.0f, 0},
      {"a code without a toggle acts as none", 7, 5, 40, 20, 30, 2.0f, 20.0f, 25.0f, 0},
      {"spline interpolates between whole degrees", 1, 5, 40, 20, 30, 1.0f, 20.25f, 140.5f, 0},
      {"spline: negative 2theta alike", 1, 5, 40, 20, 30, 1.0f, -20.25f, 140.5f, 0},
      {"spline on the common time scale", 1, 5, 40, 20, 30, 2.0f, 20.25f, 70.25f, 0},
      {"spline below 1 degree takes degree 1", 1, 5, 40, 20, 30, 1.0f, 0.4f, 102.0f, 0},
      {"spline from 90 degrees takes degree 90", 1, 5, 40, 20, 30, 1.0f, 135.0f, 280.0f, 0},
      {"spline at exactly 90", 1, 5, 40, 20, 30, 1.0f, 90.0f, 280.0f, 0},
      {"exponential law", 2, 5, 40, 20, 30, 1.0f, 20.0f, EXP20, 0},
      {"exponential law, time factor 4, negative 2theta", 2, 5, 40, 20, 30, 4.0f, -20.0f, EXP20 / 4.0f, 0},
      {"end steps equal within 3 sigma", 3, 5, 40, 20, 26, 1.0f, 20.0f, 23.0f, 0},  // 100 and 130
      {"end steps unequal: the smaller end", 3, 5, 40, 20, 40, 1.0f, 20.0f, 20.0f, 1},  // 100 and 200
      {"unequal, the right end smaller", 3, 5, 40, 40, 20, 1.0f, 20.0f, 20.0f, 1},
      {"nstep_bg 0 counts one step", 3, 0, 40, 20, 26, 1.0f, 20.0f, 23.0f, 0},
      {"nstep_bg beyond the scan counts every step", 3, 600, 10, 20, 20, 1.0f, 20.0f, 20.0f, 0},
      {"a scan without steps has none", 3, 5, 0, 20, 20, 1.0f, 20.0f, 0.0f, 0},
      {"none on a scan without steps", 0, 5, 0, 20, 20, 1.0f, 20.0f, 0.0f, 0},
      {"a time factor of 0 divides by 1", 1, 5, 40, 20, 30, 0.0f, 20.25f, 140.5f, 0},
  };
  for (const OptionRow& r : rows) {
    load_scan(r.nsteps, r.first, r.last, r.time_factor);
    BACKGROUND_SETTINGS.BG_OPTION = r.option;
    BACKGROUND_SETTINGS.NSTEP_BG = r.nstep_bg;
    CURRENT_REFLECTION.UNEQUAL_ENDS = 1 - r.unequal;
    const float bg = BACKGROUND_AT(r.twotheta);
    EXPECT_NEAR(bg, r.expected, 1e-4f * std::fabs(r.expected) + 1e-6f) << r.what;
    EXPECT_EQ(CURRENT_REFLECTION.UNEQUAL_ENDS, r.unequal) << r.what;
    EXPECT_TRUE(std::isfinite(bg)) << r.what;
  }
  // A NSTEPS beyond the arrays reads no further than the last step there is.
  load_scan(MAX_STEPS, 20, 20);
  CURRENT_REFLECTION.NSTEPS = MAX_STEPS + 100;
  BACKGROUND_SETTINGS.BG_OPTION = 0;
  EXPECT_EQ(BACKGROUND_AT(10.0f), 20.0f);
}

TEST(ShellSort2, SortsKeysAndCarriesCompanions) {
  kalvoro_test::SeededRandom rng(7);
  for (int n : {0, 1, 2, 3, 8, 16, 17, 1000, 1024, 4099}) {
    std::vector<float> key(static_cast<std::size_t>(n)), comp(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      key[static_cast<std::size_t>(i)] = static_cast<float>(std::floor(rng.uniform() * 50.0));  // many ties
      comp[static_cast<std::size_t>(i)] = key[static_cast<std::size_t>(i)] * 1000.0f + static_cast<float>(i % 997);
    }
    std::vector<float> sorted = key;
    std::sort(sorted.begin(), sorted.end());
    SHELL_SORT2(n, key.data(), comp.data());
    EXPECT_EQ(key, sorted) << n;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(std::floor(comp[static_cast<std::size_t>(i)] / 1000.0f), key[static_cast<std::size_t>(i)])
          << "companion left its key, n = " << n;
  }
  SHELL_SORT2(0, nullptr, nullptr);  // an empty data set touches nothing
}

float law(float tth, float a, float b, float c) { return a * std::exp(-b * tth) + c; }

TEST(BackgroundTable, WholeDegreeBinsOfALinearBackground) {
  RESET_RECORDS();
  // Points at every whole degree from 5 to 100 (in shuffled order) plus a
  // higher background in each bin: each bin keeps its smallest value, and a
  // 3-bin mean of a straight line is the line.
  std::vector<float> bg, tt;
  for (int d = 100; d >= 5; --d) {
    tt.push_back(static_cast<float>(d));
    bg.push_back(100.0f + 2.0f * static_cast<float>(d));
    tt.push_back(static_cast<float>(d) + 0.3f);
    bg.push_back(500.0f);
  }
  BACKGROUND_SETTINGS.BGTAB.fill(-1.0f);
  int32 w = 2;
  ASSERT_TRUE(BACKGROUND_TABLE(static_cast<int32>(bg.size()), bg.data(), tt.data(), w));
  EXPECT_EQ(w, 3);
  const Vec<float, 90>& T = BACKGROUND_SETTINGS.BGTAB;
  for (int j = 6; j <= 89; ++j) EXPECT_NEAR(T(j), 100.0f + 2.0f * static_cast<float>(j), 1e-3f) << j;
  // Below the first bin (5) the table falls linearly to 0 at 0 degrees.
  const float s = (100.0f + 10.0f) / 5.0f;
  EXPECT_NEAR(T(1), s, 1e-4f);
  EXPECT_NEAR(T(3), (2.0f * s + 3.0f * s + 4.0f * s) / 3.0f, 1e-3f);
  // Degree 90, which the mean does not reach, is the mean of 89 and 90.
  EXPECT_NEAR(T(90), (278.0f + 280.0f) / 2.0f, 1e-3f);
  EXPECT_TRUE(std::is_sorted(tt.begin(), tt.end()));
}

TEST(BackgroundTable, BinsHalfDegreesEmptyBinsAndTheEnds) {
  RESET_RECORDS();
  // 10.4 -> bin 10, 10.6 -> bin 11, bin 12 empty between 11 and 13, then
  // nothing until a point beyond 90 degrees ends the walk.
  std::vector<float> tt = {10.4f, 10.6f, 13.0f, 95.0f};
  std::vector<float> bg = {40.0f, 60.0f, 80.0f, 1.0f};
  int32 w = 1;
  ASSERT_TRUE(BACKGROUND_TABLE(4, bg.data(), tt.data(), w));
  const Vec<float, 90>& T = BACKGROUND_SETTINGS.BGTAB;
  EXPECT_EQ(T(10), 40.0f);
  EXPECT_EQ(T(11), 60.0f);
  EXPECT_EQ(T(12), 70.0f);
  EXPECT_EQ(T(13), 80.0f);
  // After the last bin below 90 the table stays at its value, whatever lies
  // beyond 90 degrees.
  EXPECT_EQ(T(50), 80.0f);
  EXPECT_EQ(T(90), 80.0f);
  EXPECT_EQ(T(5), 20.0f);
  for (int j = 1; j <= 90; ++j) EXPECT_TRUE(std::isfinite(T(j))) << j;

  // The first point in bin 0 or 1: the table starts there, every degree set.
  BACKGROUND_SETTINGS.BGTAB.fill(std::numeric_limits<float>::quiet_NaN());
  tt = {0.2f, 1.2f, 2.0f};
  bg = {10.0f, 12.0f, 14.0f};
  w = 3;
  ASSERT_TRUE(BACKGROUND_TABLE(3, bg.data(), tt.data(), w));
  EXPECT_NEAR(T(1), (10.0f + 12.0f + 14.0f) / 3.0f, 1e-5f);
  for (int j = 1; j <= 90; ++j) EXPECT_TRUE(std::isfinite(T(j))) << j;

  // A zero background in bin 0 and in bin 90: neighbours from one side only.
  tt = {0.0f, 1.0f, 89.0f, 90.0f};
  bg = {0.0f, 8.0f, 6.0f, 0.0f};
  ASSERT_TRUE(BACKGROUND_TABLE(4, bg.data(), tt.data(), w));
  for (int j = 1; j <= 90; ++j) EXPECT_TRUE(std::isfinite(T(j))) << j;

  // Nothing below 90.5 degrees: refused, the table untouched.
  BACKGROUND_SETTINGS.BGTAB.fill(3.0f);
  tt = {91.0f, 100.0f};
  bg = {5.0f, 5.0f};
  EXPECT_FALSE(BACKGROUND_TABLE(2, bg.data(), tt.data(), w));
  EXPECT_FALSE(BACKGROUND_TABLE(0, bg.data(), tt.data(), w));
  for (int j = 1; j <= 90; ++j) EXPECT_EQ(T(j), 3.0f);
}

TEST(FitExpBackground, RecoversAnExactLawAndHandlesTheDegenerateSets) {
  RESET_RECORDS();
  Mat<float, 6, 3>& K = PROFILE_BLOCK.PKPAR;
  // Exact law, with c reached beyond 45 degrees (the tail there is below
  // 1e-4, so only the decaying part enters the line fit).
  std::vector<float> bg, tt;
  for (int d = 120; d >= 3; d -= 3) {
    tt.push_back(static_cast<float>(d));
    bg.push_back(d > 45 ? 250.0f : law(static_cast<float>(d), 3000.0f, 0.3f, 250.0f));
  }
  FIT_EXP_BACKGROUND(static_cast<int32>(bg.size()), bg.data(), tt.data());
  EXPECT_FLOAT_EQ(K(1, 3), 250.0f);
  EXPECT_NEAR(K(1, 1), 3000.0f, 3000.0f * 2e-3f);
  EXPECT_NEAR(K(1, 2), 0.3f, 0.3f * 1e-3f);

  struct Degenerate {
    const char* what;
    std::vector<float> tt, bg;
    float a, b, c;
  };
  const std::vector<Degenerate> cases = {
      {"nothing beyond 45 degrees: c = 0", {10.0f, 20.0f}, {law(10, 500, 0.1f, 0), law(20, 500, 0.1f, 0)}, 500.0f,
       0.1f, 0.0f},
      {"one point: its level, no slope", {10.0f}, {50.0f}, 50.0f, 0.0f, 0.0f},
      {"all points at one 2theta", {12.0f, 12.0f, 12.0f}, {20.0f, 20.0f, 20.0f}, 20.0f, 0.0f, 0.0f},
      {"nothing above c", {50.0f, 60.0f}, {30.0f, 30.0f}, 1.0f, 0.1f, 30.0f},
      {"no points at all", {}, {}, 1.0f, 0.1f, 0.0f},
  };
  for (Degenerate d : cases) {
    K(1, 1) = K(1, 2) = K(1, 3) = -7.0f;
    FIT_EXP_BACKGROUND(static_cast<int32>(d.tt.size()), d.bg.data(), d.tt.data());
    EXPECT_NEAR(K(1, 1), d.a, 1e-3f * d.a) << d.what;
    EXPECT_NEAR(K(1, 2), d.b, 1e-5f) << d.what;
    EXPECT_NEAR(K(1, 3), d.c, 1e-5f) << d.what;
  }
}

// ---------------------------------------------------------------------------
// "Calc Background" over a work file made from a known law.
class CalcBackground : public kalvoro::testing::WorkFileFixture {
 protected:
  // Reflections at the given 2theta: flat scans of 20 steps whose end counts
  // are the law on the common time scale divided by the time factor.
  void write_work_file(const std::vector<float>& twothetas, float a, float b, float c) {
    std::vector<std::string> lines = kalvoro::testing::header_lines();
    const float factors[4] = {0.5f, 1.0f, 2.0f, 4.0f};
    int iseq = 0;
    for (float tth : twothetas) {
      ++iseq;
      const float tf = factors[iseq % 4];
      const int end = static_cast<int>(std::lround(law(tth, a, b, c) / tf));
      kalvoro::testing::Refl r{iseq, 1, 2, iseq % 7, tth * (iseq % 2 == 0 ? 1.0f : -1.0f), 0.0f, 0.0f, 0.0f,
                               20, 0.02f, tf, 0, 'N'};
      lines.push_back(kalvoro::testing::r_record(r));
      std::vector<int> counts(20, end * 3);
      counts.front() = end;
      counts.back() = end;
      for (const std::string& s : kalvoro::testing::s_records(counts)) lines.push_back(s);
    }
    kalvoro::testing::write_lines(path_, lines);
    ASSERT_TRUE(textio::open(UNIT::WORK, path_, textio::OpenMode::READ_ONLY));
  }
  // The dialogue at the end waits for a user there is none of; the models are
  // built before it.
  void run() {
    try {
      CALC_BACKGROUND();
      ADD_FAILURE() << "the dialogue did not wait";
    } catch (const platform::NoUserInterface&) {
    }
  }
};

std::vector<float> law_points() {
  // Strongly decaying part below 30 degrees; beyond 50 the tail stays below
  // half a count at every time factor, so those scans hold c alone.
  std::vector<float> t;
  for (int d = 3; d <= 28; ++d) t.push_back(static_cast<float>(d));
  for (int d = 50; d <= 120; d += 2) t.push_back(static_cast<float>(d));
  return t;
}

TEST_F(CalcBackground, RecoversTheLawAndTheTableOfAGeneratedDataSet) {
  const float A = 50000.0f, B = 0.25f, C = 400.0f;
  write_work_file(law_points(), A, B, C);
  run();
  const Mat<float, 6, 3>& K = PROFILE_BLOCK.PKPAR;
  EXPECT_NEAR(K(1, 3), C, 1e-3f);
  EXPECT_NEAR(K(1, 1), A, 0.01f * A);
  EXPECT_NEAR(K(1, 2), B, 0.002f * B);
  // The table: 3-degree means of the law where all three degrees hold data,
  // and c from 51 to 90 degrees.
  const Vec<float, 90>& T = BACKGROUND_SETTINGS.BGTAB;
  for (int j = 4; j <= 27; ++j) {
    const float x = static_cast<float>(j);
    const float mean = (law(x - 1, A, B, C) + law(x, A, B, C) + law(x + 1, A, B, C)) / 3.0f;
    EXPECT_NEAR(T(j), mean, 2.0f) << j;
  }
  for (int j = 51; j <= 90; ++j) EXPECT_NEAR(T(j), C, 1e-3f) << j;
  // The reader's "End of File" box, and the next reflection is the first.
  ASSERT_FALSE(platform::boxes().empty());
  EXPECT_EQ(platform::boxes().back().text.substr(0, 11), "End of File");
  int32 status = 0;
  READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);

  // A second run on the same work file gives the same models.
  const Vec<float, 90> first_table = T;
  const float a = K(1, 1), b = K(1, 2), c = K(1, 3);
  run();
  for (int j = 1; j <= 90; ++j) EXPECT_EQ(T(j), first_table(j)) << j;
  EXPECT_EQ(K(1, 1), a);
  EXPECT_EQ(K(1, 2), b);
  EXPECT_EQ(K(1, 3), c);
}

TEST_F(CalcBackground, UsesEveryReflectionOfALargeDataSet) {
  // 6000 reflections; the last thousand, at 60 degrees, are the only ones
  // beyond 30 degrees and set the table from there to 90.
  std::vector<float> t(5000, 30.0f);
  t.insert(t.end(), 1000, 60.0f);
  std::vector<std::string> lines = kalvoro::testing::header_lines();
  for (std::size_t i = 0; i < t.size(); ++i) {
    const int iseq = static_cast<int>(i) + 1;
    kalvoro::testing::Refl r{iseq, 1, 0, 0, t[i], 0.0f, 0.0f, 0.0f, 3, 0.02f, 1.0f, 0, 'N'};
    lines.push_back(kalvoro::testing::r_record(r));
    const int end = i < 5000 ? 100 : 50;
    for (const std::string& s : kalvoro::testing::s_records({end, 999, end})) lines.push_back(s);
  }
  kalvoro::testing::write_lines(path_, lines);
  ASSERT_TRUE(textio::open(UNIT::WORK, path_, textio::OpenMode::READ_ONLY));
  run();
  EXPECT_NEAR(BACKGROUND_SETTINGS.BGTAB(70), 50.0f, 1e-4f);
  EXPECT_NEAR(BACKGROUND_SETTINGS.BGTAB(29), 29.0f * 100.0f / 30.0f, 1e-3f);
}

TEST_F(CalcBackground, WithoutReflectionsSaysSoAndKeepsTheModels) {
  BACKGROUND_SETTINGS.BGTAB.fill(7.0f);
  PROFILE_BLOCK.PKPAR(1, 1) = 1.5f;
  // No work file at all.
  CALC_BACKGROUND();
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "No data file read: no background calculated");
  // A work file with a header and no reflection.
  kalvoro::testing::write_lines(path_, kalvoro::testing::header_lines());
  ASSERT_TRUE(textio::open(UNIT::WORK, path_, textio::OpenMode::READ_ONLY));
  platform::clear_boxes();
  CALC_BACKGROUND();
  ASSERT_FALSE(platform::boxes().empty());
  EXPECT_EQ(platform::boxes().back().text, "No reflections read: no background calculated");
  EXPECT_EQ(BACKGROUND_SETTINGS.BGTAB(45), 7.0f);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 1), 1.5f);
}

}  // namespace
