// A generated data set for reducing end to end: a Standard-layout data file
// and its instrument parameter file, with the true intensity of every
// reflection kept for checking what the reduction wrote.
//
// Written with printf from the layout's column table (not with the program's
// writer); scans from the textbook peak shapes of synthetic_scan.h with
// seeded Poisson counts; setting angles bisecting (omega 0) from UB = U B of
// the independent Busing-Levy reference. Stand-alone apart from those two
// headers, so a benchmark tool can use it without the test framework.
//
// What it holds, reflection by reflection in collection order:
//   - orthorhombic cell 15 x 18 x 20 A (or ReductionSpec::cell); Mo
//     Kalpha1/Kalpha2, Iratio 0.5 (or one line, and another WAVEL line); no
//     monochromator; 2theta from 6 to 50 degrees, indices of every sign;
//   - FWHM 0.12 + 0.08 tan(theta), eta 0.3, background 200 counts per step;
//   - intensities log-uniform from 30 to 3000 (counts x degrees on the common
//     time scale; other bounds can be chosen); every strong_every-th
//     reflection 17500, about 10^5 counts
//     per step at its peak (type "S");
//   - every misset_every-th reflection weak (15) and measured 0.04 degrees
//     away from its predicted omega (outside the position window of 0.03 of
//     the parameter file, so the first pass rejects it "P" and the second
//     pass, at the omega of UB, can recover it);
//   - every time_every-th reflection counted half as long (time factor 2);
//   - two standards (std_index 1 and 2, type "I") before every 50 others.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/bl_reference.h"
#include "support/synthetic_scan.h"

namespace kalvoro_test {

struct ReductionSpec {
  int reflections = 120;  // not counting the standards
  std::uint64_t seed = 2027;
  int strong_every = 10;
  int misset_every = 17;   // 0: none
  int time_every = 7;      // 0: none
  int standards_every = 50;
  int nsteps = 64;
  double step = 0.02;
  // In shells of 2theta (the lowest angles first) instead of l slowest: any
  // first part of the set, such as the reflections a Preprocess of limited
  // length stores, then spans all three index directions.
  bool by_shells = false;
  // The alpha2 line's share of the counts (0: the data hold one line only),
  // and the values of the parameter file's WAVEL line (nullptr: two lines,
  // "2 0.70930 0.71359 0.5").
  double iratio = 0.5;
  const char* wavel_values = nullptr;
  // The range of the log-uniform intensities (counts x degrees).
  double weakest = 30.0, strongest = 3000.0;
  // The cell; the orthorhombic one above when left empty (a of 0).
  kalvoro::blref::Cell cell{"", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

struct TrueReflection {
  int iseq;
  int h, k, l;
  int std_index;
  char type;
  double twotheta, chi, phi;
  double intensity;    // counts x degrees on the common time scale
  double time_factor;
  double position;     // omega of the alpha1 peak
};

constexpr double RS_WAVE1 = 0.70930, RS_WAVE2 = 0.71359;  // Mo Kalpha1, Kalpha2 (ITC 4.2.2.1)
constexpr double RS_FWHM_A = 0.12, RS_FWHM_B = 0.08, RS_ETA = 0.3, RS_BACKGROUND = 200.0;
constexpr double RS_STRONG = 17500.0;
constexpr double RS_MISSET = 0.04;          // beyond the position window of 0.03
constexpr double RS_MISSET_INTENSITY = 15.0;  // weak: a fit at the predicted omega stays good

inline kalvoro::blref::Cell reduction_cell() { return {"orthorhombic", 15.0, 18.0, 20.0, 90.0, 90.0, 90.0}; }
inline kalvoro::blref::Cell reduction_cell(const ReductionSpec& spec) {
  return spec.cell.a > 0.0 ? spec.cell : reduction_cell();
}

// The reflections' indices in collection order: l slowest, then k, then h,
// each running 0, 1, -1, 2, -2, ...; 2theta between 6 and 50 degrees. By
// shells: all of them in that order sorted by 2theta (stable), the first
// count taken.
inline std::vector<std::array<int, 3>> reduction_indices(
    int count, bool by_shells = false, const kalvoro::blref::Cell& cell = reduction_cell()) {
  using namespace kalvoro::blref;
  const M3 ub = kalvoro::blref::ub(cell);
  std::vector<std::array<int, 3>> out;
  std::vector<std::pair<double, std::array<int, 3>>> shells;
  auto signed_run = [](int i) { return (i % 2 == 1) ? (i + 1) / 2 : -(i / 2); };
  auto wanted = [&]() { return by_shells || static_cast<int>(out.size()) < count; };
  for (int il = 0; il < 60 && wanted(); ++il)
    for (int ik = 0; ik < 60 && wanted(); ++ik)
      for (int ih = 0; ih < 60 && wanted(); ++ih) {
        const int h = signed_run(ih), k = signed_run(ik), l = signed_run(il);
        const double s = norm(mul(ub, hkl_vector(h, k, l)));
        const double tth = 2.0 * std::asin(std::min(1.0, s * RS_WAVE1 / 2.0)) / RAD;
        if (!(tth >= 6.0 && tth <= 50.0)) continue;
        if (by_shells) shells.push_back({tth, {h, k, l}});
        else out.push_back({h, k, l});
      }
  if (by_shells) {
    std::stable_sort(shells.begin(), shells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t n = 0; n < shells.size() && static_cast<int>(n) < count; ++n) out.push_back(shells[n].second);
  }
  return out;
}

// Writes the data file and the parameter file; returns the truth of every
// measurement in file order (standards included).
inline std::vector<TrueReflection> write_reduction_set(const std::string& rfl_path, const std::string& par_path,
                                                       const ReductionSpec& spec) {
  using namespace kalvoro::blref;
  const M3 ub = kalvoro::blref::ub(reduction_cell(spec));
  SeededRandom rng(spec.seed);
  std::vector<TrueReflection> truth;

  std::FILE* par = std::fopen(par_path.c_str(), "w");
  if (!par) return truth;
  std::fprintf(par,
               "! Generated for the end-to-end reduction (tests/support/reduction_set.h)\n"
               "PKPAR  %.2f %.2f %.2f\n"
               "FITLIM 0.0 100000.0  0.05 0.60  0.0 1.0E9  0.03 0.03  0.0 1.0  0.3 0.7  0.25\n"
               "ATTEN  1.0\n"
               "RFLAGS 1 1 1 1 1 0\n"
               "TFLAGS 1 1 1 1 1 1 1\n"
               "PARITY 1 1 1 1\n"
               "MONO 0 0.0 0.0 0\n"
               "BACKGR 3 5\n",
               RS_FWHM_A, RS_FWHM_B, RS_ETA);
  if (spec.wavel_values)
    std::fprintf(par, "WAVEL  %s\n", spec.wavel_values);
  else
    std::fprintf(par, "WAVEL  2 %.5f %.5f 0.5\n", RS_WAVE1, RS_WAVE2);
  std::fclose(par);

  std::FILE* out = std::fopen(rfl_path.c_str(), "w");
  if (!out) return truth;
  std::fprintf(out, "H\nT %-59s\n", "GENERATED REDUCTION TEST SET");
  const Cell c = reduction_cell(spec);
  std::fprintf(out, "H%10.4f%10.4f%10.4f%10.4f%10.4f%10.4f\nH\nH\n", c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
  for (int i = 0; i < 3; ++i) std::fprintf(out, "U%12.7f%12.7f%12.7f\n", ub[i][0], ub[i][1], ub[i][2]);
  std::fprintf(out, "A%10.6f\nDATA\n", 1.0);

  const std::vector<std::array<int, 3>> hkls = reduction_indices(spec.reflections, spec.by_shells, c);
  if (hkls.empty()) {
    std::fclose(out);
    return truth;
  }
  const std::array<int, 3> standards[2] = {hkls[hkls.size() > 3 ? 3 : 0], hkls[hkls.size() > 8 ? 8 : 0]};
  int iseq = 0;
  auto measure = [&](const std::array<int, 3>& hkl, int std_index, int n) {
    TrueReflection t{};
    t.iseq = ++iseq;
    t.h = hkl[0];
    t.k = hkl[1];
    t.l = hkl[2];
    t.std_index = std_index;
    const Angles ang = bisecting(mul(ub, hkl_vector(hkl[0], hkl[1], hkl[2])), RS_WAVE1);
    t.twotheta = ang[0];
    t.chi = ang[2];
    t.phi = ang[3];
    const bool strong = std_index == 0 && spec.strong_every > 0 && n % spec.strong_every == 0;
    t.type = std_index > 0 ? 'I' : (strong ? 'S' : 'N');
    t.intensity = std_index > 0 ? 2000.0 : (strong ? RS_STRONG : spec.weakest * std::pow(spec.strongest / spec.weakest, rng.uniform()));
    t.time_factor = (std_index == 0 && spec.time_every > 0 && n % spec.time_every == 0) ? 2.0 : 1.0;
    t.position = (std_index == 0 && spec.misset_every > 0 && n % spec.misset_every == 0) ? RS_MISSET : 0.0;
    if (t.position != 0.0 && !strong) t.intensity = RS_MISSET_INTENSITY;

    ScanGeometry g;
    g.nsteps = spec.nsteps;
    g.step = spec.step;
    g.omega = 0.0;
    g.two_theta = t.twotheta;
    g.wavel1 = RS_WAVE1;
    g.wavel2 = RS_WAVE2;
    ProfileTruth p;
    p.background = RS_BACKGROUND / t.time_factor;
    p.fwhm = RS_FWHM_A + RS_FWHM_B * std::tan(t.twotheta / 2.0 * RAD);
    p.intensity = t.intensity / t.time_factor;
    p.position = t.position;
    p.eta = RS_ETA;
    p.iratio = spec.iratio;
    const std::vector<double> mu = expected_counts(g, p);
    std::fprintf(out, "R%6d%4d%4d%4d%10.4f%10.4f%10.4f%10.4f%10.4f%4d%10.5f%10.5f%4d%c\n", t.iseq, t.h, t.k, t.l,
                 0.0, t.twotheta, 0.0, t.chi, t.phi, g.nsteps, g.step, t.time_factor, std_index, t.type);
    for (int i = 1; i <= g.nsteps; ++i) {
      if (i % 10 == 1) std::fputc('S', out);
      std::fprintf(out, "%8ld", rng.poisson(mu[i]));
      if (i % 10 == 0 || i == g.nsteps) std::fputc('\n', out);
    }
    truth.push_back(t);
  };
  for (int n = 1; n <= static_cast<int>(hkls.size()); ++n) {
    if (spec.standards_every > 0 && (n - 1) % spec.standards_every == 0) {
      measure(standards[0], 1, 0);
      measure(standards[1], 2, 0);
    }
    measure(hkls[n - 1], 0, n);
  }
  std::fclose(out);
  return truth;
}

// The session that reduces the set headless from start-up to the exit:
// "Auto profile fit" to the end of the data into set.hkl ("Shelx hkl").
inline const char* reduction_session_script() {
  return "open \"Open Input Data File\" \"set.rfl\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"set.par\"\n"
         "expect box \"KALVORO\" \"Data File read in successfully\"\n"
         "menu \"File/Open output file\"\n"
         "open \"Open Output Data File\" \"set.hkl\" filter 2\n"
         "menu \"Integrate/Auto profile fit\"\n"
         "press \"Peak parameter default values\" \"Save + Exit\"\n"
         "press \"KALVORO V3.5\" \"Start\"\n"
         "ticks until-stopped\n"
         "expect box \"KALVORO\" \"End of File\"\n"
         "menu \"File/Exit\"\n"
         "answer yes\n";
}

// The reciprocal Lorentz-polarisation factor without a monochromator, as
// the integrated data file applies it: 2 |sin 2theta| / (1 + cos^2 2theta).
inline double lp_no_mono(double twotheta) {
  const double t = twotheta * kalvoro::blref::RAD;
  return 2.0 * std::fabs(std::sin(t)) / (1.0 + std::cos(t) * std::cos(t));
}

// One HKLF 4 record as SHELX reads it: (3I4, 2F8.2, I4), then optionally six
// direction cosines F8.5. Columns taken as the format gives them.
struct Hklf4 {
  int h = 0, k = 0, l = 0;
  double i = 0, sigma = 0;
  int batch = 0;
  int cosines = 0;  // how many direction cosines followed
  bool ok = false;
};

inline Hklf4 read_hklf4(const std::string& line) {
  Hklf4 r;
  auto field = [&line](std::size_t from, std::size_t width) {
    return from < line.size() ? line.substr(from, width) : std::string();
  };
  auto as_int = [](const std::string& s, int& v) {
    char* end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 10);
    v = static_cast<int>(x);
    return end != s.c_str();
  };
  auto as_real = [](const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end != s.c_str();
  };
  r.ok = as_int(field(0, 4), r.h) && as_int(field(4, 4), r.k) && as_int(field(8, 4), r.l) &&
         as_real(field(12, 8), r.i) && as_real(field(20, 8), r.sigma) && as_int(field(28, 4), r.batch);
  for (std::size_t c = 32; c + 8 <= line.size(); c += 8) {
    double v;
    if (!as_real(field(c, 8), v) || std::fabs(v) > 1.0) break;
    ++r.cosines;
  }
  return r;
}

}  // namespace kalvoro_test
