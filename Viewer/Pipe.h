#ifndef QUARNO_PIPE_H
#define QUARNO_PIPE_H

// A viewer pipeline: one object renders one view (one stereo pass of one
// view). The image loop constructs the pipe chosen for the view with a copy
// of the options, names the display it draws on, calls createPipe, saves the
// window with saveImageAsPng, calls destroyAll and deletes the pipe through
// this base.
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

#include <iosfwd>
#include <string>

#include "KaleiroCamera.h"
#include "PrivateDisplay.h"
#include "QuarnoServerOptions.h"

class vtkCamera;
class vtkDataObject;
class vtkDataSet;
class vtkLookupTable;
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
    void setCamera(KaleiroCamera* camera);
    // The outline-corner box of data, transparent unless showBox is set.
    void setBoundingBox(vtkDataObject* data);
    // A horizontal scalar bar of lookupTable, titled with colorScalar.
    void colorBar();

    // Common scene set-up after the pipe's own props: background, window
    // size and name, stereo, the first rendering and the camera.
    void setUpScene();
    // Axes through setAxes over bounds when showAxes is set.
    void finishScene(vtkDataSet* data, const double* bounds);

    QuarnoServerOptions options;
    vtkCamera* activeCamera = nullptr; // the renderer's, not owned
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<vtkRenderWindow> renderWindow;
    vtkSmartPointer<vtkLookupTable> lookupTable;
    std::ostream& errors;

private:
    // The window's connection; the destructor closes it after the window.
    DisplayConnection display_;
};

} // namespace quarno

#endif
