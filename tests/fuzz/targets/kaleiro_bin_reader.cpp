// The ray-tracer's binary particle readers: row-wise (bin_reader_tab) when
// bit 0 of the option byte is clear, column-wise (bin_reader_block) when it
// is set. Input: option byte, parameter text, "@@FILE@@", the particle file.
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
        fuzz::kaleiro::startReader(data, size, {"particles.bin"}, "particles.bin");

    std::vector<quarno::particle_sim> points;
    const bool block = in.option & 1;
    const char* reader = block ? "bin_reader_block" : "bin_reader_tab";
    if (fuzz::kaleiro::runReader(
            [&] {
                if (block)
                    quarno::bin_reader_block(in.params, points);
                else
                    quarno::bin_reader_tab(in.params, points);
            },
            points, reader))
        fuzz::kaleiro::checkParticles(points, in.fileBytes, 1, 0, reader);
    return 0;
}
