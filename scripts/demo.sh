#!/usr/bin/env bash
# The demonstration: generates data and runs the programs that exist on it.
set -euo pipefail
build=${1:-build}
out=demo-output
mkdir -p "$out"

echo "== Writing and describing QBT tables in $out/"
"$build/tests/tools/qbt_demo" "$out" 2>&1
echo
echo "== Files written"
ls -l "$out"
echo
echo "== Header of the volume ($out/density.bin.head)"
cat "$out/density.bin.head"
