# Compares two PNG images written by two programs that draw the same scene:
# prints how far they differ and exits 1 when more than 1% of the pixels
# differ by more than 8 levels in a channel, or when the lit areas (pixels
# not black) differ in more than 1% of the image. Run with /usr/bin/python3
# (python3-vtk9 reads the images, numpy compares them).
# Usage: compare_images.py first.png second.png
import filecmp
import sys

import numpy as np
import vtk
from vtk.util import numpy_support


def pixels(path):
    reader = vtk.vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    data = numpy_support.vtk_to_numpy(image.GetPointData().GetScalars())
    return data.reshape(-1, image.GetNumberOfScalarComponents())[:, :3].astype(int)


first, second = pixels(sys.argv[1]), pixels(sys.argv[2])
if first.shape != second.shape:
    print("%s and %s: images of different sizes" % (sys.argv[1], sys.argv[2]))
    sys.exit(1)
far = (np.abs(first - second).max(axis=1) > 8).mean()
lit_first, lit_second = first.max(axis=1) > 0, second.max(axis=1) > 0
lit = (lit_first != lit_second).mean()
print("%s / %s: lit %d / %d of %d pixels; more than 8 levels apart: %.4f%%; lit areas differ: %.4f%%; same bytes: %s"
      % (sys.argv[1], sys.argv[2], lit_first.sum(), lit_second.sum(), len(first), 100 * far,
         100 * lit, "yes" if filecmp.cmp(sys.argv[1], sys.argv[2], shallow=False) else "no"))
sys.exit(0 if far <= 0.01 and lit <= 0.01 else 1)
