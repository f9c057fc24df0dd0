// The device queries of a build without the CUDA rendering path: no device,
// so every scene is rendered on the host.

#include "program/device_rendering.h"
#include "program/kaleiro_program.h"
#include "support/error_handling.h"

namespace quarno {

int check_device(int) { return 0; }

void print_device_info(int, int) {}

void device_rendering(int, paramfile&, std::vector<particle_sim>&, arr2<COLOUR>&, const vec3&,
                      const vec3&, const vec3&, std::vector<COLOURMAP>&, float32)
{
    VELMAR_FAIL("cuda/device_host", "this kaleiro was built without the CUDA rendering path");
}

} // namespace quarno
