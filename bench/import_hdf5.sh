#!/usr/bin/env bash
# HDF5 import (QuarnoImporter --fformat hdf5) of one contiguous float32
# dataset of rows x 4 columns against cp of the same file: 20,000,000 rows
# (320 MB) at full size, 2,000,000 at a tenth. Both sides whole processes,
# interleaved, median of 7 pairs, page cache warm; the table imported must
# hold the dataset's columns exactly (read with Debian's h5py).
# Goal: import / cp at most 1.2 at full size; exits 1 above that.
# Usage: bench/import_hdf5.sh [build directory] [size: both, tenth or full]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_vs_cp.bash"
build=${1:-build}
sizes=$(sizes_of "${2:-both}")
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_hdf5_table"
python=/usr/bin/python3
require_programs "$importer" "$generator"
install_numpy
install_python_module h5py python3-h5py
make_work_dir

columns=4
for size in $sizes; do
  rows=20000000
  [[ $size == tenth ]] && rows=2000000
  rm -f "$work/table.h5" "$work/expected"
  "$generator" "$work/table.h5" "$rows" "$columns"
  "$python" - "$work/table.h5" "$work/expected" <<'PY'
import sys
import h5py
import numpy as np
with h5py.File(sys.argv[1], "r") as f:
    np.ascontiguousarray(f["table"][...].T).astype("<f4").tofile(sys.argv[2])
PY
  import_against_cp "hdf5 $rows x $columns float32, $size" "$work/table.h5" out.bin \
    "$work/expected" --fformat hdf5
done
judge_full_size "$ratio"
