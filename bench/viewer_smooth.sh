#!/usr/bin/env bash
# Smoothed points of 1,000,000 particles (normal deviates): QuarnoViewer in
# its four default views and in one view (--nodefault), DISPLAY unset, so
# each run starts its own Xvfb inside the time; the difference of the two
# is three views, which gives the per-view rendering, and the one-view run
# less one rendering is the splat and start-up. Against a python3-vtk9
# script (Debian's VTK 9.1 under /usr/bin/python3) that splats the same
# points into the same 256^3 volume and renders it once, each step timed in
# process. Best of 2 each, page cache warm. The splat is made once per run,
# so the three further views must cost less than half of a one-view run
# (one more splat alone costs nearly a whole one): the script exits 1
# otherwise.
# Usage: bench/viewer_smooth.sh [build directory]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
viewer="$(cd "$build" && pwd)/Viewer/QuarnoViewer"
python=/usr/bin/python3
rows=1000000

require_programs "$viewer"
install_numpy
make_work_dir

"$python" - "$work" "$rows" <<'PY'
import sys
import numpy as np
work, rows = sys.argv[1], int(sys.argv[2])
points = np.random.default_rng(12345).standard_normal((3, rows)).astype('<f4')
points.tofile(work + '/cloud.bin')
open(work + '/cloud.bin.head', 'w').write('float\n3\n%d\nlittle\nX\nY\nZ\n' % rows)
PY

cat > "$work/smooth.py" <<'PY'
import sys, time
import numpy as np
import vtk
from vtk.util import numpy_support
path, rows = sys.argv[1], int(sys.argv[2])
xyz = np.ascontiguousarray(np.fromfile(path, dtype='<f4').reshape(3, rows).T)
points = vtk.vtkPoints()
points.SetData(numpy_support.numpy_to_vtk(xyz, deep=1))
data = vtk.vtkPolyData()
data.SetPoints(points)
start = time.time()
splat = vtk.vtkGaussianSplatter()
splat.SetInputData(data)
splat.SetSampleDimensions(256, 256, 256)
splat.SetRadius(0.015)
splat.ScalarWarpingOff()
splat.SetExponentFactor(-20.0)
splat.Update()
splatted = time.time()
mapper = vtk.vtkFixedPointVolumeRayCastMapper()
mapper.SetInputData(splat.GetOutput())
mapper.SetImageSampleDistance(0.5)
colours = vtk.vtkColorTransferFunction()
for x, r, g, b in [(0, 0, 0, 0), (0.396415, 1, 0, 0), (1, 1, 1, 1)]:
    colours.AddRGBPoint(x, r, g, b)
opacity = vtk.vtkPiecewiseFunction()
for i in range(257):
    x = i / 256.0
    opacity.AddPoint(x, (np.tanh(5.0 * x - 3.0) + 1.0) / 2.5)
prop = vtk.vtkVolumeProperty()
prop.SetScalarOpacity(opacity)
prop.SetColor(colours)
prop.SetInterpolationTypeToLinear()
volume = vtk.vtkVolume()
volume.SetMapper(mapper)
volume.SetProperty(prop)
scene = volume
PY
peer_window_python >> "$work/smooth.py"
cat >> "$work/smooth.py" <<'PY'
window.Render()
rendered = time.time()
print('%.3f %.3f' % (splatted - start, rendered - splatted))
PY

best() { # best of 2 wall times of a command, in $elapsed
  local first
  timed "$@" >/dev/null; first=$elapsed
  timed "$@" >/dev/null; elapsed=$(smaller "$first" "$elapsed")
}
cd "$work"
best env -u DISPLAY "$viewer" --x X --y Y --z Z --mode smooth cloud.bin
four=$elapsed
best env -u DISPLAY "$viewer" --x X --y Y --z Z --mode smooth --nodefault --out one cloud.bin
one=$elapsed

display=:$(( (RANDOM % 200) + 300 ))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 2
read -r splat render < <(DISPLAY=$display "$python" smooth.py cloud.bin "$rows")

per_view=$(awk -v f="$four" -v o="$one" 'BEGIN{printf "%.3f", (f-o)/3}')
echo "QuarnoViewer, 4 views: $four s; 1 view: $one s; per further view: $per_view s"
echo "python3-vtk9: splat $splat s, one rendering $render s"
further=$(awk -v f="$four" -v o="$one" 'BEGIN{printf "%.3f", f-o}')
if above "$further" "$(awk -v o="$one" 'BEGIN{print o/2}')"; then
  echo "3 further views ($further s) above half a one-view run: the splat is made more than once" >&2
  exit 1
fi
