#!/usr/bin/env bash
# Times the headless reduction of generated data sets ("Auto profile fit" to
# the end, one reflection per tick at the kit's shortest interval) and
# reports wall time and peak memory for each size.
#
#   bash tools/bench_reduction.sh [N ...]      (default: 1000 10000)
#   KALVORO_BUILD_DIR=build-bench ...          the build tree to use (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
. tools/deps.sh
build="${KALVORO_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target kalvoro >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program's defaults file goes to the scratch folder, not the user's.
export XDG_CONFIG_HOME="$work"
g++ -std=c++17 -O2 -I "$root" -I "$root/tests" -o "$work/make_reduction_set" tools/make_reduction_set.cpp
for n in "${@:-1000 10000}"; do
  for size in $n; do
    dir="$work/set$size"
    mkdir -p "$dir"
    measurements=$("$work/make_reduction_set" "$dir" "$size" | awk '{print $1}')
    cd "$dir"
    /usr/bin/time -f "%e %U %S %M" -o time.txt "$root/$build/kalvoro" --script reduce.script >/dev/null
    read -r wall user sys rss < time.txt
    written=$(wc -l < set.hkl)
    # CPU time beside the wall time: on a busy machine the CPU time says
    # what the program itself costs.
    printf "%6d reflections (%6d measurements, %6d written): %6.2f s wall, %6.2f s CPU, peak memory %6.1f MB\n" \
      "$size" "$measurements" "$written" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')" \
      "$(awk -v k="$rss" 'BEGIN{print k/1024}')"
    cd "$root"
  done
done
