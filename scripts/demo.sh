#!/usr/bin/env bash
# The demonstration: builds the programs it runs, generates data, then runs
# import -> filter -> view -> ray-trace -> camera path -> history replay on
# it. The build's output goes to a log file; the chatter of a step is shown
# only when the step fails. It ends with a report of every file it made and
# the command that made it.
# Usage: scripts/demo.sh [build directory] [parallel jobs]
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
out=demo-output

step() { printf '== %s\n' "$*"; }

# --- Build: only what the runs below use ------------------------------------
targets=(QuarnoImporter QuarnoFilters QuarnoViewer QuarnoUtils qbt_demo tga_to_png
         bench_make_fits_table bench_make_hdf5_table bench_gadget_snapshot)
mkdir -p "$build"
buildlog="$build/demo-build.log"
started=$SECONDS
step "Building ${targets[*]} in $build/ (output in $buildlog)"
# A build directory that already holds the tests and benchmarks is not
# configured again: the build itself reconfigures when a CMake file changed.
configured() {
  grep -qx 'QUARNO_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null &&
    grep -qx 'QUARNO_TESTS:BOOL=ON' "$build/CMakeCache.txt"
}
if ! { { configured || cmake -S . -B "$build" -DQUARNO_BENCH=ON -DQUARNO_TESTS=ON; } &&
       cmake --build "$build" -j "$jobs" --target "${targets[@]}"; } >"$buildlog" 2>&1; then
  echo "demo: the build failed; the end of $buildlog:" >&2
  tail -n 30 "$buildlog" >&2
  exit 1
fi

built=$SECONDS

rm -rf "$out"
mkdir -p "$out"

# Every output with the command that made it, for the report at the end.
made=()
record() { made+=("$1" "$2"); }

# The command as it can be typed again (words quoted where they need it).
commandText() {
  local text
  printf -v text '%q ' "$@"
  printf '%s' "${text% }"
}

# Runs a command with its output held back; on failure the output is shown
# and the demonstration stops. The first argument names what it makes.
run() {
  local what="$1" log status=0
  shift
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if (( status != 0 )); then
    echo "demo: failed ($status): $(commandText "$@")" >&2
    cat "$log" >&2
    rm -f "$log"
    exit "$status"
  fi
  rm -f "$log"
  record "$what" "$(commandText "$@")"
}

# One line about a QBT table, read from its header: rows, columns and their
# names, and the grid of a volume.
describe() {
  awk -v name="$1" '
    NR == 2 { columns = $1 }
    NR == 3 { rows = $1; if (NF >= 7) grid = sprintf(", a %sx%sx%s volume", $2, $3, $4) }
    NR > 4  { names = names (names == "" ? "" : " ") $0 }
    END { printf "%s rows, %s column%s (%s)%s", rows, columns, columns == 1 ? "" : "s", names, grid }
  ' "$1.head"
}

# The width and height of a PNG, from its IHDR chunk.
pngSize() {
  local -a ihdr
  read -r -a ihdr <<< "$(od -An -tu1 -j16 -N8 "$1")"
  printf '%dx%d' "$(( ihdr[0] << 24 | ihdr[1] << 16 | ihdr[2] << 8 | ihdr[3] ))" \
    "$(( ihdr[4] << 24 | ihdr[5] << 16 | ihdr[6] << 8 | ihdr[7] ))"
}

# Runs a command that makes a QBT table (its path first) and describes it.
importAs() {
  local table="$1"
  shift
  run "$table" "$@"
  made[${#made[@]} - 2]="$table: $(describe "$table")"
}

importer="$build/Importer/QuarnoImporter"
filters="$build/Filters/QuarnoFilters"
viewer="$build/Viewer/QuarnoViewer"
utils="$build/UtilityProgram/QuarnoUtils"
# The viewer starts and stops an X server of its own when DISPLAY is unset,
# so its images are the same whether or not a display is at hand.
offscreen=(env -u DISPLAY)

step "Generating data in $out/"
run "$out/plummer.bin, $out/density.bin: a particle sphere and a 16^3 density volume" \
  "$build/tests/tools/qbt_demo" "$out"
# A whitespace table: 20000 particles on a noisy spiral whose temperature
# falls by three decades from the centre outwards, with a comment line.
awk 'BEGIN {
  print "# demo particles";
  print "X Y Z Mass Temperature";
  srand(7);
  for (i = 0; i < 20000; i++) {
    t = i / 400.0; r = 0.2 + t / 10;
    printf "%.6g %.6g %.6g %.6g %.6g\n", r * cos(t) + 0.05 * (rand() - 0.5),
           r * sin(t) + 0.05 * (rand() - 0.5), 0.1 * (rand() - 0.5), 1.0 / 20000,
           10 ^ (6 - 3 * t / 50) * (0.8 + 0.4 * rand()) }
}' > "$out/particles.txt"
record "$out/particles.txt: 20000 particles on a spiral, as text" "awk (in scripts/demo.sh)"

step "Importing an ASCII table, a binary volume, a FITS table, an HDF5 dataset and a Gadget snapshot"
importAs "$out/particles.bin" \
  "$importer" --fformat ascii --out "$out/particles.bin" --history \
  --historyfile "$out/hist.xml" "$out/particles.txt"
importAs "$out/density_imported.bin" \
  "$importer" --fformat binary --volume --out "$out/density_imported.bin" "$out/density.bin"
run "$out/catalogue.fits: a FITS binary table of 5000 rows" \
  "$build/bench/bench_make_fits_table" "$out/catalogue.fits" 5000 3
# The FITS formats take relative paths from the output directory: give them whole.
importAs "$PWD/$out/catalogue.bin" \
  "$importer" --fformat fitstable --out "$PWD/$out/catalogue.bin" "$PWD/$out/catalogue.fits"
run "$out/grid.h5: an HDF5 dataset of 4096 rows" \
  "$build/bench/bench_make_hdf5_table" "$out/grid.h5" 4096 2
importAs "$out/grid.bin" "$importer" --fformat hdf5 --out "$out/grid.bin" "$out/grid.h5"
run "$out/snapshot_000: a Gadget snapshot of 10000 particles" \
  "$build/bench/bench_gadget_snapshot" "$out/snapshot_000" 10000
run "$out/snapshot*.bin: one table per particle type of the snapshot" \
  "$importer" --fformat gadget --out "$out/snapshot.bin" "$out/snapshot_000"

step "Filtering"
run "$out/particles_dump.txt: the first rows of particles.bin as text" \
  "$filters" --op example --out "$out/particles_dump.txt" "$out/particles.bin"
importAs "$out/xyz.bin" \
  "$filters" --op selcolumns --field X Y Z --out "$out/xyz.bin" --history \
  --historyfile "$out/hist.xml" "$out/particles.bin"
importAs "$out/density8.bin" \
  "$filters" --op coarsevolume --newres 8 8 8 --out "$out/density8.bin" "$out/density_imported.bin"
printf 'density 0.8 1\n' > "$out/dense.limits"
record "$out/dense.limits: a limits file (column, lowest, highest)" "printf (in scripts/demo.sh)"
run "$out/densest.txt: the cells of density8.bin whose density lies in [0.8, 1]" \
  "$filters" --op showvol --limits "$out/dense.limits" --out "$out/densest.txt" "$out/density8.bin"
importAs "$out/spiral_density.bin" \
  "$filters" --op pointdistribute --resolution 32 32 32 --points X Y Z --field Mass \
  --out "$out/spiral_density.bin" --history --historyfile "$out/hist.xml" "$out/particles.bin"

step "Viewing the particles coloured by temperature, with a colour bar"
run "$out/particles_view.png" \
  "${offscreen[@]}" "$viewer" --x X --y Y --z Z --color --colorscalar Temperature --logscale \
  --colortable temperature --showlut --imagesize small --nodefault \
  --out "$out/particles_view.png" "$out/particles.bin"
made[${#made[@]} - 2]="$out/particles_view.png: a $(pngSize "$out/particles_view.png") image of the spiral"

step "Ray-tracing the particles through the viewer"
cat > "$out/raytrace.par" <<'EOF'
# The renderer's keys for QuarnoViewer --kaleiro (all keys:
# RayTracer/parameter_keys.txt). The viewer sets the camera and the output.
C1_col = Temperature
color_log0 = T
size_fac0 = 0.03
brightness0 = 0.5
xres = 512
yres = 384
EOF
record "$out/raytrace.par: the ray-tracer's keys" "cat (in scripts/demo.sh)"
run "$out/raytrace0000.tga: the ray-traced image (TGA)" \
  "${offscreen[@]}" "$viewer" --x X --y Y --z Z --color --colortable temperature --showlut \
  --kaleiro "$out/raytrace.par" --out "$out/raytrace" "$out/particles.bin"
run "$out/raytrace.png" "$build/tests/tools/tga_to_png" "$out/raytrace0000.tga" "$out/raytrace.png"
made[${#made[@]} - 2]="$out/raytrace.png: the same image, $(pngSize "$out/raytrace.png"), as PNG"

step "A camera path, played by the viewer"
run "$out/path.par: a camera path of 6 frames, turning 40 degrees and rising 60" \
  "$utils" --op createpath --type 0 --azimuth 0 40 --elevation 0 60 --length 1 --framesec 5 \
  --out "$out/path.par"
run "$out/orbit0000000.png ... : the frames of the path" \
  "${offscreen[@]}" "$viewer" --x X --y Y --z Z --color --colorscalar Temperature --logscale \
  --colortable temperature --showlut --imagesize small --cycle "$out/path.par" \
  --out "$out/orbit.png" "$out/particles.bin"
frames=("$out"/orbit*.png)
made[${#made[@]} - 2]="$out/orbit0000000.png ... $(basename "${frames[-1]}"): ${#frames[@]} frames of the path, $(pngSize "${frames[0]}")"

step "Replaying the history"
run "$out/replay.sh: the recorded runs of $out/hist.xml as a shell script" \
  "$utils" --op loadhistory --file "$out/hist.xml" --out "$out/replay.sh"

printf '\n== The demonstration made these files (build: %d s, log in %s; runs: %d s)\n' \
  "$(( built - started ))" "$buildlog" "$(( SECONDS - built ))"
for (( i = 0; i < ${#made[@]}; i += 2 )); do
  printf '%s\n    %s\n' "${made[i]}" "${made[i + 1]}"
done
