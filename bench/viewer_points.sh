#!/usr/bin/env bash
# QuarnoViewer drawing a table of X Y Z as points: four default views at the
# default size (792 x 566), off screen, best of 3, page cache warm.
# Targets: the viewer (DISPLAY unset, so the run starts and stops its own
# Xvfb inside the time) at most 1.5 times a minimal python3-vtk9 script
# (Debian's VTK 9.1 under /usr/bin/python3, given a display that is already
# up) that reads the three float32 columns with numpy.fromfile and renders
# the same vertex cloud for the same four camera views; the file road
# (--largeimage: every view reads its columns from the data file) at most
# 1.2 times the preloaded road. Peak memory (maximum resident set) of each
# is printed beside its time.
# Usage: bench/viewer_points.sh [build directory] [rows]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
rows=${2:-10000000}
viewer="$build/Viewer/QuarnoViewer"
python=/usr/bin/python3
require_programs "$viewer" /usr/bin/time
viewer=$(realpath "$viewer")

for module in numpy vtk; do
  if ! "$python" -c "import $module" 2>/dev/null; then
    package=python3-numpy
    [[ $module == vtk ]] && package=python3-vtk9
    apt-get install -y -qq "$package" >/dev/null ||
      { apt-get update -qq >/dev/null && apt-get install -y -qq "$package" >/dev/null; }
  fi
done

make_work_dir
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

"$python" - "$work/t.bin" "$rows" <<'EOF'
import sys
import numpy as np
path, rows = sys.argv[1], int(sys.argv[2])
np.random.default_rng(1).standard_normal((3, rows)).astype("<f4").tofile(path)
EOF
printf 'float\n3\n%d\nlittle\nX\nY\nZ\n' "$rows" > "$work/t.bin.head"

# The peer: one window, one camera reset and one rendering per view.
cat > "$work/peer.py" <<'EOF'
import sys
import numpy as np
import vtk
from vtk.util import numpy_support
table, rows, stem = sys.argv[1], int(sys.argv[2]), sys.argv[3]
xyz = np.empty((rows, 3), dtype=np.float32)
for axis in range(3):
    xyz[:, axis] = np.fromfile(table, dtype="<f4", count=rows, offset=4 * rows * axis)
points = vtk.vtkPoints()
points.SetData(numpy_support.numpy_to_vtk(xyz, deep=0))
ids = np.arange(rows + 1, dtype=np.int32)
cells = vtk.vtkCellArray()
cells.SetData(numpy_support.numpy_to_vtk(ids, deep=0, array_type=vtk.VTK_TYPE_INT32),
              numpy_support.numpy_to_vtk(ids[:rows], deep=0, array_type=vtk.VTK_TYPE_INT32))
cloud = vtk.vtkPolyData()
cloud.SetPoints(points)
cloud.SetVerts(cells)
mapper = vtk.vtkPolyDataMapper()
mapper.SetInputData(cloud)
actor = vtk.vtkActor()
actor.SetMapper(mapper)
renderer = vtk.vtkRenderer()
renderer.AddActor(actor)
window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
window.AddRenderer(renderer)
window.SetSize(792, 566)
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

# A display for the peer, up before its runs are timed.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9> "$work/display" \
  >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
display=":$(head -1 "$work/display")"

# Runs a command three times; leaves the best wall time in $best and the
# largest peak memory (MB) in $peak. Exits 1 when a run fails or leaves
# fewer than four images.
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

cd "$work"
best_of_3_with_memory peer env DISPLAY="$display" "$python" peer.py t.bin "$rows" peer
peer_time=$best peer_peak=$peak
best_of_3_with_memory preloaded env -u DISPLAY "$viewer" --x X --y Y --z Z \
  --out preloaded t.bin
viewer_time=$best viewer_peak=$peak
best_of_3_with_memory fileroad env -u DISPLAY "$viewer" --x X --y Y --z Z \
  --largeimage --out fileroad t.bin
file_time=$best file_peak=$peak
for view in 0 1 2 3; do
  cmp -s "preloaded$view.png" "fileroad$view.png" ||
    { echo "FAILED: the file road drew view $view differently"; exit 1; }
done

viewer_ratio=$(ratio_of "$viewer_time" "$peer_time")
file_ratio=$(ratio_of "$file_time" "$viewer_time")
printf '%d rows, 4 views\n' "$rows"
printf 'python3-vtk9: %.2fs %d MB\n' "$peer_time" "$peer_peak"
printf 'viewer:       %.2fs %d MB  ratio to python3-vtk9 %s (target 1.5)\n' \
  "$viewer_time" "$viewer_peak" "$viewer_ratio"
printf 'file road:    %.2fs %d MB  ratio to preloaded %s (target 1.2)\n' \
  "$file_time" "$file_peak" "$file_ratio"
status=0
above "$viewer_ratio" 1.5 && { echo "SLOW: viewer above 1.5 times python3-vtk9"; status=1; }
above "$file_ratio" 1.2 && { echo "SLOW: file road above 1.2 times the preloaded road"; status=1; }
[[ $status -eq 0 ]] && echo ok
exit $status
