// Fitting faults mended: the best-measured peaks were rejected as degenerate
// ("E") because the variance test was judged in each parameter's own units;
// one wavelength made the Iratio limit reject every strong reflection ("R");
// a fit that ended before evaluating its scan carried the previous
// reflection's Rwp, chi^2 and esds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fitting/fit_reflection.h"
#include "fitting/profile_lsq.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

// Every test on, with limits a good fit of these scans passes; position
// window +-1 degree.
void realistic_controls(bool two_lines) {
  ProfileBlock& pb = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) pb.RFLAG(k) = 1;
  if (!two_lines) pb.RFLAG(6) = 0;
  const float lims[6][2] = {{0, 1e6f}, {0.05f, 1.0f}, {0, 1e8f}, {1.0f, 1.0f}, {-0.5f, 1.5f}, {0.2f, 0.8f}};
  for (int k = 1; k <= 6; ++k) {
    pb.FITLIM(k, 1) = lims[k - 1][0];
    pb.FITLIM(k, 2) = lims[k - 1][1];
    pb.LIMFLAG(k) = 1;
  }
  pb.LIMFLAG(7) = 1;
  pb.RWPMAX = 0.3f;
}


struct Outcome {
  char verdict, reason;
  float intensity, esd;
};

Outcome fit(const kt::ScanGeometry& g, const kt::ProfileTruth& t, std::uint64_t seed) {
  kt::SeededRandom rng(seed);
  kt::load_reflection(g, kt::poisson_counts(g, t, rng));
  CURRENT_REFLECTION.FLAGS = "N     ";
  CURRENT_REFLECTION.UNEQUAL_ENDS = 0;
  realistic_controls(kt::two_lines(g));
  kt::command_start_values();
  int32 ierr = 0;
  FIT_REFLECTION(0, ierr);
  return {CURRENT_REFLECTION.FLAGS(2), CURRENT_REFLECTION.FLAGS(3), PROFILE_BLOCK.P(3), PROFILE_BLOCK.ESD(3)};
}

}  // namespace

// Peaks of 10^4 to 10^5 counts per step, one and two lines, several 2theta:
// every one is accepted, and its intensity lies within 4 esds of the truth.
// (Before the mend about a fifth of such fits ended "E" with intensity 0.)
TEST(FitMends, StrongPeaksAreAcceptedWithTheirTrueIntensity) {
  RESET_RECORDS();
  int fits = 0;
  for (double inten : {3000.0, 10000.0, 30000.0})
    for (double tth : {25.0, 60.0, 110.0})
      for (bool two : {true, false})
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
          kt::ScanGeometry g;
          g.two_theta = tth;
          if (!two) g.wavel2 = 0.0;
          kt::ProfileTruth t;
          t.intensity = inten;
          t.background = 50.0;
          t.fwhm = 0.22;
          t.position = 0.01 * static_cast<double>(seed) - 0.03;
          const Outcome o = fit(g, t, 900 + seed + static_cast<std::uint64_t>(inten) + static_cast<std::uint64_t>(tth));
          SCOPED_TRACE(testing::Message() << "I " << inten << " 2theta " << tth << " lines " << (two ? 2 : 1)
                                          << " seed " << seed);
          ++fits;
          ASSERT_EQ(o.verdict, 'F') << "rejected " << o.reason;
          EXPECT_LT(std::fabs(o.intensity - inten), 4.0 * o.esd);
          // The esds that tripped the old test: well below 1e-4 degree.
          EXPECT_GT(PROFILE_BLOCK.ESD(4), 0.0f);
        }
  EXPECT_EQ(fits, 108);
}

// Data the model matches exactly still have no esds: "E".
TEST(FitMends, ExactDataAreStillDegenerate) {
  RESET_RECORDS();
  kt::ScanGeometry g;
  std::vector<float> counts(static_cast<size_t>(g.nsteps) + 1, 100.0f);
  kt::load_reflection(g, counts);
  CURRENT_REFLECTION.FLAGS = "N     ";
  realistic_controls(true);
  for (int k = 2; k <= 6; ++k) PROFILE_BLOCK.RFLAG(k) = 0;
  PROFILE_BLOCK.P = Vec<float, 6>{{100.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f}};
  for (int k = 1; k <= 7; ++k) PROFILE_BLOCK.LIMFLAG(k) = 0;
  int32 ierr = 0;
  FIT_REFLECTION(0, ierr);
  EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), 'R');
  EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), 'E');
}

// One line with the Iratio limit on: the trial Iratio is 0, and the limit
// does not apply; with two lines an Iratio outside its limits still rejects.
TEST(FitMends, IratioLimitAppliesOnlyToTwoLines) {
  RESET_RECORDS();
  kt::ScanGeometry one;
  one.wavel2 = 0.0;
  kt::ProfileTruth t;
  t.intensity = 5000.0;
  t.background = 50.0;
  Outcome o = fit(one, t, 77);
  EXPECT_EQ(o.verdict, 'F') << o.reason;
  EXPECT_EQ(PROFILE_BLOCK.P(6), 0.0f);

  kt::ScanGeometry two;
  kt::ProfileTruth high = t;
  high.iratio = 0.95;  // outside 0.2..0.8
  o = fit(two, high, 77);
  EXPECT_EQ(o.verdict, 'R');
  EXPECT_EQ(o.reason, 'R');
}

// A fit that ends before evaluating its scan: Rwp, chi^2 and every esd are 0,
// not the previous reflection's.
TEST(FitMends, AFitEndingBeforeItsEvaluationCarriesNothingOver) {
  struct Case {
    const char* what;
    int nsteps;      // steps of the scan
    float fwhm;      // start width
    char reason;
  };
  const Case cases[] = {
      {"start width 0", 96, 0.0f, 'E'},
      {"negative start width", 96, -0.1f, 'E'},
      {"fewer steps than refined parameters", 5, 0.27f, 'D'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RESET_RECORDS();
    kt::ProfileTruth t;
    t.intensity = 5000.0;
    // A good fit first: it leaves Rwp, chi^2 and esds behind.
    ASSERT_EQ(fit(kt::ScanGeometry{}, t, 5).verdict, 'F');
    ASSERT_GT(PROFILE_BLOCK.RWP, 0.0f);
    ASSERT_GT(PROFILE_BLOCK.ESD(3), 0.0f);

    kt::ScanGeometry g;
    g.nsteps = c.nsteps;
    kt::SeededRandom rng(6);
    kt::load_reflection(g, kt::poisson_counts(g, t, rng));
    CURRENT_REFLECTION.FLAGS = "N     ";
    kt::command_start_values();
    PROFILE_BLOCK.P(2) = c.fwhm;
    int32 ierr = 0;
    FIT_REFLECTION(0, ierr);
    EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), 'R');
    EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), c.reason);
    EXPECT_EQ(PROFILE_BLOCK.RWP, 0.0f);
    EXPECT_EQ(PROFILE_BLOCK.CHI2, 0.0f);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(PROFILE_BLOCK.ESD(k), 0.0f) << k;
    EXPECT_EQ(RESULTS.FIT_I, 0.0f);
    EXPECT_EQ(RESULTS.FIT_SIGI, 1.0f);
  }
}
