#ifndef QUARNO_KALEIROPIPECAMERA_H
#define QUARNO_KALEIROPIPECAMERA_H

// The camera of a ray-tracer image: the table's mirror (CameraMirror.h) is
// drawn once off screen, one cell holding every point, in a 792 x 566 window
// with the table's box, so that VTK frames it as it would frame the table;
// the view's camera options are then applied and the camera read back into
// a KaleiroCamera. Nothing is saved; the pipe's renderer and window are
// released by getCamera, so a pipe serves one image.
//
// A table whose columns cannot be read gives an empty mirror (after one
// message line): the camera is then VTK's for an empty scene.

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/CameraMirror.h"
#include "Pipes/Pipe.h"

class vtkActor;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;

namespace quarno {

class KaleiroPipeCamera : public Pipe {
public:
    KaleiroPipeCamera(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~KaleiroPipeCamera() override;

    // Draws nothing: the image is the ray-tracer's.
    int createPipe() override { return 0; }
    // Mirror, scene, one rendering, read-back; 0 in every case.
    int getCamera(KaleiroCamera* camera) override;

    const CameraMirror& mirror() const { return mirror_; }

private:
    void vtkCameraData(KaleiroCamera* camera);
    // The mirror's points, each axis stretched to 10 units when scale is
    // "yes" (the option setter leaves it off in ray-tracer mode).
    void SetXYZ(vtkFloatArray* x, vtkFloatArray* y, vtkFloatArray* z);

    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPoints> points;
    std::array<double, 2> xRange = {0.0, 0.0};
    std::array<double, 2> yRange = {0.0, 0.0};
    std::array<double, 2> zRange = {0.0, 0.0};
    CameraMirror mirror_;
    MirrorRandom random_;
};

} // namespace quarno

#endif
