// The typed binary reader (BinSource): a fuzzed QBT-style header and a data
// file, "<header>@@FILE@@<data>" after one option byte:
//   bit 0  the header is given by --binaryheader instead of lying beside
//          the data file as "<data>.head"
//   bit 1  a volume is asked for
//   bits 2-3  values per chunk of the tuned run (see ReaderRun.h): the
//             reader's own, 1, 3, 8

#include <cstdint>
#include <memory>

#include "BinSource.h"
#include "FuzzSupport.h"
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
    static const uint64_t kChunkRows[] = {0, 1, 3, 8};
    const uint8_t option = fuzz::takeOptionByte(data, size);
    const auto parts = fuzz::splitParts(data, size, 2);

    fuzz::resetScratch();
    fuzz::ReaderOptions options;
    options.input = fuzz::scratchPath("values.dat");
    options.volume = (option & 2) != 0;
    options.chunkRows = kChunkRows[(option >> 2) & 3];
    if (option & 1)
        options.binaryHeader = fuzz::scratchPath("given.head");
    fuzz::writeFile(option & 1 ? options.binaryHeader : options.input + ".head", parts[0]);
    fuzz::writeFile(options.input, parts.size() > 1 ? parts[1] : std::string_view());

    fuzz::runTunedAndReference([](bool) { return std::make_unique<BinSource>(); }, options,
                               "BinSource");
    return 0;
}
