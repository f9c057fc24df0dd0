// The raw grid reader (RawGridSource) on a fuzzed descriptor and data files;
// see DescriptorTarget.h. Option byte first: bits 0-1 cells per chunk of
// the tuned run (the reader's own, 1, 2, 5; see ReaderRun.h). Like the
// loader, the run always asks for a volume.

#include <cstdint>
#include <memory>

#include "DescriptorTarget.h"
#include "RawGridSource.h"
#include "ReaderRun.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint64_t kChunkRows[] = {0, 1, 2, 5};
    const uint8_t option = fuzz::takeOptionByte(data, size);
    fuzz::ReaderOptions options;
    options.input = fuzz::writeDescriptorFiles(data, size);
    options.chunkRows = kChunkRows[option & 3];
    options.volume = true;
    fuzz::runTunedAndReference(
        [](bool) { return std::make_unique<RawGridSource>(); }, options, "RawGridSource", true,
        [](AbstractSource& reader) {
            return fuzz::mayFollow(static_cast<RawGridSource&>(reader).getDataFiles());
        });
    return 0;
}
