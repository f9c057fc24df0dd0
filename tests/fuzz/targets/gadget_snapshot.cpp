// The Gadget reader (GadgetSource) on a fuzzed snapshot file, format 1 or 2.
// Option byte first:
//   bit 0     --bigendian
//   bits 1-2  particles per chunk of the tuned run (see ReaderRun.h): the
//             reader's own, 1, 2, 5

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "GadgetSource.h"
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

    fuzz::resetScratch();
    fuzz::ReaderOptions options;
    options.input = fuzz::scratchPath("snapshot_000");
    options.endianity = option & 1 ? "big" : "little";
    options.chunkRows = kChunkRows[(option >> 1) & 3];
    fuzz::writeFile(options.input, {reinterpret_cast<const char*>(data), size});
    fuzz::runTunedAndReference([](bool) { return std::make_unique<GadgetSource>(); }, options,
                               "GadgetSource");
    return 0;
}
