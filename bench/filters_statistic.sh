#!/usr/bin/env bash
# Two filters on a 50000000 x 4 table (800 MB, normal values) against numpy
# doing the same work, numpy timed inside Python (interpreter start and
# import excluded), the filters timed as whole processes; page cache warm,
# outputs removed before every run, best of 3 each.
#  - statistic of all four columns with a 100-bin histogram against
#    np.fromfile, min, max, mean and sum of each column and np.histogram of
#    each over the common range. Target: at most 1x the numpy time. The
#    maxima and minima printed by both are compared.
#  - mathop "X*2+Y" against np.fromfile of X and Y, X*2+Y and tofile.
#    Target: at most 3x the numpy time. The two outputs are compared byte
#    for byte.
# Usage: bench/filters_statistic.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
python=/usr/bin/python3
rows=50000000

install_numpy
make_work_dir

"$python" - "$work/t.bin" "$rows" <<'EOF'
import sys
import numpy as np
path, rows = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(20130628)
# Column after column, as a QBT data file stores them; column c has sigma c + 1.
with open(path, "wb") as f:
    for column in range(4):
        (rng.standard_normal(rows, dtype=np.float32) * np.float32(column + 1)).tofile(f)
EOF
printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"

cat > "$work/statistic.py" <<'EOF'
import sys, time
import numpy as np
path, rows = sys.argv[1], int(sys.argv[2])
start = time.perf_counter()
table = np.fromfile(path, dtype=np.float32).reshape(4, rows)
maxima = [column.max() for column in table]
minima = [column.min() for column in table]
means = [column.mean() for column in table]
sums = [column.sum() for column in table]
low, high = min(minima), max(maxima)
histograms = [np.histogram(column, bins=100, range=(low, high))[0] for column in table]
elapsed = time.perf_counter() - start
print("%.4f" % elapsed)
for column in range(4):
    print("max=%g min=%g" % (maxima[column], minima[column]))
EOF

cat > "$work/mathop.py" <<'EOF'
import sys, time
import numpy as np
path, rows, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
start = time.perf_counter()
xy = np.fromfile(path, dtype=np.float32, count=2 * rows).reshape(2, rows)
(xy[0] * np.float32(2) + xy[1]).tofile(out)
print("%.4f" % (time.perf_counter() - start))
EOF

best_np_stat=1e30
best_stat=1e30
best_np_math=1e30
best_math=1e30
for run in 1 2 3; do
  "$python" "$work/statistic.py" "$work/t.bin" "$rows" > "$work/np_stat.txt"
  best_np_stat=$(smaller "$best_np_stat" "$(head -1 "$work/np_stat.txt")")

  rm -f "$work/h.txt"
  timed "$filters" --op statistic --histogram 100 --out "$work/h.txt" --file "$work/t.bin" \
    > "$work/stat.txt"
  best_stat=$(smaller "$best_stat" "$elapsed")

  rm -f "$work/np.bin"
  sync
  best_np_math=$(smaller "$best_np_math" \
    "$("$python" "$work/mathop.py" "$work/t.bin" "$rows" "$work/np.bin")")

  rm -f "$work/m.bin" "$work/m.bin.head"
  sync
  timed "$filters" --op mathop --compute '<<X*2+Y>>' --out "$work/m.bin" --file "$work/t.bin" \
    2>/dev/null
  best_math=$(smaller "$best_math" "$elapsed")
done
cmp "$work/m.bin" "$work/np.bin"
diff <(sed -n '2,$p' "$work/np_stat.txt") \
     <(sed 's/^.*  max=\([^ ]*\)  min=\([^ ]*\) .*$/max=\1 min=\2/' "$work/stat.txt")
[ "$(wc -l < "$work/h.txt")" -eq 100 ]

status=0
report() { # name, ours, numpy's, target
  local ratio verdict=ok
  ratio=$(ratio_of "$2" "$3")
  if above "$ratio" "$4"; then verdict=SLOW; status=1; fi
  echo "$1: ${2}s, numpy ${3}s, ratio $ratio (target $4) $verdict"
}
echo "rows: $rows x 4 ($(du -h "$work/t.bin" | cut -f1))"
report "statistic, 4 columns, 100 bins" "$best_stat" "$best_np_stat" 1.0
report "mathop X*2+Y" "$best_math" "$best_np_math" 3.0
exit $status
