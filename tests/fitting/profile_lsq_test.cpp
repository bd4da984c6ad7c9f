// The profile least squares: every exit of its status table with what each
// leaves in the outputs, the damping schedule with the convergence test one
// cycle late, and fits of synthetic scans made from known parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fitting/profile_lsq.h"
#include "lsq_reference.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

constexpr float SENTINEL = -7.5f;  // an output the exit must leave alone

// Largest difference in counts between the fit's profile and the reference
// model of the same parameters, on peaks of about 1000 counts: the fit
// places alpha2 with 32-bit trigonometry (a few 1e-6 degrees off), which
// moves the steep flanks by a few hundredths of a count.
constexpr double MODEL_TOL = 0.05;

// One call of PROFILE_LSQ on a scan loaded into the current reflection,
// with outputs preset to sentinels.
struct Fit {
  kt::ScanGeometry g;
  Vec<float, 6> P;
  Vec<int32, 6> IFLAG;
  Vec<float, MAX_STEPS> CALC;
  Vec<float, 6> ESD;
  float RWP = SENTINEL;
  float CHI2 = SENTINEL;
  int32 STATUS = -1;
  int32 N = 0;

  Fit(const kt::ScanGeometry& geometry, const std::vector<float>& counts, const Vec<float, 6>& start,
      const Vec<int32, 6>& flags)
      : g(geometry), P(start), IFLAG(flags) {
    RESET_RECORDS();
    kt::load_reflection(g, counts);
    N = g.nsteps;
    ESD.fill(SENTINEL);
    CALC.fill(SENTINEL);
  }

  void run() {
    const CurrentReflection& cr = CURRENT_REFLECTION;
    PROFILE_LSQ(cr.OMEGA, cr.COUNTS, N, INSTRUMENT.WAVEL, cr.MONO_SHIFT,
                static_cast<float>(INSTRUMENT.PARITY(1)) * cr.ANGLES(1), P, IFLAG, CALC, ESD, RWP, CHI2, STATUS);
  }

  int refined() const {
    int m = 0;
    for (int k = 1; k <= 6; ++k) m += IFLAG(k) == 1;
    return m;
  }
};

std::vector<float> noisy_scan(const kt::ScanGeometry& g, const kt::ProfileTruth& t, std::uint64_t seed) {
  kt::SeededRandom rng(seed);
  return kt::poisson_counts(g, t, rng);
}

const Vec<int32, 6> ALL{{1, 1, 1, 1, 1, 1}};
const Vec<int32, 6> NONE{{0, 0, 0, 0, 0, 0}};

}  // namespace

// --- Exits -------------------------------------------------------------------

TEST(ProfileLsqExit, TooFewStepsLeavesEverythingButTheUnitProfile) {
  struct Case {
    int nsteps;   // steps passed
    int refined;  // first k parameters refined
    bool one_line;
  };
  const Case cases[] = {{6, 6, false}, {5, 6, false}, {3, 3, true}, {0, 0, false}, {1, 1, false}, {-4, 0, false},
                        {501, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.nsteps << " m=" << c.refined);
    kt::ScanGeometry g;
    g.nsteps = 96;
    if (c.one_line) g.wavel2 = 0.0;
    Vec<int32, 6> flags;
    for (int k = 1; k <= c.refined; ++k) flags(k) = 1;
    const kt::ProfileTruth t;
    Fit f(g, noisy_scan(g, t, 1), kt::as_parameters(t), flags);
    f.N = c.nsteps;
    f.run();
    EXPECT_EQ(f.STATUS, LSQ_STATUS::TOO_FEW_STEPS);
    const Vec<float, 6> start = kt::as_parameters(t);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(f.P(k), start(k));
    EXPECT_EQ(f.P(6), c.one_line ? 0.0f : start(6));
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(f.ESD(k), SENTINEL);
    EXPECT_EQ(f.RWP, SENTINEL);
    EXPECT_EQ(f.CHI2, SENTINEL);
    // The profile is set to 1.0 and never evaluated; nothing past the arrays.
    const int written = std::min(std::max(c.nsteps, 0), MAX_STEPS);
    for (int i = 1; i <= written; ++i) ASSERT_EQ(f.CALC(i), 1.0f) << i;
    for (int i = written + 1; i <= MAX_STEPS; ++i) ASSERT_EQ(f.CALC(i), SENTINEL) << i;
  }
}

TEST(ProfileLsqExit, NothingRefinedEvaluatesOnce) {
  kt::ScanGeometry g;
  const kt::ProfileTruth t;
  const std::vector<float> counts = noisy_scan(g, t, 2);
  Fit f(g, counts, kt::rough_start(t), NONE);
  const Vec<float, 6> start = f.P;
  f.run();
  EXPECT_EQ(f.STATUS, LSQ_STATUS::OK);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(f.P(k), start(k));
    EXPECT_EQ(f.ESD(k), SENTINEL);
  }
  const std::vector<double> calc = lsq_ref::as_vector(f.CALC, f.N);
  EXPECT_LT(lsq_ref::max_diff(calc, lsq_ref::model(g, start), f.N), MODEL_TOL);
  const lsq_ref::Indices r = lsq_ref::indices(CURRENT_REFLECTION.COUNTS, f.N, calc);
  EXPECT_NEAR(f.RWP, r.rwp, 1e-5 * r.rwp);
  EXPECT_NEAR(f.CHI2, r.srr / f.N, 1e-4 * r.srr / f.N);  // divided by n, not n - m
}

TEST(ProfileLsqExit, FitIndicesSumWeightedSquaresIn32Bits) {
  // A flat model (intensity 0, nothing refined) is exactly background + 1,
  // so the fit indices can be summed here independently, step by step in
  // 32-bit reals as written: S_rr += w r^2 and S_yy += w Y^2 with r and Y
  // the data + 1 side, w = 1 / Y, and w = 1 where Y is not positive (counts
  // of -1 or less). RWP = sqrt(S_rr / S_yy); CHI2 = S_rr / n (m = 0).
  // With this seed, summing (w r) r instead of w (r r) ends one ulp off.
  kt::ScanGeometry g;
  g.nsteps = 61;
  std::vector<float> counts(62);
  kt::SeededRandom rng(7);
  for (int i = 1; i <= g.nsteps; ++i) counts[i] = static_cast<float>(rng.poisson(i % 9 == 0 ? 15.0 : 3.0));
  counts[7] = -1.0f;
  counts[19] = -3.0f;
  counts[33] = -0.5f;
  Fit f(g, counts, Vec<float, 6>{{3.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f}}, NONE);
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
  const float C = 3.0f + 1.0f;
  float srr = 0.0f, syy = 0.0f;
  for (int i = 1; i <= g.nsteps; ++i) {
    const float y = counts[i] + 1.0f;
    const float w = y > 0.0f ? 1.0f / y : 1.0f;
    const float r = y - C;
    srr += w * (r * r);
    syy += w * (y * y);
    EXPECT_EQ(f.CALC(i), C - 1.0f) << i;
  }
  EXPECT_EQ(f.CHI2, srr / static_cast<float>(g.nsteps));
  EXPECT_EQ(f.RWP, std::sqrt(srr / syy));
}

TEST(ProfileLsqExit, SingularAndUnusableFitsInTheFirstCycle) {
  enum Expect { EVALUATED, NOT_EVALUATED };
  struct Case {
    const char* what;
    Expect expect;
  };
  // Each builds its own scan and start; all must end in status 1 with the
  // start values kept and the esds untouched.
  const Case cases[] = {
      {"one line with IRATIO refined: zero diagonal", EVALUATED},
      {"model matching the counts exactly: CHI2 = 0", EVALUATED},
      {"intensity of zero with POSITION refined: zero diagonal", EVALUATED},
      {"flat Lorentzian as wide as the sky: background and intensity collinear", EVALUATED},
      {"FWHM of zero", NOT_EVALUATED},
      {"negative FWHM", NOT_EVALUATED},
      {"first wavelength 0: no alpha2 offset", NOT_EVALUATED},
      {"every count -1: no weighted data", NOT_EVALUATED},
  };
  for (int c = 0; c < static_cast<int>(sizeof cases / sizeof cases[0]); ++c) {
    SCOPED_TRACE(cases[c].what);
    kt::ScanGeometry g;
    kt::ProfileTruth t;
    std::vector<float> counts = noisy_scan(g, t, 3);
    Vec<float, 6> start = kt::as_parameters(t);
    Vec<int32, 6> flags = ALL;
    switch (c) {
      case 0: g.wavel2 = 0.0; flags = Vec<int32, 6>{{0, 0, 0, 0, 0, 1}}; break;
      case 1:
        for (int i = 1; i <= g.nsteps; ++i) counts[i] = 100.0f;
        start = Vec<float, 6>{{100.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f}};
        flags = Vec<int32, 6>{{1, 0, 0, 0, 0, 0}};
        break;
      case 2: start(3) = 0.0f; flags = Vec<int32, 6>{{1, 0, 0, 1, 0, 0}}; break;
      case 3:
        start(2) = 1.0e4f;
        start(5) = 1.0f;
        flags = Vec<int32, 6>{{1, 0, 1, 0, 0, 0}};
        break;
      case 4: start(2) = 0.0f; break;
      case 5: start(2) = -0.25f; break;
      case 6: g.wavel1 = 0.0; break;
      case 7:
        for (int i = 1; i <= g.nsteps; ++i) counts[i] = -1.0f;
        break;
    }
    Fit f(g, counts, start, flags);
    f.run();
    EXPECT_EQ(f.STATUS, LSQ_STATUS::SINGULAR);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(f.P(k), (k == 6 && c == 0) ? 0.0f : start(k)) << k;
      EXPECT_EQ(f.ESD(k), SENTINEL) << k;
    }
    if (cases[c].expect == EVALUATED) {
      // RWP and CHI2 of the one evaluation, and its model.
      const std::vector<double> calc = lsq_ref::as_vector(f.CALC, f.N);
      const lsq_ref::Indices r = lsq_ref::indices(CURRENT_REFLECTION.COUNTS, f.N, calc);
      EXPECT_NEAR(f.RWP, r.rwp, 1e-5 * r.rwp + 1e-12);
      EXPECT_NEAR(f.CHI2, r.srr / (f.N - f.refined()), 1e-4 * r.srr / f.N + 1e-12);
      if (c != 3) {
        EXPECT_LT(lsq_ref::max_diff(calc, lsq_ref::model(g, f.P), f.N), MODEL_TOL);
      }
      if (c == 1) {
        EXPECT_EQ(f.CHI2, 0.0f);
        EXPECT_EQ(f.RWP, 0.0f);
      }
    } else {
      // Nothing usable was evaluated: no NaN anywhere, RWP and CHI2 kept.
      EXPECT_EQ(f.RWP, SENTINEL);
      EXPECT_EQ(f.CHI2, SENTINEL);
      for (int i = 1; i <= f.N; ++i) ASSERT_EQ(f.CALC(i), 0.0f) << i;
    }
  }
}

TEST(ProfileLsqExit, ConvergedFitHoldsItsFinalEvaluation) {
  kt::ScanGeometry g;
  const kt::ProfileTruth t;
  const std::vector<float> counts = noisy_scan(g, t, 4);
  Fit f(g, counts, kt::rough_start(t), Vec<int32, 6>{{1, 1, 1, 1, 0, 1}});
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
  // The profile is the model at the returned parameters, and RWP and CHI2
  // belong to it.
  const std::vector<double> calc = lsq_ref::as_vector(f.CALC, f.N);
  EXPECT_LT(lsq_ref::max_diff(calc, lsq_ref::model(g, f.P), f.N), MODEL_TOL);
  const lsq_ref::Indices r = lsq_ref::indices(CURRENT_REFLECTION.COUNTS, f.N, calc);
  EXPECT_NEAR(f.RWP, r.rwp, 1e-5 * r.rwp);
  EXPECT_NEAR(f.CHI2, r.srr / (f.N - 5), 1e-4 * f.CHI2);
  EXPECT_EQ(f.ESD(5), 0.0f);  // fixed parameter
  for (int k : {1, 2, 3, 4, 6}) EXPECT_GT(f.ESD(k), 0.0f) << k;
  // A refit from the converged values moves nothing by more than a small
  // fraction of an esd, and keeps the esds.
  Fit again(g, counts, f.P, f.IFLAG);
  again.run();
  ASSERT_EQ(again.STATUS, LSQ_STATUS::OK);
  for (int k : {1, 2, 3, 4, 6}) {
    EXPECT_LT(std::fabs(again.P(k) - f.P(k)), 0.02f * f.ESD(k)) << k;
    EXPECT_NEAR(again.ESD(k), f.ESD(k), 0.01f * f.ESD(k)) << k;
  }
}

TEST(ProfileLsqExit, RunsOutOfCyclesOnAWeakScan) {
  // A scan with no peak at all, fitted with every parameter refined, often
  // wanders between shapes that fit the noise equally badly: some of these
  // seeds end after 200 cycles. Which seeds do depends on the last bit of
  // the arithmetic, so the test looks for one rather than naming it.
  kt::ScanGeometry g;
  kt::ProfileTruth t;
  t.background = 20.0;
  t.intensity = 0.0;
  int found = 0;
  for (std::uint64_t seed = 1; seed <= 300 && found < 3; ++seed) {
    Vec<float, 6> start = kt::as_parameters(t);
    start(3) = 10.0f;
    Fit f(g, noisy_scan(g, t, seed), start, ALL);
    f.run();
    if (f.STATUS != LSQ_STATUS::NO_CONVERGENCE) continue;
    ++found;
    SCOPED_TRACE(seed);
    // Parameters after the 200th shift, esds of the 200th cycle, and the
    // profile, RWP and CHI2 of the 200th evaluation, made before that shift.
    for (int k = 1; k <= 6; ++k) {
      EXPECT_TRUE(std::isfinite(f.P(k)));
      EXPECT_GT(f.ESD(k), 0.0f);
    }
    const std::vector<double> calc = lsq_ref::as_vector(f.CALC, f.N);
    const lsq_ref::Indices r = lsq_ref::indices(CURRENT_REFLECTION.COUNTS, f.N, calc);
    EXPECT_NEAR(f.RWP, r.rwp, 1e-4 * r.rwp);
    EXPECT_NEAR(f.CHI2, r.srr / (f.N - 6), 1e-4 * f.CHI2);
    EXPECT_GT(lsq_ref::max_diff(calc, lsq_ref::model(g, f.P), f.N), 1e-3);
  }
  EXPECT_GE(found, 1);
}

// --- Damping and convergence -------------------------------------------------

TEST(ProfileLsqDamping, ShiftsGrowFromOneTenthToSevenTenthsAndStopOneCycleLate) {
  // With only BACKGROUND refined the model is linear in it, so a full
  // Gauss-Newton shift lands exactly on the weighted mean: an offset e from
  // it becomes (1 - damping) e in each cycle. The fit stops in the cycle
  // after the first whose full shift was within 0.01 esd, so the offset left
  // over is the product of (1 - damping) over every shifting cycle.
  kt::ScanGeometry g;
  const kt::ProfileTruth t;
  const std::vector<float> counts = noisy_scan(g, t, 5);
  const Vec<float, 6> truth = kt::as_parameters(t);
  // The peak part exactly as the fit computes it (one evaluation without
  // background), so that the weighted mean below is the fit's own optimum.
  Vec<float, 6> no_background = truth;
  no_background(1) = 0.0f;
  Fit peak_only(g, counts, no_background, NONE);
  peak_only.run();
  const std::vector<double> peak = lsq_ref::as_vector(peak_only.CALC, g.nsteps);
  double W = 0, WY = 0;
  for (int i = 1; i <= g.nsteps; ++i) {
    const double w = 1.0 / (counts[i] + 1.0);
    W += w;
    WY += w * (counts[i] - peak[i]);
  }
  const double opt = WY / W;  // weighted least-squares background
  double S0 = 0;
  for (int i = 1; i <= g.nsteps; ++i) {
    const double d = counts[i] - peak[i] - opt;
    S0 += d * d / (counts[i] + 1.0);
  }

  for (double e0 : {0.01, -0.5, 2.0, 40.0, -3000.0}) {
    SCOPED_TRACE(e0);
    // The expected run, in double precision.
    double e = e0, esd = 0;
    bool not_converged = true;
    int cycles = 0;
    for (int k = 1;; ++k) {
      const double chi2 = (S0 + e * e * W) / (g.nsteps - 1);
      cycles = k;
      if (!not_converged) break;
      const double damping = std::fmin(0.1 * k, 0.7);
      esd = std::sqrt(std::fmax(chi2, 1.0) / W);
      const double ratio = std::fabs(e) / esd;
      ASSERT_GT(std::fabs(ratio - 0.01), 1e-4) << "too close to the threshold to tell";
      not_converged = ratio > 0.01;
      e -= damping * e;
    }
    Vec<float, 6> start = truth;
    start(1) = static_cast<float>(opt + e0);
    Fit f(g, counts, start, Vec<int32, 6>{{1, 0, 0, 0, 0, 0}});
    f.run();
    ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
    EXPECT_NEAR(f.P(1) - opt, e, 0.01 * std::fabs(e) + 1e-4) << cycles << " evaluations expected";
    EXPECT_NEAR(f.ESD(1), esd, 1e-4 * esd);
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(f.ESD(k), 0.0f);
    EXPECT_GE(cycles, 2);
  }
}

// --- Synthetic scans ---------------------------------------------------------

TEST(ProfileLsqSynthetic, FixedScanRecoversItsParametersWithinThreeEsd) {
  // Mo Kalpha at 2theta = 100 degrees: alpha2 0.41 degrees above alpha1.
  kt::ScanGeometry g;
  g.omega = 14.0;
  g.mono_corr = 0.02;
  kt::ProfileTruth t;
  t.background = 500.0;
  t.position = 13.8;
  Fit f(g, noisy_scan(g, t, 20261217), kt::rough_start(t), ALL);
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
  const Vec<float, 6> truth = kt::as_parameters(t);
  for (int k = 1; k <= 6; ++k)
    EXPECT_LE(std::fabs(f.P(k) - truth(k)), 3.0f * f.ESD(k)) << PROFILE_BLOCK.PNAME(k).trimmed();
  EXPECT_GT(f.CHI2, 0.6f);
  EXPECT_LT(f.CHI2, 1.5f);
}

TEST(ProfileLsqSynthetic, NegativeTwoThetaPutsAlphaTwoBelowAlphaOne) {
  // The same reflection measured on the other side: the signed 2theta is
  // negative and the alpha2 line lies 0.41 degrees below alpha1. Fitted with
  // the offset on the wrong side, IRATIO could not come out right.
  kt::ScanGeometry g;
  g.parity = -1;
  kt::ProfileTruth t;
  t.position = 0.2;
  ASSERT_LT(kt::alpha2_offset(g), -0.4);
  Fit f(g, noisy_scan(g, t, 6), kt::rough_start(t), ALL);
  f.P(4) = 0.23f;
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
  EXPECT_LE(std::fabs(f.P(6) - 0.5f), 3.0f * f.ESD(6));
  EXPECT_LE(std::fabs(f.P(4) - 0.2f), 3.0f * f.ESD(4));
  EXPECT_LT(lsq_ref::max_diff(lsq_ref::as_vector(f.CALC, f.N), lsq_ref::model(g, f.P), f.N), MODEL_TOL);
}

TEST(ProfileLsqSynthetic, OneLineScanFitsAlphaOneOnlyAndZeroesIratio) {
  kt::ScanGeometry g;
  g.wavel2 = 0.0;
  kt::ProfileTruth t;
  t.iratio = 0.0;
  Vec<float, 6> start = kt::rough_start(t);
  start(6) = 0.5f;  // whatever the caller had: one line means no alpha2 peak
  Fit f(g, noisy_scan(g, t, 7), start, Vec<int32, 6>{{1, 1, 1, 1, 1, 0}});
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);
  EXPECT_EQ(f.P(6), 0.0f);
  EXPECT_EQ(f.ESD(6), 0.0f);
  const Vec<float, 6> truth = kt::as_parameters(t);
  for (int k = 1; k <= 5; ++k) EXPECT_LE(std::fabs(f.P(k) - truth(k)), 3.0f * f.ESD(k)) << k;
}

TEST(ProfileLsqExit, AShiftThroughZeroWidthEndsTheFitBeforeReachingP) {
  // A one-step spike of 10000 counts on a background of 100, fitted with a
  // Lorentzian twenty-five steps wide: the width collapses, and within a few
  // cycles a damped shift would take it below zero (to about -0.34). The fit
  // ends there with status 1, its parameters, profile, RWP and CHI2 those of
  // the last evaluation, all finite.
  kt::ScanGeometry g;
  g.nsteps = 41;
  g.wavel2 = 0.0;
  std::vector<float> counts(42, 100.0f);
  counts[21] = 10100.0f;
  Fit f(g, counts, Vec<float, 6>{{100.0f, 0.5f, 200.0f, 0.0f, 1.0f, 0.0f}}, Vec<int32, 6>{{0, 1, 1, 0, 0, 0}});
  f.run();
  EXPECT_EQ(f.STATUS, LSQ_STATUS::SINGULAR);
  EXPECT_GT(f.P(2), 0.0f);
  EXPECT_LT(f.P(2), 0.5f);
  EXPECT_TRUE(std::isfinite(f.P(3)));
  EXPECT_GT(f.ESD(2), 0.0f);
  EXPECT_TRUE(std::isfinite(f.ESD(3)));
  const std::vector<double> calc = lsq_ref::as_vector(f.CALC, f.N);
  EXPECT_LT(lsq_ref::max_diff(calc, lsq_ref::model(g, f.P), f.N), 1e-3 * 10100.0);
  const lsq_ref::Indices r = lsq_ref::indices(CURRENT_REFLECTION.COUNTS, f.N, calc);
  EXPECT_NEAR(f.RWP, r.rwp, 1e-4 * r.rwp);
  EXPECT_NEAR(f.CHI2, r.srr / (f.N - 2), 1e-4 * f.CHI2);
}

TEST(ProfileLsqSynthetic, EsdsMatchAFiniteDifferenceCovariance) {
  // Independent of the fit's own derivatives: the Jacobian of the
  // closed-form model by central differences, the weighted normal matrix
  // inverted in double precision, scaled by CHI2 (at least 1). A wrongly
  // assembled derivative changes the esds even where the fit still lands
  // near the optimum. (The fit's alpha2 position factor differs from the
  // exact derivative by 0.6 % of the alpha2 term here, far inside 2 %.)
  kt::ScanGeometry g;
  const kt::ProfileTruth t;
  const std::vector<float> counts = noisy_scan(g, t, 9);
  Fit f(g, counts, kt::rough_start(t), ALL);
  f.run();
  ASSERT_EQ(f.STATUS, LSQ_STATUS::OK);

  const kt::ProfileTruth at = lsq_ref::truth_of(f.P);
  double kt::ProfileTruth::*field[6] = {&kt::ProfileTruth::background, &kt::ProfileTruth::fwhm,
                                        &kt::ProfileTruth::intensity,  &kt::ProfileTruth::position,
                                        &kt::ProfileTruth::eta,        &kt::ProfileTruth::iratio};
  const double h[6] = {1e-3, 1e-6, 1e-3, 1e-6, 1e-5, 1e-5};
  const int n = g.nsteps;
  std::vector<std::vector<double>> J(6);
  for (int k = 0; k < 6; ++k) {
    kt::ProfileTruth up = at, down = at;
    up.*field[k] += h[k];
    down.*field[k] -= h[k];
    const std::vector<double> mu = kt::expected_counts(g, up), md = kt::expected_counts(g, down);
    J[k].assign(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) J[k][i] = (mu[i] - md[i]) / (2.0 * h[k]);
  }
  // Normal matrix with an identity block beside it, reduced to the inverse.
  double a[6][12] = {};
  for (int j = 0; j < 6; ++j) {
    for (int l = 0; l < 6; ++l)
      for (int i = 1; i <= n; ++i) a[j][l] += J[j][i] * J[l][i] / (counts[i] + 1.0);
    a[j][6 + j] = 1.0;
  }
  for (int c = 0; c < 6; ++c) {
    int piv = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    for (int l = 0; l < 12; ++l) std::swap(a[c][l], a[piv][l]);
    const double d = a[c][c];
    for (int l = 0; l < 12; ++l) a[c][l] /= d;
    for (int r = 0; r < 6; ++r) {
      if (r == c) continue;
      const double m = a[r][c];
      for (int l = 0; l < 12; ++l) a[r][l] -= m * a[c][l];
    }
  }
  const double F = std::fmax(f.CHI2, 1.0);
  for (int k = 0; k < 6; ++k) {
    const double want = std::sqrt(F * a[k][6 + k]);
    EXPECT_NEAR(f.ESD(k + 1), want, 0.02 * want) << PROFILE_BLOCK.PNAME(k + 1).trimmed();
  }
}
