#!/usr/bin/env bash
# FITS table import (QuarnoImporter --fformat fitstable) of a binary table of
# 2,000,000 rows and 20 float (E) columns (160 MB) against cp of the same
# file, page cache warm, best of 3 each, outputs removed before every run.
# Target: import / cp at most 3; exits 1 above that.
# Usage: bench/import_fits.sh [build directory]
set -euo pipefail
build=${1:-build}
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_fits_table"
for program in "$importer" "$generator"; do
  [[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

rows=2000000
columns=20
"$generator" "$work/table.fits" "$rows" "$columns"

# Best wall time of three runs of a command, in seconds.
best_of_3() {
  local best=1e30 start end
  for _ in 1 2 3; do
    rm -f "$work/out.bin" "$work/out.bin.head" "$work/copy.fits"
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( end - start ))" 'BEGIN{print (b/1e9<a)?b/1e9:a}')
  done
  echo "$best"
}

cat "$work/table.fits" > /dev/null # warm the page cache
copy=$(best_of_3 cp "$work/table.fits" "$work/copy.fits")
import=$(best_of_3 "$importer" --fformat fitstable --out "$work/out.bin" "$work/table.fits")

expected=$(( rows * columns * 4 ))
actual=$(stat -c %s "$work/out.bin")
if [[ $actual -ne $expected ]]; then
  echo "wrong data file size: $actual bytes, expected $expected" >&2
  exit 1
fi
ratio=$(awk -v i="$import" -v c="$copy" 'BEGIN{printf "%.2f", i/c}')
size=$(du -h "$work/table.fits" | cut -f1)
printf 'fitstable: %s rows x %s E columns, %s\n' "$rows" "$columns" "$size"
printf 'import: %.4fs  cp: %.4fs  ratio: %s\n' "$import" "$copy" "$ratio"
if awk -v r="$ratio" 'BEGIN{exit !(r>3)}'; then
  echo "SLOW: ratio above 3"
  exit 1
fi
echo ok
