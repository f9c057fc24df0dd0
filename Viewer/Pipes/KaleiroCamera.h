#ifndef QUARNO_KALEIROCAMERA_H
#define QUARNO_KALEIROCAMERA_H

// The camera that the ray-tracer camera pipeline computes by letting VTK
// frame a sample of the points; the image loop copies position, focal point,
// view up and view angle into the record that the ray-tracer receives.
// Distances in the table's units, the angle in degrees.

#include <array>

namespace quarno {

struct KaleiroCamera {
    std::array<double, 3> position = {0.0, 0.0, 0.0};
    std::array<double, 3> focalPoint = {0.0, 0.0, 0.0};
    std::array<double, 3> viewUp = {0.0, 0.0, 0.0};
    double reserved = 0.0;
    double viewAngle = 0.0;
    double nearClip = 0.0;
    double farClip = 0.0;
};

} // namespace quarno

#endif
