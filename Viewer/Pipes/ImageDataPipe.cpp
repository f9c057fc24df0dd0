#include "Pipes/ImageDataPipe.h"

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <ostream>
#include <utility>

#include "Pipes/GaussianSplat.h"
#include "Pipes/SplatSupport.h"

namespace quarno {

ImageDataPipe::ImageDataPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    polyData = vtkSmartPointer<vtkPolyData>::New();
}

ImageDataPipe::~ImageDataPipe() = default;

void ImageDataPipe::destroyAll()
{
    polyData = nullptr;
}

std::string ImageDataPipe::fileNameFor(const std::string& outputName)
{
    // Only the file name part counts: "a.vti.d/x" is x in a directory.
    const std::string::size_type slash = outputName.rfind('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (outputName.find(".vti", nameStart) != std::string::npos)
        return outputName;
    return outputName + ".vti";
}

float ImageDataPipe::splatRadius(const double bounds[6], const std::array<int, 3>& dims,
                                 float spacingFactor)
{
    // The longest extent and its sample count; an equal extent on a later
    // axis wins. Empty bounds (min above max) reach no extent at all.
    double longest = 0.0;
    int samples = 1;
    for (int a = 0; a < 3; ++a) {
        const double extent = bounds[2 * a + 1] - bounds[2 * a];
        if (extent >= longest) {
            longest = extent;
            samples = dims[a];
        }
    }
    return static_cast<float>(static_cast<double>(spacingFactor) * longest * longest /
                              (samples * 100.0));
}

int ImageDataPipe::createPipe()
{
    SplatInput input;
    if (!readSplatPoints(options, errors, input))
        return -1;
    polyData = input.points;
    const std::string fileName = fileNameFor(options.outputName);

    const std::array<int, 3>& dims = options.vtkImDims;
    double bounds[6];
    polyData->GetBounds(bounds);
    const float radius = splatRadius(bounds, dims, options.vtkSpacingFact);

    // The points carry no normals, so the eccentricity (vtkEcc), which
    // shapes a splat along a point's normal, changes nothing.
    SplatSettings splat;
    if (dims[0] > 1 && dims[1] > 1 && dims[2] > 1) {
        splat.sampleDimensions = dims;
    } else {
        errors << "Warning: vtkimsize " << dims[0] << " " << dims[1] << " " << dims[2]
               << " is no volume: " << splat.sampleDimensions[0] << " "
               << splat.sampleDimensions[1] << " " << splat.sampleDimensions[2] << " used"
               << std::endl;
    }
    splat.radius = radius;
    splat.exponentFactor = options.vtkGausExp;
    return writeImageData(gaussianSplat(polyData, splat), fileName, errors) ? 0 : -1;
}

} // namespace quarno
