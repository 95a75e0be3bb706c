#!/usr/bin/env bash
# Configures and builds a Release tree of the project (no tests, no sanitizers) for
# the packaging tests, with warnings as errors: the optimiser finds warnings a Debug
# build does not. The tree is kept, so later runs rebuild only what changed.
set -euo pipefail
source_dir=$1
release_dir=$2
cmake=${CMAKE:-cmake}
generator=()
[ -n "${CMAKE_GENERATOR:-}" ] && generator=(-G "$CMAKE_GENERATOR")
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "$cmake" -S "$source_dir" -B "$release_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBRIND_TESTS=OFF -DBRIND_SANITIZE=OFF \
         -DBRIND_FAULT_SEAM=OFF -DBRIND_BENCH=OFF -DBRIND_FUZZ=OFF &&
       "$cmake" --build "$release_dir" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log"
  echo "release_tree: the Release build failed" >&2
  exit 1
fi
echo "Release tree ready in $release_dir"
