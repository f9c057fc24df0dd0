#!/usr/bin/env bash
# HDF5 import (QuarnoImporter --fformat hdf5) of a 20,000,000 x 4 float32
# dataset (320 MB) against cp of the same file, page cache warm, best of 3
# each. Target: import / cp at most 3.
# Usage: bench/import_hdf5.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_hdf5_table"
require_programs "$importer" "$generator"
make_work_dir

rows=20000000
columns=4
"$generator" "$work/table.h5" "$rows" "$columns"

cat "$work/table.h5" > /dev/null # warm the page cache
import=$(best_of_3 "$importer" --fformat hdf5 --out "$work/out.bin" "$work/table.h5")
copy=$(best_of_3 cp "$work/table.h5" "$work/copy.h5")

size=$(du -h "$work/table.h5" | cut -f1)
printf 'hdf5: %s x %s float32, %s\n' "$rows" "$columns" "$size"
judge_against_cp "$import" "$copy" 3
