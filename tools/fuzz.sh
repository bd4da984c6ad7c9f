#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer under ASan + UBSan:
# the six converted layouts, the Standard layout (the work file), the
# parameter file, the defaults file and the session script.
#
#   bash tools/fuzz.sh                    every target for FUZZ_SECONDS (default 3) each
#   FUZZ_RUNS=1000000 bash tools/fuzz.sh  every target for that many executions
#   bash tools/fuzz.sh cad4 par_file      only those targets
#
# FUZZ_JOBS targets run side by side (default 4). The corpora grow in
# build-fuzz/corpus/<target>, seeded from the repository's test fixtures and
# examples; a crash, hang or leak leaves its input in
# build-fuzz/artifacts/<target>/ and makes the script fail. The figures of
# each run (executions, time, findings) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
. tools/deps.sh
kalvoro_need_packages clang libclang-rt-14-dev

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -DKALVORO_FUZZ=ON -DKALVORO_TESTS=OFF -DKALVORO_DESKTOP=OFF >/dev/null
all=(old_tarvel xcalibur xscans stoe febo cad4 standard par_file defaults_file script)
targets=("${@:-${all[@]}}")
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  $(printf -- "--target fuzz_%s " "${targets[@]}") >/dev/null

# The seeds: every fixture of the layout kept in the repository.
seed() {  # target, files...
  local dir="$build/corpus/$1"
  shift
  mkdir -p "$dir"
  for f in "$@"; do cp "$root/$f" "$dir/seed-$(basename "$f")"; done
}
L=tests/data/layouts
seed old_tarvel $L/example_tarvel.dat
seed xcalibur $L/example.dca
seed xscans $L/example.p4t
seed stoe $L/example.d00
seed febo $L/example.feb
seed cad4 $L/example_cad4.dat
seed standard $L/example_d00.work $L/example_cad4.golden.rfl $L/example_febo.golden.rfl $L/example_tarvel.golden.rfl
# The example data set cut to its first reflections: whole it is 300 kB, and
# the inputs tried grow to the largest seed.
head -n 80 examples/alanine.rfl > "$build/corpus/standard/seed-alanine-head.rfl"
seed par_file examples/alanine.par $L/layouts.par
seed script examples/reduce_example.script
# The examples of the script format's description, one item per line.
sed -n 's/^    \([a-z].*\)$/\1/p' docs/script-format.md > "$build/corpus/script/seed-script-format"
mkdir -p "$build/corpus/defaults_file"
printf ' This is the configuration file for Kalvoro\r\n Created on: Thu Dec 17 03:25:48 2026\r\nIN_DIR: /home/xtal/run5/\r\nFORMATS:     1    3\r\n' \
  > "$build/corpus/defaults_file/seed-defaults"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ -n "${FUZZ_RUNS:-}" ]; then
  limit=(-runs="$FUZZ_RUNS")
else
  limit=(-max_total_time="${FUZZ_SECONDS:-3}")
fi
logs="$build/logs"
mkdir -p "$logs"
run_one() {
  local t="$1"
  mkdir -p "$build/artifacts/$t"
  local start end status=0
  start=$(date +%s.%N)
  # Leaks are looked for once, at the end of the run, over everything the
  # inputs left behind: the check after every input that libFuzzer makes by
  # default scans the whole memory and makes fuzzing ten times slower.
  "$build/fuzz/fuzz_$t" "${limit[@]}" -detect_leaks=0 -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" >"$logs/$t.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | tail -n 1)
  local finding="none"
  [ "$status" -ne 0 ] && finding="$(grep -m1 -E "ERROR: |contract broken|SUMMARY: |LeakSanitizer" "$logs/$t.log" || echo "exit status $status")"
  printf "%-14s %10s executions %8.1f s  findings: %s\n" "$t" "${runs:-?}" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN{print b - a}')" "$finding" >"$logs/$t.summary"
  return "$status"
}
failed=0
pids=()
jobs_max="${FUZZ_JOBS:-4}"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do sleep 0.2; done
  run_one "$t" &
  pids+=("$!")
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for t in "${targets[@]}"; do cat "$logs/$t.summary"; done
if [ "$failed" -ne 0 ]; then
  echo "Fuzzing found faults: the inputs are in $build/artifacts/, the logs in $logs/" >&2
  exit 1
fi
