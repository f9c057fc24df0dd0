#ifndef QUARNO_KALEIRO_DEVICE_REPORT_H
#define QUARNO_KALEIRO_DEVICE_REPORT_H

// The properties of a CUDA device as the ray-tracer reports them, gathered
// by the GPU build from the runtime (cudaGetDeviceProperties, and
// cudaDeviceGetAttribute for the clock rate and the copy overlap, which the
// properties record no longer holds) and printed by one function that the
// tests call with records of their own.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace quarno {

struct DeviceReport {
    std::string name;
    int major, minor;
    std::uint64_t totalGlobalMem;
    int multiProcessorCount;
    std::uint64_t totalConstMem;
    std::uint64_t sharedMemPerBlock;
    int regsPerBlock;
    int warpSize;
    int maxThreadsPerBlock;
    int maxThreadsDim[3];
    int maxGridSize[3];
    std::uint64_t memPitch;
    std::uint64_t textureAlignment;
    int clockRateKHz;
    bool deviceOverlap;
};

// An empty line, the header "Rank <rank> - Device <device>: "<name>"", then
// one line per property, the value from column 50 on.
void printDeviceReport(std::ostream& out, int rank, int device, const DeviceReport& d);

// The runtime's emulation device reports compute capability 9999.9999: no
// device that runs kernels.
inline bool isEmulationDevice(int major, int minor) { return major == 9999 && minor == 9999; }

} // namespace quarno

#endif
