// Time to fit and classify one reflection (FIT_REFLECTION), and the profile
// least squares on its own, on synthetic Mo Kalpha scans with Poisson counts.
//
// Start values are made the way the fitting commands make them (background
// from the scan ends, intensity from the highest count times the width,
// position at the highest count), every parameter is refined and every
// limit test is on with limits the fit passes, so the timed path is the
// longest one: first fit, trial refit, final refit and summation.
#include <benchmark/benchmark.h>

#include <vector>

#include "fitting/fit_reflection.h"
#include "fitting/profile_lsq.h"
#include "records/records.h"
#include "support/synthetic_scan.h"

namespace {

using namespace kalvoro;
namespace kt = kalvoro_test;

constexpr int SCANS = 64;  // different noise for each call, cycled

struct Workload {
  kt::ScanGeometry geometry;
  std::vector<std::vector<float>> counts;
};

Workload make_workload(int nsteps, double step) {
  Workload w;
  w.geometry.nsteps = nsteps;
  w.geometry.step = step;
  kt::ProfileTruth truth;
  for (int s = 0; s < SCANS; ++s) {
    kt::SeededRandom rng(1000 + s);
    w.counts.push_back(kt::poisson_counts(w.geometry, truth, rng));
  }
  return w;
}

void set_controls() {
  RESET_RECORDS();
  ProfileBlock& pb = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) pb.RFLAG(k) = 1;
  for (int k = 1; k <= 7; ++k) pb.LIMFLAG(k) = 1;
  const float lims[6][2] = {{0, 1e6f}, {0.05f, 1.0f}, {0, 1e7f}, {1.0f, 1.0f}, {-0.5f, 1.5f}, {0.0f, 1.0f}};
  for (int k = 1; k <= 6; ++k) {
    pb.FITLIM(k, 1) = lims[k - 1][0];
    pb.FITLIM(k, 2) = lims[k - 1][1];
  }
  pb.RWPMAX = 0.5f;
}


void run_fit_reflection(benchmark::State& state, int nsteps, double step) {
  const Workload w = make_workload(nsteps, step);
  set_controls();
  int accepted = 0;
  int calls = 0;
  int s = 0;
  for (auto _ : state) {
    kt::load_reflection(w.geometry, w.counts[s]);
    kt::command_start_values();
    int32 err = 0;
    FIT_REFLECTION(0, err);
    accepted += CURRENT_REFLECTION.FLAGS(FIT_FLAGS::VERDICT) == FIT_FLAGS::ACCEPTED;
    ++calls;
    benchmark::DoNotOptimize(RESULTS.FIT_I);
    s = (s + 1) % SCANS;
  }
  state.counters["accepted"] = calls > 0 ? static_cast<double>(accepted) / calls : 0.0;
}

void BM_FitReflection96Steps(benchmark::State& state) { run_fit_reflection(state, 96, 0.02); }
void BM_FitReflection500Steps(benchmark::State& state) { run_fit_reflection(state, 500, 0.004); }

// The first fit alone, from the same start values.
void BM_ProfileLsq96Steps(benchmark::State& state) {
  const Workload w = make_workload(96, 0.02);
  set_controls();
  int s = 0;
  for (auto _ : state) {
    kt::load_reflection(w.geometry, w.counts[s]);
    kt::command_start_values();
    CurrentReflection& cr = CURRENT_REFLECTION;
    ProfileBlock& pb = PROFILE_BLOCK;
    int32 status;
    PROFILE_LSQ(cr.OMEGA, cr.COUNTS, cr.NSTEPS, INSTRUMENT.WAVEL, cr.MONO_SHIFT, cr.ANGLES(1), pb.P, pb.RFLAG,
                cr.CALC, pb.ESD, pb.RWP, pb.CHI2, status);
    benchmark::DoNotOptimize(status);
    s = (s + 1) % SCANS;
  }
}

}  // namespace

BENCHMARK(BM_FitReflection96Steps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitReflection500Steps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileLsq96Steps)->Unit(benchmark::kMicrosecond);
