#!/usr/bin/env bash
# Gadget import speed against cp of the same snapshot (page cache warm):
# a format 2 snapshot of POS, VEL, ID and MASS for 10,000,000 particles.
# Target: import / cp at most 3 (best of 3 each); exit 1 when above.
# Usage: bench/import_gadget.sh [build directory] [particles, default 10000000]
set -euo pipefail
build=${1:-build}
particles=${2:-10000000}
work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bench/bench_gadget_snapshot" "$work/snap.gdt" "$particles"
cat "$work/snap.gdt" > /dev/null

# Seconds of the fastest of three runs of "$@"; cleanup runs untimed after each.
best_of_3() {
  local cleanup=$1
  shift
  local best=1e30 start end
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    eval "$cleanup"
    best=$(awk -v a="$best" -v s="$start" -v e="$end" 'BEGIN{d=e-s; print (d<a)?d:a}')
  done
  echo "$best"
}

import() {
  if ! "$build/Importer/QuarnoImporter" --fformat gadget --out "$work/out.bin" "$work/snap.gdt" \
      > "$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
}

copy=$(best_of_3 'rm -f "$work/copy.gdt"' cp "$work/snap.gdt" "$work/copy.gdt")
ours=$(best_of_3 'rm -f "$work"/outHALO.bin*' import)
ratio=$(awk -v o="$ours" -v c="$copy" 'BEGIN{printf "%.2f", o/c}')
echo "particles: $particles ($(du -h "$work/snap.gdt" | cut -f1)), cp: ${copy}s," \
     "QuarnoImporter --fformat gadget: ${ours}s, ratio ${ratio}"
if awk -v r="$ratio" 'BEGIN{exit !(r>3)}'; then
  echo "SLOW: ratio above 3"
  exit 1
fi
