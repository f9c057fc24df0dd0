#!/usr/bin/env bash
# swap and randomizer on a 50000000 x 4 table (800 MB), page cache warm,
# best of 3 each.
# Targets: swap at most 2 times cp of the table; randomizer --perc 10 at
# most 1 times numpy (Debian's python3-numpy under /usr/bin/python3) doing
# np.fromfile, a choice of 10 percent distinct rows and tofile.
# Usage: bench/filters_sampling.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
python=/usr/bin/python3
rows=50000000

if ! "$python" -c 'import numpy' 2>/dev/null; then
  apt-get install -y python3-numpy >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y python3-numpy >/dev/null; }
fi

make_work_dir

# Random bytes: no sparse stretches that cp could skip.
head -c $((rows * 4 * 4)) /dev/urandom > "$work/t.bin"
printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"

# numpy's own time, from the read to the end of the write (interpreter
# start and import not counted).
cat > "$work/sample.py" <<'EOF'
import sys, time
import numpy as np
table, out, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
data = np.fromfile(table, dtype=np.float32).reshape(4, rows)
drawn = np.random.default_rng(0).choice(rows, rows // 10, replace=False)
data[:, drawn].tofile(out)
print(f"{time.perf_counter() - start:.4f}")
EOF

best_cp=1e30
best_swap=1e30
best_numpy=1e30
best_rand=1e30
for run in 1 2 3; do
  rm -f "$work/copy.bin"
  sync
  timed cp "$work/t.bin" "$work/copy.bin"
  best_cp=$(smaller "$best_cp" "$elapsed")
  rm -f "$work/copy.bin"

  rm -f "$work/s.bin" "$work/s.bin.head"
  sync
  timed "$filters" --op swap --out "$work/s.bin" --file "$work/t.bin"
  best_swap=$(smaller "$best_swap" "$elapsed")

  rm -f "$work/n.bin"
  sync
  best_numpy=$(smaller "$best_numpy" "$("$python" "$work/sample.py" "$work/t.bin" "$work/n.bin" "$rows")")

  rm -f "$work/r.bin" "$work/r.bin.head"
  sync
  timed "$filters" --op randomizer --perc 10 --out "$work/r.bin" --file "$work/t.bin"
  best_rand=$(smaller "$best_rand" "$elapsed")
done

# The swap swapped back is the table again; the sample holds a tenth of it.
"$filters" --op swap --out "$work/b.bin" --file "$work/s.bin" 2>/dev/null
cmp "$work/b.bin" "$work/t.bin"
test "$(stat -c %s "$work/r.bin")" -eq $((rows / 10 * 16))

swap_ratio=$(ratio_of "$best_swap" "$best_cp")
rand_ratio=$(ratio_of "$best_rand" "$best_numpy")
status=0
swap_verdict=ok
rand_verdict=ok
if above "$swap_ratio" 2; then swap_verdict=SLOW; status=1; fi
if above "$rand_ratio" 1; then rand_verdict=SLOW; status=1; fi
echo "rows: $rows x 4 ($(du -h "$work/t.bin" | cut -f1))"
echo "swap: ${best_swap}s, cp: ${best_cp}s, ratio $swap_ratio (target 2) $swap_verdict"
echo "randomizer --perc 10: ${best_rand}s, numpy: ${best_numpy}s, ratio $rand_ratio" \
     "(target 1) $rand_verdict"
exit $status
