#!/usr/bin/env bash
# Smoothed points, one view: QuarnoViewer (--mode smooth --nodefault, DISPLAY
# unset, so each run starts and stops its own Xvfb inside the time) against
# a python3-vtk9 script (Debian's VTK 9.1 under /usr/bin/python3, given a
# display that is already up) that reads the same table, splats it with
# vtkGaussianSplatter into the same 256^3 volume (radius 0.015, exponent
# -20), draws the viewer's scene (ramp, sigmoid opacity, ray-cast mapper,
# faint red points) once at 792 x 566 and saves it as PNG. Both sides are
# whole processes, interleaved, median of 5 pairs, page cache warm; the two
# images must agree (bench/compare_images.py; the script fails otherwise).
# Each size runs on its own table of normal deviates: a tenth (100,000 points) and the full size
# (1,000,000). Target: viewer / python3-vtk9 at most 0.25 at full size; the
# script exits 1 above it, 2 when a peer is missing.
# Usage: bench/viewer_smooth.sh [build directory] [points ...]
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$bench/lib.bash"
build=${1:-build}
shift || true
sizes=("$@")
(( ${#sizes[@]} )) || sizes=(100000 1000000)
viewer="$build/Viewer/QuarnoViewer"
python=/usr/bin/python3
target=0.25
require_programs "$viewer" /usr/bin/time
command -v Xvfb >/dev/null || { echo "no Xvfb" >&2; exit 2; }
viewer=$(realpath "$viewer")
install_vtk_peer
"$python" -c 'import vtk' 2>/dev/null || { echo "no python3-vtk9" >&2; exit 2; }
make_work_dir

# The viewer's smoothed-points scene, as its pipeline builds it.
cat > "$work/smooth.py" <<'EOF'
import sys
import numpy as np
import vtk
from vtk.util import numpy_support
table, rows, image = sys.argv[1], int(sys.argv[2]), sys.argv[3]
xyz = np.empty((rows, 3), dtype=np.float32)
for axis in range(3):
    xyz[:, axis] = np.fromfile(table, dtype="<f4", count=rows, offset=4 * rows * axis)
points = vtk.vtkPoints()
points.SetData(numpy_support.numpy_to_vtk(xyz, deep=0))
cloud = vtk.vtkPolyData()
cloud.SetPoints(points)
splat = vtk.vtkGaussianSplatter()
splat.SetInputData(cloud)
splat.SetSampleDimensions(256, 256, 256)
splat.SetRadius(float(np.float32(0.015)))
splat.ScalarWarpingOff()
splat.SetExponentFactor(-20.0)
splat.Update()
mapper = vtk.vtkFixedPointVolumeRayCastMapper()
mapper.SetInputData(splat.GetOutput())
mapper.SetImageSampleDistance(0.5)
colours = vtk.vtkColorTransferFunction()
for x, r, g, b in [(0, 0, 0, 0), (0.396415, 1, 0, 0), (0.531872, 1, 0, 0),
                   (0.697211, 0.901961, 0, 0), (0.76494, 0.901961, 0.831891, 0),
                   (0.824701, 0.901961, 0.831891, 0), (0.888446, 0.901961, 0.901961, 0),
                   (1, 1, 1, 1)]:
    colours.AddRGBPoint(x, r, g, b)
opacity = vtk.vtkPiecewiseFunction()
for i in range(257):
    x = i / 256.0
    opacity.AddPoint(x, (np.tanh(5.0 * x - 3.0) + 1.0) / 2.5)
prop = vtk.vtkVolumeProperty()
prop.SetScalarOpacity(opacity)
prop.ShadeOff()
prop.SetInterpolationTypeToLinear()
prop.SetColor(colours)
volume = vtk.vtkVolume()
volume.SetMapper(mapper)
volume.SetProperty(prop)
dots = vtk.vtkPolyDataMapper()
dots.SetInputData(cloud)
actor = vtk.vtkActor()
actor.SetMapper(dots)
actor.GetProperty().SetRepresentationToPoints()
actor.GetProperty().SetPointSize(1.0)
actor.GetProperty().SetColor(1, 0, 0)
actor.GetProperty().SetOpacity(float(np.float32(0.2)))
renderer = vtk.vtkRenderer()
renderer.AddVolume(volume)
renderer.AddActor(actor)
window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
window.AddRenderer(renderer)
window.SetSize(792, 566)
renderer.ResetCamera()
grab = vtk.vtkWindowToImageFilter()
grab.SetInput(window)
writer = vtk.vtkPNGWriter()
writer.SetInputConnection(grab.GetOutputPort())
writer.SetFileName(image)
writer.Write()
EOF

cd "$work"
status=0
for rows in "${sizes[@]}"; do
  "$python" - cloud.bin "$rows" <<'EOF'
import sys
import numpy as np
path, rows = sys.argv[1], int(sys.argv[2])
np.random.default_rng(12345).standard_normal((3, rows)).astype("<f4").tofile(path)
EOF
  printf 'float\n3\n%d\nlittle\nX\nY\nZ\n' "$rows" > cloud.bin.head
  [[ -n ${display:-} ]] || start_peer_display

  viewer_side() {
    rm -f one.png
    measured env -u DISPLAY "$viewer" --x X --y Y --z Z --mode smooth --nodefault --out one \
      cloud.bin
  }
  peer_side() {
    rm -f peer.png
    measured env DISPLAY="$display" "$python" smooth.py cloud.bin "$rows" peer.png
  }
  interleaved_pairs viewer_side peer_side 5
  printf '%d points, one view\n' "$rows"
  printf 'python3-vtk9: %.2fs %d MB\n' "$median_b" "$peak_b"
  printf 'viewer:       %.2fs %d MB  ratio %s (target %s at full size)\n' \
    "$median_a" "$peak_a" "$ratio" "$target"
  "$python" "$bench/compare_images.py" one.png peer.png ||
    { echo "FAILED: the viewer's image differs from the peer's"; exit 1; }
  if (( rows >= 1000000 )) && above "$ratio" "$target"; then
    echo "SLOW: viewer above $target times python3-vtk9"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo ok
exit $status
