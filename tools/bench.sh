#!/usr/bin/env bash
# Every benchmark of Kalvoro, with one command, in an optimised build of its
# own (build-bench/), installing Google Benchmark when it is missing:
# - the headless reduction of generated data sets ("Auto profile fit" to the
#   end through `kalvoro --script`), a first run and a second run that
#   replaces every record: wall and CPU time and peak memory for 1,000,
#   10,000, 20,000 and 40,000 reflections (the memory should not grow with
#   the size, the second run should cost about what the first does);
# - navigation of a 20,000-reflection work file (bench/work_file_bench.cpp);
# - the profile fit and the geometry kernels (bench/*_bench.cpp).
#
#   bash tools/bench.sh
# Nothing is left behind outside build-bench/: the data sets and the work
# file live in temporary files that are removed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
kalvoro_need_packages libbenchmark-dev
build=build-bench
jobs="${BENCH_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALVORO_TESTS=OFF -DKALVORO_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

echo "== Headless reduction (kalvoro --script, one reflection per timer tick)"
KALVORO_BUILD_DIR="$build" bash tools/bench_reduction.sh 1000 10000 20000 40000
for b in work_file fitting geometry; do
  echo
  echo "== $b"
  "$build/bench/${b}_bench" --benchmark_min_time=0.2
done
