/*
 * Turns the coordinate columns of a table into points, splats them into a volume and puts the
 * ray-cast volume and the points into one scene. createPipe has to store the points in polyData
 * before it calls splatVolume, because a new splat is computed from that member. The finished
 * splat goes into the smoothedVolume slot of options.runResults under a key built from the
 * options, and a later pipe that holds the same record takes it from there.
 */
#include "Pipes/SmoothedPointsPipe.h"

#include <vtkActor.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <cmath>
#include <string>
#include <utility>

#include "Pipes/GaussianSplat.h"
#include "Pipes/SplatSupport.h"

namespace quarno {

namespace {

constexpr int kSplatSide = 256;

// The splat of one table's points, with what identifies the points.
class SplatVolume : public RunResult {
public:
    std::string key;
    vtkSmartPointer<vtkImageData> image;
    int splats = 0;
};

// Two views share a volume when these six values agree; scale is among them because scaled points
// lie at other coordinates. The newlines keep neighbouring names apart, so fields "ab" and "c" do
// not give the key of "a" and "bc".
std::string splatKey(const QuarnoServerOptions& o)
{
    return o.inputFile + '\n' + o.xField + '\n' + o.yField + '\n' + o.zField + '\n' + o.scale +
           '\n' + std::to_string(o.nRows);
}

struct RampPoint {
    double x, r, g, b;
};
// Colours between two positions are interpolated linearly: x = 0.198 lies halfway to the second
// entry and gives about (0.5, 0, 0). Two neighbouring entries with the same colour hold it
// constant between them.
constexpr RampPoint kColourRamp[] = {
    {0, 0, 0, 0},
    {0.396415, 1, 0, 0},
    {0.531872, 1, 0, 0},
    {0.697211, 0.901961, 0, 0},
    {0.76494, 0.901961, 0.831891, 0},
    {0.824701, 0.901961, 0.831891, 0},
    {0.888446, 0.901961, 0.901961, 0},
    {1, 1, 1, 1},
};

} // namespace

SmoothedPointsPipe::SmoothedPointsPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    actor = vtkSmartPointer<vtkActor>::New();
    polyData = vtkSmartPointer<vtkPolyData>::New();
    mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
}

SmoothedPointsPipe::~SmoothedPointsPipe() = default;

void SmoothedPointsPipe::destroyAll()
{
    mapper = nullptr;
    actor = nullptr;
    polyData = nullptr;
}

int SmoothedPointsPipe::splatsOfRun(const QuarnoServerOptions& options)
{
    // The cast yields null for an empty slot as well as for a result of another type, and both
    // count as no splat.
    const auto* kept = options.runResults
                           ? dynamic_cast<const SplatVolume*>(options.runResults->smoothedVolume.get())
                           : nullptr;
    return kept ? kept->splats : 0;
}

vtkImageData* SmoothedPointsPipe::splatVolume()
{
    const std::string key = splatKey(options);
    if (!options.runResults)
        options.runResults = std::make_shared<RunResults>();
    std::shared_ptr<const RunResult>& slot = options.runResults->smoothedVolume;
    if (const auto* kept = dynamic_cast<const SplatVolume*>(slot.get())) {
        if (kept->key == key)
            return kept->image;
    }
    SplatSettings splat;
    splat.sampleDimensions = {kSplatSide, kSplatSide, kSplatSide};
    splat.radius = static_cast<double>(0.015f);
    splat.exponentFactor = -20.0;
    auto volume = std::make_shared<SplatVolume>();
    volume->key = key;
    volume->image = gaussianSplat(polyData, splat);
    volume->splats = 1;
    // The slot holds a single volume, so storing this one drops the volume of a different key. The
    // raw pointer returned here, like the one returned for a kept volume, is owned by the slot and
    // not by the caller.
    slot = volume;
    return volume->image;
}

int SmoothedPointsPipe::createPipe()
{
    SplatInput input;
    if (!readSplatPoints(options, errors, input))
        return -1;
    polyData = input.points;
    xRange = input.xRange;
    yRange = input.yRange;
    zRange = input.zRange;

    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    actor->GetProperty()->SetRepresentationToPoints();
    actor->SetVisibility(1);
    actor->GetProperty()->SetPointSize(1.0);
    actor->GetProperty()->SetColor(1, 0, 0);
    actor->GetProperty()->SetOpacity(static_cast<double>(0.2f));

    vtkNew<vtkFixedPointVolumeRayCastMapper> volumeMapper;
    volumeMapper->SetInputData(splatVolume());
    volumeMapper->SetImageSampleDistance(0.5);
    vtkNew<vtkVolume> volume;
    volume->SetMapper(volumeMapper);

    vtkNew<vtkColorTransferFunction> colours;
    for (const RampPoint& p : kColourRamp)
        colours->AddRGBPoint(p.x, p.r, p.g, p.b);
    vtkNew<vtkPiecewiseFunction> opacity;
    const double a = options.opacityTF[0];
    const double b = options.opacityTF[1];
    const double c = options.opacityTF[2];
    // 257 samples of the sigmoid, x = 0 to 1 in steps of 1/256 (exact in
    // binary, so the last sample lands on 1).
    for (int i = 0; i <= 256; ++i) {
        const double x = i / 256.0;
        // tanh lies between -1 and 1, so the opacity runs between 0 and 2 / c. With a = 10, b = 5,
        // c = 2, x = 0.5 gives (tanh(0) + 1) / 2 = 0.5.
        opacity->AddPoint(x, (std::tanh(a * x - b) + 1.0) / c);
    }
    vtkNew<vtkVolumeProperty> property;
    property->SetScalarOpacity(opacity);
    property->ShadeOff();
    property->SetInterpolationTypeToLinear();
    property->SetColor(colours);
    volume->SetProperty(property);

    renderer->AddVolume(volume);
    renderer->AddActor(actor);
    if (!setUpScene())
        return -1;
    // These are the columns' ranges before scaling, so they differ from the extent of polyData
    // when scale is "yes".
    const double bounds[6] = {xRange[0], xRange[1], yRange[0], yRange[1], zRange[0], zRange[1]};
    finishScene(polyData, bounds);
    return 0;
}

} // namespace quarno
