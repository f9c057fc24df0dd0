#ifndef QUARNO_KALEIRO_CU_SETUP_H
#define QUARNO_KALEIRO_CU_SETUP_H

// The host side of a GPU pass's set-up: the parameter block the kernels read
// from constant memory, and the colour maps flattened into the device's
// table. Nothing here touches a device, so all of it is checked before any
// device work starts.
//
// Keys read: ptypes (1), intensity_min<t>, intensity_max<t>, color_min<t>,
// color_max<t> (required: the scene maker stores them), xres (800), yres
// (xres), fov (45), projection (true), minrad_pix (1), zmax (1e23), zmin (0),
// brightness<t> (1), color_is_vector<t>, color_log<t>, intensity_log<t>
// (false), cuda_doLogs (true when absent).

#include <vector>

#include "cuda/cu_records.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "scene/anything_map.h"
#include "readers/particle_sim.h"

namespace quarno {

// The number of particle types of a GPU pass: ptypes, refused unless it is
// 1 to kCuMaxTypes.
int cuParticleTypes(paramfile& params);

// The camera, projection, range and splat fields of para. Normalises sky in
// place. The view frame is single precision: world point P maps to (right .
// (P - campos), up . (P - campos), view . (P - campos)), as on the host. An
// orthographic set-up prints the width of the view (" Field of fiew: ").
void getCuTransformParams(cu_param& para, paramfile& params, const vec3& campos,
                          const vec3& lookat, vec3& sky);

// The whole parameter block: getCuTransformParams, the depth limits and the
// per-type brightness and flags; brightness multiplies every type's.
// doLogs tells whether the logarithm kernel is to run.
cu_param makeCuParams(paramfile& params, const vec3& campos, const vec3& lookat, vec3& sky,
                      float brightness, bool& doLogs);

// The colour maps of ptypes types in device form: every type's points in
// ascending position, one type after another, and each type's first index.
// A colour-vector type's map is empty and adds no points. Refused: a number
// of maps other than ptypes, an empty map of a colour-mapped type, more
// points than the device table holds.
struct FlatColourMaps {
    std::vector<cu_color_map_entry> entries;
    std::vector<int> starts;
};
FlatColourMaps flattenColourMaps(int ptypes, std::vector<COLOURMAP>& maps,
                                 const std::vector<bool>& colourVector);

// Refuses the first particle whose type is not below ptypes: the device
// indexes its per-type tables with the type.
void checkParticleTypes(const std::vector<particle_sim>& particles, int ptypes);

} // namespace quarno

#endif
