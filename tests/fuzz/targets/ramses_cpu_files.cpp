// The RAMSES reader (RamsesSource) on fuzzed CPU files
// "<cpu 1>@@FILE@@<cpu 2>...", written as part.out00001 and so on (at most
// four). The header reader readRamsesHeader is also run on CPU 1's file
// alone. Option byte first: bits 0-1 particles per chunk of the tuned run
// (the reader's own, 1, 2, 5; see ReaderRun.h).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "RamsesSource.h"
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
    const auto parts = fuzz::splitParts(data, size, 4);

    fuzz::resetScratch();
    const std::string stem = fuzz::scratchPath("part");
    for (std::size_t i = 0; i < parts.size(); ++i)
        fuzz::writeFile(RamsesSource::cpuFileName(stem, static_cast<int>(i + 1)), parts[i]);

    const std::string first = RamsesSource::cpuFileName(stem, 1);
    const int fd = open(first.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fuzz::fail("cannot open " + first);
    ramsesHeader header;
    uint64_t dataOffset = 0;
    if (readRamsesHeader(fd, first, header, dataOffset) && dataOffset > parts[0].size())
        fuzz::fail("readRamsesHeader accepted a header longer than the file");
    close(fd);

    fuzz::ReaderOptions options;
    options.input = stem;
    options.chunkRows = kChunkRows[option & 3];
    fuzz::runTunedAndReference([](bool) { return std::make_unique<RamsesSource>(); }, options,
                               "RamsesSource");
    return 0;
}
