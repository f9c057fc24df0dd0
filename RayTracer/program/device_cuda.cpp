// The device queries and the device road of the GPU build.

#include <cuda_runtime.h>

#include <cstdio>
#include <iostream>

#include "cuda/cu_device.h"
#include "program/device_rendering.h"
#include "cuda/device_report.h"
#include "program/kaleiro_program.h"
#include "support/error_handling.h"
#include "support/walltimer.h"

namespace quarno {

int check_device(int rank)
{
    int count = 0;
    const cudaError_t err = cudaGetDeviceCount(&count);
    if (err != cudaSuccess || count <= 0) {
        // Said once, so that a run on a machine without a usable device
        // tells why it renders on the host.
        std::cout << "Rank " << rank << ": no usable CUDA device ("
                  << (err != cudaSuccess ? cudaGetErrorString(err) : "none found")
                  << "): rendering on the host" << std::endl;
        cudaGetLastError();
        return 0;
    }
    if (count == 1) {
        cudaDeviceProp prop;
        if (cudaGetDeviceProperties(&prop, 0) == cudaSuccess &&
            isEmulationDevice(prop.major, prop.minor)) {
            std::printf("Rank %d: There is no device supporting CUDA\n", rank);
            std::fflush(stdout);
            return 0;
        }
    }
    return count;
}

void print_device_info(int rank, int device)
{
    cudaDeviceProp prop;
    if (cudaGetDeviceProperties(&prop, device) != cudaSuccess) {
        cudaGetLastError();
        std::cout << "Rank " << rank << " - Device " << device << ": properties unavailable"
                  << std::endl;
        return;
    }
    DeviceReport d;
    d.name = prop.name;
    d.major = prop.major;
    d.minor = prop.minor;
    d.totalGlobalMem = prop.totalGlobalMem;
    d.multiProcessorCount = prop.multiProcessorCount;
    d.totalConstMem = prop.totalConstMem;
    d.sharedMemPerBlock = prop.sharedMemPerBlock;
    d.regsPerBlock = prop.regsPerBlock;
    d.warpSize = prop.warpSize;
    d.maxThreadsPerBlock = prop.maxThreadsPerBlock;
    for (int i = 0; i < 3; ++i) {
        d.maxThreadsDim[i] = prop.maxThreadsDim[i];
        d.maxGridSize[i] = prop.maxGridSize[i];
    }
    d.memPitch = prop.memPitch;
    d.textureAlignment = prop.textureAlignment;
    // The clock rate and the copy overlap left the properties record in
    // CUDA 13; the attribute queries still answer.
    int clock = 0, overlap = 0;
    if (cudaDeviceGetAttribute(&clock, cudaDevAttrClockRate, device) != cudaSuccess)
        clock = 0;
    if (cudaDeviceGetAttribute(&overlap, cudaDevAttrGpuOverlap, device) != cudaSuccess)
        overlap = 0;
    cudaGetLastError();
    d.clockRateKHz = clock;
    d.deviceOverlap = overlap != 0;
    printDeviceReport(std::cout, rank, device, d);
}

void device_rendering(int device, paramfile& params, std::vector<particle_sim>& particles,
                      arr2<COLOUR>& pic, const vec3& campos, const vec3& lookat, const vec3& sky,
                      std::vector<COLOURMAP>& maps, float32 brightness)
{
    if (!params.find<bool>("a_eq_e", true))
        VELMAR_FAIL("cuda/device_cuda", "CUDA only supported for A==E so far");
    // The pass normalises the sky direction it is given; the scene's stays.
    vec3 up = sky;
    tstack_push("CUDA");
    cuda_rendering(device, pic, particles, campos, lookat, up, maps, brightness, params);
    tstack_pop("CUDA");
}

} // namespace quarno
