// Cost of the omega predicted from UB (run for every reflection of the second
// fitting pass and for every listed reflection in each refinement cycle), and
// of the small inversions underneath it and the profile least squares.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "geometry/angles.h"
#include "geometry/bl_reference.h"
#include "geometry/linear_algebra.h"

namespace kalvoro {
namespace {

constexpr double LAMBDA = 0.71073;

struct Reflection {
  Vec<float, 4> ANG;
  Vec<int32, 3> HKL;
};

// A triclinic crystal and a handful of reflections measured 0.4 degrees away
// from where UB puts them.
std::vector<Reflection> setup_crystal() {
  RESET_RECORDS();
  INSTRUMENT.WAVEL(1) = static_cast<float>(LAMBDA);
  const blref::M3 UB = blref::ub(blref::test_cells()[0]);
  blref::store(UB, ORIENTATION.UB);
  const int hkls[][3] = {{1, 1, 0}, {0, 2, 3}, {-2, 1, 4}, {3, -1, 2}, {-4, -2, 1}, {2, 5, -3}};
  std::vector<Reflection> list;
  for (const auto& h : hkls) {
    const blref::Angles a = blref::setting_at_omega(blref::mul(UB, blref::hkl_vector(h[0], h[1], h[2])), LAMBDA, 1.3);
    Reflection r;
    for (int i = 1; i <= 4; ++i) r.ANG(i) = static_cast<float>(a[i - 1]);
    r.ANG(2) += 0.4f;
    r.HKL = Vec<int32, 3>{{h[0], h[1], h[2]}};
    list.push_back(r);
  }
  return list;
}

void BM_OmegaFromUb(benchmark::State& state) {
  const std::vector<Reflection> list = setup_crystal();
  std::size_t n = 0;
  for (auto _ : state) {
    const Reflection& r = list[n++ % list.size()];
    float OMEGA = r.ANG(2);
    OMEGA_FROM_UB(r.ANG, r.HKL, OMEGA);
    benchmark::DoNotOptimize(OMEGA);
  }
}
BENCHMARK(BM_OmegaFromUb)->Unit(benchmark::kMicrosecond);

void BM_HklMisfit(benchmark::State& state) {
  const std::vector<Reflection> list = setup_crystal();
  std::size_t n = 0;
  for (auto _ : state) {
    const Reflection& r = list[n++ % list.size()];
    benchmark::DoNotOptimize(HKL_MISFIT(r.ANG, r.HKL));
  }
}
BENCHMARK(BM_HklMisfit);

void BM_Matinv3(benchmark::State& state) {
  setup_crystal();
  float AINV[9];
  float DET = 0.0f;
  for (auto _ : state) {
    MATINV(ORIENTATION.UB.data(), AINV, DET, 3);
    benchmark::DoNotOptimize(AINV);
    benchmark::DoNotOptimize(DET);
  }
}
BENCHMARK(BM_Matinv3);

// The normal matrix of a six-parameter profile fit, as the profile least
// squares hands it over (leading dimension 6).
void BM_GaussJordan6(benchmark::State& state) {
  float N0[36];
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) N0[i + 6 * j] = (i == j ? 10.0f : 1.0f / static_cast<float>(1 + i + j));
  float A[36];
  int32 IWORK[6];
  float DET = 0.0f;
  int32 RANK = 0;
  for (auto _ : state) {
    std::copy(N0, N0 + 36, A);
    GAUSS_JORDAN(A, 6, 6, DET, RANK, 1.0E-6f, IWORK, 0);
    benchmark::DoNotOptimize(A);
    benchmark::DoNotOptimize(RANK);
  }
}
BENCHMARK(BM_GaussJordan6);

}  // namespace
}  // namespace kalvoro
