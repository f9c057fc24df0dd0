#ifndef QUARNO_KALEIRO_CU_DEVICE_H
#define QUARNO_KALEIRO_CU_DEVICE_H

// The device layer of the GPU pass (GPU build only): set-up and tear-down of
// a pass, the chunk drawing, the collection of the device image and the
// kernel launches. Every failed allocation, copy or launch is reported and
// thrown as VelmarError with the runtime's reason; cuda_rendering ends the
// pass (cu_end) before the failure leaves it.

#include <cstdint>
#include <vector>

#include "cuda/cu_kernel_math.h"
#include "cuda/cu_policy.h"
#include "cuda/cu_records.h"
#include "cuda/cu_setup.h"
#include "support/arr.h"
#include "support/colour.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "scene/anything_map.h"
#include "readers/particle_sim.h"

namespace quarno {

// What the policy needs of device dev, from the runtime.
DeviceLimits queryDeviceLimits(int dev);

// Selects device devID, checks the parameter block (makeCuParams), then
// allocates the chunk buffers for nP particles, the four images (cleared)
// and the two tile arrays, and uploads the parameter block. pgv must be
// zero-filled with its policy set.
void cu_init(int devID, int64 nP, int ntiles, cu_gpu_vars* pgv, paramfile& params,
             const vec3& campos, const vec3& lookat, vec3& sky, float brightness, bool& doLogs);

// Uploads flattened colour maps to the device's colour table.
void cu_init_colormap(const cu_colormap_info& info, cu_gpu_vars* pgv);

// Copies n host particles to the device's particle buffer.
void cu_copy_particles_to_device(const cu_particle_sim* h_pd, int n, cu_gpu_vars* pgv);

// Frees every buffer set in pgv (clearing its pointer), deletes the policy
// and resets the device. Never throws.
void cu_end(cu_gpu_vars* pgv);

// Draws one chunk of n particles: the tile and point-like particles into the
// device images, the particles too large for a tile (or centred outside the
// image) on the host into chunkImage, which afterwards holds exactly those
// (all 0 when there are none). Returns the particles drawn.
int cu_draw_chunk(const particle_sim* particles, int n, arr2<COLOUR>& chunkImage,
                  cu_gpu_vars* pgv, bool a_eq_e, double grayabsorb, int xres, int yres,
                  bool doLogs);

// Adds what the device images have accumulated over the pass to pic.
void add_device_image(arr2<COLOUR>& pic, cu_gpu_vars* pgv, int xres, int yres);

// Kernel launches.
void cu_range(int nP, cu_gpu_vars* pgv);
void cu_process(int n, cu_gpu_vars* pgv, const CuTileGeometry& g);
void cu_indexC3(int nP, int nC3, cu_gpu_vars* pgv);
// Grid-stride, so the pixel count of the image needs no launch-shape check.
void cu_addC3(int nC3, const int* index, const cu_particle_sim* merged, cu_gpu_vars* pgv);
void cu_render1(int grid, int block, cu_gpu_vars* pgv, const CuTileGeometry& g);
void cu_add_images(int n, cu_gpu_vars* pgv);
// Constant-memory uploads.
void cu_upload_params(const cu_param& para);
void cu_upload_colormap(const cu_colormap_info& info);

// One scene on device device: particles (unchanged on the host) into image
// (xres x yres, overwritten), chunk by chunk within the device's memory.
// Refused before any device work: more than kCuMaxTypes types, too many
// colour-map points, a particle type not below ptypes, bad tile settings,
// missing range keys; a device whose memory cannot hold the images fails
// with "Graphics memory setting error".
void cuda_rendering(int device, arr2<COLOUR>& image, std::vector<particle_sim>& particles,
                    const vec3& campos, const vec3& lookat, vec3& sky,
                    std::vector<COLOURMAP>& colourMaps, float brightness, paramfile& params);

} // namespace quarno

#endif
