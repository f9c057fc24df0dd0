#!/usr/bin/env bash
# QuarnoViewer drawing a table of X Y Z as points: four default views at the
# default size (792 x 566), off screen, best of 3, page cache warm.
# Targets: the viewer (DISPLAY unset, so the run starts and stops its own
# Xvfb inside the time) at most 1.5 times a minimal python3-vtk9 script
# (Debian's VTK 9.1 under /usr/bin/python3, given a display that is already
# up) that reads the three float32 columns with numpy.fromfile and renders
# the same vertex cloud, white at the viewer's default opacity (0.666), for
# the same four camera views, whose images must agree with the viewer's
# (bench/compare_images.py; the script fails otherwise); the file road
# (--largeimage: every view reads its columns from the data file) at most
# 1.2 times the preloaded road. Peak memory (maximum resident set) of each
# is printed beside its time.
# Usage: bench/viewer_points.sh [build directory] [rows]
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$bench/lib.bash"
build=${1:-build}
rows=${2:-10000000}
viewer="$build/Viewer/QuarnoViewer"
python=/usr/bin/python3
require_programs "$viewer" /usr/bin/time
viewer=$(realpath "$viewer")

install_vtk_peer

make_work_dir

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
# The viewer draws its points translucent by default.
actor.GetProperty().SetOpacity(0.666)
scene = actor
EOF
peer_views_python >> "$work/peer.py"

start_peer_display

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
  "$python" "$bench/compare_images.py" "preloaded$view.png" "peer$view.png" ||
    { echo "FAILED: the viewer's view $view differs from the peer's"; exit 1; }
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
