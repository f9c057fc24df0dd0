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
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "OptionsSetter.h"
#include "Parfile.h"
#include "ViewerTarget.h"

namespace quarno {}
using namespace quarno;

namespace {

// The file's keys and values as its format describes them.
std::map<std::string, std::string> plainReading(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::vector<std::string> lines = fuzz::splitLines(text);
    if (!text.empty() && text.back() == '\n')
        lines.pop_back();
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t sign = line.find('=');
        if (sign == std::string::npos)
            continue;
        values.emplace(line.substr(0, sign), line.substr(sign + 1));
    }
    return values;
}

struct Parse {
    int result = 0;
    std::string errors, notices;
    HistoryMap history;
};

Parse parse(const std::string& path)
{
    Parse run;
    std::ostringstream errors, notices;
    OptionsSetter setter(errors, notices);
    run.result = setter.parseOption({path});
    run.errors = errors.str();
    run.notices = notices.str();
    run.history = setter.historyEntries();
    return run;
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
        std::string expected = value;
        Parfile::cleanEnd(expected);
        if (!file.param_present(key) || file.find<std::string>(key, "\x01") != expected)
            fuzz::fail("key \"" + key + "\" does not give its first line's value");
    }

    const Parse first = parse(path);
    const Parse second = parse(path);
    fuzz::trace("result " + std::to_string(first.result) + "\n" + first.errors + first.notices);
    if (first.result != second.result || first.errors != second.errors ||
        first.notices != second.notices || first.history != second.history)
        fuzz::fail("two parses of the same file differ");
    return 0;
}
