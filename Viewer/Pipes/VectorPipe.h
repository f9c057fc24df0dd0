#ifndef QUARNO_VECTORPIPE_H
#define QUARNO_VECTORPIPE_H

// A vector field at the rows of a table: at each point (xField, yField,
// zField) a line or an arrow turned along (vxField, vyField, vzField).
// Glyphs are scaled by vectorScaleFactor (none given: length 1) times, by
// vectorScale, 1 (-1), the magnitude (1) or the colour value (0). Colour is
// the colour scalar's value or, when none is named, the vector magnitude,
// whose colour bar is titled "Vector magnitude". The window is always
// 1024 x 731, whatever imageSize says.
//
// Reads the six columns, then the colour scalar when named, from memory or
// the data file (PipeColumns); a column that cannot be read fails the view
// (-1 after one line).

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/Pipe.h"

class vtkActor;
class vtkGlyph3D;
class vtkPolyDataMapper;

namespace quarno {

class VectorPipe : public Pipe {
public:
    VectorPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~VectorPipe() override;

    int createPipe() override;
    void destroyAll() override;

    // The glyph filter of the view (after createPipe), for inspection.
    vtkGlyph3D* glyphFilter() const;

private:
    void setLookupTable();

    vtkSmartPointer<vtkGlyph3D> glyph;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    std::array<double, 2> xRange = {0.0, 0.0};
    std::array<double, 2> yRange = {0.0, 0.0};
    std::array<double, 2> zRange = {0.0, 0.0};
    std::array<float, 2> colorRange = {0.0f, 0.0f};
};

} // namespace quarno

#endif
