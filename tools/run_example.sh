#!/usr/bin/env bash
# Builds Kalvoro and starts it on the bundled example data set.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B build -DKALVORO_TESTS=OFF >/dev/null
cmake --build build -j "$jobs" --target kalvoro
exec ./build/kalvoro "$@"
