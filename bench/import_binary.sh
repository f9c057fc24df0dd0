#!/usr/bin/env bash
# Typed binary import (QuarnoImporter --fformat binary) of a table of 4
# columns against cp of the same file: 80 MB at full size, 8 MB at a tenth.
# Both sides whole processes, interleaved, median of 7 pairs, page cache
# warm; the table imported must hold exactly the input's values as float32.
# Goal: import / cp at most 1.2 at full size; exits 1 above that.
# Usage: bench/import_binary.sh [build directory] [type word] [byte order] [size]
#   type word: float (default), double, int, li or ld; byte order: big
#   (default) or little; size: both (default), tenth or full.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_vs_cp.bash"
build=${1:-build}
type=${2:-float}
order=${3:-big}
sizes=$(sizes_of "${4:-both}")
importer="$build/Importer/QuarnoImporter"
python=/usr/bin/python3 # Debian's, which has numpy
require_programs "$importer"
install_numpy
make_work_dir

for size in $sizes; do
  megabytes=80
  [[ $size == tenth ]] && megabytes=8
  rm -f "$work"/table.dat* "$work/expected"
  # Values in QBT column order and the header beside them; the expected
  # table is the same values as little-endian float32.
  "$python" - "$work/table.dat" "$type" "$order" "$megabytes" "$work/expected" <<'PY'
import sys
import numpy as np
path, word, order, megabytes, expected = sys.argv[1:6]
kinds = {"float": "f4", "double": "f8", "int": "i4", "li": "i8", "ld": "f16"}
dtype = np.dtype((">" if order == "big" else "<") + kinds[word])
columns = 4
rows = int(megabytes) * 1024 * 1024 // dtype.itemsize // columns
values = (np.random.default_rng(7).standard_normal(rows * columns) * 1000.0).astype(dtype)
values.tofile(path)
values.astype("<f4").tofile(expected)
with open(path + ".head", "w") as head:
    head.write(f"{word}\n{columns}\n{rows}\n{order}\n")
    head.writelines(f"column{c}\n" for c in range(columns))
PY
  import_against_cp "binary $type $order-endian, $size" "$work/table.dat" out.bin \
    "$work/expected" --fformat binary
done
judge_full_size "$ratio"
