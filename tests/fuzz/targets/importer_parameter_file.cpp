// The importer's parameter file (readImporterParameterFile) and, when it is
// accepted, the option parser on the argument list it gives. Lists that
// would start a download are not parsed.

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FuzzSupport.h"
#include "ImporterEntry.h"
#include "OptionWords.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::scratchPath("importer.par");
    fuzz::writeFile(path, {reinterpret_cast<const char*>(data), size});

    std::vector<std::string> arguments;
    if (readImporterParameterFile(path, arguments) != 0)
        return 0;
    if (arguments.empty())
        fuzz::fail("an accepted parameter file gave no arguments");
    if (fuzz::mayReachNetwork(arguments))
        return 0;
    CommandLine options;
    if (options.parseOption(arguments) == 0)
        options.settleOutputPath();
    return 0;
}
