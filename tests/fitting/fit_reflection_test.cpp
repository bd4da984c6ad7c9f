// Fitting and classifying one reflection: every reject reason on a crafted
// case, the tests that are skipped on purpose, the results of accepted fits
// and of Rwp rejections, and the summation integration.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fitting/fit_reflection.h"
#include "fitting/profile_lsq.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

constexpr float TIME_FACTOR = 2.5f;

kt::ScanGeometry wide_scan() {
  kt::ScanGeometry g;
  g.step = 0.03;
  return g;
}

kt::ProfileTruth strong_peak() {
  kt::ProfileTruth t;
  t.background = 1000.0;
  t.eta = 0.3;
  return t;
}

// A reflection to fit: the scan it is made from and the controls the
// fitting dialogue would have left in PROFILE_BLOCK.
// The scan is wide and the background high enough for the Lorentzian tails
// to drop below 1.01 x background before the ends, as the summation needs.
struct Scenario {
  kt::ScanGeometry g = wide_scan();
  kt::ProfileTruth t = strong_peak();
  std::uint64_t seed = 11;
  std::vector<float> counts;  // empty: Poisson counts from g, t and seed
  int32 fix = 0;
  std::function<void()> controls;  // run after the defaults below are set
};

// Default controls: everything refined, every test off, wide limits, start
// values somewhat off the truth.
void load(Scenario& s) {
  RESET_RECORDS();
  s.g.time_factor = TIME_FACTOR;
  if (s.counts.empty()) {
    kt::SeededRandom rng(s.seed);
    s.counts = kt::poisson_counts(s.g, s.t, rng);
  }
  kt::load_reflection(s.g, s.counts);
  CURRENT_REFLECTION.FLAGS = "N     ";
  kt::refine_all_without_tests();
  PROFILE_BLOCK.P = kt::rough_start(s.t);
  if (s.controls) s.controls();
}

// Turns one limit test on with the given limits.
void limit(int k, float low, float high) {
  PROFILE_BLOCK.LIMFLAG(k) = 1;
  PROFILE_BLOCK.FITLIM(k, 1) = low;
  PROFILE_BLOCK.FITLIM(k, 2) = high;
}

// Every test on, with limits the default scan passes (position window
// +-1 degree about ANGLES(2) = 0).
void all_tests_passing() {
  limit(1, 800.0f, 1200.0f);
  limit(2, 0.1f, 0.5f);
  limit(3, 10.0f, 1e6f);
  limit(4, 1.0f, 1.0f);
  limit(5, -0.5f, 1.5f);
  limit(6, 0.2f, 0.8f);
  PROFILE_BLOCK.LIMFLAG(7) = 1;
  PROFILE_BLOCK.RWPMAX = 0.2f;
}

// The first seed in 1..300 whose weak scan (no peak on a background of 20)
// the first fit cannot bring to convergence in 200 cycles.
std::uint64_t non_converging_seed(Scenario base) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Scenario s = base;
    s.seed = seed;
    load(s);
    CurrentReflection& cr = CURRENT_REFLECTION;
    ProfileBlock& pb = PROFILE_BLOCK;
    Vec<float, 6> p = pb.P, esd;
    Vec<float, MAX_STEPS> calc;
    float rwp, chi2;
    int32 status;
    PROFILE_LSQ(cr.OMEGA, cr.COUNTS, cr.NSTEPS, INSTRUMENT.WAVEL, cr.MONO_SHIFT, cr.ANGLES(1), p, pb.RFLAG, calc,
                esd, rwp, chi2, status);
    if (status == LSQ_STATUS::NO_CONVERGENCE) return seed;
  }
  return 0;
}

// The summation as the flags and limits of an accepted fit define it,
// computed here from the profile the fit left: background where the model
// stays within 1.01 x the fitted background, peak in between.
struct Sums {
  bool valid;
  double sumi;
  double sigsumi;
};

Sums expected_sums() {
  const CurrentReflection& cr = CURRENT_REFLECTION;
  const int n = cr.NSTEPS;
  const float t = 1.01f * PROFILE_BLOCK.P(1);
  int i1 = n + 1, i2 = 0;
  for (int i = 1; i <= n; ++i)
    if (cr.CALC(i) > t) {
      i1 = i;
      break;
    }
  for (int i = n; i >= 1; --i)
    if (cr.CALC(i) > t) {
      i2 = i;
      break;
    }
  if (i1 <= 1 || i2 >= n || i1 > n) return {false, 0, 0};
  double b = 0, p = 0;
  for (int i = 1; i <= n; ++i) (i < i1 || i > i2 ? b : p) += cr.COUNTS(i);
  const double nb = (i1 - 1) + (n - i2), np = i2 - i1 + 1;
  return {true, p - np * b / nb, std::sqrt(p + np / nb * b)};
}

struct Expect {
  char verdict;  // FLAGS(2)
  char reason;   // FLAGS(3)
  bool results;  // results filled (accepted, or rejected for Rwp)
  int32 ierr;
  char unequal = ' ';  // FLAGS(5)
};

struct Case {
  Case(std::string n, std::function<void(Scenario&)> p, Expect e, std::function<void()> a = {})
      : name(std::move(n)), prepare(std::move(p)), expect(e), also(std::move(a)) {}
  std::string name;
  std::function<void(Scenario&)> prepare;
  Expect expect;
  std::function<void()> also;  // further checks after the fit
};

}  // namespace

TEST(FitReflection, ClassifiesEachCraftedCase) {
  Scenario weak_base;
  weak_base.t.background = 20.0;
  weak_base.t.intensity = 0.0;
  weak_base.controls = [] { PROFILE_BLOCK.P(3) = 10.0f; };
  const std::uint64_t weak_seed = non_converging_seed(weak_base);
  ASSERT_NE(weak_seed, 0u) << "no weak scan ran out of cycles";

  const Case cases[] = {
      {"accepted with every test on", [](Scenario& s) { s.controls = all_tests_passing; }, {'F', ' ', true, 0}},
      // With one line there is no Iratio to refine: its R switch does not
      // turn the fit into a least-squares error.
      {"one line with the IRATIO R switch on",
       [](Scenario& s) {
         s.g.wavel2 = 0.0;
         s.t.iratio = 0.0;
       },
       {'F', ' ', true, 0},
       [] {
         EXPECT_EQ(PROFILE_BLOCK.P(6), 0.0f);
         EXPECT_EQ(PROFILE_BLOCK.ESD(6), 0.0f);
       }},
      {"E: start FWHM of zero", [](Scenario& s) { s.controls = [] { PROFILE_BLOCK.P(2) = 0.0f; }; }, {'R', 'E', false, 0}},
      {"E: counts matching the start model exactly",
       [](Scenario& s) {
         s.counts.assign(97, 150.0f);
         s.controls = [] {
           PROFILE_BLOCK.P = Vec<float, 6>{{150.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f}};
           PROFILE_BLOCK.RFLAG = Vec<int32, 6>{{1, 0, 0, 0, 0, 0}};
         };
       },
       {'R', 'E', false, 0}},
      {"C: weak scan out of cycles",
       [&weak_base, weak_seed](Scenario& s) {
         s = weak_base;
         s.seed = weak_seed;
       },
       {'R', 'C', false, 0}},
      {"D: six steps for six parameters", [](Scenario& s) { s.g.nsteps = 6; }, {'R', 'D', false, 0}},
      {"F: Rwp above its limit",
       [](Scenario& s) {
         s.controls = [] {
           all_tests_passing();
           PROFILE_BLOCK.RWPMAX = 0.01f;
         };
       },
       {'R', 'F', true, 0}},
      {"Rwp not judged when the background ends differ",
       [](Scenario& s) {
         s.controls = [] {
           all_tests_passing();
           PROFILE_BLOCK.RWPMAX = 0.01f;
           CURRENT_REFLECTION.UNEQUAL_ENDS = 1;
         };
       },
       {'F', ' ', true, 0, 'U'}},
      {"B: background above its limit", [](Scenario& s) { s.controls = [] { limit(1, 0.0f, 900.0f); }; },
       {'R', 'B', false, 0}},
      {"B not tested for a fixed background",
       [](Scenario& s) {
         s.controls = [] {
           limit(1, 0.0f, 900.0f);
           PROFILE_BLOCK.RFLAG(1) = 0;
           PROFILE_BLOCK.P(1) = 1000.0f;
         };
       },
       {'F', ' ', true, 0}},
      {"I: intensity below its lower limit", [](Scenario& s) { s.controls = [] { limit(3, 400.0f, 1e6f); }; },
       {'R', 'I', false, 0}},
      {"I: the upper limit is never used", [](Scenario& s) { s.controls = [] { limit(3, 0.0f, 10.0f); }; },
       {'F', ' ', true, 0}},
      {"I: tested for a fixed intensity too",
       [](Scenario& s) {
         s.controls = [] {
           limit(3, 400.0f, 1e6f);
           PROFILE_BLOCK.RFLAG(3) = 0;
           PROFILE_BLOCK.P(3) = 300.0f;
         };
       },
       {'R', 'I', false, 0}},
      {"S: eta outside its limits", [](Scenario& s) { s.controls = [] { limit(5, 0.7f, 1.0f); }; },
       {'R', 'S', false, 0}},
      {"R: trial IRATIO outside its limits", [](Scenario& s) { s.controls = [] { limit(6, 0.7f, 1.0f); }; },
       {'R', 'R', false, 0}},
      {"W: trial FWHM outside its limits", [](Scenario& s) { s.controls = [] { limit(2, 0.3f, 0.5f); }; },
       {'R', 'W', false, 0}},
      {"weak peak: S, R and W are not tested",
       [](Scenario& s) {
         s.t.intensity = 40.0;
         s.controls = [] {
           limit(5, 1.5f, 2.0f);
           limit(6, 0.7f, 1.0f);
           limit(2, 0.3f, 0.5f);
           PROFILE_BLOCK.RFLAG = Vec<int32, 6>{{1, 0, 1, 0, 1, 0}};
           PROFILE_BLOCK.P(2) = 0.25f;
           PROFILE_BLOCK.P(4) = -0.2f;
           PROFILE_BLOCK.P(6) = 0.5f;
         };
       },
       {'F', ' ', true, 0},
       [] {
         // Weak indeed, and with an eta the S test would have rejected.
         EXPECT_LT(PROFILE_BLOCK.P(3), 6.0f * PROFILE_BLOCK.ESD(3));
         EXPECT_LT(PROFILE_BLOCK.P(5), 1.5f);
       }},
      {"P: position below its window", [](Scenario& s) { s.controls = [] { limit(4, 0.05f, 1.0f); }; },
       {'R', 'P', false, 0}},
      {"P: window swapped for negative 2theta",
       [](Scenario& s) {
         s.g.two_theta = -100.0;
         s.g.parity = -1;
         s.controls = [] { limit(4, 0.05f, 1.0f); };
       },
       {'F', ' ', true, 0}},
      {"P: window swapped for 2theta = 0 too",
       [](Scenario& s) {
         s.g.two_theta = 0.0;  // one line: two coinciding lines could not be told apart
         s.g.wavel2 = 0.0;
         s.t.iratio = 0.0;
         s.controls = [] {
           limit(4, 0.05f, 1.0f);
           PROFILE_BLOCK.RFLAG(6) = 0;
         };
       },
       {'F', ' ', true, 0}},
      {"P: swapped window rejects above omega + FITLIM(4,1)",
       [](Scenario& s) {
         s.g.two_theta = -100.0;
         s.g.parity = -1;
         s.t.position = 0.2;
         s.controls = [] {
           limit(4, 0.05f, 1.0f);
           PROFILE_BLOCK.P(4) = 0.23f;
         };
       },
       {'R', 'P', false, 0}},
      {"P not tested for a fixed position",
       [](Scenario& s) {
         s.controls = [] {
           limit(4, 0.05f, 1.0f);
           PROFILE_BLOCK.RFLAG(4) = 0;
           PROFILE_BLOCK.P(4) = -0.2f;
         };
       },
       {'F', ' ', true, 0}},
      {"invalid summation: peak starting at the first step",
       [](Scenario& s) { s.t.position = -1.4; },
       {'F', ' ', true, 1}},
      {"invalid summation: no step above 1.01 x background",
       [](Scenario& s) {
         s.t.intensity = 0.0;
         s.controls = [] {
           PROFILE_BLOCK.RFLAG = Vec<int32, 6>{{1, 0, 0, 0, 0, 0}};
           PROFILE_BLOCK.P(3) = 0.0f;
         };
       },
       {'F', ' ', true, 1}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    c.prepare(s);
    load(s);
    RESULTS.FIT_I = RESULTS.FIT_SIGI = RESULTS.SUMI = RESULTS.SIGSUMI = -3.0f;
    CURRENT_REFLECTION.FLAGS = "NXXXXX";
    int32 ierr = -1;
    FIT_REFLECTION(s.fix, ierr);
    const CurrentReflection& cr = CURRENT_REFLECTION;
    EXPECT_EQ(cr.FLAGS(1), 'N');
    EXPECT_EQ(cr.FLAGS(2), c.expect.verdict);
    EXPECT_EQ(cr.FLAGS(3), c.expect.reason);
    EXPECT_EQ(cr.FLAGS(4), ' ');
    EXPECT_EQ(cr.FLAGS(5), c.expect.unequal);
    EXPECT_EQ(cr.FLAGS(6), ' ');
    EXPECT_EQ(ierr, c.expect.ierr);
    if (c.also) c.also();
    if (!c.expect.results) {
      // Preset, and not brought to the common time scale.
      EXPECT_EQ(RESULTS.FIT_I, 0.0f);
      EXPECT_EQ(RESULTS.FIT_SIGI, 1.0f);
      EXPECT_EQ(RESULTS.SUMI, 0.0f);
      EXPECT_EQ(RESULTS.SIGSUMI, 1.0f);
      continue;
    }
    const ProfileBlock& pb = PROFILE_BLOCK;
    EXPECT_FLOAT_EQ(RESULTS.FIT_I, pb.P(3) * TIME_FACTOR);
    EXPECT_FLOAT_EQ(RESULTS.FIT_SIGI, pb.ESD(3) * TIME_FACTOR);
    const Sums want = expected_sums();
    EXPECT_EQ(want.valid, c.expect.ierr == 0);
    if (want.valid) {
      EXPECT_NEAR(RESULTS.SUMI, want.sumi * TIME_FACTOR, 1e-4 * std::fabs(want.sumi) * TIME_FACTOR + 1e-3);
      EXPECT_NEAR(RESULTS.SIGSUMI, want.sigsumi * TIME_FACTOR, 1e-5 * want.sigsumi * TIME_FACTOR);
    } else {
      EXPECT_EQ(RESULTS.SUMI, 0.0f);
      EXPECT_EQ(RESULTS.SIGSUMI, TIME_FACTOR);
    }
  }
}

TEST(FitReflection, RejectTestsRunInTheirOrder) {
  // Every test set to fail on the same strong peak; each round switches off
  // the test that rejected in the round before, so the letters must come
  // out in the order Rwp, background, intensity, eta, trial Iratio, trial
  // width, position, and then the fit is accepted.
  struct Test {
    int limflag;  // LIMFLAG index of the test
    char letter;
  };
  const Test order[] = {{7, 'F'}, {1, 'B'}, {3, 'I'}, {5, 'S'}, {6, 'R'}, {2, 'W'}, {4, 'P'}};
  Scenario s;
  s.controls = [] {
    PROFILE_BLOCK.LIMFLAG(7) = 1;
    PROFILE_BLOCK.RWPMAX = 0.001f;
    limit(1, 0.0f, 900.0f);  // background 1000
    limit(3, 400.0f, 1e6f);  // intensity 300
    limit(5, 0.7f, 1.0f);    // eta 0.3
    limit(6, 0.7f, 1.0f);    // Iratio 0.5
    limit(2, 0.3f, 0.5f);    // FWHM 0.25
    limit(4, 0.05f, 1.0f);   // position -0.2, window -0.05 .. 1
  };
  for (int off = 0; off <= 7; ++off) {
    SCOPED_TRACE(testing::Message() << off << " tests switched off");
    load(s);
    for (int k = 0; k < off; ++k) PROFILE_BLOCK.LIMFLAG(order[k].limflag) = 0;
    int32 ierr;
    FIT_REFLECTION(0, ierr);
    if (off < 7) {
      EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), 'R');
      EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), order[off].letter);
    } else {
      EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F');
      EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), ' ');
    }
  }
}

namespace {

// One PROFILE_LSQ call on the current reflection with private outputs.
struct LsqRun {
  Vec<float, 6> P;
  Vec<float, 6> ESD;
  Vec<float, MAX_STEPS> CALC;
  float RWP = 0;
  float CHI2 = 0;
  int32 STATUS = -1;
};

LsqRun lsq(const Vec<float, 6>& start, const Vec<int32, 6>& flags) {
  const CurrentReflection& cr = CURRENT_REFLECTION;
  LsqRun r;
  r.P = start;
  PROFILE_LSQ(cr.OMEGA, cr.COUNTS, cr.NSTEPS, INSTRUMENT.WAVEL, cr.MONO_SHIFT,
              static_cast<float>(INSTRUMENT.PARITY(1)) * cr.ANGLES(1), r.P, flags, r.CALC, r.ESD, r.RWP, r.CHI2,
              r.STATUS);
  return r;
}

void expect_same_fit(const LsqRun& want, const char* what) {
  SCOPED_TRACE(what);
  const ProfileBlock& pb = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(pb.P(k), want.P(k)) << k;
    EXPECT_EQ(pb.ESD(k), want.ESD(k)) << k;
  }
  for (int i = 1; i <= CURRENT_REFLECTION.NSTEPS; ++i) ASSERT_EQ(CURRENT_REFLECTION.CALC(i), want.CALC(i)) << i;
}

}  // namespace

TEST(FitReflection, FinalRefitStartsFromTheFirstFitAndRestoresRwp) {
  Scenario s;
  s.controls = [] {
    all_tests_passing();
    limit(6, 0.2f, 0.8f);
  };
  load(s);
  const LsqRun first = lsq(PROFILE_BLOCK.P, PROFILE_BLOCK.RFLAG);
  ASSERT_EQ(first.STATUS, 0);
  // The alpha2 line lies 0.41 degrees off, beyond one FWHM: the trial
  // refines FWHM and POSITION besides INTENSITY, ETA and IRATIO.
  const LsqRun trial = lsq(first.P, Vec<int32, 6>{{0, 1, 1, 1, 1, 1}});
  const LsqRun final_refit = lsq(first.P, PROFILE_BLOCK.RFLAG);
  // Both start from the converged first fit, so their RWP may agree to the
  // last bit; CHI2 divides by n - 5 in the trial and by n - 6 here.
  ASSERT_NE(trial.CHI2, final_refit.CHI2);
  int32 ierr;
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F');
  expect_same_fit(final_refit, "accepted: the final refit");
  EXPECT_EQ(PROFILE_BLOCK.RWP, final_refit.RWP);
  EXPECT_EQ(PROFILE_BLOCK.CHI2, final_refit.CHI2);

  // Rejected for its Rwp: the first fit, no trial, no final refit.
  load(s);
  PROFILE_BLOCK.RWPMAX = 0.001f;
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(3), 'F');
  expect_same_fit(first, "Rwp rejection: the first fit");
  EXPECT_EQ(PROFILE_BLOCK.RWP, first.RWP);
  EXPECT_EQ(RESULTS.FIT_I, first.P(3) * TIME_FACTOR);

  // Rejected for the trial IRATIO: the first fit's parameters and profile,
  // the trial's RWP and CHI2.
  load(s);
  limit(6, 0.9f, 1.0f);
  FIT_REFLECTION(0, ierr);
  ASSERT_EQ(CURRENT_REFLECTION.FLAGS(3), 'R');
  expect_same_fit(first, "R rejection: the first fit");
  EXPECT_EQ(PROFILE_BLOCK.RWP, trial.RWP);
  EXPECT_EQ(PROFILE_BLOCK.CHI2, trial.CHI2);
}

TEST(FitReflection, TrialRefitKeepsWidthAndPositionForNegativeTwoTheta) {
  // W is tested on the trial FWHM. Limits pinned to exactly the first
  // fit's FWHM pass only when the trial leaves FWHM alone, which it does
  // when DELTA12 + MONO_SHIFT is not above FWHM: always at negative signed
  // 2theta, where the offset is negative.
  for (int parity : {1, -1}) {
    SCOPED_TRACE(parity);
    Scenario s;
    s.g.parity = parity;
    s.t.position = parity > 0 ? -0.2 : 0.2;
    load(s);
    PROFILE_BLOCK.P(4) = static_cast<float>(s.t.position) + 0.03f;
    const LsqRun first = lsq(PROFILE_BLOCK.P, PROFILE_BLOCK.RFLAG);
    ASSERT_EQ(first.STATUS, 0);
    limit(2, first.P(2), first.P(2));
    int32 ierr;
    FIT_REFLECTION(0, ierr);
    EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), parity > 0 ? 'R' : 'F');
    EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), parity > 0 ? 'W' : ' ');
  }
}

TEST(FitReflection, FixPositionHoldsThePositionButStillTestsItsWindow) {
  Scenario s;
  load(s);
  PROFILE_BLOCK.P(4) = -0.19f;
  int32 ierr;
  FIT_REFLECTION(1, ierr);
  EXPECT_EQ(CURRENT_REFLECTION.FLAGS(2), 'F');
  EXPECT_EQ(PROFILE_BLOCK.P(4), -0.19f);
  EXPECT_EQ(PROFILE_BLOCK.ESD(4), 0.0f);
  EXPECT_EQ(PROFILE_BLOCK.RFLAG(4), 1);  // the switches themselves are not changed

  // RFLAG(4) is still 1, so the window applies to the held position.
  load(s);
  PROFILE_BLOCK.P(4) = -0.19f;
  limit(4, 0.1f, 1.0f);
  FIT_REFLECTION(1, ierr);
  EXPECT_EQ(CURRENT_REFLECTION.FLAGS(3), 'P');
  EXPECT_EQ(PROFILE_BLOCK.P(4), -0.19f);
}

// Timing, not a timed test: microseconds per reflection for a typical
// 96-step scan and for the longest, 500 steps, with every test on and
// passed so that the trial and the final refit both run. The target is well
// under 100 microseconds for the 96 steps (10,000 reflections in about a
// second of fitting).
TEST(FitReflection, BenchmarkTypicalAndLongestScan) {
  auto us_per_fit = [](Scenario s, int reps) {
    s.controls = all_tests_passing;
    load(s);
    const Vec<float, 6> start = PROFILE_BLOCK.P;
    int accepted = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
      PROFILE_BLOCK.P = start;
      int32 ierr;
      FIT_REFLECTION(0, ierr);
      accepted += CURRENT_REFLECTION.FLAGS(2) == 'F';
    }
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(accepted, reps);
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
  };
  Scenario typical;
  Scenario longest;
  longest.g.nsteps = 500;
  longest.g.step = 0.01;
  const double us96 = us_per_fit(typical, 300);
  const double us500 = us_per_fit(longest, 60);
  std::printf("[ BENCH    ] FIT_REFLECTION: %.1f us per 96-step scan, %.1f us per 500-step scan\n", us96, us500);
  RecordProperty("us_per_96_step_scan", static_cast<int>(us96 + 0.5));
  RecordProperty("us_per_500_step_scan", static_cast<int>(us500 + 0.5));
}

TEST(SummationIntegrate, BackgroundPeakBackground) {
  // Three background steps on the left, four on the right, five peak steps
  // between: NP / NB = 5 / 7, taken as a real ratio and not squared. The
  // limits come unsorted and are sorted in place.
  RESET_RECORDS();
  CurrentReflection& cr = CURRENT_REFLECTION;
  cr.NSTEPS = 12;
  const float counts[12] = {10, 12, 11, 40, 90, 150, 80, 30, 9, 13, 10, 12};
  for (int i = 1; i <= 12; ++i) cr.COUNTS(i) = counts[i - 1];
  cr.BGLIM = Vec<int32, 4>{{9, 3, 12, 1}};
  RESULTS.SUMI = RESULTS.SIGSUMI = -1.0f;
  int32 ierr = -1;
  SUMMATION_INTEGRATE(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(cr.BGLIM(1), 1);
  EXPECT_EQ(cr.BGLIM(2), 3);
  EXPECT_EQ(cr.BGLIM(3), 9);
  EXPECT_EQ(cr.BGLIM(4), 12);
  const double B = 10 + 12 + 11 + 9 + 13 + 10 + 12;  // 77
  const double P = 40 + 90 + 150 + 80 + 30;          // 390
  EXPECT_NEAR(RESULTS.SUMI, P - 5.0 * B / 7.0, 1e-4);  // 335
  EXPECT_NEAR(RESULTS.SIGSUMI, std::sqrt(P + 5.0 / 7.0 * B), 1e-4);  // sqrt(445)
}

TEST(SummationIntegrate, LimitsOutsideTheScanAreRefused) {
  struct Case {
    Vec<int32, 4> lim;
    int32 nsteps;
  };
  const Case cases[] = {
      {{{0, 3, 9, 12}}, 12},     // left background from step 0
      {{{1, 3, 9, 13}}, 12},     // right background past the last step
      {{{-5, 3, 9, 12}}, 12},    // negative, sorted first
      {{{1, 3, 9, 501}}, 501},   // a step count beyond the arrays
  };
  for (const Case& c : cases) {
    RESET_RECORDS();
    CURRENT_REFLECTION.NSTEPS = c.nsteps;
    CURRENT_REFLECTION.BGLIM = c.lim;
    RESULTS.SUMI = 7.0f;
    RESULTS.SIGSUMI = 8.0f;
    int32 ierr = -1;
    SUMMATION_INTEGRATE(ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(RESULTS.SUMI, 7.0f);
    EXPECT_EQ(RESULTS.SIGSUMI, 8.0f);
  }
}
