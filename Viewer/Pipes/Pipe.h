#ifndef QUARNO_PIPE_H
#define QUARNO_PIPE_H

// A viewer pipeline: one object renders one view (one stereo pass of one
// view), or a run of views of one scene that differ only in camera. The
// image loop constructs the pipe chosen for the view with a copy of the
// options, names the display it draws on, calls createPipe and saves the
// window with saveImageAsPng; for each further view of the same scene it
// calls turnToView and saves again; then it calls destroyAll and deletes
// the pipe through this base.
//
// The base owns what every pipe shares: its own copy of the options (changes
// to it end with the pipe, except through the three shared camera arrays,
// which carry the last camera from one view to the next), the renderer, the
// off-screen render window and the lookup table, the camera rules, the box,
// colour bar and axes, the common scene set-up and the PNG output. The
// renderer, window and table are released once, when the pipe is deleted
// (after its image was saved); a derived pipe releases its own VTK objects
// in destroyAll, and its destructor releases none of them a second time.
//
// Messages go to the stream the pipe is given, never to the process's own.

#include <vtkSmartPointer.h>

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "Pipes/KaleiroCamera.h"
#include "Display/PrivateDisplay.h"
#include "Record/QuarnoServerOptions.h"

class vtkCamera;
class vtkDataObject;
class vtkDataSet;
class vtkFloatArray;
class vtkImageData;
class vtkLookupTable;
class vtkProp;
class vtkRenderWindow;
class vtkRenderer;

namespace quarno {

class Pipe {
public:
    virtual ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Builds and renders the scene: 0 on success, negative for a failed view
    // (after one message line).
    virtual int createPipe() { return 0; }
    // Releases the VTK objects the pipe keeps for its view.
    virtual void destroyAll() {}
    virtual int readData() { return 1; }
    // Fills camera with the camera of the view; 0 on success.
    virtual int getCamera(KaleiroCamera* camera);
    // Cube axes for data over bounds {xmin, xmax, ymin, ymax, zmin, zmax}.
    virtual void setAxes(vtkDataSet* data, const double* bounds);

    // The render window draws on this display (before createPipe); false
    // after one message line when the display does not answer.
    bool useDisplay(const std::string& displayName);
    // The render window draws on this display, taken when the window first
    // draws (setUpScene or saveImageAsPng), so that a server still starting
    // up is waited for only then. The display outlives the pipe.
    void useDisplay(PendingDisplay& display) { pending_ = &display; }

    // Turns the scene of the last createPipe to a view that differs from the
    // one saved only in camera and file name (view index, azimuth,
    // elevation, zoom, camera position, focal point and roll, output name):
    // the camera goes back to where the scene framed it and takes the view's
    // camera, and the axes follow. A new window, renderer and pipeline for
    // each view would draw the same pixels at the cost of a new drawing
    // context and a new pass over the data. False, with nothing changed,
    // when there is no framed scene to turn (the caller builds a new pipe).
    bool turnToView(const QuarnoServerOptions& view);

    // Writes the window as a PNG file named after the options and the view
    // index; returns the file name, or "" after one message line when no
    // file was written (nothing partial is left).
    std::string saveImageAsPng(int index);

    const QuarnoServerOptions& pipeOptions() const { return options; }

protected:
    // Derived constructors call constructVTK and then create their own
    // objects.
    Pipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);

    void constructVTK();
    void destroyVTK();

    // The camera options and the view of viewIndex on the active camera;
    // the camera used goes to the shared arrays and, when given, to camera.
    // A view's camera (no record) that would stand on its focal point is
    // refused with one line: the camera is left as it was and setUpScene
    // reports the failure.
    void setCamera(KaleiroCamera* camera);
    // The outline-corner box of data, transparent unless showBox is set.
    void setBoundingBox(vtkDataObject* data);
    // A horizontal scalar bar of lookupTable, titled with colorScalar.
    void colorBar();

    // Common scene set-up after the pipe's own props: background, window
    // size and name, stereo, the first rendering and the camera. False when
    // there is no display or the camera was refused (the view fails).
    bool setUpScene();
    // Axes through setAxes over bounds when showAxes is set.
    void finishScene(vtkDataSet* data, const double* bounds);

    // finishScene for a volume table's grid: axes labelled X, Y, Z over
    // 0..nx, 0..ny, 0..nz.
    void finishGridScene(vtkImageData* grid);

    // The field of a volume table on its grid (nx x ny x nz points from
    // compSize, cell sizes as spacing): the field read by name or column,
    // set as the grid's scalars. nullptr after one line when it cannot be
    // read.
    vtkSmartPointer<vtkFloatArray> readGridField(const std::string& name, int column,
                                                 vtkImageData* grid);

    QuarnoServerOptions options;
    vtkCamera* activeCamera = nullptr; // the renderer's, not owned
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<vtkRenderWindow> renderWindow;
    vtkSmartPointer<vtkLookupTable> lookupTable;
    std::ostream& errors;

private:
    // Whether the camera options of o, applied to a camera now at base's
    // position and focal point (the view before's where a value is unset),
    // leave the two apart; the position it would take goes to position.
    static bool cameraHasDirection(const QuarnoServerOptions& o, vtkCamera* base,
                                   double* position);

    // Adds the axes over the scene's data (when showAxes is set) in place of
    // the ones a view before had: the axes pick their edges for one camera.
    void placeAxes();

    // Connects the window to the pending display unless it has a display
    // already; false after one line when there is none.
    bool connectDisplay();

    // The window's connection; the destructor closes it after the window.
    DisplayConnection display_;
    PendingDisplay* pending_ = nullptr; // not owned
    // The camera as the scene framed it, before any view turned it.
    vtkSmartPointer<vtkCamera> framedCamera_;
    vtkSmartPointer<vtkDataSet> axesData_;
    std::array<double, 6> axesBounds_ = {};
    std::vector<vtkSmartPointer<vtkProp>> axesProps_;
    bool cameraRefused_ = false;
};

} // namespace quarno

#endif
