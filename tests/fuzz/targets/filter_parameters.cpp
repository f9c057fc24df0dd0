// The filters' parameter parser (ParametersParser) on a fuzzed input, in
// its three forms: the parameter file (through readParameterFile, since the
// file mode of the constructor ends the process on a bad file), the
// command-line text (mode 0) and the list of words (newline-separated).
// The text and the list of its blank-separated words must give one map.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ParametersParser.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string path = fuzz::scratchPath("filters.par");
    fuzz::writeFile(path, text);
    ParameterMap fromFile;
    ParametersParser::readParameterFile(path, fromFile);

    const ParameterMap fromText = ParametersParser(text, 0).getParameters();

    ParametersParser fromLines(fuzz::splitLines(text));

    if (ParametersParser(fuzz::blankWords(text)).getParameters() != fromText)
        fuzz::fail("the command-line text and its words give different options");
    return 0;
}
