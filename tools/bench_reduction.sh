#!/usr/bin/env bash
# Times the headless reduction of generated data sets ("Auto profile fit" to
# the end, one reflection per tick at the kit's shortest interval) and
# reports wall time, CPU time and peak memory for each size: the first run,
# which appends every record, and a second run over the whole data set in the
# same session, which replaces every record of the open file (its cost is
# that of the session with both runs less that of the first run alone; it
# should be about the first run's, whatever the size).
#
#   bash tools/bench_reduction.sh [N ...]      (default: 10000 20000 40000)
#   KALVORO_BUILD_DIR=build-bench ...          the build tree to use (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
. tools/deps.sh
# /usr/bin/time measures each run.
kalvoro_need_packages time
build="${KALVORO_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target kalvoro >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program's defaults file goes to the scratch folder, not the user's.
export XDG_CONFIG_HOME="$work"
g++ -std=c++17 -O2 -I "$root" -I "$root/tests" -o "$work/make_reduction_set" tools/make_reduction_set.cpp
# The session of the second run: reduce.script up to its end, then
# Preprocess and "Calc UB", then (unless stop is given) the whole data set
# again from the first reflection. Preprocess fits the first 1,000
# measurements only (then "Stop" and "Exit"): its list holds 1,000
# reflections, and a larger set has more above its I/sigma limit ("Too many
# reflections"); a set of no more measurements is preprocessed to its end.
second_run() {
  awk -v stop="$1" -v measurements="$2" '/^menu "File\/Exit"/ {
         print "menu \"Utilities/Preprocess\""
         print "press \"Preprocessing Control\" \"Go\""
         if (measurements > 1000) {
           print "ticks 1000"
           print "press \"KALVORO V3.5\" \"Stop\""
           print "press \"KALVORO V3.5\" \"Exit\"" }
         else print "ticks until-stopped"
         print "menu \"Utilities/Calc UB\""
         print "press \"Unit Cell Refinement\" \"Refine\""
         print "press \"Cell Refinement Results\" \"Ok\""
         if (stop == "") {
           print "menu \"Integrate/Auto profile fit\""
           print "press \"Peak parameter default values\" \"Save + Exit\""
           print "set code 108 1"; print "press code 108"
           print "press \"KALVORO V3.5\" \"Start\""
           print "ticks until-stopped"; print "expect box \"KALVORO\" \"End of File\"" } }
       { print }' reduce.script
}
# Runs the program on a script under /usr/bin/time (its figures to the file
# times); a run that fails shows the end of its transcript.
timed() {
  local times="$1" script="$2"
  if ! /usr/bin/time -f "%e %U %S %M" -o "$times" "$root/$build/kalvoro" --script "$script" \
      --transcript transcript.txt >/dev/null; then
    echo "the session $script failed in $PWD:" >&2
    tail -n 5 transcript.txt >&2
    exit 1
  fi
}
for n in "${@:-10000 20000 40000}"; do
  for size in $n; do
    dir="$work/set$size"
    mkdir -p "$dir"
    measurements=$("$work/make_reduction_set" "$dir" "$size" | awk '{print $1}')
    cd "$dir"
    # The data file without its matrix: the first run writes 32-column Shelx
    # records; "Calc UB" (after Preprocess) then gives the matrix, and the
    # second run replaces every record by one of 80 columns, with the
    # direction cosines. ub.script stops after "Calc UB": its time is taken
    # off the second run's.
    sed -i 's/^U .*/U   0.0000000   0.0000000   0.0000000/' set.rfl
    second_run "" "$measurements" > twice.script
    second_run stop "$measurements" > ub.script
    timed time.txt reduce.script
    read -r wall user sys rss < time.txt
    written=$(wc -l < set.hkl)
    awk 'length($0) != 32 { bad = 1 } END { exit bad }' set.hkl ||
      { echo "the first run did not write 32-column records" >&2; exit 1; }
    mv set.hkl once.hkl
    timed time1.txt ub.script
    read -r wall1 user1 sys1 rss1 < time1.txt
    rm -f set.hkl
    timed time2.txt twice.script
    read -r wall2 user2 sys2 rss2 < time2.txt
    awk 'length($0) != 80 { bad = 1 } END { exit bad }' set.hkl ||
      { echo "the second run did not write 80-column records" >&2; exit 1; }
    # Each record replaced where it stood: the indices in the same order, but
    # for a fit accepted by one run and rejected by the other (taken out, or
    # added at the end).
    if diff <(cut -c1-12 once.hkl) <(cut -c1-12 set.hkl) | grep -q '^[0-9,]*c'; then
      echo "the second run did not replace the first run's records in place" >&2
      exit 1
    fi
    # CPU time beside the wall time: on a busy machine the CPU time says
    # what the program itself costs.
    printf "%6d reflections (%6d measurements, %6d written): first run %6.2f s wall, %6.2f s CPU, peak memory %6.1f MB; second run %6.2f s wall, %6.2f s CPU, peak memory %6.1f MB\n" \
      "$size" "$measurements" "$written" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')" \
      "$(awk -v k="$rss" 'BEGIN{print k/1024}')" "$(awk -v a="$wall2" -v b="$wall1" 'BEGIN{print a - b}')" \
      "$(awk -v u="$user2" -v s="$sys2" -v u1="$user1" -v s1="$sys1" 'BEGIN{print u + s - u1 - s1}')" \
      "$(awk -v k="$rss2" 'BEGIN{print k/1024}')"
    cd "$root"
  done
done
