// The ray-tracer's plain snapshot reader (gadget_millenium_reader), blocks
// in the fixed order. Input: option byte (unused), parameter text, then up
// to four snapshot files, each after "@@FILE@@": the first is the snapshot
// and its file 0, the others its files 1 to 3 (numfiles picks).
// Checks: see KaleiroTarget.h (types by entry).

#include <cstdint>
#include <vector>

#include "KaleiroTarget.h"
#include "readers/reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::kaleiro::ReaderInput in =
        fuzz::kaleiro::startSnapshotReader(data, size, "plain", "plain");

    std::vector<quarno::particle_sim> points;
    double time = 0;
    const long long top = fuzz::kaleiro::highestEntryType(in.params);
    if (fuzz::kaleiro::runReader(
            [&] { quarno::gadget_millenium_reader(in.params, points, 0, &time); }, points,
            "gadget_millenium_reader"))
        fuzz::kaleiro::checkParticles(points, in.fileBytes, top + 1, top,
                                      "gadget_millenium_reader");
    return 0;
}
