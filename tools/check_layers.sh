#!/usr/bin/env bash
# Checks that the source tree keeps its layers: every library is one folder,
# and a file of a library (and a test of tests/<library>/) includes headers
# only of its own library and of the libraries it is built on, as the
# kalvoro_library(<folder> <deps>...) lines of CMakeLists.txt name them, lowest
# first. Also fails on a library that names a dependency above it, and on
# source files in a folder that is no library.
#
#   bash tools/check_layers.sh [source folder]     (ctest runs it as tools.check_layers)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

declare -A rank allowed
order=()
faults=0
fault() {
  echo "$*"
  faults=$((faults + 1))
}

# The libraries in their order, each with what it may include.
while read -r folder deps; do
  [ -n "$folder" ] || continue
  rank[$folder]=${#order[@]}
  may="$folder"
  for d in $deps; do
    if [ -z "${rank[$d]+set}" ]; then
      fault "CMakeLists.txt: kalvoro_library($folder) names $d, which is no library below it"
      continue
    fi
    may="$may ${allowed[$d]}"
  done
  allowed[$folder]="$(tr ' ' '\n' <<<"$may" | grep -v '^$' | sort -u | tr '\n' ' ')"
  order+=("$folder")
done < <(sed -n 's/^kalvoro_library(\([a-z_0-9]*\)\(.*\))[[:space:]]*$/\1\2/p' CMakeLists.txt)
[ ${#order[@]} -gt 0 ] || { echo "CMakeLists.txt: no kalvoro_library lines"; exit 1; }

is_library() { [ -n "${rank[$1]+set}" ]; }
# Every quoted include with a folder in the files of one library (and in its
# tests, which may also include the shared helpers of tests/support/) must
# name a header of a library it may call.
check_includes() {  # library, folder, in tests (0/1)
  local own=$1 dir=$2 in_tests=$3 file inc top
  [ -d "$dir" ] || return 0
  while IFS= read -r line; do
    file="${line%%:*}"
    inc="${line#*\"}"
    inc="${inc%%\"*}"
    [[ "$inc" == */* ]] || continue
    top="${inc%%/*}"
    if [ "$in_tests" = 1 ] && [ "$top" = support ]; then continue; fi
    if [ -z "${rank[$top]+set}" ]; then
      fault "$file: includes \"$inc\", which is no library's header"
    elif [[ " ${allowed[$own]} " != *" $top "* ]]; then
      local may=" ${allowed[$own]}"
      may="${may/ $own / }"
      [ -n "${may// /}" ] || may=" nothing"
      fault "$file: includes \"$inc\": $top is not below $own ($own may call:${may% })"
    fi
  done < <(grep -rE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" || true)
}

sources_in() { find "$1" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort; }

for folder in "${order[@]}"; do
  [ -d "$folder" ] || fault "$folder/: the library's folder is missing"
  check_includes "$folder" "$folder" 0
  check_includes "$folder" "tests/$folder" 1
done

# Source files belong to a library's folder (or to the tests, fuzz targets,
# benchmarks and tools, which sit above every library).
for dir in */; do
  dir="${dir%/}"
  case "$dir" in
    tests | fuzz | bench | tools | examples | docs | cmake | build*) continue ;;
  esac
  is_library "$dir" && continue
  [ -z "$(sources_in "$dir")" ] || fault "$dir/: source files in a folder that is no library: $(sources_in "$dir" | tr '\n' ' ')"
done
for dir in tests/*/; do
  dir="${dir%/}"
  name="${dir#tests/}"
  case "$name" in support | desktop) continue ;; esac
  is_library "$name" && continue
  [ -z "$(sources_in "$dir")" ] || fault "$dir/: tests in a folder that is no library: $(sources_in "$dir" | tr '\n' ' ')"
done

if [ "$faults" -gt 0 ]; then
  echo "$faults layer fault(s); the layers, lowest first: ${order[*]}"
  exit 1
fi
echo "layers kept: ${order[*]}"
