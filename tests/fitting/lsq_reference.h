// Reference computations for the profile least-squares tests: the model of
// a scan at given parameters from the closed forms of the synthetic-scan
// helper, and the fit indices recomputed from counts and a model.
#pragma once

#include <cmath>
#include <vector>

#include "records/records.h"
#include "support/synthetic_scan.h"

namespace lsq_ref {

using kalvoro::Vec;
namespace kt = kalvoro_test;

inline kt::ProfileTruth truth_of(const Vec<float, 6>& p) {
  kt::ProfileTruth t;
  t.background = p(1);
  t.fwhm = p(2);
  t.intensity = p(3);
  t.position = p(4);
  t.eta = p(5);
  t.iratio = p(6);
  return t;
}

// Model counts (background included) at parameters p, 1-based.
inline std::vector<double> model(const kt::ScanGeometry& g, const Vec<float, 6>& p) {
  return kt::expected_counts(g, truth_of(p));
}

struct Indices {
  double rwp;
  double srr;
  double syy;
};

// Weighted residual sums with weight 1 / (count + 1), or 1 where that is not
// positive.
inline Indices indices(const Vec<float, kalvoro::MAX_STEPS>& counts, int n, const std::vector<double>& m) {
  Indices r{0, 0, 0};
  for (int i = 1; i <= n; ++i) {
    const double y = counts(i) + 1.0;
    const double w = y > 0 ? 1.0 / y : 1.0;
    const double d = counts(i) - m[i];
    r.srr += w * d * d;
    r.syy += w * y * y;
  }
  r.rwp = std::sqrt(r.srr / r.syy);
  return r;
}

inline std::vector<double> as_vector(const Vec<float, kalvoro::MAX_STEPS>& calc, int n) {
  std::vector<double> v(static_cast<size_t>(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) v[i] = calc(i);
  return v;
}

// Largest difference between two 1-based profiles over steps 1..n.
inline double max_diff(const std::vector<double>& a, const std::vector<double>& b, int n) {
  double d = 0;
  for (int i = 1; i <= n; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return d;
}

}  // namespace lsq_ref
