#!/usr/bin/env bash
# Typed binary import (QuarnoImporter --fformat binary) of an 80 MB table
# against cp of the same file, page cache warm, best of 3 each.
# Target: import / cp at most 2.
# Usage: bench/import_binary.sh [build directory] [type word] [byte order]
#   type word: float (default), double, int, li or ld; byte order: big
#   (default) or little.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
type=${2:-float}
order=${3:-big}
importer="$build/Importer/QuarnoImporter"
python=/usr/bin/python3 # the interpreter that has numpy
[[ -x $importer ]] || { echo "no importer at $importer" >&2; exit 2; }

make_work_dir

# 80 MB of values in QBT column order, 4 columns, and the header beside it.
"$python" - "$work/table.dat" "$type" "$order" <<'EOF'
import sys
import numpy as np
path, word, order = sys.argv[1:4]
kinds = {"float": "f4", "double": "f8", "int": "i4", "li": "i8", "ld": "f16"}
dtype = np.dtype((">" if order == "big" else "<") + kinds[word])
columns = 4
rows = 80 * 1024 * 1024 // dtype.itemsize // columns
rng = np.random.default_rng(7)
values = rng.standard_normal(rows * columns) * 1000.0
values.astype(dtype).tofile(path)
with open(path + ".head", "w") as head:
    head.write(f"{word}\n{columns}\n{rows}\n{order}\n")
    head.writelines(f"column{c}\n" for c in range(columns))
EOF

cat "$work/table.dat" > /dev/null # warm the page cache
import=$(best_of_3 "$importer" --fformat binary --out "$work/out.bin" "$work/table.dat")
copy=$(best_of_3 cp "$work/table.dat" "$work/copy.dat")

size=$(du -h "$work/table.dat" | cut -f1)
printf 'table: %s %s-endian, %s\n' "$type" "$order" "$size"
judge_against_cp "$import" "$copy" 2
