// The viewer's parameter file: the key=value reader (Parfile) and the
// option setter's parameter-file walk up to the finished record (no
// rendering, no column loading).
//
// Input: the parameter file, then "@@FILE@@" and the side files in the
// order of viewerSideFiles(); "@/" in the file names the scratch directory.
// Checks: every key answers with the value of its first line, as a plain
// reading of the lines gives it (a CR before the line end dropped, trailing
// blanks and tabs trimmed); two setters given the same file agree.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Options/OptionsSetter.h"
#include "Options/Parfile.h"
#include "SetterRun.h"
#include "ViewerTarget.h"

namespace quarno {}
using namespace quarno;

namespace {

// The file's keys and values as its format describes them, read straight
// off the text: a line runs to a line end or to the end of the file, less
// one CR before its end; a line that begins with "#" or holds no "=" says
// nothing; otherwise the key is what stands before the first "=" and the
// value what follows, less trailing blanks and tabs. A key's first line
// counts.
std::map<std::string, std::string> plainReading(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t sign = line.find('=');
        if (!line.empty() && line[0] != '#' && sign != std::string_view::npos) {
            const std::size_t last = line.find_last_not_of(" \t");
            values.emplace(std::string(line.substr(0, sign)),
                           std::string(line.substr(sign + 1, last - sign)));
        }
        start = end + 1;
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = fuzz::splitParts(data, size, 5);
    std::string text;
    if (!fuzz::scratchPaths(parts[0], text))
        return 0;
    fuzz::resetScratch();
    fuzz::writeViewerSideFiles(parts);
    const std::string path = fuzz::scratchPath("viewer.par");
    fuzz::writeFile(path, text);

    const Parfile file(path);
    if (!file.valid())
        fuzz::fail("a readable parameter file is not valid");
    for (const auto& [key, value] : plainReading(text)) {
        if (!file.param_present(key) || file.find<std::string>(key, "\x01") != value)
            fuzz::fail("key \"" + key + "\" does not give its first line's value");
    }

    fuzz::runSetterTwice({path}, "file");
    return 0;
}
