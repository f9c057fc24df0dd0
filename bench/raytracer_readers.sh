#!/usr/bin/env bash
# The ray-tracer's labelled-block reader against numpy: a snapshot of
# 10,000,000 particles (POS, VEL, ID, HSML) read into the particle array,
# velocities and ids beside it, versus np.fromfile of the same blocks filling
# an array of the same particle records. Both timed inside their process,
# best of 3, page cache warm. Target: reader / numpy at most 1.
# Usage: bench/raytracer_readers.sh [build directory] [particles]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
particles=${2:-10000000}
target=1
program=$build/bench/bench_raytracer_readers
require_programs "$program"
python=/usr/bin/python3
install_numpy

make_work_dir
snapshot=$work/snap_000
"$program" write "$snapshot" "$particles"
cat "$snapshot" > /dev/null

# The reader appends the snapshot number (000) to its infile.
read -r ours count < <("$program" read "$work/snap_" | tail -n 1)

# The same blocks found by their label records, read with one np.fromfile
# each, and the particle records (colour, x, y, z, r, I, type, active: 40
# bytes as the C++ record) filled field by field.
theirs=$("$python" - "$snapshot" <<'PY'
import struct, sys, time
import numpy as np

path = sys.argv[1]
record = np.dtype([('e', '<f4', (3,)), ('x', '<f4'), ('y', '<f4'), ('z', '<f4'),
                   ('r', '<f4'), ('I', '<f4'), ('type', '<u2'), ('active', '?')],
                  align=True)

def blocks(f):
    """Label -> (payload offset, payload bytes), from the label records."""
    found = {}
    pos = 0
    while True:
        f.seek(pos)
        head = f.read(16)
        if len(head) < 16:
            return found
        _, label, size, _ = struct.unpack('<i4sii', head)
        found[label.decode().rstrip()] = (pos + 20, size - 8)
        pos += 16 + size

def read():
    with open(path, 'rb') as f:
        where = blocks(f)
        f.seek(where['HEAD'][0])
        n = struct.unpack('<6I', f.read(24))[1]
        def block(label, dtype, count):
            f.seek(where[label][0])
            return np.fromfile(f, dtype=dtype, count=count)
        pos = block('POS', '<f4', 3 * n).reshape(n, 3)
        vel = block('VEL', '<f4', 3 * n).reshape(n, 3)
        ids = block('ID', '<u4', n)
        hsml = block('HSML', '<f4', n)
    p = np.empty(n, dtype=record)
    p['x'] = pos[:, 0]
    p['y'] = pos[:, 1]
    p['z'] = pos[:, 2]
    p['r'] = hsml
    p['e'] = 1.0
    p['I'] = 1.0
    p['type'] = 0
    p['active'] = False
    return p, ids, vel

best = 1e30
for _ in range(3):
    start = time.perf_counter()
    p, ids, vel = read()
    best = min(best, time.perf_counter() - start)
    del p, ids, vel
print('%.4f' % best)
PY
)

ratio=$(ratio_of "$ours" "$theirs")
echo "particles: $count, gadget_reader: ${ours}s, numpy: ${theirs}s, ratio ${ratio}"
if above "$ratio" "$target"; then
  echo "SLOW: ratio above $target"
  exit 1
fi
echo ok
