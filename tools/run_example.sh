#!/usr/bin/env bash
# Builds Kalvoro and reduces the bundled example data set.
#
# Without a desktop window (there is none yet) the reduction runs headless:
# the session script examples/reduce_example.script plays the user (open the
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
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target kalvoro >/dev/null

out="${1:-$root/example-run}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/alanine.hkl "$out"/alanine.log "$out"/transcript.txt "$out"/scan-201.svg
cp examples/alanine.rfl examples/alanine.par examples/reduce_example.script "$out"/

cd "$out"
start=$(date +%s.%N)
status=0
"$root/build/kalvoro" --script reduce_example.script --transcript transcript.txt || status=$?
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
  # HKLF 4 records: a rejected fit is written with intensity 0.
  awk '{ n++; if (substr($0, 13, 8) + 0 == 0) r++ }
       END { printf "  %d reflections written: %d with a fitted intensity, %d rejected (intensity 0)\n", n, n - r, r }' \
    alanine.hkl
fi
