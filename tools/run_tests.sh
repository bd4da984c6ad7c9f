#!/usr/bin/env bash
# Builds Kalvoro with its tests and runs them all.
#   bash tools/run_tests.sh              normal build in build/
#   KALVORO_SANITIZE=ON bash tools/run_tests.sh   AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
san="${KALVORO_SANITIZE:-OFF}"
dir=build
[ "$san" = "ON" ] && dir=build-asan
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$dir" -DKALVORO_TESTS=ON -DKALVORO_SANITIZE="$san" >/dev/null
cmake --build "$dir" -j "$jobs"
# In parallel: every test writes only files of its own (names with the test's
# name and the process id, a folder per session), the defaults file included.
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
