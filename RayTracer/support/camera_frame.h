#ifndef QUARNO_KALEIRO_CAMERA_FRAME_H
#define QUARNO_KALEIRO_CAMERA_FRAME_H

// The camera frame shared by the host pass and the booster's camera pass.

#include "support/vec3.h"
#include "support/transform.h"

namespace quarno {

// World to camera coordinates: camera z along the view (look-at minus
// camera), x = sky x z, y = z x x, all normalised, the frame's entries
// rounded to float32; a world point p maps to (x . (p - campos), y . (p -
// campos), z . (p - campos)). A frame without axes (camera at the look-at
// point, sky zero or along the view) fails with "degenerate matrix in
// TRANSMAT::Inverse()".
TRANSFORM cameraFromWorld(const vec3& campos, const vec3& lookat, vec3 sky);

} // namespace quarno

#endif
