#!/usr/bin/env bash
# The demonstration: generates data, then runs import -> filter -> view on it
# with the programs that exist.
set -euo pipefail
build=${1:-build}
out=demo-output
rm -rf "$out"
mkdir -p "$out"
importer="$build/Importer/QuarnoImporter"
filters="$build/Filters/QuarnoFilters"

step() { printf '\n== %s\n' "$*"; }

step "Generating data in $out/"
"$build/tests/tools/qbt_demo" "$out" > "$out/qbt_demo.log" 2>&1
# A whitespace table: 20000 particles on a noisy spiral, with a comment line.
awk 'BEGIN {
  print "# demo particles";
  print "X Y Z Mass";
  srand(7);
  for (i = 0; i < 20000; i++) {
    t = i / 400.0; r = 0.2 + t / 10;
    printf "%.6g %.6g %.6g %.6g\n", r * cos(t) + 0.05 * (rand() - 0.5),
           r * sin(t) + 0.05 * (rand() - 0.5), 0.1 * (rand() - 0.5), 1.0 / 20000 }
}' > "$out/particles.txt"
ls -l "$out"

step "Importing the ASCII table"
"$importer" --fformat ascii --out "$out/particles.bin" --history --historyfile "$out/hist.xml" \
  "$out/particles.txt"
cat "$out/particles.bin.head"

step "Importing a typed binary volume (the generated density grid)"
"$importer" --fformat binary --volume --out "$out/density_imported.bin" "$out/density.bin"
cat "$out/density_imported.bin.head"

step "Importing a FITS binary table, an HDF5 dataset and a Gadget snapshot"
"$build/bench/bench_make_fits_table" "$out/catalogue.fits" 5000 3
# The FITS formats take relative paths from the output directory: give them whole.
"$importer" --fformat fitstable --out "$PWD/$out/catalogue.bin" "$PWD/$out/catalogue.fits"
"$build/bench/bench_make_hdf5_table" "$out/grid.h5" 4096 2
"$importer" --fformat hdf5 --out "$out/grid.bin" "$out/grid.h5" > "$out/hdf5.log"
"$build/bench/bench_gadget_snapshot" "$out/snapshot_000" 10000
"$importer" --fformat gadget --out "$out/snapshot.bin" "$out/snapshot_000" 2> "$out/gadget.log"
for table in catalogue grid; do
  printf '%s: ' "$table.bin"; sed -n 2,3p "$out/$table.bin.head" | paste -sd' '
done
ls "$out" | grep '^snapshot.*\.bin$'

step "Filtering: the first rows of the imported table"
"$filters" --op example --out "$out/particles_dump.txt" "$out/particles.bin" | sed -n 1,3p
head -4 "$out/particles_dump.txt"

step "Filtering: positions only, then a coarser volume and its densest cells"
"$filters" --op selcolumns --field X Y Z --out "$out/xyz.bin" --history \
  --historyfile "$out/hist.xml" "$out/particles.bin"
cat "$out/xyz.bin.head"
"$filters" --op coarsevolume --newres 8 8 8 --out "$out/density8.bin" "$out/density_imported.bin"
sed -n 3p "$out/density8.bin.head"
printf 'density 0.8 1\n' > "$out/dense.limits"
"$filters" --op showvol --limits "$out/dense.limits" --out "$out/densest.txt" \
  "$out/density8.bin"
head -5 "$out/densest.txt"

step "Filtering: the imported particles onto a 32^3 density grid (CIC)"
"$filters" --op pointdistribute --resolution 32 32 32 --points X Y Z --field Mass \
  --out "$out/spiral_density.bin" --history --historyfile "$out/hist.xml" "$out/particles.bin"
cat "$out/spiral_density.bin.head"

step "History of the run ($out/hist.xml)"
cat "$out/hist.xml"
