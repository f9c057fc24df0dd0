// The device report of the GPU build, from a properties record the test
// fills.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cuda/device_report.h"

using namespace quarno;

namespace {

// Fills every property with a fixed value and leaves only the overlap flag to the caller, so two
// reports built from it differ just in what that flag decides.
DeviceReport sampleDevice(bool overlap)
{
    DeviceReport d;
    d.name = "Test GPU";
    d.major = 7;
    d.minor = 5;
    // This is above 4294967295, the largest unsigned 32-bit number, so narrowing it anywhere on
    // the way to the report would change the expected line.
    d.totalGlobalMem = 16945512448ull;
    d.multiProcessorCount = 40;
    d.totalConstMem = 65536;
    d.sharedMemPerBlock = 49152;
    d.regsPerBlock = 65536;
    d.warpSize = 32;
    d.maxThreadsPerBlock = 1024;
    d.maxThreadsDim[0] = 1024;
    d.maxThreadsDim[1] = 1024;
    d.maxThreadsDim[2] = 64;
    d.maxGridSize[0] = 2147483647;
    d.maxGridSize[1] = 65535;
    d.maxGridSize[2] = 65535;
    d.memPitch = 2147483647;
    d.textureAlignment = 512;
    d.clockRateKHz = 1590000;
    d.deviceOverlap = overlap;
    return d;
}

} // namespace

TEST(DeviceReport, EveryPropertyFromColumn50)
{
    std::ostringstream out;
    printDeviceReport(out, 0, 1, sampleDevice(true));
    // Two lines are derived, not copied: 40 multiprocessors print as 320 cores, eight for each,
    // and 1590000 kHz is divided by 1000000 to give 1.59 GHz. The registers label is the longest
    // and leaves one space before column 50; a longer label would shift every value.
    const std::string expected =
        "\n"
        "Rank 0 - Device 1: \"Test GPU\"\n"
        "  Major revision number:                         7\n"
        "  Minor revision number:                         5\n"
        "  Total amount of global memory:                 16945512448 bytes\n"
        "  Number of multiprocessors:                     40\n"
        "  Number of cores:                               320\n"
        "  Total amount of constant memory:               65536 bytes\n"
        "  Total amount of shared memory per block:       49152 bytes\n"
        "  Total number of registers available per block: 65536\n"
        "  Warp size:                                     32\n"
        "  Maximum number of threads per block:           1024\n"
        "  Maximum sizes of each dimension of a block:    1024 x 1024 x 64\n"
        "  Maximum sizes of each dimension of a grid:     2147483647 x 65535 x 65535\n"
        "  Maximum memory pitch:                          2147483647 bytes\n"
        "  Texture alignment:                             512 bytes\n"
        "  Clock rate:                                    1.59 GHz\n"
        "  Concurrent copy and execution:                 Yes\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(DeviceReport, NoOverlapAddsItsWarning)
{
    std::ostringstream out;
    printDeviceReport(out, 2, 0, sampleDevice(false));
    const std::string text = out.str();
    // Searching for both lines as one string also checks that the warning directly follows the
    // "No" line.
    EXPECT_NE(text.find("  Concurrent copy and execution:                 No\n"
                        "Device will not handle overlaps, so no speed up from streams \n"),
              std::string::npos)
        << text;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(text.rfind("\nRank 2 - Device 0: \"Test GPU\"\n", 0), 0u);
}

TEST(DeviceReport, EmulationDevice)
{
    EXPECT_TRUE(isEmulationDevice(9999, 9999));
    // The major number alone must not be enough; both have to match.
    EXPECT_FALSE(isEmulationDevice(9999, 0));
    EXPECT_FALSE(isEmulationDevice(7, 5));
}
