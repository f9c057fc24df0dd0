// The importer's command-line handling: the FITS output renaming, the
// dataset-list joining and the option parser, on an argument list of
// newline-separated words. Lists that would start a download are not parsed.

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
    std::vector<std::string> raw;
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            raw.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    raw.push_back(word);

    FitsRename rename;
    CommandLine options;
    prepareFitsOutput(raw, rename);
    const std::vector<std::string> arguments = joinDatasetLists(raw);
    if (fuzz::mayReachNetwork(arguments))
        return 0;
    if (options.parseOption(arguments) == 0)
        options.settleOutputPath();
    return 0;
}
