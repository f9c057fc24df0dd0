#ifndef QUARNO_POINTSPIPE_H
#define QUARNO_POINTSPIPE_H

// The default pipeline: the rows of the table as a point cloud on three
// coordinate columns (xField, yField, zField). Each row is a one-pixel
// vertex or, below 1000 rows, a glyph (sphere, cone, cylinder, cube) whose
// size may follow a radius or height column. Points take one colour
// (oneColor) or the colours of a scalar column (colorScalar) through the
// chosen colour table, with a colour bar when showLut is set; scale "yes"
// stretches each axis to 10 units. The scene has the base's box, optional
// axes titled with the column names, the view's camera and the common set-up.
//
// Reads: the three coordinate columns, then the radius, height and colour
// columns in use, from memory or the data file (PipeColumns). Fails (-1,
// one message line) when a column cannot be read; the view is then lost.
// Changes to color, colorTableIndex, colorScalar, showLut, logScale and
// opacity stay in the pipe's copy of the options.

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/Pipe.h"

class vtkActor;
class vtkConeSource;
class vtkCubeSource;
class vtkCylinderSource;
class vtkFloatArray;
class vtkGlyph3D;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkSphereSource;

namespace quarno {

class PointsPipe : public Pipe {
public:
    PointsPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~PointsPipe() override;

    int createPipe() override;
    void destroyAll() override;

    // points from the three coordinate arrays, normalised when scale is
    // "yes" (each axis spans 10 units); the ranges must be set first.
    bool SetXYZ(vtkFloatArray* x, vtkFloatArray* y, vtkFloatArray* z);

private:
    void setGlyphs();
    void setLookupTable();
    void setResolution();
    void setRadius();

    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkGlyph3D> glyph;
    vtkSmartPointer<vtkSphereSource> sphereSource;
    vtkSmartPointer<vtkConeSource> coneSource;
    vtkSmartPointer<vtkCylinderSource> cylinderSource;
    vtkSmartPointer<vtkCubeSource> cubeSource;
    vtkSmartPointer<vtkPoints> points;
    // The coordinate columns' ranges as read, before any scaling.
    std::array<double, 2> xRange = {0.0, 0.0};
    std::array<double, 2> yRange = {0.0, 0.0};
    std::array<double, 2> zRange = {0.0, 0.0};
};

} // namespace quarno

#endif
