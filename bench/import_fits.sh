#!/usr/bin/env bash
# FITS table import (QuarnoImporter --fformat fitstable) of a binary table of
# 2,000,000 rows and 20 float (E) columns (160 MB) against cp of the same
# file, page cache warm, best of 3 each, outputs removed before every run.
# Target: import / cp at most 3; exits 1 above that.
# Usage: bench/import_fits.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_fits_table"
require_programs "$importer" "$generator"
make_work_dir

rows=2000000
columns=20
"$generator" "$work/table.fits" "$rows" "$columns"

cat "$work/table.fits" > /dev/null # warm the page cache
copy=$(best_of_3 cp "$work/table.fits" "$work/copy.fits")
import=$(best_of_3 "$importer" --fformat fitstable --out "$work/out.bin" "$work/table.fits")

expected=$(( rows * columns * 4 ))
actual=$(stat -c %s "$work/out.bin")
if [[ $actual -ne $expected ]]; then
  echo "wrong data file size: $actual bytes, expected $expected" >&2
  exit 1
fi
size=$(du -h "$work/table.fits" | cut -f1)
printf 'fitstable: %s rows x %s E columns, %s\n' "$rows" "$columns" "$size"
judge_against_cp "$import" "$copy" 3
