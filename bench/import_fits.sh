#!/usr/bin/env bash
# FITS table import (QuarnoImporter --fformat fitstable) of a binary table of
# 20 float (E) columns against cp of the same file: 2,000,000 rows (160 MB)
# at full size, 200,000 at a tenth. Both sides whole processes, interleaved,
# median of 7 pairs, page cache warm; the table imported must hold the
# table's columns exactly (read from the file's bytes with numpy).
# Goal: import / cp at most 1.2 at full size; exits 1 above that.
# Usage: bench/import_fits.sh [build directory] [size: both, tenth or full]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_vs_cp.bash"
build=${1:-build}
sizes=$(sizes_of "${2:-both}")
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_make_fits_table"
python=/usr/bin/python3
require_programs "$importer" "$generator"
install_numpy
make_work_dir

columns=20
for size in $sizes; do
  rows=2000000
  [[ $size == tenth ]] && rows=200000
  rm -f "$work/table.fits" "$work/expected"
  "$generator" "$work/table.fits" "$rows" "$columns"
  # The table's data follows the second header, which ends with its END
  # card and is padded to whole 2880-byte blocks.
  "$python" - "$work/table.fits" "$rows" "$columns" "$work/expected" <<'PY'
import sys
import numpy as np
path, rows, columns, expected = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = np.memmap(path, dtype=np.uint8, mode="r")
offset, headers = 0, 0
while headers < 2:
    block = bytes(data[offset:offset + 2880])
    offset += 2880
    if any(block[i:i + 80].startswith(b"END ") for i in range(0, 2880, 80)):
        headers += 1
table = np.frombuffer(data, dtype=">f4", count=rows * columns, offset=offset)
np.ascontiguousarray(table.reshape(rows, columns).T).astype("<f4").tofile(expected)
PY
  import_against_cp "fitstable $rows x $columns E, $size" "$work/table.fits" out.bin \
    "$work/expected" --fformat fitstable
done
judge_full_size "$ratio"
