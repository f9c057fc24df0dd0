#!/usr/bin/env bash
# selfield with a one-column limit on a 50000000 x 4 table (800 MB, uniform
# values in [0, 1), about half the rows kept) against numpy doing the same:
# np.fromfile, a boolean mask on the column, each column masked and written
# with tofile. The numpy time is taken inside Python (interpreter start and
# import excluded); selfield is timed as a whole process. Page cache warm,
# outputs removed before every run, best of 3 each. Target: selfield at most
# 1x the numpy time. The two outputs are compared byte for byte.
# Usage: bench/filters_selfield.sh [build directory]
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
# Column after column, as a QBT data file stores them.
with open(path, "wb") as f:
    for column in range(4):
        rng.random(rows, dtype=np.float32).tofile(f)
EOF
printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"
printf 'X 0.25 0.75\n' > "$work/limits.txt"

cat > "$work/mask.py" <<'EOF'
import sys, time
import numpy as np
path, rows, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
start = time.perf_counter()
table = np.fromfile(path, dtype=np.float32).reshape(4, rows)
mask = (table[0] >= np.float32(0.25)) & (table[0] <= np.float32(0.75))
with open(out, "wb") as f:
    for column in range(4):
        table[column][mask].tofile(f)
print("%.4f" % (time.perf_counter() - start))
EOF

best_np=1e30
best_sel=1e30
for run in 1 2 3; do
  rm -f "$work/np.bin"
  sync
  best_np=$(smaller "$best_np" "$("$python" "$work/mask.py" "$work/t.bin" "$rows" "$work/np.bin")")

  rm -f "$work/sel.bin" "$work/sel.bin.head"
  sync
  timed "$filters" --op selfield --limits "$work/limits.txt" --out "$work/sel.bin" --file "$work/t.bin"
  best_sel=$(smaller "$best_sel" "$elapsed")
done
cmp "$work/sel.bin" "$work/np.bin"
kept=$(sed -n 3p "$work/sel.bin.head")

ratio=$(ratio_of "$best_sel" "$best_np")
verdict=ok
status=0
if above "$ratio" 1.0; then verdict=SLOW; status=1; fi
echo "rows: $rows x 4 ($(du -h "$work/t.bin" | cut -f1)), kept $kept, numpy mask + tofile:" \
     "${best_np}s, selfield X 0.25 0.75: ${best_sel}s, ratio $ratio (target 1.0) $verdict"
exit $status
