#ifndef QUARNO_KALEIRO_DEVICE_RENDERING_H
#define QUARNO_KALEIRO_DEVICE_RENDERING_H

// The stand-alone program's road to the device: one scene rendered on CUDA
// device device (the GPU pass of cu_device.h, inside the timer section
// "CUDA"). Absorption must equal emission ("CUDA only supported for A==E so
// far"). A build without the device path has no device to choose, and
// refuses the call.

#include <vector>

#include "support/arr.h"
#include "support/colour.h"
#include "support/datatypes.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "scene/anything_map.h"
#include "readers/particle_sim.h"

namespace quarno {

void device_rendering(int device, paramfile& params, std::vector<particle_sim>& particles,
                      arr2<COLOUR>& pic, const vec3& campos, const vec3& lookat, const vec3& sky,
                      std::vector<COLOURMAP>& maps, float32 brightness);

} // namespace quarno

#endif
