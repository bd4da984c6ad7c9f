// Timing of the omega that UB predicts, which the second fitting pass asks
// for at every reflection. A benchmark, not a timed test: it prints
// microseconds per call (target: well under 100) and checks only that the
// predictions it timed are right.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "bl_reference.h"
#include "geometry/angles.h"

namespace kalvoro {
namespace {

TEST(OmegaFromUbBenchmark, MicrosecondsPerPrediction) {
  RESET_RECORDS();
  constexpr double LAMBDA = 0.71073;
  INSTRUMENT.WAVEL(1) = static_cast<float>(LAMBDA);
  const blref::M3 UB = blref::ub(blref::test_cells()[0]);  // triclinic
  blref::store(UB, ORIENTATION.UB);
  const blref::V3 x = blref::mul(UB, blref::hkl_vector(2, -1, 3));
  const blref::Angles a = blref::setting_at_omega(x, LAMBDA, 1.7);
  Vec<float, 4> ANG;
  for (int i = 1; i <= 4; ++i) ANG(i) = static_cast<float>(a[i - 1]);
  const Vec<int32, 3> HKL{{2, -1, 3}};

  const int reps = 2000;
  int right = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) {
    Vec<float, 4> Y = ANG;
    Y(2) = ANG(2) + 0.5f * static_cast<float>(r % 3) - 0.5f;  // starts 0.5 below, at and above
    float OMEGA = 0.0f;
    OMEGA_FROM_UB(Y, HKL, OMEGA);
    right += std::fabs(OMEGA - 1.7f) < 1e-3f;
  }
  const auto stop = std::chrono::steady_clock::now();
  EXPECT_EQ(right, reps);
  const double us = std::chrono::duration<double, std::micro>(stop - start).count() / reps;
  std::printf("[ BENCH    ] OMEGA_FROM_UB: %.2f us per prediction\n", us);
  RecordProperty("us_per_prediction", static_cast<int>(us + 0.5));
}

}  // namespace
}  // namespace kalvoro
