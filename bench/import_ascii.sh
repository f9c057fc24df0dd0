#!/usr/bin/env bash
# Whitespace text import of QuarnoImporter against pandas (its C parser)
# reading the same table and writing each column as float32, page cache
# warm, best of 3 each. Target: ours / pandas at most 0.25.
# Usage: bench/import_ascii.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
rows=5000000
target=0.25
importer=$build/Importer/QuarnoImporter
generator=$build/bench/bench_make_text_table
for program in "$importer" "$generator"; do
  if [[ ! -x $program ]]; then
    echo "missing $program: build the targets QuarnoImporter and bench_make_text_table first" >&2
    exit 2
  fi
done

# The peer runs under Debian's interpreter: the python3 first on PATH may be
# another one without pandas.
python=/usr/bin/python3
if ! "$python" -c 'import pandas' 2>/dev/null; then
  echo "installing python3-pandas" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y -qq python3-pandas >/dev/null 2>&1; then
    apt-get update -qq >/dev/null
    apt-get install -y -qq python3-pandas >/dev/null
  fi
fi

make_work_dir
table=$work/table.txt
"$generator" "$table" "$rows"

best=1e30
for run in 1 2 3; do
  start=$(date +%s.%N)
  "$importer" --fformat ascii --out "$work/ours.bin" "$table" >/dev/null
  end=$(date +%s.%N)
  best=$(awk -v a="$best" -v s="$start" -v e="$end" 'BEGIN{t=e-s; print (t<a)?t:a}')
done
ours=$best

pandas=$("$python" - "$table" "$work/pandas.bin" <<'PY'
import sys, time
import numpy as np
import pandas as pd

path, out = sys.argv[1], sys.argv[2]
best = float("inf")
for run in range(3):
    start = time.perf_counter()
    frame = pd.read_csv(path, sep=" ", engine="c")
    with open(out, "wb") as f:
        for name in frame.columns:
            frame[name].to_numpy(dtype=np.float32).tofile(f)
    best = min(best, time.perf_counter() - start)
print(best)
PY
)

same=no
cmp -s "$work/ours.bin" "$work/pandas.bin" && same=yes
ratio=$(awk -v o="$ours" -v p="$pandas" 'BEGIN{printf "%.3f", o/p}')
printf 'table: %d rows x 4 columns, %s\n' "$rows" "$(du -h "$table" | cut -f1)"
printf 'QuarnoImporter --fformat ascii: %.3fs\n' "$ours"
printf 'pandas read_csv + float32 columns: %.3fs\n' "$pandas"
printf 'ratio ours/pandas: %s (target <= %s); same float32 columns: %s\n' "$ratio" "$target" "$same"
if above "$ratio" "$target"; then
  echo SLOW
  exit 1
fi
