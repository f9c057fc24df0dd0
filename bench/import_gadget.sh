#!/usr/bin/env bash
# Gadget import (QuarnoImporter --fformat gadget) of a format 2 snapshot of
# halo particles with the blocks POS, VEL, ID and MASS against cp of the same
# file: 10,000,000 particles (306 MB) at full size, 1,000,000 at a tenth.
# Both sides whole processes, interleaved, median of 7 pairs, page cache
# warm; the table imported must hold the blocks' values exactly (read from
# the snapshot's records with numpy; the ID column keeps the integers' bits).
# Goal: import / cp at most 1.2 at full size; exits 1 above that.
# Usage: bench/import_gadget.sh [build directory] [size: both, tenth or full]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_vs_cp.bash"
build=${1:-build}
sizes=$(sizes_of "${2:-both}")
importer="$build/Importer/QuarnoImporter"
generator="$build/bench/bench_gadget_snapshot"
python=/usr/bin/python3
require_programs "$importer" "$generator"
install_numpy
make_work_dir

for size in $sizes; do
  particles=10000000
  [[ $size == tenth ]] && particles=1000000
  rm -f "$work/snap.gdt" "$work/expected"
  "$generator" "$work/snap.gdt" "$particles"
  # Each block is a tag record (8, name, size, 8) and a data record; the
  # table holds POS and VEL split into X, Y and Z, then ID and MASS, every
# value's 4 bytes as they stand (little-endian).
  "$python" - "$work/snap.gdt" "$work/expected" <<'PY'
import sys
import numpy as np
data = np.memmap(sys.argv[1], dtype=np.uint8, mode="r")
blocks, offset = {}, 0
while offset < len(data):
    name = bytes(data[offset + 4:offset + 8]).decode()
    offset += 16
    size = int(np.frombuffer(data, "<u4", 1, offset)[0])
    blocks[name] = (offset + 4, size)
    offset += size + 8
def block(name, dtype, width):
    start, size = blocks[name]
    return np.frombuffer(data, dtype, size // 4, start).reshape(-1, width)
with open(sys.argv[2], "wb") as out:
    for name, width in [("POS ", 3), ("VEL ", 3), ("ID  ", 1), ("MASS", 1)]:
        values = block(name, "<u4", width)
        for c in range(width):
            np.ascontiguousarray(values[:, c]).tofile(out)
PY
  import_against_cp "gadget $particles particles, $size" "$work/snap.gdt" outHALO.bin \
    "$work/expected" --fformat gadget
done
judge_full_size "$ratio"
