#ifndef QUARNO_SPLATSUPPORT_H
#define QUARNO_SPLATSUPPORT_H

// What the two splatting pipes (smoothed points, image data) share: the
// points of the three coordinate columns, with the points pipeline's scale
// rule, and writing a splatted volume as VTK XML image data.

#include <vtkSmartPointer.h>

#include <array>
#include <iosfwd>
#include <string>

#include "Record/QuarnoServerOptions.h"

class vtkImageData;
class vtkPolyData;

namespace quarno {

struct SplatInput {
    vtkSmartPointer<vtkPolyData> points;
    // The coordinate columns' ranges as read, before any scaling.
    std::array<double, 2> xRange = {0.0, 0.0};
    std::array<double, 2> yRange = {0.0, 0.0};
    std::array<double, 2> zRange = {0.0, 0.0};
};

// The rows as points, each axis stretched to 10 units when scale is "yes";
// rows that cannot be drawn are left out (keepDrawableRows). False after
// one line when a column cannot be read or no row can be drawn.
bool readSplatPoints(const QuarnoServerOptions& options, std::ostream& errors, SplatInput& input);

// Writes image as fileName, whole or not at all (an older file of that
// name stays until the new one is complete); false after one line.
bool writeImageData(vtkImageData* image, const std::string& fileName, std::ostream& errors);

} // namespace quarno

#endif
