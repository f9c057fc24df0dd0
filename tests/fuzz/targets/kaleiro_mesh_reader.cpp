// The ray-tracer's mesh reader (mesh_reader). Input: option byte (unused),
// parameter text, "@@FILE@@", the mesh file.
// Checks: see KaleiroTarget.h (type 0 only).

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
        fuzz::kaleiro::startReader(data, size, {"mesh.bin"}, "mesh.bin");

    std::vector<quarno::particle_sim> points;
    if (fuzz::kaleiro::runReader([&] { quarno::mesh_reader(in.params, points); }, points,
                                 "mesh_reader"))
        fuzz::kaleiro::checkParticles(points, in.fileBytes, 1, 0, "mesh_reader");
    return 0;
}
