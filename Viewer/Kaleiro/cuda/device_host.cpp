// The device queries of a build without the CUDA rendering path: no device,
// so every scene is rendered on the host.

#include "cuda/kaleiro_program.h"

namespace quarno {

int check_device(int) { return 0; }

void print_device_info(int, int) {}

} // namespace quarno
