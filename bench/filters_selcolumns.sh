#!/usr/bin/env bash
# selcolumns of 2 of the 4 columns of a 50000000-row table (800 MB) against
# cp of the 400 MB those two columns make up, page cache warm, best of 3
# each. Target: selcolumns at most 1.5 times the cp time.
# Usage: bench/filters_selcolumns.sh [build directory]
set -euo pipefail
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
rows=50000000
work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Random bytes: no sparse stretches that cp could skip. The table is stored
# column after column, so its first two columns are its first 400 MB.
head -c $((rows * 4 * 4)) /dev/urandom > "$work/t.bin"
printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"
head -c $((rows * 4 * 2)) "$work/t.bin" > "$work/xy.bin"

seconds() { awk -v s="$1" -v e="$2" 'BEGIN{printf "%.4f", e-s}'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{print (b<a)?b:a}'; }

best_cp=1e30
best_sel=1e30
for run in 1 2 3; do
  rm -f "$work/copy.bin"
  sync
  start=$(date +%s.%N)
  cp "$work/xy.bin" "$work/copy.bin"
  end=$(date +%s.%N)
  best_cp=$(smaller "$best_cp" "$(seconds "$start" "$end")")

  rm -f "$work/sel.bin" "$work/sel.bin.head"
  sync
  start=$(date +%s.%N)
  "$filters" --op selcolumns --field X Y --out "$work/sel.bin" --file "$work/t.bin"
  end=$(date +%s.%N)
  best_sel=$(smaller "$best_sel" "$(seconds "$start" "$end")")
done
cmp "$work/sel.bin" "$work/xy.bin"

ratio=$(awk -v s="$best_sel" -v c="$best_cp" 'BEGIN{printf "%.2f", s/c}')
verdict=ok
status=0
if awk -v r="$ratio" 'BEGIN{exit !(r>1.5)}'; then verdict=SLOW; status=1; fi
echo "rows: $rows x 4 ($(du -h "$work/t.bin" | cut -f1)), cp of 2 columns: ${best_cp}s," \
     "selcolumns X Y: ${best_sel}s, ratio $ratio (target 1.5) $verdict"
exit $status
