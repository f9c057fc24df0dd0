#ifndef QUARNO_ISOSURFACEPIPE_H
#define QUARNO_ISOSURFACEPIPE_H

// One isosurface of a volume field (isosurfaceField): the field on the
// volume's grid (cell sizes as spacing), smoothed with a Gaussian kernel of
// strength isoSmooth ("medium", "high", anything else none), contoured at
// one level with point normals and drawn in one colour (oneColor), as a
// surface or a wireframe, with the common scene and axes labelled X, Y, Z
// over 0..nx, 0..ny, 0..nz. No colour bar.
//
// The level is given on a 0 to 255 scale of the field's range before
// smoothing: 0 the minimum, 255 the maximum; above 255 it is warned about
// and used as it is. The level in field units replaces isosurfaceValue in
// the pipe's copy of the options.

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/Pipe.h"

class vtkImageData;

namespace quarno {

class IsosurfacePipe : public Pipe {
public:
    IsosurfacePipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~IsosurfacePipe() override;

    // 0, or -1 after one line when the field cannot be read.
    int createPipe() override;
    void destroyAll() override;

    const std::array<double, 2>& fieldRange() const { return dataRange; }
    // The level of the surface in field units, after createPipe.
    double level() const { return options.isosurfaceValue; }

private:
    vtkSmartPointer<vtkImageData> imageData;
    std::array<double, 2> dataRange = {0.0, 0.0};
};

// The level in field units of a level on the 0 to 255 scale of [low, high].
double isosurfaceLevel(double byteLevel, double low, double high);

} // namespace quarno

#endif
