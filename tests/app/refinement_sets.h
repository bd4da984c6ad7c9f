// Data sets of a few strong reflections for "Calc UB" sessions, generated
// from a known orientation matrix: the setting angles of each reflection with
// Gaussian errors, written as the Standard layout's table has it (printf, not
// the program's writer), and a scan whose alpha1 peak lies at the omega the
// errors give, so that "Preprocess" lists exactly these angles. The counts
// are the expected ones (synthetic_scan.h), without Poisson noise, so the
// fitted peak lies where it was put and the only errors in the list are the
// generated ones, which an independent least squares can start from.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/session_run.h"
#include "geometry/bl_reference.h"
#include "geometry/joint_reference.h"
#include "geometry/refine_reference.h"
#include "support/synthetic_scan.h"

namespace kalvoro::testing {

// Mo K-alpha1 and K-alpha2 (ITC C 4.2.2.1), the wavelengths of the parameter
// file; the refinement works at the first.
constexpr double SET_WAVE1 = 0.70930, SET_WAVE2 = 0.71359;

// The orientation matrix of the bundled example ("U" rows of the header of
// examples/alanine.rfl): L-alanine, a 6.032, b 12.343, c 5.784 A, all angles 90.
inline const blref::M3 EXAMPLE_UB = {{{0.1142172, -0.0426520, -0.0861307},
                                      {0.0501378, 0.0675237, -0.0799617},
                                      {0.1091992, 0.0136091, 0.1268024}}};
inline const double EXAMPLE_CELL[7] = {6.032, 12.343, 5.784, 90.0, 90.0, 90.0, 6.032 * 12.343 * 5.784};

// The instrument of the sets: no monochromator, Iratio fixed at 0.5, a
// position window of 0.3 degrees, crystal-to-detector distance 200 mm.
inline std::string set_parameter_file() {
  return "! Generated for the Calc UB sessions (tests/app/refinement_sets.h)\n"
         "PKPAR  0.12 0.08 0.30\n"
         "FITLIM 0.0 100000.0  0.05 0.60  0.0 1.0E9  0.30 0.30  0.0 1.0  0.3 0.7  0.25\n"
         "ATTEN  1.0\n"
         "WAVEL  2 0.70930 0.71359 0.5\n"
         "RFLAGS 1 1 1 1 1 0\n"
         "TFLAGS 1 1 1 1 1 1 1\n"
         "PARITY 1 1 1 1\n"
         "MONO 0 0.0 0.0 0\n"
         "BACKGR 3 5\n"
         "RCRS 200.0 200.0\n";
}

// One reflection as measured: the observation (2theta, chi and phi as the
// data file gives them, to four decimals; omega where the peak lies) and the
// omega of the scan's centre, the setting it was measured at.
struct Measured {
  jointref::Observation obs;
  double setting_omega;
};

// The reflections hkl measured at the omega settings given (0, the bisecting
// position, for all when none are), with errors of esd noise degrees on each
// of the four angles.
inline std::vector<Measured> measured(const std::vector<blref::V3>& hkl, std::uint64_t seed,
                                      const std::vector<double>& omegas = {}, double noise = 0.01) {
  refref::Gauss gauss(seed);
  std::vector<Measured> out;
  for (std::size_t n = 0; n < hkl.size(); ++n) {
    const double omega = n < omegas.size() ? omegas[n] : 0.0;
    blref::Angles a = blref::setting_at_omega(blref::mul(EXAMPLE_UB, hkl[n]), SET_WAVE1, omega);
    for (double& v : a) v += noise * gauss();
    for (int k : {0, 2, 3}) a[k] = std::round(a[k] * 1.0e4) / 1.0e4;
    out.push_back({{a, hkl[n]}, std::round(omega * 1.0e4) / 1.0e4});
  }
  return out;
}

inline std::vector<jointref::Observation> observations(const std::vector<Measured>& m) {
  std::vector<jointref::Observation> out;
  for (const Measured& r : m) out.push_back(r.obs);
  return out;
}

// The data file of the reflections: the example's matrix in the header, one
// strong reflection ("S") each, its scan of 96 steps of 0.02 degrees centred
// on its setting's omega.
inline std::string set_data_file(const std::vector<Measured>& reflections) {
  std::string out = "H\nT GENERATED REFLECTIONS FOR CALC UB                         \n";
  char line[160];
  std::snprintf(line, sizeof line, "H%10.4f%10.4f%10.4f%10.4f%10.4f%10.4f\nH\nH\n", EXAMPLE_CELL[0],
                EXAMPLE_CELL[1], EXAMPLE_CELL[2], 90.0, 90.0, 90.0);
  out += line;
  for (const auto& row : EXAMPLE_UB) {
    std::snprintf(line, sizeof line, "U%12.7f%12.7f%12.7f\n", row[0], row[1], row[2]);
    out += line;
  }
  out += "A  1.000000\nDATA\n";
  int iseq = 0;
  for (const Measured& m : reflections) {
    const jointref::Observation& o = m.obs;
    kalvoro_test::ScanGeometry g;
    g.nsteps = 96;
    g.step = 0.02;
    g.omega = m.setting_omega;
    g.two_theta = o.ang[0];
    g.wavel1 = SET_WAVE1;
    g.wavel2 = SET_WAVE2;
    kalvoro_test::ProfileTruth p;
    p.background = 200.0;
    p.fwhm = 0.12 + 0.08 * std::tan(o.ang[0] / 2.0 * blref::RAD);
    p.intensity = 20000.0;
    p.position = o.ang[1];
    p.eta = 0.3;
    p.iratio = 0.5;
    const std::vector<double> mu = kalvoro_test::expected_counts(g, p);
    std::snprintf(line, sizeof line, "R%6d%4d%4d%4d%10.4f%10.4f%10.4f%10.4f%10.4f%4d%10.5f%10.5f%4d%c\n",
                  ++iseq, static_cast<int>(o.h[0]), static_cast<int>(o.h[1]), static_cast<int>(o.h[2]), 0.0,
                  o.ang[0], m.setting_omega, o.ang[2], o.ang[3], g.nsteps, g.step, 1.0, 0, 'S');
    out += line;
    for (int i = 1; i <= g.nsteps; ++i) {
      if (i % 10 == 1) out += 'S';
      std::snprintf(line, sizeof line, "%8ld", std::lround(mu[i]));
      out += line;
      if (i % 10 == 0 || i == g.nsteps) out += '\n';
    }
  }
  return out;
}

}  // namespace kalvoro::testing
