# Set-up and timing shared by the benchmark scripts, which source this file
# (its name does not end in .sh, so "make bench" does not run it as one).

# A scratch directory in $work, removed with everything in it when the
# script exits.
make_work_dir() {
  work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
}

# Exits 2 unless every argument is an executable file.
require_programs() {
  local program
  for program in "$@"; do
    [[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
  done
}

# Debian's numpy, not whatever python3 comes first on PATH.
install_numpy() {
  if ! "$python" -c 'import numpy' 2>/dev/null; then
    apt-get install -y python3-numpy >/dev/null
  fi
}

# Seconds between two "date +%s.%N" stamps.
seconds() { awk -v s="$1" -v e="$2" 'BEGIN{printf "%.4f", e-s}'; }
# The smaller of two numbers.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{print (b<a)?b:a}'; }
# $1 / $2 to two decimals.
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
# Succeeds when the number $1 is above the number $2.
above() { awk -v r="$1" -v t="$2" 'BEGIN{exit !(r>t)}'; }

# Runs a command and leaves its wall time in seconds in $elapsed.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  elapsed=$(seconds "$start" "$end")
}

# Best wall time of three runs of a command, in seconds, its standard output
# discarded. An import writes $work/out.bin and a copy $work/copy.*; both
# are removed before each run so that every run creates its files anew.
best_of_3() {
  local best=1e30 start end
  for _ in 1 2 3; do
    rm -f "$work/out.bin" "$work/out.bin.head" "$work"/copy.*
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( end - start ))" 'BEGIN{print (b/1e9<a)?b/1e9:a}')
  done
  echo "$best"
}

# Prints the import and cp times and their ratio; exits 1 when the ratio is
# above the target, prints ok otherwise.
judge_against_cp() { # import seconds, cp seconds, target
  local ratio
  ratio=$(ratio_of "$1" "$2")
  printf 'import: %.4fs  cp: %.4fs  ratio: %s\n' "$1" "$2" "$ratio"
  if above "$ratio" "$3"; then
    echo "SLOW: ratio above $3"
    exit 1
  fi
  echo ok
}

# Debian's numpy and VTK for /usr/bin/python3 (in $python), the viewer
# benchmarks' peer.
install_vtk_peer() {
  local module package
  for module in numpy vtk; do
    if ! "$python" -c "import $module" 2>/dev/null; then
      package=python3-numpy
      [[ $module == vtk ]] && package=python3-vtk9
      apt-get install -y -qq "$package" >/dev/null ||
        { apt-get update -qq >/dev/null && apt-get install -y -qq "$package" >/dev/null; }
    fi
  done
}

# A display for a peer, up before its runs are timed: its name in $display.
# The server is stopped, and $work removed, when the script exits.
start_peer_display() {
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9> "$work/display" \
    >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 200); do
    [[ -s $work/display ]] && break
    sleep 0.1
  done
  display=":$(head -1 "$work/display")"
}

# Runs a command three times in the current directory; leaves the best wall
# time in $best and the largest peak memory (MB) in $peak. Exits 1 when a
# run fails or leaves other than four images named after the stem.
best_of_3_with_memory() { # image stem, command...
  local stem=$1 run seconds kilobytes
  shift
  best=1e30
  peak=0
  for run in 1 2 3; do
    rm -f "$stem"*.png
    sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    read -r seconds kilobytes < "$work/time"
    best=$(smaller "$best" "$seconds")
    peak=$(awk -v a="$peak" -v b="$kilobytes" 'BEGIN{print (b/1024>a)?int(b/1024):a}')
    if [[ $(ls "$stem"*.png 2>/dev/null | wc -l) -ne 4 ]]; then
      echo "FAILED: $* wrote no four images" >&2
      exit 1
    fi
  done
}

# For a python3-vtk9 peer script that has made its prop "scene": one
# renderer and one off-screen window at the viewer's default size.
peer_window_python() {
  cat <<'EOF'
renderer = vtk.vtkRenderer()
renderer.AddViewProp(scene)
window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
window.AddRenderer(renderer)
window.SetSize(792, 566)
EOF
}

# The end of a python3-vtk9 peer script that has made its prop "scene" and
# its image stem "stem": the peer window, and for each of the four default
# views a fresh camera framed on the scene, turned, and the window saved as
# stem<view>.png.
peer_views_python() {
  peer_window_python
  cat <<'EOF'
for view, (azimuth, elevation) in enumerate([(0, 0), (90, 0), (0, 89.9), (45, 45)]):
    renderer.SetActiveCamera(vtk.vtkCamera())
    renderer.ResetCamera()
    renderer.GetActiveCamera().Azimuth(azimuth)
    renderer.GetActiveCamera().Elevation(elevation)
    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    writer = vtk.vtkPNGWriter()
    writer.SetInputConnection(grab.GetOutputPort())
    writer.SetFileName(f"{stem}{view}.png")
    writer.Write()
EOF
}

# Times two whole jobs against each other: runs the shell functions $1 and $2
# alternately, $3 pairs (5 by default, never fewer), in this shell. Leaves
# the median wall times in $median_a and $median_b and their ratio a / b in
# $ratio. A side must remove what an earlier run of it left before writing, so
# that every run creates its files anew. A side that runs its job as
# "measured COMMAND..." has the largest peak resident size of that command
# over all its runs (MB) in $peak_a or $peak_b. The files of the array
# warm_files, when it is set, are read once before every run (not timed):
# the machine may page out inputs not read for some seconds, and a "warm"
# input read from the disk would time the disk. Exits 1 when a run fails.
interleaved_pairs() { # side a, side b, [pairs]
  local a=$1 b=$2 pairs=${3:-5} pair start end
  (( pairs >= 5 )) || pairs=5
  local -a times_a=() times_b=()
  rm -f "$work/peak_a" "$work/peak_b"
  for (( pair = 0; pair < pairs; pair++ )); do
    for measured_side in a b; do
      local job=$a
      [[ $measured_side == b ]] && job=$b
      if [[ -n ${warm_files+x} && ${#warm_files[@]} -gt 0 ]]; then
        cat "${warm_files[@]}" > /dev/null
      fi
      start=$(date +%s%N)
      "$job" > /dev/null || { echo "FAILED: $job" >&2; exit 1; }
      end=$(date +%s%N)
      if [[ $measured_side == a ]]; then
        times_a+=("$(( end - start ))")
      else
        times_b+=("$(( end - start ))")
      fi
    done
  done
  median_a=$(median_seconds "${times_a[@]}")
  median_b=$(median_seconds "${times_b[@]}")
  ratio=$(ratio_of "$median_a" "$median_b")
  peak_a=$(largest_peak "$work/peak_a")
  peak_b=$(largest_peak "$work/peak_b")
}

# The median of nanosecond counts, in seconds.
median_seconds() {
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR]=$1} END{printf "%.4f", ((NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2)/1e9}'
}

# The largest of the kilobyte counts in file $1, in MB (0 when there is none).
largest_peak() {
  [[ -s $1 ]] || { echo 0; return; }
  awk 'BEGIN{p=0} {if ($1>p) p=$1} END{print int(p/1024+0.5)}' "$1"
}

# Inside a side of interleaved_pairs: runs a command and records its peak
# resident size for that side.
measured() {
  /usr/bin/time -a -f '%M' -o "$work/peak_$measured_side" "$@"
}
