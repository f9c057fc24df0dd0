#!/usr/bin/env bash
# QuarnoViewer volume rendering of a 128^3 float32 volume: four default
# views at the default size (792 x 566), off screen, best of 3, page cache
# warm. Target: the viewer (DISPLAY unset, so the run starts and stops its
# own Xvfb inside the time) at most 1.3 times a minimal python3-vtk9 script
# (Debian's VTK 9.1 under /usr/bin/python3, given a display that is already
# up) that loads the volume with numpy.fromfile and renders it with the same
# ray-cast mapper (composite blending), the same byte mapping, opacity ramp
# and colour transfer function, for the same four camera views.
# Then the cost of the viewer's own X server: the viewer with DISPLAY unset
# against the same run given the peer's display, which is already up, both
# whole processes interleaved, median of 5 pairs, their images the same
# bytes. The run starts its server before it reads the table and waits for
# it at its first drawing; the ratio shows what is left on the critical
# path (printed, no target).
# Usage: bench/viewer_volume.sh [build directory] [side]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
side=${2:-128}
viewer="$build/Viewer/QuarnoViewer"
python=/usr/bin/python3
require_programs "$viewer" /usr/bin/time
viewer=$(realpath "$viewer")

install_vtk_peer

make_work_dir

# A smooth blob with some noise: every ray crosses varied opacities.
"$python" - "$work/vol.bin" "$side" <<'EOF2'
import sys
import numpy as np
path, n = sys.argv[1], int(sys.argv[2])
k, j, i = np.meshgrid(*(np.arange(n, dtype=np.float32),) * 3, indexing="ij")
c = (n - 1) / 2.0
r = np.sqrt((i - c) ** 2 + (j - c) ** 2 + (k - c) ** 2) / n
field = np.exp(-8 * r * r) + 0.05 * np.random.default_rng(1).standard_normal((n, n, n))
field.astype("<f4").tofile(path)
EOF2
printf 'float\n1\n%d %d %d %d 1 1 1\nlittle\nF\n' $((side * side * side)) "$side" "$side" "$side" \
  > "$work/vol.bin.head"

# The peer: the field to bytes (minimum 0, maximum 255), opacity 0 to 0.2,
# colours of VTK's default lookup table over 0..255, one window.
cat > "$work/peer.py" <<'EOF2'
import sys
import numpy as np
import vtk
from vtk.util import numpy_support
path, n, stem = sys.argv[1], int(sys.argv[2]), sys.argv[3]
field = np.fromfile(path, dtype="<f4", count=n * n * n)
low, high = float(field.min()), float(field.max())
scale = 255.0 / (high - low) if high > low else 0.0
data = ((field - low) * scale).astype(np.uint8)
image = vtk.vtkImageData()
image.SetDimensions(n, n, n)
image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(data, deep=0))
table = vtk.vtkLookupTable()
table.SetTableRange(0, 255)
table.Build()
colours = vtk.vtkColorTransferFunction()
step = 255.0 / table.GetNumberOfTableValues()
v = 0.0
while v <= 255.0:
    rgb = [0.0, 0.0, 0.0]
    table.GetColor(v, rgb)
    colours.AddRGBPoint(v, *rgb)
    v += step
opacity = vtk.vtkPiecewiseFunction()
opacity.AddPoint(0.0, 0.0)
opacity.AddPoint(255.0, 0.2)
prop = vtk.vtkVolumeProperty()
prop.SetColor(colours)
prop.SetScalarOpacity(opacity)
prop.SetInterpolationTypeToLinear()
mapper = vtk.vtkFixedPointVolumeRayCastMapper()
mapper.SetBlendModeToComposite()
mapper.SetInputData(image)
volume = vtk.vtkVolume()
volume.SetMapper(mapper)
volume.SetProperty(prop)
scene = volume
EOF2
peer_views_python >> "$work/peer.py"

start_peer_display

cd "$work"
best_of_3_with_memory peer env DISPLAY="$display" "$python" peer.py vol.bin "$side" peer
peer_time=$best peer_peak=$peak
best_of_3_with_memory viewer env -u DISPLAY "$viewer" --volume --vrendering \
  --vrenderingfield F --out viewer vol.bin
viewer_time=$best viewer_peak=$peak

own_display() {
  rm -f own*.png
  env -u DISPLAY "$viewer" --volume --vrendering --vrenderingfield F --out own vol.bin
}
given_display() {
  rm -f given*.png
  env DISPLAY="$display" "$viewer" --volume --vrendering --vrenderingfield F --out given vol.bin
}
interleaved_pairs own_display given_display 5
for view in 0 1 2 3; do
  cmp -s "own$view.png" "given$view.png" ||
    { echo "FAILED: view $view differs on the viewer's own display"; exit 1; }
done
printf 'viewer, own Xvfb: %.2fs  given a display: %.2fs  ratio %s\n' \
  "$median_a" "$median_b" "$ratio"

ratio=$(ratio_of "$viewer_time" "$peer_time")
printf '%d^3 float32 volume, 4 views\n' "$side"
printf 'python3-vtk9: %.2fs %d MB\n' "$peer_time" "$peer_peak"
printf 'viewer:       %.2fs %d MB  ratio to python3-vtk9 %s (target 1.3)\n' \
  "$viewer_time" "$viewer_peak" "$ratio"
if above "$ratio" 1.3; then
  echo "SLOW: viewer above 1.3 times python3-vtk9"
  exit 1
fi
echo ok
