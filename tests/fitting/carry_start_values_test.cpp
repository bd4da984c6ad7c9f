// What a fit hands on to the next fitting command (CARRY_START_VALUES before
// the command's first display of the start values): the results of the last
// fit when it was accepted with every value within its limits, the start
// values it began from otherwise, and a value set since the fit (a
// parameter file read again) as it was set.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fitting/fit_reflection.h"
#include "fitting/start_values.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

// A scan made from t with seeded counts, everything refined from start
// values somewhat off the truth, every test off.
void load_scan(const kt::ScanGeometry& g, const kt::ProfileTruth& t, std::uint64_t seed) {
  RESET_RECORDS();
  kt::SeededRandom rng(seed);
  kt::load_reflection(g, kt::poisson_counts(g, t, rng));
  CURRENT_REFLECTION.FLAGS = "N     ";
  kt::refine_all_without_tests();
  PROFILE_BLOCK.P = kt::rough_start(t);
}

// A strong peak on a high background, every test off but the width limits
// given (high = 0: none).
void load(float width_low, float width_high) {
  kt::ScanGeometry g;
  g.step = 0.03;
  kt::ProfileTruth t;
  t.background = 1000.0;
  t.eta = 0.3;
  load_scan(g, t, 11);
  ProfileBlock& pb = PROFILE_BLOCK;
  if (width_high > 0.0f) {
    pb.LIMFLAG(2) = 1;
    pb.FITLIM(2, 1) = width_low;
    pb.FITLIM(2, 2) = width_high;
  }
}

TEST(CarryStartValues, OnlyAnAcceptedFitHandsItsValuesToTheNextCommand) {
  struct Case {
    const char* what;
    float width_low, width_high;  // the FWHM limits of the last fit (0, 0: no test)
    bool earlier_rejection;       // a rejected fit before the last one
    bool par_file_since;          // FWHM and eta set anew after the fit
    char verdict;
    bool carries_results;
  };
  const Case cases[] = {
      {"accepted", 0, 0, false, false, 'F', true},
      {"accepted after a rejected fit", 0, 0, true, false, 'F', true},
      {"rejected for its width", 0.01f, 0.05f, false, false, 'R', false},
      {"rejected, a parameter file read since", 0.01f, 0.05f, false, true, 'R', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32 ierr = 0;
    if (c.earlier_rejection) {
      load(0.01f, 0.05f);
      FIT_REFLECTION(0, ierr);
      ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'R');
    }
    load(c.width_low, c.width_high);
    const Vec<float, 6> start = PROFILE_BLOCK.P;
    FIT_REFLECTION(0, ierr);
    ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), c.verdict) << CURRENT_REFLECTION.FLAGS(3);
    const Vec<float, 6> fitted = PROFILE_BLOCK.P;
    for (int k : {1, 2, 3, 4, 5}) ASSERT_NE(fitted(k), start(k)) << "parameter " << k << " was not refined";
    if (c.par_file_since) {
      PROFILE_BLOCK.P(2) = 0.12f;
      PROFILE_BLOCK.P(5) = 0.3f;
    }
    CARRY_START_VALUES();
    Vec<float, 6> want = c.carries_results ? fitted : start;
    if (c.par_file_since) {
      want(2) = 0.12f;
      want(5) = 0.3f;
    }
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(PROFILE_BLOCK.P(k), want(k)) << "parameter " << k;
    // Handed on once: a second command finds nothing more to take back.
    PROFILE_BLOCK.P = fitted;
    CARRY_START_VALUES();
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(PROFILE_BLOCK.P(k), fitted(k)) << "parameter " << k;
  }
}

// A weak peak (intensity below 6 esds) skips the eta, Iratio and width
// tests and is accepted with whatever they refined to; such a fit with a
// value beyond its limits hands none of its values on, those within their
// limits included (its width, as a start, cost the example 8 of its 352
// passing fits). A limit switched off holds nothing.
TEST(CarryStartValues, AnAcceptedFitWithAValueBeyondItsLimitsHandsNothingOn) {
  // Background 1000 counts a step, a peak of 40 counts x degrees: weak.
  auto load_weak = [] {
    kt::ProfileTruth t;
    t.background = 1000.0;
    t.intensity = 40.0;
    t.position = 0.0;
    load_scan(kt::ScanGeometry{}, t, 7);
  };
  // The weak fit's own values, found with every test off.
  load_weak();
  const Vec<float, 6> start = PROFILE_BLOCK.P;
  int32 ierr = 0;
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F');
  const Vec<float, 6> fitted = PROFILE_BLOCK.P;
  ASSERT_LT(fitted(3), 6.0f * PROFILE_BLOCK.ESD(3)) << "not a weak peak";
  for (int k : {1, 2, 3, 5, 6}) ASSERT_NE(fitted(k), start(k)) << "parameter " << k << " was not refined";

  struct Case {
    const char* what;
    int k;  // the limit switched on, or 0 for none
    float low, high;
    bool hands_on;
  };
  const float eta = fitted(5), width = fitted(2), iratio = fitted(6);
  const Case cases[] = {
      {"every limit off", 0, 0, 0, true},
      {"eta within its limits", 5, eta - 0.5f, eta + 0.5f, true},
      {"eta above its limits", 5, eta - 1.0f, eta - 0.01f, false},
      {"eta below its limits", 5, eta + 0.01f, eta + 1.0f, false},
      {"width above its limits", 2, 0.01f, width * 0.9f, false},
      {"Iratio below its limits", 6, iratio + 0.01f, iratio + 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_weak();
    if (c.k != 0) {
      PROFILE_BLOCK.LIMFLAG(c.k) = 1;
      PROFILE_BLOCK.FITLIM(c.k, 1) = c.low;
      PROFILE_BLOCK.FITLIM(c.k, 2) = c.high;
    }
    FIT_REFLECTION(0, ierr);
    // The limits do not touch a weak fit's verdict or values.
    ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F') << CURRENT_REFLECTION.FLAGS(3);
    for (int k = 1; k <= 6; ++k) ASSERT_EQ(PROFILE_BLOCK.P(k), fitted(k)) << "parameter " << k;
    CARRY_START_VALUES();
    const Vec<float, 6>& want = c.hands_on ? fitted : start;
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(PROFILE_BLOCK.P(k), want(k)) << "parameter " << k;
  }
}

// A value the fit did not refine is its start value, not a result: a fixed
// background beyond its limits (which the background test passes over while
// it is fixed) keeps nothing else from being handed on.
TEST(CarryStartValues, AValueTheFitDidNotRefineIsNotJudged) {
  load(0, 0);
  ProfileBlock& pb = PROFILE_BLOCK;
  pb.RFLAG(1) = 0;
  pb.LIMFLAG(1) = 1;
  pb.FITLIM(1, 1) = 0.0f;
  pb.FITLIM(1, 2) = 500.0f;
  ASSERT_GT(pb.P(1), 500.0f);
  int32 ierr = 0;
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F') << CURRENT_REFLECTION.FLAGS(3);
  const Vec<float, 6> fitted = pb.P;
  CARRY_START_VALUES();
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(pb.P(k), fitted(k)) << "parameter " << k;
}

// With one line the fits hold the Iratio at 0, below any limits it has:
// there is no Iratio to judge, and a fit of single-line data hands its
// values on as any other.
TEST(CarryStartValues, OneLineHasNoIratioToHoldBack) {
  kt::ScanGeometry g;
  g.wavel2 = 0.0;
  kt::ProfileTruth t;
  t.iratio = 0.0;
  load_scan(g, t, 5);
  ASSERT_FALSE(ALPHA2_LINE(INSTRUMENT));
  ProfileBlock& pb = PROFILE_BLOCK;
  pb.LIMFLAG(6) = 1;
  pb.FITLIM(6, 1) = 0.3f;
  pb.FITLIM(6, 2) = 0.7f;
  int32 ierr = 0;
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F') << CURRENT_REFLECTION.FLAGS(3);
  const Vec<float, 6> fitted = pb.P;
  EXPECT_EQ(fitted(6), 0.0f);
  CARRY_START_VALUES();
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(pb.P(k), fitted(k)) << "parameter " << k;
}

}  // namespace
