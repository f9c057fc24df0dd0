// The ray-tracer's TIPSY reader (tipsy_reader). Input: option byte
// (unused), parameter text, "@@FILE@@", the TIPSY file.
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
        fuzz::kaleiro::startReader(data, size, {"snapshot.tipsy"}, "snapshot.tipsy");

    std::vector<quarno::particle_sim> points;
    const long long top = fuzz::kaleiro::highestEntryType(in.params);
    if (fuzz::kaleiro::runReader([&] { quarno::tipsy_reader(in.params, points); }, points,
                                 "tipsy_reader"))
        fuzz::kaleiro::checkParticles(points, in.fileBytes, top + 1, top, "tipsy_reader");
    return 0;
}
