#!/usr/bin/env bash
# pointdistribute (CIC, the default) of 10,000,000 random points onto a
# periodic 128^3 grid, timed as a whole process, against a vectorised numpy
# CIC deposit of the same points (np.floor and 8 np.bincount calls), timed
# from the points in memory to the grid in memory; page cache warm, best of
# 3 each. Target: pointdistribute at most half the numpy time. Then the same
# points sorted along z are distributed once with the whole grid in memory
# and once with a budget that makes the cell window move; the two volumes
# must be byte-identical.
# Usage: bench/filters_grids.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
python=/usr/bin/python3
rows=10000000
cells=128

install_numpy
make_work_dir

# The points as a QBT table (X, Y, Z in [0, 128)), and a copy sorted along z.
"$python" - "$work" "$rows" "$cells" <<'EOF'
import sys
import numpy as np
work, rows, cells = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
points = np.random.default_rng(12345).random((3, rows), dtype=np.float32) * cells
header = 'float\n3\n%d\nlittle\nX\nY\nZ\n' % rows
points.astype('<f4').tofile(work + '/points.bin')
open(work + '/points.bin.head', 'w').write(header)
points[:, np.argsort(points[2], kind='stable')].astype('<f4').tofile(work + '/sorted.bin')
open(work + '/sorted.bin.head', 'w').write(header)
EOF

# numpy: the deposit only; prints its seconds and writes the grid.
cat > "$work/cic.py" <<'EOF'
import sys, time
import numpy as np
path, rows, n, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
points = np.fromfile(path, dtype='<f4').reshape(3, rows)
start = time.perf_counter()
lower, upper, f, g = [], [], [], []
for p in points:
    below = np.floor(p)
    share = p - below
    i = below.astype(np.int64) % n
    lower.append(i); upper.append((i + 1) % n)
    f.append(share); g.append(1 - share)
grid = np.zeros(n ** 3)
for corner in range(8):
    bits = [(corner >> a) & 1 for a in range(3)]
    index = [(upper if b else lower)[a] for a, b in enumerate(bits)]
    weight = [(f if b else g)[a] for a, b in enumerate(bits)]
    grid += np.bincount(index[0] + n * (index[1] + n * index[2]),
                        weights=weight[0] * weight[1] * weight[2], minlength=n ** 3)
print('%.4f' % (time.perf_counter() - start))
grid.astype('<f4').tofile(out)
EOF

distribute() { # table out [options]
  local table=$1 out=$2
  shift 2
  "$filters" --op pointdistribute --resolution $cells $cells $cells --points X Y Z \
    --gridOrigin 0 0 0 --box $cells --out "$out" "$@" --file "$table" 2>"$work/err.txt"
}

best_numpy=1e30
best_ours=1e30
for run in 1 2 3; do
  best_numpy=$(smaller "$best_numpy" \
    "$("$python" "$work/cic.py" "$work/points.bin" $rows $cells "$work/numpy.bin")")
  rm -f "$work/ours.bin" "$work/ours.bin.head"
  timed distribute "$work/points.bin" "$work/ours.bin" --periodic
  best_ours=$(smaller "$best_ours" "$elapsed")
done
# Both computed the same deposit (numpy sums in double precision).
difference=$("$python" -c "
import numpy as np
a = np.fromfile('$work/ours.bin', '<f4'); b = np.fromfile('$work/numpy.bin', '<f4')
print('%.2g' % float(np.abs(a - b).max()) if a.size == b.size else 'sizes differ')")

# The window: 250,000 of the 2,097,152 cells (budget 0.1 %).
distribute "$work/sorted.bin" "$work/whole.bin"
distribute "$work/sorted.bin" "$work/window.bin" --memsizelimit 0.1
window=same
cmp -s "$work/whole.bin" "$work/window.bin" || window=DIFFERENT

ratio=$(ratio_of "$best_ours" "$best_numpy")
verdict=ok
status=0
if above "$ratio" 0.5; then verdict=SLOW; status=1; fi
if [ "$window" != same ]; then verdict="$verdict, moving window output differs"; status=1; fi
echo "points: $rows, grid: ${cells}^3, numpy CIC deposit: ${best_numpy}s," \
     "pointdistribute CIC (whole run): ${best_ours}s, ratio $ratio (target 0.5);" \
     "largest cell difference to numpy $difference; moving window: $window; $verdict"
exit $status
