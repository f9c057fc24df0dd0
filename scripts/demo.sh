#!/usr/bin/env bash
# The demonstration: generates data, then runs import -> filter -> view on it
# with the programs that exist. Every figure it prints says what it is; the
# chatter of a step is shown only when the step fails.
set -euo pipefail
build=${1:-build}
out=demo-output
rm -rf "$out"
mkdir -p "$out"
importer="$build/Importer/QuarnoImporter"
filters="$build/Filters/QuarnoFilters"

step() { printf '\n== %s\n' "$*"; }

# Runs a command with its output held back; on failure the output is shown
# and the demonstration stops.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if (( status != 0 )); then
    echo "demo: failed ($status): $*" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}

# One line about a QBT table, read from its header: rows, columns and their
# names, and the grid of a volume.
describe() {
  local head="$1.head"
  awk -v name="$(basename "$1")" '
    NR == 2 { columns = $1 }
    NR == 3 { rows = $1; if (NF >= 7) grid = sprintf(", a %sx%sx%s volume of cells %g x %g x %g", $2, $3, $4, $5, $6, $7) }
    NR == 4 { order = $1 }
    NR > 4  { names = names (names == "" ? "" : " ") $0 }
    END { printf "  %s: %s rows, %s column%s (%s)%s, %s-endian\n", name, rows, columns,
                 columns == 1 ? "" : "s", names, grid, order }
  ' "$head"
}

step "Generating data in $out/"
quietly "$build/tests/tools/qbt_demo" "$out"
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
echo "  particles.txt: 20000 particles on a spiral (X Y Z Mass), as text"
describe "$out/density.bin"

step "Importing the ASCII table"
quietly "$importer" --fformat ascii --out "$out/particles.bin" --history \
  --historyfile "$out/hist.xml" "$out/particles.txt"
describe "$out/particles.bin"

step "Importing a typed binary volume (the generated density grid)"
quietly "$importer" --fformat binary --volume --out "$out/density_imported.bin" "$out/density.bin"
describe "$out/density_imported.bin"

step "Importing a FITS binary table, an HDF5 dataset and a Gadget snapshot"
quietly "$build/bench/bench_make_fits_table" "$out/catalogue.fits" 5000 3
# The FITS formats take relative paths from the output directory: give them whole.
quietly "$importer" --fformat fitstable --out "$PWD/$out/catalogue.bin" "$PWD/$out/catalogue.fits"
describe "$out/catalogue.bin"
quietly "$build/bench/bench_make_hdf5_table" "$out/grid.h5" 4096 2
quietly "$importer" --fformat hdf5 --out "$out/grid.bin" "$out/grid.h5"
describe "$out/grid.bin"
quietly "$build/bench/bench_gadget_snapshot" "$out/snapshot_000" 10000
quietly "$importer" --fformat gadget --out "$out/snapshot.bin" "$out/snapshot_000"
for table in "$out"/snapshot*.bin; do
  describe "$table"
done

step "Filtering: the first rows of the imported table"
quietly "$filters" --op example --out "$out/particles_dump.txt" "$out/particles.bin"
echo "  the first three rows of particles.bin:"
head -4 "$out/particles_dump.txt" | sed 's/^/    /'

step "Filtering: positions only, then a coarser volume and its densest cells"
quietly "$filters" --op selcolumns --field X Y Z --out "$out/xyz.bin" --history \
  --historyfile "$out/hist.xml" "$out/particles.bin"
describe "$out/xyz.bin"
quietly "$filters" --op coarsevolume --newres 8 8 8 --out "$out/density8.bin" "$out/density_imported.bin"
describe "$out/density8.bin"
printf 'density 0.8 1\n' > "$out/dense.limits"
quietly "$filters" --op showvol --limits "$out/dense.limits" --out "$out/densest.txt" \
  "$out/density8.bin"
echo "  the first cells of density8.bin whose density lies in [0.8, 1] (cell indices, density):"
head -5 "$out/densest.txt" | sed 's/^/    /'

step "Filtering: the imported particles onto a 32^3 density grid (CIC)"
quietly "$filters" --op pointdistribute --resolution 32 32 32 --points X Y Z --field Mass \
  --out "$out/spiral_density.bin" --history --historyfile "$out/hist.xml" "$out/particles.bin"
describe "$out/spiral_density.bin"

step "History of the run ($out/hist.xml): three recorded commands"
cat "$out/hist.xml"

step "Viewing: the imported particles as points, coloured by height (no display needed)"
viewer="$build/Viewer/QuarnoViewer"
# The run starts and stops an X server of its own when DISPLAY is unset.
quietly env -u DISPLAY "$viewer" --x X --y Y --z Z --color --colorscalar Z \
  --colortable temperature --showlut --nodefault --out "$out/particles_view.png" \
  "$out/particles.bin"
read -r -a ihdr <<< "$(od -An -tu1 -j16 -N8 "$out/particles_view.png")"
printf '  %s: a %d x %d PNG image of the spiral seen from the front\n' \
  "$out/particles_view.png" "$(( ihdr[0] << 24 | ihdr[1] << 16 | ihdr[2] << 8 | ihdr[3] ))" \
  "$(( ihdr[4] << 24 | ihdr[5] << 16 | ihdr[6] << 8 | ihdr[7] ))"
