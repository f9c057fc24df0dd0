/*
 * Draws a flat cut through a volume held as one table column, coloured by the field's values.
 * createPipe first has planeCutsVolume refuse a plane that cannot be used, then reads the column,
 * wraps it as a grid, cuts it with a plane and hands the result to the base's scene set-up. The
 * plane comes from an axis and a position, or from a free point and normal; the axis wins when
 * both are given. Choosing an axis also overwrites the camera angles in the pipe's options.
 */
#include "Pipes/SlicerPipe.h"

#include <vtkActor.h>
#include <vtkCutter.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkOutlineFilter.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStructuredPoints.h>

#include <utility>

#include "Colour/LookTables.h"
#include "Pipes/PipeColumns.h"

namespace quarno {

SlicerPipe::SlicerPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
}

SlicerPipe::~SlicerPipe() = default;

// True when the plane can be used, else false after one line on errors. An axis plane must lie at
// a grid position; for a free plane only the normal is checked, not whether it meets the volume.
bool SlicerPipe::planeCutsVolume(const QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.slicePlaneAxis >= 0 && options.slicePlaneAxis < 3) {
        const int axis = options.slicePlaneAxis;
        const int cells = static_cast<int>(options.compSize[static_cast<std::size_t>(axis)]);
        // Grid points sit at 0 to cells - 1: with 64 cells position 63 is the last plane, and 64
        // would cut nothing.
        if (options.slicePosition < 0 || options.slicePosition >= cells) {
            errors << "Invalid slice position " << options.slicePosition << ": the volume has "
                   << cells << " cells along " << "xyz"[axis] << ", at positions 0 to "
                   << cells - 1 << std::endl;
            return false;
        }
        return true;
    }
    const std::array<double, 3>& normal = options.slicePlaneNormalXyz;
    const bool freePlane = options.slicePlaneNormal != "none" || options.slicePlanePoint != "none";
    if (freePlane && normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0) {
        errors << "Invalid slice plane normal 0 0 0: a plane needs a direction" << std::endl;
        return false;
    }
    return true;
}

int SlicerPipe::createPipe()
{
    if (!planeCutsVolume(options, errors))
        return -1;
    dataRange = {0.0, 0.0};
    vtkSmartPointer<vtkFloatArray> field;
    {
        PipeColumns columns(options, errors);
        field = columns.read(options.sliceField, options.sliceFieldColumn);
        columns.close();
    }
    if (!field)
        return -1;
    // Taken over the whole volume, not the cut, so by default a value keeps its colour as the
    // slice position changes.
    field->GetRange(dataRange.data(), 0);

    const int nx = static_cast<int>(options.compSize[0]);
    const int ny = static_cast<int>(options.compSize[1]);
    const int nz = static_cast<int>(options.compSize[2]);
    // Unit spacing from the origin: positions are cell indices.
    vtkNew<vtkStructuredPoints> volume;
    // VTK runs x fastest, so the point (x, y, z) takes value x + nx * (y + ny * z) of the column:
    // in a 4 x 3 x 2 volume, point (1, 2, 1) is value 1 + 4 * (2 + 3 * 1) = 21.
    volume->SetDimensions(nx, ny, nz);
    volume->GetPointData()->SetScalars(field);

    vtkNew<vtkOutlineFilter> outline;
    outline->SetInputData(volume);
    vtkNew<vtkPolyDataMapper> outlineMapper;
    outlineMapper->SetInputConnection(outline->GetOutputPort());
    outlineMapper->SetNumberOfPieces(1);
    outlineMapper->SetScalarRange(0.0, 1.0);
    outlineMapper->SetColorMode(1);
    outlineMapper->SetScalarMode(0);
    outlineMapper->SetScalarVisibility(1);
    outlineMapper->SetUseLookupTableScalarRange(0);
    vtkNew<vtkActor> outlineActor;
    outlineActor->SetMapper(outlineMapper);
    outlineActor->SetOrigin(0, 0, 0);
    outlineActor->SetPosition(0, 0, 0);
    outlineActor->SetScale(1, 1, 1);
    outlineActor->SetPickable(1);
    outlineActor->SetVisibility(1);

    // The cut's own table: the colour table alone decides its colours.
    vtkNew<vtkLookupTable> table;
    SelectLookTable(&options, table.Get());
    vtkNew<vtkScalarBarActor> bar;
    bar->SetLookupTable(table);
    bar->SetOrientationToHorizontal();
    bar->SetPosition(0.1, 0.0);
    bar->SetPosition2(0.8, 0.1);

    vtkNew<vtkPlane> plane;
    if (options.slicePlaneAxis >= 0) {
        // The camera faces the plane; z keeps a hair of azimuth so that the
        // view is never the unturned default, which is not saved.
        if (options.slicePlaneAxis == 1) {
            plane->SetNormal(0, 1, 0);
            options.camAzimuth = 0;
            options.camElevation = 90;
        } else if (options.slicePlaneAxis == 2) {
            plane->SetNormal(0, 0, 1);
            options.camAzimuth = 0.001;
            options.camElevation = 0;
        } else {
            plane->SetNormal(1, 0, 0);
            options.camAzimuth = 90;
            options.camElevation = 0;
        }
        // Only the coordinate along the normal counts: with axis 1 and position 5 the origin (5,
        // 5, 5) gives the plane y = 5.
        const double p = options.slicePosition;
        plane->SetOrigin(p, p, p);
    } else if (options.slicePlaneNormal != "none" || options.slicePlanePoint != "none") {
        plane->SetNormal(options.slicePlaneNormalXyz.data());
        plane->SetOrigin(options.slicePlanePointXyz.data());
    }

    vtkNew<vtkCutter> cutter;
    cutter->SetCutFunction(plane);
    cutter->SetInputData(volume);
    // The cut carries the field's values, not the plane's own distance
    // function (which is zero all over the cut).
    cutter->SetGenerateCutScalars(0);

    // Each end is replaced on its own: data from 0 to 8 with only colorRangeFrom set, to 2, maps 2
    // to 8.
    double low = dataRange[0], high = dataRange[1];
    if (options.colorRangeFromSet)
        low = options.colorRangeFrom;
    if (options.colorRangeToSet)
        high = options.colorRangeTo;
    vtkNew<vtkPolyDataMapper> cutMapper;
    cutMapper->SetInputConnection(cutter->GetOutputPort());
    cutMapper->SetLookupTable(table);
    cutMapper->SetScalarRange(low, high);
    cutMapper->SetColorMode(1);
    cutMapper->SetScalarMode(0);
    cutMapper->SetScalarVisibility(1);
    // With 0 the mapper uses low and high from above instead of the range stored in the table.
    cutMapper->SetUseLookupTableScalarRange(0);
    vtkNew<vtkActor> cutActor;
    cutActor->SetMapper(cutMapper);

    // The renderer holds its own reference to each actor added; the vtkNew handles release theirs
    // when createPipe returns.
    renderer->AddActor(cutActor);
    if (options.showBox)
        renderer->AddActor(outlineActor);
    if (options.showLut)
        renderer->AddActor(bar);

    // One slice is one still image, never a stereo pair.
    options.stereo = false;
    if (!setUpScene())
        return -1;
    finishGridScene(volume);
    return 0;
}

} // namespace quarno
