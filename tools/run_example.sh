#!/usr/bin/env bash
# Builds Kalvoro and reduces the bundled example data set.
#
# On a desktop (DISPLAY set; KALVORO_HEADLESS=1 to avoid it) the session plays
# in the program's real window; elsewhere the reduction runs headless. The
# session script examples/reduce_example.script plays the user (open the
# data set and its parameter file, open an integrated data file, "Auto profile
# fit", "Start", to the end of the data, exit). The results go to a folder of
# their own (example-run/, or the folder given as the first argument); the
# script prints where the integrated data file and the log are, and the fit
# summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
. tools/deps.sh
jobs="$(nproc 2>/dev/null || echo 2)"
# The tests setting is left as the build folder has it, so that a later test
# run in the same folder finds its suites built.
# A first build takes a few minutes: say so, so that the wait is not taken for a hang.
echo "Building kalvoro in $root/build (a first build takes about two minutes) ..."
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target kalvoro >/dev/null
echo "Built. Reducing the example data set ..."

out="${1:-$root/example-run}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/alanine.hkl "$out"/alanine.log "$out"/transcript.txt "$out"/scan-201.svg
cp examples/alanine.rfl examples/alanine.par examples/reduce_example.script "$out"/

cd "$out"
start=$(date +%s.%N)
status=1
if [ -n "${DISPLAY:-}" ] && [ "${KALVORO_HEADLESS:-0}" != 1 ]; then
  # On a desktop the session plays in the program's real window.
  status=0
  "$root/build/kalvoro" --script reduce_example.script --desktop --transcript transcript.txt || status=$?
  [ "$status" -ne 0 ] && echo "The desktop window could not play the session; reducing headless instead." >&2
fi
if [ "$status" -ne 0 ]; then
  rm -f alanine.hkl alanine.log transcript.txt scan-201.svg
  status=0
  "$root/build/kalvoro" --script reduce_example.script --transcript transcript.txt || status=$?
fi
end=$(date +%s.%N)
if [ "$status" -ne 0 ]; then
  echo "kalvoro ended with status $status; what happened is in $out/transcript.txt" >&2
  exit "$status"
fi

echo "Reduced the example data set in $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f", b - a}') s."
echo "Integrated data file (Shelx hkl): $out/alanine.hkl"
if [ -f alanine.log ]; then
  echo "Log:                              $out/alanine.log"
else
  echo "Log:                              none (the session opens no log file)"
fi
echo "Session transcript:               $out/transcript.txt"
echo "Plot of reflection 201:           $out/scan-201.svg"
echo
echo "Fit summary:"
if [ -f alanine.log ] && grep -q "SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY" alanine.log; then
  sed -n '/SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY/,$p' alanine.log
else
  # No log summary to show: HKLF 4 has no flag, so the file holds the
  # accepted fits only and cannot tell how many were rejected.
  awk '{ n++ } END { printf "  %d reflections written (accepted fits only: HKLF 4 has no flag for a rejected fit)\n", n }' \
    alanine.hkl
fi
