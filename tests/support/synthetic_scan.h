// Synthetic omega step scans from known profile parameters, with Poisson
// counts from a seeded generator of our own, for checking fitted values
// against the truth they were made from.
//
// Independent of the fitting code on purpose: the peak shapes come from
// their textbook closed forms in double precision (unit-area Gaussian and
// Lorentzian of a common FWHM), and the alpha2 offset from Bragg's law with
// the two wavelengths. std::poisson_distribution is not used because its
// draws differ between standard libraries; these do not.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "records/records.h"

namespace kalvoro_test {

// SplitMix64 (Steele, Lea & Flood 2014): small, fast and well mixed, and the
// same sequence on every platform.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // A Poisson variate of mean mu: Knuth's product of uniforms below 10, and
  // Hoermann's transformed rejection with squeeze (PTRS, 1993) above, which
  // stays exact and fast for the tens of thousands of counts of a strong peak.
  long poisson(double mu) {
    if (!(mu > 0.0)) return 0;
    if (mu < 10.0) {
      const double limit = std::exp(-mu);
      long k = 0;
      double prod = uniform();
      while (prod > limit) {
        ++k;
        prod *= uniform();
      }
      return k;
    }
    const double slam = std::sqrt(mu);
    const double loglam = std::log(mu);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2.0);
    for (;;) {
      const double u = uniform() - 0.5;
      const double v = uniform();
      const double us = 0.5 - std::fabs(u);
      if (us <= 0.0) continue;
      const double kf = std::floor((2.0 * a / us + b) * u + mu + 0.43);
      if (us >= 0.07 && v <= vr) return static_cast<long>(kf);
      if (kf < 0.0 || (us < 0.013 && v > us)) continue;
      if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <= -mu + kf * loglam - std::lgamma(kf + 1.0))
        return static_cast<long>(kf);
    }
  }

 private:
  std::uint64_t state_;
};

// The six profile parameters a scan is made from (same meaning and units as
// the fit's P: counts per step, degrees, counts x degrees, degrees, fraction,
// ratio).
struct ProfileTruth {
  double background = 200.0;
  double fwhm = 0.25;
  double intensity = 300.0;
  double position = -0.2;
  double eta = 0.4;
  double iratio = 0.5;
};

// How the scan was measured. Defaults: Mo Kalpha1 / Kalpha2 (International
// Tables C, 4.2.2.1: 0.709300 and 0.713590 A) at 2theta = 100 degrees, where
// the alpha2 line lies 0.41 degrees of omega above alpha1.
struct ScanGeometry {
  int nsteps = 96;
  double step = 0.02;       // degrees of omega
  double omega = 0.0;       // ANGLES(2): omega of the middle step
  double two_theta = 100.0;  // ANGLES(1), in the instrument's own sign
  int parity = 1;           // PARITY(1)
  double wavel1 = 0.70930;
  double wavel2 = 0.71359;  // below 0.1: one line
  double mono_corr = 0.0;   // MONO_CORR, degrees
  double time_factor = 1.0;
};

inline bool two_lines(const ScanGeometry& g) { return !(g.wavel2 < 0.1); }

// Omega shift of the alpha2 peak from alpha1 (difference of the two Bragg
// angles), plus the monochromator correction, both signed like the signed
// 2theta.
inline double alpha2_offset(const ScanGeometry& g, bool with_mono = true) {
  const double rad = 3.14159265358979323846 / 180.0;
  const double tth = g.parity * g.two_theta;
  const double theta = 0.5 * tth * rad;
  const double shift = std::asin(g.wavel2 / g.wavel1 * std::sin(theta)) / rad - 0.5 * tth;
  const double mono = tth < 0.0 ? -g.mono_corr : g.mono_corr;
  return with_mono ? shift + mono : shift;
}

inline double gaussian(double x, double fwhm) {
  const double pi = 3.14159265358979323846;
  const double s = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
  return std::exp(-0.5 * (x / s) * (x / s)) / (s * std::sqrt(2.0 * pi));
}

inline double lorentzian(double x, double fwhm) {
  const double pi = 3.14159265358979323846;
  const double g = 0.5 * fwhm;
  return g / (pi * (g * g + x * x));
}

inline double pseudo_voigt(double x, double fwhm, double eta) {
  return (1.0 - eta) * gaussian(x, fwhm) + eta * lorentzian(x, fwhm);
}

// Omega of each step as the work-file reader derives it (32-bit, from the
// middle step), 1-based like the record.
inline std::vector<float> step_omegas(const ScanGeometry& g) {
  std::vector<float> om(static_cast<size_t>(g.nsteps) + 1, 0.0f);
  const float s = static_cast<float>(g.omega) - static_cast<float>(g.nsteps / 2) * static_cast<float>(g.step);
  for (int i = 1; i <= g.nsteps; ++i) om[i] = s + static_cast<float>(i - 1) * static_cast<float>(g.step);
  return om;
}

// Expected counts of each step (1-based).
inline std::vector<double> expected_counts(const ScanGeometry& g, const ProfileTruth& t) {
  const std::vector<float> om = step_omegas(g);
  const double d2 = alpha2_offset(g);
  std::vector<double> mu(om.size(), 0.0);
  for (int i = 1; i <= g.nsteps; ++i) {
    const double x = om[i];
    double v = pseudo_voigt(x - t.position, t.fwhm, t.eta);
    if (two_lines(g)) v += t.iratio * pseudo_voigt(x - t.position - d2, t.fwhm, t.eta);
    mu[i] = t.background + t.intensity * v;
  }
  return mu;
}

inline std::vector<float> poisson_counts(const ScanGeometry& g, const ProfileTruth& t, SeededRandom& rng) {
  const std::vector<double> mu = expected_counts(g, t);
  std::vector<float> c(mu.size(), 0.0f);
  for (int i = 1; i <= g.nsteps; ++i) c[i] = static_cast<float>(rng.poisson(mu[i]));
  return c;
}

// Loads a scan into the current reflection and the instrument record the way
// the work-file reader leaves them (OMEGA, MAXCOUNT, MAXSTEP, DELTA12,
// MONO_SHIFT derived; CALC cleared). counts is 1-based.
inline void load_reflection(const ScanGeometry& g, const std::vector<float>& counts) {
  using namespace kalvoro;
  CurrentReflection& cr = CURRENT_REFLECTION;
  cr.NSTEPS = g.nsteps;
  cr.STEP = static_cast<float>(g.step);
  cr.ANGLES(1) = static_cast<float>(g.two_theta);
  cr.ANGLES(2) = static_cast<float>(g.omega);
  cr.TIME_FACTOR = static_cast<float>(g.time_factor);
  const std::vector<float> om = step_omegas(g);
  cr.MAXCOUNT = 0.0f;
  cr.MAXSTEP = 0;
  for (int i = 1; i <= g.nsteps && i <= MAX_STEPS; ++i) {
    cr.OMEGA(i) = om[i];
    cr.COUNTS(i) = counts[i];
    if (counts[i] > cr.MAXCOUNT) {
      cr.MAXCOUNT = counts[i];
      cr.MAXSTEP = i;
    }
  }
  cr.CALC.fill(0.0f);
  cr.DELTA12 = two_lines(g) ? static_cast<float>(alpha2_offset(g, false)) : 0.0f;
  const double tth = g.parity * g.two_theta;
  cr.MONO_SHIFT = static_cast<float>(tth < 0.0 ? -g.mono_corr : g.mono_corr);
  INSTRUMENT.WAVEL(1) = static_cast<float>(g.wavel1);
  INSTRUMENT.WAVEL(2) = static_cast<float>(g.wavel2);
  INSTRUMENT.NWAVE = two_lines(g) ? 2 : 1;
  INSTRUMENT.PARITY(1) = g.parity;
  INSTRUMENT.MONO_CORR = static_cast<float>(g.mono_corr);
}

// The fitting controls of a plain fit: everything refined, every test off
// with limits that pass anything, and an Rwp limit of 1.
inline void refine_all_without_tests() {
  kalvoro::ProfileBlock& pb = kalvoro::PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) {
    pb.RFLAG(k) = 1;
    pb.LIMFLAG(k) = 0;
    pb.FITLIM(k, 1) = -1e6f;
    pb.FITLIM(k, 2) = 1e6f;
  }
  pb.LIMFLAG(7) = 0;
  pb.RWPMAX = 1.0f;
}

// The truth as a start-value vector P(1..6).
inline kalvoro::Vec<float, 6> as_parameters(const ProfileTruth& t) {
  kalvoro::Vec<float, 6> p;
  p(1) = static_cast<float>(t.background);
  p(2) = static_cast<float>(t.fwhm);
  p(3) = static_cast<float>(t.intensity);
  p(4) = static_cast<float>(t.position);
  p(5) = static_cast<float>(t.eta);
  p(6) = static_cast<float>(t.iratio);
  return p;
}

// Start values about as far from the truth as the fitting commands' rough
// start values usually are: background +10 %, FWHM +20 %, intensity -20 %,
// position 0.03 degrees high, eta 0.2 and Iratio 0.6 whatever the truth.
inline kalvoro::Vec<float, 6> rough_start(const ProfileTruth& t) {
  kalvoro::Vec<float, 6> p = as_parameters(t);
  p(1) *= 1.1f;
  p(2) *= 1.2f;
  p(3) *= 0.8f;
  p(4) += 0.03f;
  p(5) = 0.2f;
  p(6) = 0.6f;
  return p;
}

// Start values of the loaded reflection as the fitting commands make them:
// background from the two scan ends, width 0.27, intensity from the highest
// count above the background times the width, position at the highest count,
// eta 0.5 and Iratio 0.5 (0 with one line).
inline void command_start_values() {
  using namespace kalvoro;
  const CurrentReflection& cr = CURRENT_REFLECTION;
  Vec<float, 6>& p = PROFILE_BLOCK.P;
  p(1) = (cr.COUNTS(1) + cr.COUNTS(cr.NSTEPS)) / 2.0f;
  p(2) = 0.27f;
  p(3) = (cr.MAXCOUNT - p(1)) * p(2);
  p(4) = cr.OMEGA(cr.MAXSTEP);
  p(5) = 0.5f;
  p(6) = INSTRUMENT.WAVEL(2) < 0.1f ? 0.0f : 0.5f;
}

}  // namespace kalvoro_test
