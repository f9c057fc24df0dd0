#!/usr/bin/env bash
# pointdistribute (CIC, the default) of N random points (X, Y, Z uniform in
# [0, 128), float32) onto a periodic 128^3 grid against cp of the input
# table, both whole processes run alternately (interleaved_pairs: median of
# 5 pairs), page cache warm, outputs removed before every run, at a tenth of
# the size and at the full size (10,000,000 points, 120 MB). Goals at full
# size: at most 3x cp, and peak resident memory at most the grid (8 MB) plus
# 256 MB. The grid is checked against a numpy CIC deposit of the same points
# (np.floor and 8 np.bincount calls, summed in double precision): every cell
# within 1e-5. At full size the same points sorted along z are distributed
# once with the whole grid in memory and once with a budget that makes the
# cell window move; the two volumes must be byte-identical.
# Exits 1 when a goal is missed or a check fails, 2 when a program is missing.
# Usage: bench/filters_grids.sh [build directory] [points]
#   (points given: that size alone)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
python=/usr/bin/python3
full_rows=10000000
sizes=("$((full_rows / 10))" "$full_rows")
[[ $# -ge 2 ]] && sizes=("$2")
cells=128
goal=3.0
grid_mb=$(( cells * cells * cells * 4 / 1048576 ))
memory_goal=$(( grid_mb + 256 ))

require_programs "$filters"
install_numpy
make_work_dir
mkdir "$work/copy"

# numpy: the deposit, written as float32 for the comparison.
cat > "$work/cic.py" <<'EOF'
import sys
import numpy as np
path, rows, n, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
points = np.fromfile(path, dtype='<f4').reshape(3, rows)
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
grid.astype('<f4').tofile(out)
EOF

distribute() { # table out [options]
  local table=$1 out=$2
  shift 2
  "$filters" --op pointdistribute --resolution $cells $cells $cells --points X Y Z \
    --gridOrigin 0 0 0 --box $cells --out "$out" "$@" --file "$table" 2>"$work/err.txt"
}
ours() {
  rm -f "$work/ours.bin" "$work/ours.bin.head"
  measured "$filters" --op pointdistribute --resolution $cells $cells $cells --points X Y Z \
    --gridOrigin 0 0 0 --box $cells --periodic --out "$work/ours.bin" --file "$work/points.bin"
}
copy() {
  rm -f "$work/copy/points.bin" "$work/copy/points.bin.head"
  measured cp "$work/points.bin" "$work/points.bin.head" "$work/copy/"
}

status=0
for rows in "${sizes[@]}"; do
  # The points as a QBT table, and a copy sorted along z.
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
  interleaved_pairs ours copy
  "$python" "$work/cic.py" "$work/points.bin" "$rows" $cells "$work/numpy.bin"
  difference=$("$python" -c "
import numpy as np
a = np.fromfile('$work/ours.bin', '<f4'); b = np.fromfile('$work/numpy.bin', '<f4')
print('%.2g' % float(np.abs(a - b).max()) if a.size == b.size else 'sizes-differ')")
  verdict=ok
  if [[ $difference == sizes-differ ]] || above "$difference" 1e-5; then
    verdict="grid differs from numpy's"; status=1
  fi
  if (( rows == full_rows )); then
    if above "$ratio" "$goal"; then verdict="$verdict, SLOW"; status=1; fi
    if (( peak_a > memory_goal )); then verdict="$verdict, peak memory above goal"; status=1; fi
  fi
  echo "CIC deposit of $rows points on ${cells}^3 cells: ${median_a}s (peak ${peak_a} MB)," \
       "cp ${median_b}s, ratio $ratio (goals $goal and $memory_goal MB at $full_rows points);" \
       "largest cell difference to numpy $difference; $verdict"

  if (( rows == full_rows )); then
    # The window: 250,000 of the 2,097,152 cells (budget 0.1 %).
    distribute "$work/sorted.bin" "$work/whole.bin"
    distribute "$work/sorted.bin" "$work/window.bin" --memsizelimit 0.1
    if cmp -s "$work/whole.bin" "$work/window.bin"; then
      echo "moving window: same bytes"
    else
      echo "moving window: output DIFFERS"; status=1
    fi
  fi
done
echo "load: $(uptime | sed 's/.*load average: //')"
exit $status
