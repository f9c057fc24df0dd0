// The ascii text table reader (AsciiSource) on a fuzzed input; see TextReaderTarget.h.

#include "AsciiSource.h"
#include "TextReaderTarget.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::runTextReader<AsciiSource>(data, size, "AsciiSource");
}
