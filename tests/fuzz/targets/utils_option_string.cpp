// The utility program's option-string parser (QUParametersParser), with
// which the interface runs a utility in process.
//
// Input: the option string. Checks: the map depends only on the words, so
// the words joined by single blanks give the same map; a value is never
// empty and never begins or ends with a blank.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QUParametersParser.h"
#include "ViewerTarget.h"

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
    const ParameterMap parameters = QUParametersParser(text).getParameters();
    std::string joined;
    for (const std::string& word : fuzz::blankWords(text))
        joined += (joined.empty() ? "" : " ") + word;
    if (QUParametersParser(joined).getParameters() != parameters)
        fuzz::fail("the words joined by single blanks give another map");
    for (const auto& entry : parameters) {
        const std::string& value = entry.second;
        if (value.empty() || value.front() == ' ' || value.back() == ' ')
            fuzz::fail("the value of \"" + entry.first + "\" is empty or has an outer blank");
    }
    return 0;
}
