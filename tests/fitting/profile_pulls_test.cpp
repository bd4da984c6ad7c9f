// Statistical check of the profile least squares against the truth: over
// hundreds of seeded Poisson scans made from known parameters, the pulls
// (fit - true) / esd must look like a unit normal. A wrong derivative, a
// misplaced alpha2 line or a wrongly scaled esd shows up here even when
// every single fit looks plausible.
#include <gtest/gtest.h>

#include <cmath>

#include "fitting/profile_lsq.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

struct PullCase {
  double background;
  double intensity;
  double two_theta;
  int seeds;
};

struct PullStats {
  double mean[7] = {};
  double sd[7] = {};
  int fitted = 0;
};

PullStats run_pulls(const PullCase& c) {
  kt::ScanGeometry g;
  g.two_theta = c.two_theta;
  kt::ProfileTruth t;
  t.background = c.background;
  t.intensity = c.intensity;
  const Vec<float, 6> truth = kt::as_parameters(t);
  double s[7] = {}, s2[7] = {};
  PullStats out;
  for (int seed = 1; seed <= c.seeds; ++seed) {
    kt::SeededRandom rng(static_cast<std::uint64_t>(seed) * 7919u + static_cast<std::uint64_t>(c.background));
    const std::vector<float> counts = kt::poisson_counts(g, t, rng);
    kt::load_reflection(g, counts);
    // Start values scattered about the truth as rough start values are.
    Vec<float, 6> p = truth;
    p(1) *= static_cast<float>(0.9 + 0.2 * rng.uniform());
    p(2) *= static_cast<float>(0.85 + 0.3 * rng.uniform());
    p(3) *= static_cast<float>(0.8 + 0.4 * rng.uniform());
    p(4) += static_cast<float>(0.06 * rng.uniform() - 0.03);
    p(5) = static_cast<float>(0.2 + 0.4 * rng.uniform());
    p(6) = static_cast<float>(0.35 + 0.3 * rng.uniform());
    const Vec<int32, 6> all{{1, 1, 1, 1, 1, 1}};
    Vec<float, 6> esd;
    float rwp, chi2;
    int32 status;
    CurrentReflection& cr = CURRENT_REFLECTION;
    PROFILE_LSQ(cr.OMEGA, cr.COUNTS, cr.NSTEPS, INSTRUMENT.WAVEL, cr.MONO_SHIFT, cr.ANGLES(1), p, all, cr.CALC, esd,
                rwp, chi2, status);
    if (status != LSQ_STATUS::OK) continue;
    ++out.fitted;
    for (int k = 1; k <= 6; ++k) {
      const double pull = (p(k) - truth(k)) / esd(k);
      s[k] += pull;
      s2[k] += pull * pull;
    }
  }
  for (int k = 1; k <= 6; ++k) {
    out.mean[k] = s[k] / out.fitted;
    out.sd[k] = std::sqrt(s2[k] / out.fitted - out.mean[k] * out.mean[k]);
  }
  return out;
}

}  // namespace

TEST(ProfileLsqPulls, UnitNormalForEveryPeakParameter) {
  // Backgrounds of 200 counts and more; a strong and a weaker peak; the
  // alpha2 line 0.41, 0.24 and 0.13 degrees above alpha1 (2theta 100, 70
  // and 40). Where the lines merge, FWHM, ETA and IRATIO are so correlated
  // that a weak peak leaves the linear regime (at 2theta 40 and intensity
  // 600 the IRATIO pulls spread 1.4): that case is tested with a strong
  // peak.
  const PullCase cases[] = {
      {200.0, 300.0, 100.0, 400},
      {1000.0, 300.0, 100.0, 300},
      {200.0, 100.0, 100.0, 300},
      {500.0, 600.0, 70.0, 300},
      {500.0, 3000.0, 40.0, 300},
  };
  for (const PullCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "background " << c.background << ", intensity " << c.intensity
                                    << ", 2theta " << c.two_theta);
    const PullStats st = run_pulls(c);
    EXPECT_GE(st.fitted, c.seeds * 98 / 100);
    for (int k = 2; k <= 6; ++k) {
      SCOPED_TRACE(PROFILE_BLOCK.PNAME(k).trimmed());
      EXPECT_NEAR(st.mean[k], 0.0, 0.2);
      EXPECT_GE(st.sd[k], 0.85);
      EXPECT_LE(st.sd[k], 1.15);
    }
    // BACKGROUND: the weights 1 / (count + 1) pull a fitted level about one
    // count low, a known property of the model rather than a fault, which
    // shows as a negative mean pull at 200 counts.
    EXPECT_GE(st.sd[1], 0.85);
    EXPECT_LE(st.sd[1], 1.15);
    if (c.background == 200.0) {
      EXPECT_LT(st.mean[1], 0.0);
    }
  }
}
