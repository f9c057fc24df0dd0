#!/usr/bin/env bash
# HDF5 import (QuarnoImporter --fformat hdf5) of a 20,000,000 x 4 float32
# dataset (320 MB) against cp of the same file, page cache warm, best of 3
# each. Target: import / cp at most 3.
# Usage: bench/import_hdf5.sh [build directory]
set -euo pipefail
build=${1:-build}
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_hdf5_table"
for program in "$importer" "$generator"; do
  [[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

rows=20000000
columns=4
"$generator" "$work/table.h5" "$rows" "$columns"

# Best wall time of three runs of a command, in seconds; the outputs are
# removed before each run so that every run creates its files anew.
best_of_3() {
  local best=1e30 start end
  for _ in 1 2 3; do
    rm -f "$work/out.bin" "$work/out.bin.head" "$work/copy.h5"
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( end - start ))" 'BEGIN{print (b/1e9<a)?b/1e9:a}')
  done
  echo "$best"
}

cat "$work/table.h5" > /dev/null # warm the page cache
import=$(best_of_3 "$importer" --fformat hdf5 --out "$work/out.bin" "$work/table.h5")
copy=$(best_of_3 cp "$work/table.h5" "$work/copy.h5")
ratio=$(awk -v i="$import" -v c="$copy" 'BEGIN{printf "%.2f", i/c}')

size=$(du -h "$work/table.h5" | cut -f1)
printf 'hdf5: %s x %s float32, %s\n' "$rows" "$columns" "$size"
printf 'import: %.4fs  cp: %.4fs  ratio: %s\n' "$import" "$copy" "$ratio"
if awk -v r="$ratio" 'BEGIN{exit !(r>3)}'; then
  echo "SLOW: ratio above 3"
  exit 1
fi
echo ok
