/*
 * Builds, turns and saves the scene that derived pipes fill with their own props. setUpScene
 * connects the display, sets up the window, frames the props and keeps that camera in
 * framedCamera_ before setCamera applies the view; finishScene then adds axes suited to the turned
 * camera. turnToView starts again from framedCamera_, so turns do not add up within one scene.
 * saveImageAsPng renders the window, encodes the image in memory and only then touches the file.
 * The camera actually used is written to the shared arrays, where a later view with unset values
 * finds it.
 */
#include "Pipes/Pipe.h"

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkCamera.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkDataObject.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkOutlineCornerFilter.h>
#include <vtkPNGWriter.h>
#include <vtkPointData.h>
#include <vtkPropCollection.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <utility>

#include "Display/DriverAllocations.h"
#include "FileIO.h"
#include "Display/ImageNames.h"
#include "Pipes/PipeColumns.h"
#include "Record/OptionValues.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// The default views: azimuth and elevation in degrees. Elevation 89.9
// rather than 90 keeps the view plane normal off the view-up vector.
struct ViewAngles {
    double azimuth;
    double elevation;
};
constexpr ViewAngles kDefaultViews[4] = {{0.0, 0.0}, {90.0, 0.0}, {0.0, 89.9}, {45.0, 45.0}};

// One unset component makes the whole set count as unset: (1, kInvalidCam, 3) is never applied in
// part. The exact comparison works because kInvalidCam is a marker that is assigned, not computed.
bool anyUnset(const double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (values[i] == kInvalidCam)
            return true;
    }
    return false;
}

struct NamedColour {
    const char* word;
    double red, green, blue;
};

// Any other word, "black" included, leaves the renderer's black.
constexpr NamedColour kBackgrounds[] = {
    {"yellow", 1, 1, 0}, {"red", 1, 0, 0},    {"green", 0, 1, 0}, {"blue", 0, 0, 1},
    {"cyan", 0, 1, 1},   {"violet", 1, 0, 1}, {"white", 1, 1, 1},
};

struct WindowSize {
    const char* word;
    int width, height;
};

// All three sizes have a width to height ratio of about 1.4, so a scene is framed nearly alike in
// each. Medium stands apart because it is also the choice for any unknown word.
constexpr WindowSize kWindowSizes[] = {{"small", 512, 365}, {"large", 1024, 731}};
constexpr WindowSize kMediumWindow = {"medium", 792, 566};

} // namespace

// The options are the pipe's own, but the stream is held by reference and has to outlive the pipe.
Pipe::Pipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : options(std::move(pipeOptions)), errors(errorStream)
{
}

// Members of the derived class are already gone here; props added to the renderer live on through
// its references until destroyVTK drops it.
Pipe::~Pipe()
{
    // The window lets go of its display connection only when it is gone.
    {
        const DriverAllocations driver;
        destroyVTK();
    }
    display_.close();
}

int Pipe::getCamera(KaleiroCamera*) { return 0; }

// Chooses values in the same order as setCamera: the view's own, then the last used, then the base
// camera's. The two must stay in step, or a camera could pass here and still end on its focal
// point. A difference on one axis is enough, and position is filled even when the answer is false,
// because the refusal message prints it.
bool Pipe::cameraHasDirection(const QuarnoServerOptions& o, vtkCamera* base, double* position)
{
    double focal[3];
    base->GetPosition(position);
    base->GetFocalPoint(focal);
    if (o.camPosSet) {
        if (!anyUnset(o.camPos.data(), 3))
            std::copy(o.camPos.begin(), o.camPos.end(), position);
        else if (!anyUnset(o.camPosUsed.get(), 3))
            std::copy(o.camPosUsed.get(), o.camPosUsed.get() + 3, position);
    }
    if (o.camFocalPointSet) {
        if (!anyUnset(o.camFocalPoint.data(), 3))
            std::copy(o.camFocalPoint.begin(), o.camFocalPoint.end(), focal);
        else if (!anyUnset(o.camFocalPointUsed.get(), 3))
            std::copy(o.camFocalPointUsed.get(), o.camFocalPointUsed.get() + 3, focal);
    }
    return position[0] != focal[0] || position[1] != focal[1] || position[2] != focal[2];
}

void Pipe::constructVTK()
{
    renderer = vtkSmartPointer<vtkRenderer>::New();
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
    renderWindow = vtkSmartPointer<vtkRenderWindow>::New();
    // Every view is drawn into an unmapped window and read back.
    renderWindow->SetOffScreenRendering(1);
    if (display_.handle())
        renderWindow->SetDisplayId(display_.handle());
}

// activeCamera is a plain pointer into the renderer, so it is cleared along with it. Clearing
// framedCamera_ makes a later turnToView return false.
void Pipe::destroyVTK()
{
    axesProps_.clear();
    axesData_ = nullptr;
    framedCamera_ = nullptr;
    activeCamera = nullptr;
    renderer = nullptr;
    renderWindow = nullptr;
    lookupTable = nullptr;
}

bool Pipe::useDisplay(const std::string& displayName)
{
    if (!display_.open(displayName)) {
        errors << "Cannot open the X display " << displayName << std::endl;
        return false;
    }
    if (renderWindow)
        renderWindow->SetDisplayId(display_.handle());
    return true;
}

// Without a pending display the window is left to VTK's own choice, which counts as success. Once
// a handle is held, later calls return at once.
bool Pipe::connectDisplay()
{
    if (display_.handle() || !pending_)
        return true;
    const DisplaySession* session = pending_->wait(errors);
    return session && useDisplay(session->name());
}

// The order matters: position and focal point fix the viewing direction, roll is measured about
// it, and the view's turns start from the result. The clipping range and the read-back come last
// because they depend on the final camera.
void Pipe::setCamera(KaleiroCamera* camera)
{
    activeCamera = renderer->GetActiveCamera();
    double position[3];
    if (!camera && !cameraHasDirection(options, activeCamera, position)) {
        reportCameraOnFocalPoint(position, errors);
        cameraRefused_ = true;
        return;
    }

    // A value given as unset takes the camera of the view before.
    if (options.camPosSet) {
        if (!anyUnset(options.camPos.data(), 3))
            activeCamera->SetPosition(options.camPos.data());
        else if (!anyUnset(options.camPosUsed.get(), 3))
            activeCamera->SetPosition(options.camPosUsed.get());
    }
    if (options.camFocalPointSet) {
        if (!anyUnset(options.camFocalPoint.data(), 3))
            activeCamera->SetFocalPoint(options.camFocalPoint.data());
        else if (!anyUnset(options.camFocalPointUsed.get(), 3))
            activeCamera->SetFocalPoint(options.camFocalPointUsed.get());
    }
    if (options.camRollSet) {
        if (options.camRoll != kInvalidCam)
            activeCamera->SetRoll(options.camRoll);
        else if (options.camRollUsed[0] != kInvalidCam)
            activeCamera->SetRoll(options.camRollUsed[0]);
    }
    // Has to come before Zoom, which in perspective divides the view angle: 30 degrees at zoom 2
    // becomes 15. Set afterwards, the angle would wipe out the zoom.
    if (options.camFovSet)
        activeCamera->SetViewAngle(options.camFov);

    // Indices 0 to 3 turn the camera by a fixed pair of angles, relative to where the options
    // above left it. Index 4 takes the angles and zoom from the options; any other index adds no
    // turn.
    if (options.viewIndex >= 0 && options.viewIndex < 4) {
        const ViewAngles& view = kDefaultViews[options.viewIndex];
        activeCamera->Azimuth(view.azimuth);
        activeCamera->Elevation(view.elevation);
    } else if (options.viewIndex == 4) {
        // A reference, so the limited value is kept in the options. 95 is reported and becomes
        // 89.9, exactly 90 becomes 89.9 without a message, and -120 is reported and becomes -89.9.
        double& elevation = options.camElevation;
        if (elevation > 90.0 || elevation < -90.0)
            errors << "Invalid elevation " << elevation << std::endl;
        if (elevation >= 90.0)
            elevation = 89.9;
        else if (elevation <= -90.0)
            elevation = -89.9;
        activeCamera->Azimuth(options.camAzimuth);
        activeCamera->Elevation(elevation);
        activeCamera->Zoom(options.zoom);
    }
    // The range the framing left fits the data only as seen from there: a
    // flat cloud framed face-on has a thin range, and turned it would be
    // cut away in slices.
    if (options.clipSet)
        activeCamera->SetClippingRange(options.clipRange[0], options.clipRange[1]);
    else
        renderer->ResetCameraClippingRange();

    // Read after the turns, so the shared arrays hold the turned camera. A later view that takes
    // its position and focal point from them adds its own azimuth and elevation on top. A refused
    // camera returns earlier and leaves the arrays as they were.
    activeCamera->GetPosition(options.camPosUsed.get());
    activeCamera->GetFocalPoint(options.camFocalPointUsed.get());
    options.camRollUsed[0] = activeCamera->GetRoll();

    if (camera) {
        activeCamera->GetPosition(camera->position.data());
        activeCamera->GetFocalPoint(camera->focalPoint.data());
        activeCamera->GetViewUp(camera->viewUp.data());
        // The ray-tracer cannot look along a direction of zero length.
        for (int axis = 0; axis < 3; ++axis) {
            // Tested axis by axis: position (5, 5, 30) with focal point (5, 5, 0) becomes (5.05,
            // 5.05, 30). The shared arrays were filled before this and keep the unshifted
            // position.
            if (camera->focalPoint[axis] == camera->position[axis])
                camera->position[axis] *= 1.01;
        }
        // This angle already includes the zoom of view 4, which is how the zoom reaches the
        // record.
        camera->viewAngle = activeCamera->GetViewAngle();
        double range[2];
        activeCamera->GetClippingRange(range);
        camera->nearClip = range[0];
        camera->farClip = range[1];
    }
}

// Call it before the scene is framed, or the box does not count in the framing. The local handles
// end here, but the renderer keeps the actor, and the actor keeps its mapper and property.
void Pipe::setBoundingBox(vtkDataObject* data)
{
    vtkNew<vtkOutlineCornerFilter> outline;
    outline->SetInputData(data);
    outline->ReleaseDataFlagOn();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(outline->GetOutputPort());
    vtkNew<vtkProperty> property;
    property->SetColor(1, 1, 1);
    property->SetAmbient(1);
    // Always in the scene, so that every view frames the same bounds.
    property->SetOpacity(options.showBox ? 0.999 : 0.0);
    property->SetRepresentationToWireframe();
    property->SetInterpolationToFlat();
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    actor->SetProperty(property);
    actor->SetPickable(0);
    actor->SetVisibility(1);
    renderer->AddActor(actor);
}

// The bar is a 2D prop, so adding it before setUpScene makes that method render the scene once
// instead of only resetting the camera.
void Pipe::colorBar()
{
    vtkNew<vtkScalarBarActor> bar;
    bar->SetTitle(options.colorScalar.c_str());
    bar->SetLabelFormat("%.3g");
    bar->SetOrientationToHorizontal();
    // Normalised viewport coordinates: a band along the bottom.
    bar->SetPosition(0.1, 0.0);
    // Position2 is relative to Position, so it gives width and height: the bar runs from 0.1 to
    // 0.9 across and from 0 to 0.1 upwards.
    bar->SetPosition2(0.8, 0.1);
    bar->SetLookupTable(lookupTable);
    bar->SetVisibility(1);
    renderer->AddActor(bar);
}

// VTK places the axes around the input data and uses explicit bounds only without input or prop;
// the ranges supply the labels. A grid of 64 points with cell size 0.5 spans 0.5 to 32 but is
// labelled 0 to 64.
void Pipe::setAxes(vtkDataSet* data, const double* bounds)
{
    vtkNew<vtkCubeAxesActor2D> axes;
    axes->SetInputData(data);
    axes->UseRangesOn();
    axes->SetBounds(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
    axes->SetRanges(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
    axes->SetViewProp(nullptr);
    axes->SetScaling(0);
    axes->SetPickable(0);
    axes->SetCamera(renderer->GetActiveCamera());
    axes->SetCornerOffset(0.1);
    axes->SetLabelFormat("%6.5g");
    // Inertia makes the axes hold on to their chosen edges over many renderings, which is why
    // placeAxes makes new ones for each view.
    axes->SetInertia(100);
    axes->SetFlyModeToOuterEdges();
    axes->SetVisibility(1);
    axes->SetXLabel(options.xField.c_str());
    axes->SetYLabel(options.yField.c_str());
    axes->SetZLabel(options.zField.c_str());
    axes->Modified();
    renderer->AddActor2D(axes);
}

bool Pipe::setUpScene()
{
    if (!connectDisplay())
        return false;
    if (!renderWindow->HasRenderer(renderer))
        renderWindow->AddRenderer(renderer);

    renderer->SetBackground(0, 0, 0);
    for (const NamedColour& colour : kBackgrounds) {
        if (options.backColor == colour.word)
            renderer->SetBackground(colour.red, colour.green, colour.blue);
    }

    WindowSize size = kMediumWindow;
    for (const WindowSize& known : kWindowSizes) {
        if (options.imageSize == known.word)
            size = known;
    }
    renderWindow->SetSize(size.width, size.height);
    renderWindow->SetWindowName("QuarnoServer View");

    if (options.stereo) {
        renderWindow->StereoRenderOn();
        if (options.stereoMode == "RedBlue") {
            renderWindow->SetStereoTypeToRedBlue();
        } else if (options.stereoMode == "Anaglyph") {
            renderWindow->SetStereoTypeToAnaglyph();
            renderWindow->SetAnaglyphColorSaturation(options.anaglyphSaturation);
            options.anaglyphMask = trim(options.anaglyphMask, " ");
            // A number the text lacks keeps its default (4 left, 3 right).
            int left = 4, right = 3, value = 0;
            std::istringstream mask(options.anaglyphMask);
            // Read through value because a failed extraction stores 0 and would overwrite the
            // default. "2 5" gives left 2 and right 5, "2" gives 2 and 3, and an empty text keeps
            // 4 and 3.
            if (mask >> value) {
                left = value;
                if (mask >> value)
                    right = value;
            }
            renderWindow->SetAnaglyphColorMask(left, right);
        } else {
            // One eye per rendering: the image loop renders the two in turn.
            renderWindow->SetStereoTypeToCrystalEyes();
            if (options.stereoEye != 0)
                renderWindow->SetStereoTypeToLeft();
            else
                renderWindow->SetStereoTypeToRight();
        }
        renderWindow->StereoUpdate();
    }

    // The scene is framed as the first rendering frames it (a renderer
    // resets the camera it creates). Text props such as the colour bar settle
    // their layout only on a second drawing, so a scene with them is drawn
    // here; any other is drawn once, with the view's camera, when it is saved.
    if (renderer->GetActors2D()->GetNumberOfItems() > 0) {
        const DriverAllocations driver;
        renderWindow->Render();
    } else {
        renderer->ResetCamera();
    }
    framedCamera_ = vtkSmartPointer<vtkCamera>::New();
    // A deep copy, because setCamera is about to change the active camera itself.
    framedCamera_->DeepCopy(renderer->GetActiveCamera());
    setCamera(nullptr);
    return !cameraRefused_;
}

// Call it after setUpScene, so that the axes pick their edges for the view's camera and are not
// counted among the 2D props tested there. The bounds are copied because a caller's array may be
// local, as in finishGridScene.
void Pipe::finishScene(vtkDataSet* data, const double* bounds)
{
    axesData_ = data;
    std::copy(bounds, bounds + 6, axesBounds_.begin());
    placeAxes();
}

void Pipe::placeAxes()
{
    for (const vtkSmartPointer<vtkProp>& prop : axesProps_)
        renderer->RemoveViewProp(prop);
    axesProps_.clear();
    if (!options.showAxes || !axesData_)
        return;
    vtkPropCollection* props = renderer->GetViewProps();
    // Counted after the old axes are removed. setAxes is virtual and may add several props; new
    // ones go to the end of the list, so with 3 props before and 4 after, index 3 is recorded for
    // the next removal.
    const int before = props->GetNumberOfItems();
    setAxes(axesData_, axesBounds_.data());
    for (int i = before; i < props->GetNumberOfItems(); ++i)
        axesProps_.emplace_back(vtkProp::SafeDownCast(props->GetItemAsObject(i)));
}

bool Pipe::turnToView(const QuarnoServerOptions& view)
{
    if (!framedCamera_ || !renderer || !renderWindow)
        return false;
    // A camera on its focal point is refused by the pipe built in this
    // one's place.
    double position[3];
    if (!cameraHasDirection(view, framedCamera_, position))
        return false;
    // Only these fields follow the new view. The set flags, view angle, clipping range and stereo
    // settings stay as the pipe was built with, so the views of one scene have to agree on them.
    options.viewIndex = view.viewIndex;
    options.outputName = view.outputName;
    options.camAzimuth = view.camAzimuth;
    options.camElevation = view.camElevation;
    options.zoom = view.zoom;
    options.camPos = view.camPos;
    options.camFocalPoint = view.camFocalPoint;
    options.camRoll = view.camRoll;
    // Also restores the view angle: a second view at zoom 2 starts from 30 degrees again and gets
    // 15, not 7.5.
    renderer->GetActiveCamera()->DeepCopy(framedCamera_);
    setCamera(nullptr);
    placeAxes();
    return true;
}

void Pipe::finishGridScene(vtkImageData* grid)
{
    const double bounds[6] = {0.0, options.compSize[0], 0.0, options.compSize[1],
                              0.0, options.compSize[2]};
    // setAxes takes its labels from these options, so they are replaced before finishScene runs.
    options.xField = "X";
    options.yField = "Y";
    options.zField = "Z";
    finishScene(grid, bounds);
}

vtkSmartPointer<vtkFloatArray> Pipe::readGridField(const std::string& name, int column,
                                                   vtkImageData* grid)
{
    vtkSmartPointer<vtkFloatArray> field;
    {
        PipeColumns columns(options, errors);
        field = columns.read(name, column);
        columns.close();
    }
    if (!field)
        return nullptr;
    // A cell size that is not positive (a table handed over without its
    // sizes) counts as one cell unit.
    std::array<double, 3> spacing = options.cellSize;
    // The negated test also catches NaN: sizes (0.5, 0, -2) become (0.5, 1, 1).
    for (double& size : spacing) {
        if (!(size > 0.0))
            size = 1.0;
    }
    // Extents include both ends, so 1 to 64 is 64 points. Scalars are matched to points by index
    // with x running fastest, so the field needs nx * ny * nz values in that order.
    grid->SetExtent(1, static_cast<int>(options.compSize[0]), 1,
                    static_cast<int>(options.compSize[1]), 1,
                    static_cast<int>(options.compSize[2]));
    grid->SetSpacing(spacing.data());
    grid->GetPointData()->SetScalars(field);
    return field;
}

std::string Pipe::saveImageAsPng(int index)
{
    if (!connectDisplay())
        return "";
    // Built before outputName is shortened below, so the file name sees the whole value.
    const std::string name = pngFileName(options.outputName, options.noDefault == "yes", index);
    if (options.outputName.find('/') != std::string::npos)
        options.outputName = getName(options.outputName);

    // The filter renders the window once more, with the view's camera.
    vtkNew<vtkWindowToImageFilter> window;
    window->SetInput(renderWindow);
    window->SetScale(1);
    {
        const DriverAllocations driver;
        window->Update();
    }
    vtkNew<vtkPNGWriter> writer;
    writer->SetInputConnection(window->GetOutputPort());
    // Encoding in memory means a failed encoder is noticed before any file is opened. The result
    // belongs to the writer, which lives until this method returns.
    writer->WriteToMemoryOn();
    writer->Write();
    vtkUnsignedCharArray* png = writer->GetResult();
    if (writer->GetErrorCode() != 0 || !png || png->GetNumberOfValues() == 0) {
        errors << "Cannot write image " << name << ": the PNG encoder failed" << std::endl;
        return "";
    }
    // Written whole or not at all: an older file of that name stays until
    // the new one is complete.
    OutputFile file;
    // The first step to fail skips the rest, so a single message covers whichever it was.
    if (!file.open(name) ||
        !file.write(png->GetPointer(0), static_cast<std::size_t>(png->GetNumberOfValues())) ||
        !file.commit()) {
        errors << "Cannot write image " << name << ": " << file.reason() << std::endl;
        file.discard();
        return "";
    }
    return name;
}

} // namespace quarno
