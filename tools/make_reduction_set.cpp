// Writes a generated data set for timing a reduction: N reflections in the
// Standard layout with known intensities, its instrument parameter file and
// the session script that reduces it headless (tests/support/reduction_set.h),
// the reflections in shells of 2theta.
//
//   make_reduction_set FOLDER N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/reduction_set.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_reduction_set FOLDER N\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  kalvoro_test::ReductionSpec spec;
  spec.reflections = std::atoi(argv[2]);
  // Collected in shells of 2theta: the first thousand measurements, which
  // the benchmark's Preprocess stores, span every index direction.
  spec.by_shells = true;
  const auto truth = kalvoro_test::write_reduction_set(dir + "set.rfl", dir + "set.par", spec);
  if (truth.empty()) {
    std::fprintf(stderr, "make_reduction_set: nothing written to %s\n", dir.c_str());
    return 1;
  }
  std::FILE* s = std::fopen((dir + "reduce.script").c_str(), "w");
  if (!s) return 1;
  std::fputs(kalvoro_test::reduction_session_script(), s);
  std::fclose(s);
  std::printf("%zu measurements\n", truth.size());
  return 0;
}
