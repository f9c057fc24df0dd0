/*
 * Formats a filled DeviceReport as an aligned text block on the given stream. printDeviceReport
 * writes the header, turns each property into a string, with bytes and triple adding units and
 * separators, and hands it to line for padding.
 */
#include "cuda/device_report.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace quarno {

namespace {

// Two blanks and the label padded to 49 characters, so that the value
// starts in column 50.
void line(std::ostream& out, const std::string& label, const std::string& value)
{
    std::string text = "  " + label;
    // The test keeps the unsigned subtraction from wrapping on a long label, which would simply be
    // followed by its value. "Warp size:" makes 12 characters with its blanks and gets 37 more.
    if (text.size() < 49)
        text.append(49 - text.size(), ' ');
    out << text << value << "\n";
}

std::string bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

std::string triple(const int v[3])
{
    return std::to_string(v[0]) + " x " + std::to_string(v[1]) + " x " + std::to_string(v[2]);
}

} // namespace

void printDeviceReport(std::ostream& out, int rank, int device, const DeviceReport& d)
{
    out << "\nRank " << rank << " - Device " << device << ": \"" << d.name << "\"\n";
    line(out, "Major revision number:", std::to_string(d.major));
    line(out, "Minor revision number:", std::to_string(d.minor));
    line(out, "Total amount of global memory:", bytes(d.totalGlobalMem));
    line(out, "Number of multiprocessors:", std::to_string(d.multiProcessorCount));
    line(out, "Number of cores:", std::to_string(int64_t(d.multiProcessorCount) * 8));
    line(out, "Total amount of constant memory:", bytes(d.totalConstMem));
    line(out, "Total amount of shared memory per block:", bytes(d.sharedMemPerBlock));
    line(out, "Total number of registers available per block:", std::to_string(d.regsPerBlock));
    line(out, "Warp size:", std::to_string(d.warpSize));
    line(out, "Maximum number of threads per block:", std::to_string(d.maxThreadsPerBlock));
    line(out, "Maximum sizes of each dimension of a block:", triple(d.maxThreadsDim));
    line(out, "Maximum sizes of each dimension of a grid:", triple(d.maxGridSize));
    line(out, "Maximum memory pitch:", bytes(d.memPitch));
    line(out, "Texture alignment:", bytes(d.textureAlignment));
    char clock[64];
    // Kilohertz times 1e-6 gives gigahertz: 1410000 prints as "1.41 GHz". A rate of 0, which the
    // CUDA query code stores when the attribute cannot be read, prints as "0.00 GHz".
    std::snprintf(clock, sizeof clock, "%.2f GHz", double(float(d.clockRateKHz) * 1e-6f));
    line(out, "Clock rate:", clock);
    line(out, "Concurrent copy and execution:", d.deviceOverlap ? "Yes" : "No");
    if (!d.deviceOverlap)
        out << "Device will not handle overlaps, so no speed up from streams \n";
    // The lines above end in plain newlines, so this one flush pushes out the whole report.
    out.flush();
}

} // namespace quarno
