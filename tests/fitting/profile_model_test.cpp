// Peak shapes against their textbook closed forms, unit area, and their
// derivatives against central differences; and the seeded Poisson generator
// that the synthetic scans rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fitting/profile_model.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

struct PeakCase {
  float x;
  float p;
  float h;
  float eta;
};

// Centre, flanks, far tails, narrow and wide peaks, negative omegas.
const PeakCase PEAK_CASES[] = {
    {0.0f, 0.0f, 0.25f, 0.4f},    {0.1f, 0.0f, 0.25f, 0.4f},     {-0.37f, 0.05f, 0.25f, 0.0f},
    {0.5f, 0.1f, 0.3f, 1.0f},     {12.31f, 12.0f, 0.8f, 0.7f},   {-7.02f, -7.1f, 0.05f, 0.25f},
    {1.2f, 0.0f, 0.25f, 0.5f},    {-0.02f, 0.0f, 1.5f, 0.9f},    {3.0f, 2.2f, 0.2f, 0.15f},
};

double rel_err(double got, double want, double scale) { return std::fabs(got - want) / scale; }

// Central difference of a double-precision function, step h.
double central(const std::function<double(double)>& f, double at, double h) {
  return (f(at + h) - f(at - h)) / (2.0 * h);
}

}  // namespace

TEST(PeakShapes, MatchClosedForms) {
  for (const PeakCase& c : PEAK_CASES) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " p=" << c.p << " H=" << c.h << " eta=" << c.eta);
    float d1, d2, d3;
    const double d = static_cast<double>(c.x) - c.p;
    const double g = kt::gaussian(d, c.h);
    const double l = kt::lorentzian(d, c.h);
    const double scale_g = kt::gaussian(0.0, c.h);
    const double scale_l = kt::lorentzian(0.0, c.h);
    EXPECT_LT(rel_err(GAUSSIAN_PEAK(c.x, c.p, c.h, d1, d2), g, scale_g), 2e-6);
    EXPECT_LT(rel_err(LORENTZIAN_PEAK(c.x, c.p, c.h, d1, d2), l, scale_l), 2e-6);
    EXPECT_LT(rel_err(PSEUDO_VOIGT(c.x, c.p, c.eta, c.h, d1, d2, d3), (1.0 - c.eta) * g + c.eta * l, scale_g),
              2e-6);
    // Half maximum at half width: the definition of the common FWHM.
    EXPECT_NEAR(GAUSSIAN_PEAK(c.p + 0.5f * c.h, c.p, c.h, d1, d2) / GAUSSIAN_PEAK(c.p, c.p, c.h, d1, d2), 0.5f, 1e-5f);
    EXPECT_NEAR(LORENTZIAN_PEAK(c.p - 0.5f * c.h, c.p, c.h, d1, d2) / LORENTZIAN_PEAK(c.p, c.p, c.h, d1, d2), 0.5f,
                1e-5f);
  }
}

TEST(PeakShapes, UnitAreaOverOmega) {
  // Midpoint sums over a fine grid; the Lorentzian tails beyond +-W hold
  // 1 - (2/pi) atan(2W/H) of its area.
  const float H = 0.3f;
  const float P = 1.7f;
  const double dx = 1e-4;
  const double W = 50.0;
  double sg = 0, sl = 0, sv = 0;
  float d1, d2, d3;
  for (double x = P - W + 0.5 * dx; x < P + W; x += dx) {
    const float xf = static_cast<float>(x);
    sg += GAUSSIAN_PEAK(xf, P, H, d1, d2) * dx;
    sl += LORENTZIAN_PEAK(xf, P, H, d1, d2) * dx;
    sv += PSEUDO_VOIGT(xf, P, 0.6f, H, d1, d2, d3) * dx;
  }
  const double lorentz_inside = 2.0 / 3.14159265358979 * std::atan(2.0 * W / H);
  EXPECT_NEAR(sg, 1.0, 1e-4);
  EXPECT_NEAR(sl, lorentz_inside, 1e-4);
  EXPECT_NEAR(sv, 0.4 + 0.6 * lorentz_inside, 1e-4);
}

TEST(PeakShapes, DerivativesMatchCentralDifferences) {
  for (const PeakCase& c : PEAK_CASES) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " p=" << c.p << " H=" << c.h << " eta=" << c.eta);
    const double x = c.x;
    const double p0 = c.p;
    const double h0 = c.h;
    const double eta0 = c.eta;
    const double step = 1e-6;
    float gp, gh, lp, lh, vp, vh, ve;
    GAUSSIAN_PEAK(c.x, c.p, c.h, gp, gh);
    LORENTZIAN_PEAK(c.x, c.p, c.h, lp, lh);
    PSEUDO_VOIGT(c.x, c.p, c.eta, c.h, vp, vh, ve);
    // Scale of each derivative: peak height over width.
    const double sg = kt::gaussian(0.0, h0) / h0;
    const double sl = kt::lorentzian(0.0, h0) / h0;
    auto G = [&](double p, double h) { return kt::gaussian(x - p, h); };
    auto L = [&](double p, double h) { return kt::lorentzian(x - p, h); };
    auto V = [&](double p, double h, double e) { return kt::pseudo_voigt(x - p, h, e); };
    EXPECT_LT(rel_err(gp, central([&](double p) { return G(p, h0); }, p0, step), sg), 1e-5);
    EXPECT_LT(rel_err(gh, central([&](double h) { return G(p0, h); }, h0, step), sg), 1e-5);
    EXPECT_LT(rel_err(lp, central([&](double p) { return L(p, h0); }, p0, step), sl), 1e-5);
    EXPECT_LT(rel_err(lh, central([&](double h) { return L(p0, h); }, h0, step), sl), 1e-5);
    EXPECT_LT(rel_err(vp, central([&](double p) { return V(p, h0, eta0); }, p0, step), sg), 1e-5);
    EXPECT_LT(rel_err(vh, central([&](double h) { return V(p0, h, eta0); }, h0, step), sg), 1e-5);
    EXPECT_LT(rel_err(ve, central([&](double e) { return V(p0, h0, e); }, eta0, step), sg * h0), 1e-5);
  }
}

TEST(PeakShapes, GaussianCutOffAtSixWidthsLorentzianNone) {
  // H = 0.5 and d = 3 give |d| / H = 6 exactly in 32-bit: still evaluated
  // (a denormal-sized positive value); one step of omega further it is 0.
  float dp = -1.0f, dh = -1.0f;
  EXPECT_GT(GAUSSIAN_PEAK(3.0f, 0.0f, 0.5f, dp, dh), 0.0f);
  EXPECT_GT(GAUSSIAN_PEAK(-3.0f, 0.0f, 0.5f, dp, dh), 0.0f);
  dp = dh = -1.0f;
  EXPECT_EQ(GAUSSIAN_PEAK(3.001f, 0.0f, 0.5f, dp, dh), 0.0f);
  EXPECT_EQ(dp, 0.0f);
  EXPECT_EQ(dh, 0.0f);
  float lp, lh;
  const float far = LORENTZIAN_PEAK(30.0f, 0.0f, 0.5f, lp, lh);
  EXPECT_NEAR(far, kt::lorentzian(30.0, 0.5), 1e-9);
  EXPECT_GT(far, 0.0f);
  float vp, vh, ve;
  EXPECT_FLOAT_EQ(PSEUDO_VOIGT(3.001f, 0.0f, 0.3f, 0.5f, vp, vh, ve), 0.3f * LORENTZIAN_PEAK(3.001f, 0.0f, 0.5f, lp, lh));
  EXPECT_FLOAT_EQ(ve, LORENTZIAN_PEAK(3.001f, 0.0f, 0.5f, lp, lh));
}

TEST(SeededPoisson, MeanAndVarianceAcrossBothMethods) {
  // Knuth's method below 10, PTRS above; the mean and the variance of a
  // Poisson variate are both mu.
  for (double mu : {0.3, 4.0, 9.99, 10.0, 57.0, 200.0, 12000.0}) {
    SCOPED_TRACE(mu);
    kt::SeededRandom rng(12345);
    const int n = 100000;
    double s = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
      const double k = static_cast<double>(rng.poisson(mu));
      ASSERT_GE(k, 0.0);
      s += k;
      s2 += k * k;
    }
    const double mean = s / n;
    const double var = s2 / n - mean * mean;
    EXPECT_NEAR(mean, mu, 5.0 * std::sqrt(mu / n));
    EXPECT_NEAR(var / mu, 1.0, 0.03);
  }
}

TEST(SeededPoisson, SameSeedSameSequence) {
  kt::SeededRandom a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    const long x = a.poisson(300.0);
    EXPECT_EQ(x, b.poisson(300.0));
    differs = differs || x != c.poisson(300.0);
  }
  EXPECT_TRUE(differs);
}

TEST(SeededPoisson, SmallMeanProbabilities) {
  // P(0) = exp(-mu) and P(1) = mu exp(-mu) for mu = 2 (Knuth branch) and the
  // share at the mode for mu = 20 (PTRS branch): 20^20 e^-20 / 20!.
  kt::SeededRandom rng(99);
  const int n = 200000;
  int zeros = 0, ones = 0, modes = 0;
  for (int i = 0; i < n; ++i) {
    const long k = rng.poisson(2.0);
    zeros += k == 0;
    ones += k == 1;
    modes += rng.poisson(20.0) == 20;
  }
  EXPECT_NEAR(zeros / double(n), std::exp(-2.0), 0.004);
  EXPECT_NEAR(ones / double(n), 2.0 * std::exp(-2.0), 0.004);
  EXPECT_NEAR(modes / double(n), std::exp(20.0 * std::log(20.0) - 20.0 - std::lgamma(21.0)), 0.003);
}

TEST(PeakShapes, EvaluatedInThirtyTwoBitsAsWritten) {
  // Each value is the formula as written, operation by operation in 32-bit
  // reals (c = 1.6651092, A = 0.93943727, k = 0.63661977): the fit's last
  // digits depend on that rounding, and a regrouped form (multiplying by a
  // reciprocal 1 / H or 1 / D) differs in the last bit at about half of the
  // points below.
  const float c = 1.6651092f, A = 0.93943727f, k = 0.63661977f;
  kt::SeededRandom rng(31);
  int checked = 0;
  for (int n = 0; n < 400; ++n) {
    const float x = static_cast<float>(2.0 * rng.uniform() - 1.0);
    const float p = static_cast<float>(0.4 * rng.uniform() - 0.2);
    const float h = static_cast<float>(0.05 + 0.95 * rng.uniform());
    const float eta = static_cast<float>(rng.uniform());
    SCOPED_TRACE(testing::Message() << "x=" << x << " p=" << p << " H=" << h);
    const float d = x - p;
    float gp, gh, lp, lh, vp, vh, ve;
    const float G = GAUSSIAN_PEAK(x, p, h, gp, gh);
    const float L = LORENTZIAN_PEAK(x, p, h, lp, lh);
    const float V = PSEUDO_VOIGT(x, p, eta, h, vp, vh, ve);
    if (std::fabs(d) / h <= 6.0f) {
      const float t = c * d / h;
      const float g = A * std::exp(-(t * t)) / h;
      EXPECT_EQ(G, g);
      EXPECT_EQ(gp, 2.0f * (c * c) * d * g / (h * h));
      EXPECT_EQ(gh, (g / h) * (2.0f * (t * t) - 1.0f));
      ++checked;
    }
    const float D = h * h + 4.0f * (d * d);
    EXPECT_EQ(L, k * h / D);
    EXPECT_EQ(lp, 8.0f * k * h * d / (D * D));
    EXPECT_EQ(lh, k * (4.0f * (d * d) - h * h) / (D * D));
    EXPECT_EQ(V, (1.0f - eta) * G + eta * L);
    EXPECT_EQ(vp, (1.0f - eta) * gp + eta * lp);
    EXPECT_EQ(vh, (1.0f - eta) * gh + eta * lh);
    EXPECT_EQ(ve, L - G);
  }
  EXPECT_GT(checked, 300);
}
