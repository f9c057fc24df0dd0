#ifndef QUARNO_GAUSSIANSPLAT_H
#define QUARNO_GAUSSIANSPLAT_H

// The Gaussian splat of a point set into a regular volume, spread over
// threads: the volume that vtkGaussianSplatter makes from points without
// normals or scalars (so neither normal nor scalar warping has anything to
// act on), sample for sample and bit for bit.
//
// Each sample within the splat distance r of a point p takes
//   scaleFactor * exp(exponentFactor * |x - p|^2 / r^2)
// and the contributions of several points meet by the accumulation mode;
// a sample that no point reaches keeps nullValue. r is radius times the
// longest side of the points' bounds. With automatic model bounds the
// volume spans those bounds widened by r on every side. Capping sets the
// six faces of the volume to capValue afterwards.
//
// The work is cut into slabs of z planes; a thread splats every point
// whose footprint meets its slab, in point order, into that slab only. No
// sample is written by two threads and every sample sees its points in the
// same order as a single pass would, so the volume does not depend on the
// thread count, also for the order-dependent sum.

#include <vtkSmartPointer.h>

#include <array>

class vtkImageData;
class vtkPolyData;

namespace quarno {

enum class SplatAccumulation { Min, Max, Sum };

// The splatter's settings, with vtkGaussianSplatter's defaults.
struct SplatSettings {
    // Samples per axis, each at least 2 (the caller checks).
    std::array<int, 3> sampleDimensions = {50, 50, 50};
    // Fraction of the longest side of the sampled bounds, used clamped to
    // [0, 1] as VTK's setter clamps it.
    double radius = 0.1;
    double exponentFactor = -5.0;
    // Used clamped to [0, inf) as VTK's setter clamps it.
    double scaleFactor = 1.0;
    // {xmin, xmax, ymin, ymax, zmin, zmax}; automatic (the points' bounds
    // widened by the splat distance) unless every min is below its max.
    std::array<double, 6> modelBounds = {0, 0, 0, 0, 0, 0};
    bool capping = true;
    double capValue = 0.0;
    SplatAccumulation accumulation = SplatAccumulation::Max;
    double nullValue = 0.0;
};

// The splat of the points of input: double scalars named "SplatterValues"
// on an image of sampleDimensions over the model bounds. threads 0 uses
// every core. Throws std::bad_alloc or std::system_error (no thread could
// be started); nothing else.
vtkSmartPointer<vtkImageData> gaussianSplat(vtkPolyData* input, const SplatSettings& settings,
                                            unsigned threads = 0);

} // namespace quarno

#endif
