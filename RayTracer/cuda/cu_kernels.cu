// The device kernels of the GPU pass, their launches and the constant
// tables they read. All device code that reads the constant tables lives in
// this one unit: constant memory is per unit without relocatable device
// code.

#include <cuda_runtime.h>

#include <string>

#include "cuda/cu_device.h"
#include "cuda/cu_kernel_math.h"
#include "cuda/cu_tile_render.h"
#include "support/error_handling.h"

namespace quarno {

namespace {

const char kUnit[] = "cuda/cu_kernels";

__constant__ cu_param dparams;
__constant__ cu_color_map_entry dmap[kCuMaxMapEntries];
__constant__ int ptype_points[kCuMaxTypeStarts];

// A launch the runtime refuses would otherwise leave its output as it was
// without a word.
void checkLaunch(const char* kernel)
{
    const cudaError_t err = cudaGetLastError();
    if (err != cudaSuccess)
        VELMAR_FAIL(kUnit, std::string("launch of ") + kernel + " failed: " +
                               cudaGetErrorString(err));
}

dim3 toDim3(const LaunchDims& d) { return dim3(d.x, d.y, d.z); }

// A cache preference is a hint: one the device does not take is no failure,
// and must not be taken for the launch's.
template <typename Kernel> void preferCache(Kernel kernel, cudaFuncCache preference)
{
    if (cudaFuncSetCacheConfig(kernel, preference) != cudaSuccess)
        cudaGetLastError();
}

__global__ void k_range(int nP, cu_particle_sim* p)
{
    const int m = blockIdx.x * blockDim.x + threadIdx.x;
    if (m < nP)
        rangeParticle(p[m], dparams);
}

__global__ void k_process(cu_particle_sim* p, int* p_active, int n, int mapSize, int types,
                          CuTileGeometry g)
{
    const int m = blockIdx.x * blockDim.x + threadIdx.x;
    if (m < n)
        p_active[m] = processParticle(p[m], dparams, dmap, mapSize, ptype_points, types, g);
}

__global__ void k_renderC3(int n, const cu_particle_sim* part, int* index)
{
    const int m = blockIdx.x * blockDim.x + threadIdx.x;
    if (m < n)
        index[m] = pointLikePixel(part[m], dparams);
}

// One block per occupied tile; see cu_tile_render.h for the steps.
__global__ void k_render1(const cu_particle_sim* part, const int* tileId, const int* tilepart,
                          cu_color* pic, cu_color* pic1, cu_color* pic2, cu_color* pic3,
                          CuTileGeometry g)
{
    extern __shared__ cu_color Btile[];
    __shared__ TileBatch batch;
    __shared__ int local_chunk_length, end;
    const int k = threadIdx.x, bs = blockDim.x, b = blockIdx.x;
    if (k == 0) {
        local_chunk_length = tilepart[b] - (b > 0 ? tilepart[b - 1] : 0);
        end = tilepart[b] - 1;
    }
    __syncthreads();
    const TileBlock blk = tileBlockOf(tileId[b], g);
    tileClear(k, bs, Btile, blk.bufWidth * blk.bufHeight);
    __syncthreads();
    for (int done = 0; done < local_chunk_length;) {
        const int fill = tileLoadSlot(k, bs, part, end, done, local_chunk_length, dparams, batch);
        __syncthreads();
        for (int j = 0; j < fill; ++j) {
            tileSplatPixel(k, batch.slot[j], blk, Btile);
            __syncthreads();
        }
        done += fill;
    }
    const int xres = dparams.xres, yres = dparams.yres;
    tileWriteInterior(k, bs, g, blk, Btile, pic, xres, yres);
    __syncthreads();
    tileWriteStripsY(k, bs, g, blk, Btile, pic1, xres, yres);
    __syncthreads();
    tileWriteStripsX(k, bs, g, blk, Btile, pic2, xres, yres);
    __syncthreads();
    tileWriteCorner(k, g, blk, Btile, pic3, xres, yres);
}

// One record per pixel after the merge, so no two threads share a pixel.
// Grid-stride, so that any count fits one launch.
__global__ void k_addC3(int nC3, const int* index, const cu_particle_sim* part, cu_color* pic)
{
    for (int m = blockIdx.x * blockDim.x + threadIdx.x; m < nC3; m += gridDim.x * blockDim.x)
        subtractColour(pic[index[m]], part[m].e);
}

__global__ void k_add_images(int n, cu_color* pic, const cu_color* pic1, const cu_color* pic2,
                             const cu_color* pic3)
{
    for (int m = blockIdx.x * blockDim.x + threadIdx.x; m < n; m += gridDim.x * blockDim.x)
        pic[m] = sumImages(pic[m], pic1[m], pic2[m], pic3[m]);
}

// The policy's shape for n items, its grid capped at the device's limit for
// the grid-stride kernels.
dim3 cappedGrid(const CuPolicy& policy, int n, dim3* block)
{
    LaunchDims g, b;
    policy.GetDimsBlockGrid(n, &g, &b);
    *block = toDim3(b);
    if (g.x > unsigned(policy.GetMaxGridSize()))
        g.x = unsigned(policy.GetMaxGridSize());
    return toDim3(g);
}

} // namespace

void cu_range(int nP, cu_gpu_vars* pgv)
{
    if (nP < 1)
        return;
    LaunchDims g, b;
    pgv->policy->GetDimsBlockGrid(nP, &g, &b);
    k_range<<<toDim3(g), toDim3(b)>>>(nP, pgv->d_particles);
    checkLaunch("k_range");
}

void cu_process(int n, cu_gpu_vars* pgv, const CuTileGeometry& geometry)
{
    if (n < 1)
        return;
    LaunchDims g, b;
    pgv->policy->GetDimsBlockGrid(n, &g, &b);
    preferCache(k_process, cudaFuncCachePreferL1);
    k_process<<<toDim3(g), toDim3(b)>>>(pgv->d_particles, pgv->d_active, n, pgv->colormap_size,
                                         pgv->colormap_ptypes, geometry);
    checkLaunch("k_process");
}

void cu_indexC3(int nP, int nC3, cu_gpu_vars* pgv)
{
    if (nC3 < 1)
        return;
    LaunchDims g, b;
    pgv->policy->GetDimsBlockGrid(nC3, &g, &b);
    k_renderC3<<<toDim3(g), toDim3(b)>>>(nC3, pgv->d_particles + (nP - nC3), pgv->d_index);
    checkLaunch("k_renderC3");
}

void cu_addC3(int nC3, const int* index, const cu_particle_sim* merged, cu_gpu_vars* pgv)
{
    if (nC3 < 1)
        return;
    dim3 block;
    const dim3 grid = cappedGrid(*pgv->policy, nC3, &block);
    const cudaError_t err = cudaDeviceSynchronize();
    if (err != cudaSuccess)
        VELMAR_FAIL(kUnit, std::string("device failure before the point-like particles: ") +
                               cudaGetErrorString(err));
    k_addC3<<<grid, block>>>(nC3, index, merged, pgv->d_pic);
    checkLaunch("k_addC3");
}

void cu_render1(int grid, int block, cu_gpu_vars* pgv, const CuTileGeometry& g)
{
    const std::size_t shared = std::size_t(pgv->policy->GetTileBufferBytes());
    preferCache(k_render1, cudaFuncCachePreferShared);
    k_render1<<<grid, block, shared>>>(pgv->d_particles, pgv->d_tileId, pgv->d_tilepart,
                                        pgv->d_pic, pgv->d_pic1, pgv->d_pic2, pgv->d_pic3, g);
    checkLaunch("k_render1");
}

void cu_add_images(int n, cu_gpu_vars* pgv)
{
    if (n < 1)
        return;
    dim3 block;
    const dim3 grid = cappedGrid(*pgv->policy, n, &block);
    preferCache(k_add_images, cudaFuncCachePreferL1);
    k_add_images<<<grid, block>>>(n, pgv->d_pic, pgv->d_pic1, pgv->d_pic2, pgv->d_pic3);
    checkLaunch("k_add_images");
}

void cu_upload_params(const cu_param& para)
{
    const cudaError_t err = cudaMemcpyToSymbol(dparams, &para, sizeof(cu_param));
    if (err != cudaSuccess)
        VELMAR_FAIL(kUnit, std::string("Device Malloc: parameters allocation error! (") +
                               cudaGetErrorString(err) + ")");
}

void cu_upload_colormap(const cu_colormap_info& info)
{
    // Sizes were checked when the maps were flattened; checked again here
    // because an upload past the table would write beyond constant memory.
    if (info.mapSize < 0 || info.mapSize > kCuMaxMapEntries || info.ptypes < 1 ||
        info.ptypes > kCuMaxTypeStarts)
        VELMAR_FAIL(kUnit, "colour table does not fit the device's tables");
    cudaError_t err = cudaSuccess;
    if (info.mapSize > 0)
        err = cudaMemcpyToSymbol(dmap, info.map, sizeof(cu_color_map_entry) * info.mapSize);
    if (err == cudaSuccess)
        err = cudaMemcpyToSymbol(ptype_points, info.ptype_points, sizeof(int) * info.ptypes);
    if (err != cudaSuccess)
        VELMAR_FAIL(kUnit, std::string("colour map upload failed: ") + cudaGetErrorString(err));
}

} // namespace quarno
