#ifndef QUARNO_IMAGEDATAPIPE_H
#define QUARNO_IMAGEDATAPIPE_H

// The image-data export: the table's points Gaussian-splatted into an image
// of vtkImDims samples and written as VTK XML image data named after the
// output name (".vti" appended unless the name holds it). Renders nothing.
// The splat radius follows the longest extent L of the points and its
// sample count dL: vtkSpacingFact * L * L / (dL * 100), a fraction of the
// longest side as VTK's splatter reads it; the exponent comes from
// vtkGausExp. vtkEcc would shape splats along point normals, which the
// points do not carry, so it changes nothing. Dimensions that are no
// volume (a count below 2) give 50 x 50 x 50 samples after a warning, as
// VTK's splatter kept its default.
//
// Fails (-1 after one line) when a column cannot be read or the file cannot
// be written; no partial file is left.

#include <vtkSmartPointer.h>

#include <array>
#include <string>

#include "Pipes/Pipe.h"

class vtkPolyData;

namespace quarno {

class ImageDataPipe : public Pipe {
public:
    ImageDataPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~ImageDataPipe() override;

    int createPipe() override;
    void destroyAll() override;

    // The file the export writes for this output name.
    static std::string fileNameFor(const std::string& outputName);
    // The splat radius for points with these bounds.
    static float splatRadius(const double bounds[6], const std::array<int, 3>& dims,
                             float spacingFactor);

private:
    vtkSmartPointer<vtkPolyData> polyData;
};

} // namespace quarno

#endif
