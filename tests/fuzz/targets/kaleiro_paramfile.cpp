// The ray-tracer's parameter file (parse_file through paramfile) and its
// command-line form (getParamsFromCmdline, one argument a line).
// Checks:
// - every stored key and value is trimmed, the key is not empty and holds
//   neither "=" nor "#", and neither holds a line end;
// - writing the set as key=value lines and reading it again gives the same
//   set;
// - a line list with no "#", carriage return or NUL gives the same set as
//   a command line;
// - typed lookups refuse with VelmarError only, an integer found is the
//   integer its own text gives back, the text lookup is the stored text.

#include <cstdint>
#include <string>
#include <vector>

#include "KaleiroTarget.h"

using quarno::paramfile;

namespace {

bool trimmed(const std::string& s)
{
    return s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' &&
                         s.back() != '\t');
}

template <typename T> bool lookup(const paramfile& params, const std::string& key, T& value)
{
    try {
        value = params.find<T>(key);
        return true;
    } catch (const quarno::VelmarError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const paramfile params = fuzz::kaleiro::readParameterText(text);

    std::string written;
    for (const auto& entry : params.getParams()) {
        const std::string& key = entry.first;
        const std::string& value = entry.second;
        if (key.empty() || !trimmed(key) || !trimmed(value))
            fuzz::fail("a stored key or value is not trimmed: '" + key + "' = '" + value + "'");
        if (key.find_first_of("=#\n\r") != std::string::npos ||
            value.find_first_of("#\n\r") != std::string::npos)
            fuzz::fail("a stored key or value holds '=', '#' or a line end: '" + key + "'");
        written += key + "=" + value + "\n";

        std::string s;
        if (!lookup(params, key, s) || s != value)
            fuzz::fail("the text lookup of '" + key + "' is not the stored text");
        long long n = 0;
        if (lookup(params, key, n) && quarno::stringToData<long long>(quarno::dataToString(n)) != n)
            fuzz::fail("the integer of '" + key + "' does not survive its own text");
        double d = 0;
        lookup(params, key, d);
        bool b = false;
        lookup(params, key, b);
        float f = 0;
        lookup(params, key, f);
        unsigned char c = 0;
        lookup(params, key, c);
    }
    if (fuzz::kaleiro::readParameterText(written).getParams() != params.getParams())
        fuzz::fail("writing the set and reading it again gives another set");

    if (text.find_first_of(std::string("#\r\0", 3)) == std::string::npos) {
        std::vector<std::string> lines = fuzz::splitLines(text);
        lines.insert(lines.begin(), "kaleiro");
        // One argument without "=" names a parameter file: not a fuzzed name.
        if (lines.size() == 2 && lines[1].find('=') == std::string::npos)
            return 0;
        std::vector<const char*> argv;
        for (const std::string& l : lines)
            argv.push_back(l.c_str());
        const paramfile fromCommandLine =
            quarno::getParamsFromCmdline(int(argv.size()), argv.data(), false);
        if (fromCommandLine.getParams() != params.getParams())
            fuzz::fail("the lines as a command line give another set than the file");
    }
    return 0;
}
