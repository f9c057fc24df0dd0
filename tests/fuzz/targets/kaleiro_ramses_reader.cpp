// The ray-tracer's RAMSES reader (ramses_reader). Input: option byte
// (unused), parameter text, then up to four CPU files, each after
// "@@FILE@@" (output 1, CPUs 1 to 4).
// Checks: see KaleiroTarget.h (the type is a key's, not checked).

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
    std::vector<std::string> names;
    for (int cpu = 1; cpu <= 4; ++cpu)
        names.push_back("part_00001.out0000" + std::to_string(cpu));
    fuzz::kaleiro::ReaderInput in = fuzz::kaleiro::startReader(data, size, names, "part_");
    in.params.setParamString("fidx", "1");

    std::vector<quarno::particle_sim> points;
    if (fuzz::kaleiro::runReader([&] { quarno::ramses_reader(in.params, points); }, points,
                                 "ramses_reader"))
        fuzz::kaleiro::checkParticles(points, in.fileBytes, 1, -1, "ramses_reader");
    return 0;
}
