/*
 * Finds a ray-tracer camera by rendering a point scene once and reading the camera back. getCamera
 * fills mirror_ first, because vtkCameraData takes the axis arrays, their ranges and the points
 * from it. The base's setCamera changes the camera that VTK has framed and writes the record, so
 * it has to follow the rendering. The scene objects made in the constructor are let go only after
 * the record is filled.
 */
#include "Pipes/KaleiroPipeCamera.h"

#include "Display/DriverAllocations.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <utility>

namespace quarno {

namespace {

// Scales a column to a width of 10 units without moving it to the origin: 100 to 150 gives 1 / 5 =
// 0.2, so it is drawn from 20 to 30. A constant column takes its value as the extent, so 4 is
// drawn at 10; a column of zeros gets factor 0 instead of a division by zero.
double stretchFactor(const std::array<double, 2>& range)
{
    double extent = range[1] - range[0];
    if (extent == 0.0)
        extent = range[1];
    const double step = 0.1 * extent;
    return step == 0.0 ? 0.0 : 1.0 / step;
}

vtkSmartPointer<vtkFloatArray> axisArray(const std::string& name, const float* values, int count)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name.c_str());
    array->SetNumberOfTuples(count);
    std::copy(values, values + count, array->GetPointer(0));
    return array;
}

} // namespace

KaleiroPipeCamera::KaleiroPipeCamera(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    actor = vtkSmartPointer<vtkActor>::New();
    polyData = vtkSmartPointer<vtkPolyData>::New();
    mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
}

KaleiroPipeCamera::~KaleiroPipeCamera() = default;

int KaleiroPipeCamera::getCamera(KaleiroCamera* camera)
{
    fillMirror(options, random_, mirror_, errors);
    vtkCameraData(camera);
    destroyVTK();
    return 0;
}

void KaleiroPipeCamera::SetXYZ(vtkFloatArray* x, vtkFloatArray* y, vtkFloatArray* z)
{
    points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(mirror_.count);
    const bool stretch = options.scale == "yes";
    const double factors[3] = {stretch ? stretchFactor(xRange) : 1.0,
                               stretch ? stretchFactor(yRange) : 1.0,
                               stretch ? stretchFactor(zRange) : 1.0};
    vtkFloatArray* axes[3] = {x, y, z};
    float* xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
    for (int k = 0; k < mirror_.count; ++k)
        for (int axis = 0; axis < 3; ++axis) {
            const float v = axes[axis]->GetValue(k);
            xyz[3 * k + axis] = stretch ? float(double(v) * factors[axis]) : v;
        }
    // Values written through the raw pointer bypass VTK's change tracking, so the points are
    // marked as changed by hand.
    points->Modified();
}

void KaleiroPipeCamera::vtkCameraData(KaleiroCamera* camera)
{
    auto x = axisArray(options.xField, mirror_.x.data(), mirror_.count);
    auto y = axisArray(options.yField, mirror_.y.data(), mirror_.count);
    auto z = axisArray(options.zField, mirror_.z.data(), mirror_.count);
    // SetXYZ derives its stretch factors from these ranges, so they are filled before it runs.
    x->GetRange(xRange.data());
    y->GetRange(yRange.data());
    z->GetRange(zRange.data());
    SetXYZ(x, y, z);
    polyData->SetPoints(points);
    renderWindow->AddRenderer(renderer);

    // One cell for all points: the scene only has to be framed.
    const vtkIdType n = polyData->GetNumberOfPoints();
    // Points without a cell are not drawn. InsertNextCell(n) announces the cell's size, so exactly
    // n point ids have to follow.
    vtkNew<vtkCellArray> cells;
    cells->AllocateEstimate(1, n);
    cells->InsertNextCell(n);
    for (vtkIdType id = 0; id < n; ++id)
        cells->InsertCellPoint(id);
    polyData->SetVerts(cells);

    setBoundingBox(polyData);
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    renderer->AddActor(actor);
    options.opacity = std::min(1.0, std::max(0.0, options.opacity));
    actor->GetProperty()->SetOpacity(options.opacity);

    // Black and medium whatever the options say: the ray-tracer draws the
    // image, this window only frames it.
    renderer->SetBackground(0, 0, 0);
    renderWindow->SetSize(792, 566);
    renderWindow->SetWindowName("QuarnoServer View");
    vtkNew<vtkGenericRenderWindowInteractor> interactor;
    renderWindow->SetInteractor(interactor);
    // The first rendering makes the renderer frame the mirror.
    {
        const DriverAllocations driver;
        renderWindow->Render();
    }
    // With a record given, setCamera skips its refusal test and fills the record.
    setCamera(camera);
    // The interactor ends with this method, so the window is detached from it first.
    renderWindow->SetInteractor(nullptr);
}

} // namespace quarno
