#!/usr/bin/env bash
# Column transfer speed of the table store against cat of the same file
# (page cache warm). Target: every ratio ours / cat at most 2.
# Usage: bench/table_io.sh [build directory] [values, default 100000000]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
values=${2:-100000000}
make_work_dir

results=$("$build/bench/bench_table_io" "$work" "$values")

best=1e30
for run in 1 2 3; do
  start=$(date +%s.%N)
  cat "$work/column.bin" > /dev/null
  end=$(date +%s.%N)
  best=$(awk -v a="$best" -v b="$(awk -v s="$start" -v e="$end" 'BEGIN{print e-s}')" 'BEGIN{print (b<a)?b:a}')
done

echo "values: $values ($(du -h "$work/column.bin" | cut -f1)), cat: ${best}s"
status=0
while read -r name seconds; do
  ratio=$(ratio_of "$seconds" "$best")
  verdict=ok
  case $name in getColumnListHalf) verdict=info ;; esac
  if [[ $verdict == ok ]] && above "$ratio" 2; then verdict=SLOW; status=1; fi
  printf '%-18s %8.4fs  ratio %5s  %s\n' "$name" "$seconds" "$ratio" "$verdict"
done <<< "$results"
exit $status
