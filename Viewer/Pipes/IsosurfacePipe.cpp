/*
 * Draws one isosurface of a grid field. createPipe reads the field into imageData, optionally
 * smooths it, contours it at a level converted from the 0-255 scale, and hands the surface to the
 * renderer as a single-coloured actor. The constructor makes imageData and destroyAll drops it,
 * after which createPipe returns -1. The field's range has to be known before the level can be
 * set.
 */
#include "Pipes/IsosurfacePipe.h"

#include <vtkActor.h>
#include <vtkContourFilter.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <ostream>
#include <utility>

namespace quarno {

namespace {

// The filter's reach is radiusFactor times deviation, cut to whole samples: medium gives 1.28, so
// 1 sample to each side, and high gives 2.2, so 2.
struct Kernel {
    const char* word;
    double radiusFactor;
    double deviation;
};
constexpr Kernel kKernels[] = {{"medium", 0.8, 1.6}, {"high", 1.1, 2.0}};

struct SurfaceColour {
    const char* word;
    double red, green, blue;
};
constexpr SurfaceColour kSurfaceColours[] = {
    {"yellow", 1, 1, 0}, {"red", 1, 0, 0},    {"green", 0, 1, 0}, {"blue", 0, 0, 1},
    {"cyan", 0, 1, 1},   {"violet", 1, 0, 1}, {"black", 0, 0, 0},
};

} // namespace

// Maps 0 to low and 255 to high: with a range of 10 to 20, level 51 gives 10 + 0.2 * 10 = 12.
double isosurfaceLevel(double byteLevel, double low, double high)
{
    return low + byteLevel / 255.0 * (high - low);
}

IsosurfacePipe::IsosurfacePipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    imageData = vtkSmartPointer<vtkImageData>::New();
}

IsosurfacePipe::~IsosurfacePipe() = default;

void IsosurfacePipe::destroyAll() { imageData = nullptr; }

int IsosurfacePipe::createPipe()
{
    // Reset first, so that a failed read does not leave the range of an earlier field behind.
    dataRange = {0.0, 0.0};
    if (!imageData)
        return -1;
    if (!readGridField(options.isosurfaceField, options.isosurfaceFieldColumn, imageData))
        return -1;
    // Taken from the field before smoothing, so a level means the same value with every kernel;
    // smoothing can flatten peaks, and a level near either end may then give no surface.
    imageData->GetScalarRange(dataRange.data());

    // With no kernel the field goes to the contour as it is: a Gaussian of
    // zero width is the identity.
    vtkNew<vtkContourFilter> contour;
    vtkNew<vtkImageGaussianSmooth> smooth;
    // Stays null for a word not in the table, which means no smoothing.
    const Kernel* kernel = nullptr;
    for (const Kernel& known : kKernels) {
        if (options.isoSmooth == known.word)
            kernel = &known;
    }
    if (kernel) {
        smooth->SetInputData(imageData);
        smooth->SetDimensionality(3);
        smooth->SetRadiusFactors(kernel->radiusFactor, kernel->radiusFactor,
                                 kernel->radiusFactor);
        smooth->SetStandardDeviations(kernel->deviation, kernel->deviation, kernel->deviation);
        contour->SetInputConnection(smooth->GetOutputPort());
    } else {
        contour->SetInputData(imageData);
    }

    // Only a warning: the level is still converted, and lands above the field's maximum, where
    // there is nothing to contour.
    if (options.isosurfaceValue > 255.0)
        errors << "Warning: Isosurface value out of range (0-255)" << std::endl;
    // The option itself is overwritten, so from here on it holds a value in field units, no longer
    // one on the 0-255 scale.
    options.isosurfaceValue = isosurfaceLevel(options.isosurfaceValue, dataRange[0], dataRange[1]);
    contour->SetValue(0, options.isosurfaceValue);
    contour->SetComputeNormals(1);
    contour->SetComputeScalars(1);

    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(contour->GetOutputPort());
    normals->SetFeatureAngle(90);
    normals->SetComputeCellNormals(0);
    normals->SetComputePointNormals(1);
    normals->SetFlipNormals(0);
    // With splitting off, points stay shared across sharp edges and shading is smooth; the feature
    // angle above has no effect.
    normals->SetSplitting(0);

    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->SetNumberOfPieces(1);
    mapper->SetScalarRange(dataRange.data());
    mapper->SetColorMode(0);
    mapper->SetScalarMode(0);
    // Scalars are off, so the surface takes the property's colour and the scalar range and modes
    // set here do not show.
    mapper->SetScalarVisibility(0);
    mapper->SetUseLookupTableScalarRange(0);

    vtkNew<vtkProperty> property;
    // White remains when oneColor matches no word in the table.
    property->SetColor(1, 1, 1);
    for (const SurfaceColour& colour : kSurfaceColours) {
        if (options.oneColor == colour.word)
            property->SetColor(colour.red, colour.green, colour.blue);
    }
    // In VTK's numbering 1 is wireframe and 2 is surface.
    property->SetRepresentation(options.wireframe ? 1 : 2);

    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    actor->SetProperty(property);
    actor->SetOrigin(0, 0, 0);
    actor->SetPosition(0, 0, 0);
    actor->SetScale(1, 1, 1);
    actor->SetVisibility(1);

    // The box is set from the whole grid, not from the surface, which may be small or empty.
    setBoundingBox(imageData);
    // The renderer now holds the actor, and through it the mapper and filters, so they outlive the
    // local handles.
    renderer->AddActor(actor);
    if (!setUpScene())
        return -1;
    finishGridScene(imageData);
    return 0;
}

} // namespace quarno
