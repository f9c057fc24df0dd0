#!/usr/bin/env bash
# selcolumns of 2 of the 4 columns of a 50000000-row table (800 MB) against
# cp of the 400 MB those two columns make up, page cache warm, best of 3
# each. Target: selcolumns at most 1.5 times the cp time.
# Usage: bench/filters_selcolumns.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
filters="$build/Filters/QuarnoFilters"
rows=50000000
make_work_dir

# Random bytes: no sparse stretches that cp could skip. The table is stored
# column after column, so its first two columns are its first 400 MB.
head -c $((rows * 4 * 4)) /dev/urandom > "$work/t.bin"
printf 'float\n4\n%d\nlittle\nX\nY\nZ\nW\n' "$rows" > "$work/t.bin.head"
head -c $((rows * 4 * 2)) "$work/t.bin" > "$work/xy.bin"

best_cp=1e30
best_sel=1e30
for run in 1 2 3; do
  rm -f "$work/copy.bin"
  sync
  timed cp "$work/xy.bin" "$work/copy.bin"
  best_cp=$(smaller "$best_cp" "$elapsed")

  rm -f "$work/sel.bin" "$work/sel.bin.head"
  sync
  timed "$filters" --op selcolumns --field X Y --out "$work/sel.bin" --file "$work/t.bin"
  best_sel=$(smaller "$best_sel" "$elapsed")
done
cmp "$work/sel.bin" "$work/xy.bin"

ratio=$(ratio_of "$best_sel" "$best_cp")
verdict=ok
status=0
if above "$ratio" 1.5; then verdict=SLOW; status=1; fi
echo "rows: $rows x 4 ($(du -h "$work/t.bin" | cut -f1)), cp of 2 columns: ${best_cp}s," \
     "selcolumns X Y: ${best_sel}s, ratio $ratio (target 1.5) $verdict"
exit $status
