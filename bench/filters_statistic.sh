#!/usr/bin/env bash
# Two filters against numpy doing the same work, both sides whole processes
# (Debian's /usr/bin/python3, interpreter start and numpy import included),
# run alternately (interleaved_pairs: median of 5 pairs), page cache warm,
# outputs removed before every run, on a table of N rows x 4 float32 columns
# (normal values, column c with sigma c + 1), at a tenth of the size and at
# the full size (10,000,000 rows, 160 MB):
#  - statistic of all four columns with a 100-bin histogram against a script
#    doing np.fromfile, then min, max, mean, std and np.histogram (100 bins
#    over the common range) of each column. Goal: at most 0.2x numpy at full
#    size. Checked: maxima and minima printed alike, averages and sums within
#    1e-5 relative, the histogram file equal to the bin rule recomputed with
#    numpy and within edge rounding of np.histogram's counts.
#  - mathop "X*2+Y" against np.fromfile of X and Y, X*2+Y and tofile. Goal:
#    at most 3x numpy. The two outputs are compared byte for byte.
# Exits 1 when a full-size ratio is above its goal or a check fails, 2 when
# a program is missing.
# Usage: bench/filters_statistic.sh [build directory] [rows]
#   (rows given: that size alone)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
python=/usr/bin/python3
full_rows=10000000
sizes=("$((full_rows / 10))" "$full_rows")
[[ $# -ge 2 ]] && sizes=("$2")
statistic_goal=0.2
mathop_goal=3.0

require_programs "$filters"
install_numpy
make_work_dir
# numpy's reductions run slower under the OpenBLAS settings some machines set.
peer=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python")

cat > "$work/statistic.py" <<'EOF'
import sys
import numpy as np
path, rows, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
table = np.fromfile(path, dtype='<f4').reshape(4, rows)
lines = []
maxima = [column.max() for column in table]
minima = [column.min() for column in table]
for column, high, low in zip(table, maxima, minima):
    lines.append('%g %g %.9g %.9g %.9g' % (high, low, column.mean(dtype=np.float64),
                                            column.sum(dtype=np.float64),
                                            column.std(dtype=np.float64)))
low, high = min(minima), max(maxima)
for column in table:
    lines.append(' '.join(map(str, np.histogram(column, bins=100, range=(low, high))[0])))
open(out, 'w').write('\n'.join(lines) + '\n')
EOF

cat > "$work/mathop.py" <<'EOF'
import sys
import numpy as np
path, rows, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
xy = np.fromfile(path, dtype=np.float32, count=2 * rows).reshape(2, rows)
(xy[0] * np.float32(2) + xy[1]).tofile(out)
EOF

# Compares statistic's lines and histogram file with numpy's; exits 1 on a
# difference.
cat > "$work/check.py" <<'EOF'
import re, sys
import numpy as np
path, rows, ours, hist, theirs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
table = np.fromfile(path, dtype='<f4').reshape(4, rows)
peer = open(theirs).read().split('\n')
ok = True
pattern = r' Column \S+ :  max=(\S+)  min=(\S+)  average=(\S+)  sum=(\S+)'
for k, line in enumerate(open(ours).read().splitlines()):
    high, low, average, total = re.fullmatch(pattern, line).groups()
    p_high, p_low, p_mean, p_sum, _ = peer[k].split()
    if (high, low) != (p_high, p_low):
        print('column %d: extremes %s %s, numpy %s %s' % (k, high, low, p_high, p_low)); ok = False
    for name, a, b in (('average', float(average), float(p_mean)), ('sum', float(total), float(p_sum))):
        if abs(a - b) > 1e-5 * max(abs(b), 1e-30):
            print('column %d: %s %r, numpy %r' % (k, name, a, b)); ok = False
# The bins as statistic defines them: float32 lower edge and width over the
# overall extremes, index (v - start) / width truncated, the top one folded.
start, top = np.float32(table.min()), np.float32(table.max())
width = np.float32((top - start) / np.float32(100))
edges = np.arange(100, dtype=np.float32) * width + start
lines = open(hist).read().splitlines()
if len(lines) != 100:
    print('histogram file: %d lines' % len(lines)); ok = False
got = np.array([[int(w) for w in line.split()[1:]] for line in lines]).T
for k, column in enumerate(table):
    index = np.minimum(((column - start) / width).astype(np.int64), 100)
    counts = np.bincount(index, minlength=101)
    counts[99] += counts[100]
    if not np.array_equal(got[k], counts[:100]):
        print('column %d: histogram differs from the bin rule' % k); ok = False
    numpy_counts = np.array([int(w) for w in peer[4 + k].split()])
    # np.histogram's float64 edges move values that lie on an edge.
    if numpy_counts.sum() != rows or np.abs(numpy_counts - got[k]).max() > max(2, rows // 100000):
        print('column %d: histogram differs from np.histogram' % k); ok = False
if ['%g' % e for e in edges] != [line.split()[0] for line in lines]:
    print('histogram file: bin edges differ'); ok = False
sys.exit(0 if ok else 1)
EOF

ours_statistic() {
  rm -f "$work/h.txt"
  measured "$filters" --op statistic --histogram 100 --out "$work/h.txt" --file "$work/t.bin" \
    > "$work/stat.txt"
}
numpy_statistic() { measured "${peer[@]}" "$work/statistic.py" "$work/t.bin" "$rows" "$work/np_stat.txt"; }
ours_mathop() {
  rm -f "$work/m.bin" "$work/m.bin.head"
  measured "$filters" --op mathop --compute '<<X*2+Y>>' --out "$work/m.bin" --file "$work/t.bin" \
    2> /dev/null
}
numpy_mathop() {
  rm -f "$work/np.bin"
  measured "${peer[@]}" "$work/mathop.py" "$work/t.bin" "$rows" "$work/np.bin"
}

status=0
report() { # name, goal (checked at full size)
  local verdict=ok
  if (( rows == full_rows )) && above "$ratio" "$2"; then verdict=SLOW; status=1; fi
  echo "$1, $rows rows: ours ${median_a}s (${peak_a} MB), numpy ${median_b}s (${peak_b} MB)," \
       "ratio $ratio (goal $2 at $full_rows rows) $verdict"
}
for rows in "${sizes[@]}"; do
  "$python" - "$work/t.bin" "$rows" <<'EOF'
import sys
import numpy as np
path, rows = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(20130628)
# Column after column, as a QBT data file stores them.
with open(path, "wb") as f:
    for column in range(4):
        (rng.standard_normal(rows, dtype=np.float32) * np.float32(column + 1)).tofile(f)
EOF
  printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"

  interleaved_pairs ours_statistic numpy_statistic
  "$python" "$work/check.py" "$work/t.bin" "$rows" "$work/stat.txt" "$work/h.txt" \
    "$work/np_stat.txt" || { echo "statistic: outputs differ from numpy's"; status=1; }
  report "statistic, 4 columns, 100 bins" "$statistic_goal"

  interleaved_pairs ours_mathop numpy_mathop
  cmp "$work/m.bin" "$work/np.bin" || { echo "mathop: outputs differ"; status=1; }
  report "mathop X*2+Y" "$mathop_goal"
done
echo "load: $(uptime | sed 's/.*load average: //')"
exit $status
