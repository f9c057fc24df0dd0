#!/usr/bin/env bash
# Builds the fuzz targets with clang into a build directory of their own
# (default: build-fuzz at the top of the repository), then writes the seed
# corpus to <build dir>/seeds. Nothing of the main build is touched.
#
#   tests/fuzz/build.sh [build dir]       JOBS=<n> sets the parallel jobs
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "fuzz build: $tool not found" >&2; exit 1; }
done

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs"

rm -rf "$build/seeds"
for seeder in "$build"/make_fuzz_seeds "$build"/make_fuzz_seeds_*; do
  if [[ -x $seeder ]]; then
    "$seeder" "$build/seeds"
  fi
done
