// The qoz reader (QozSource) on a fuzzed descriptor or bare data file and
// data files; see DescriptorTarget.h. Option byte first:
//   bits 0-3  --npoints for a bare data file (0 to 15)
//   bit 4     --double
//   bit 5     --bigendian
//   bits 6-7  points per chunk of the tuned run: the reader's own, 1, 2, 5

#include <cstdint>
#include <memory>

#include "DescriptorTarget.h"
#include "QozSource.h"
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
    options.points = option & 15;
    options.dataType = option & 16 ? "double" : "float";
    options.endianity = option & 32 ? "big" : "little";
    options.chunkRows = kChunkRows[option >> 6];
    fuzz::runTunedAndReference(
        [](bool) { return std::make_unique<QozSource>(); }, options, "QozSource", true,
        [](AbstractSource& reader) {
            return fuzz::mayFollow(static_cast<QozSource&>(reader).dataFileList());
        });
    return 0;
}
