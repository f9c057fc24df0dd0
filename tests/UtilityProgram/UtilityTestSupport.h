#ifndef QUARNO_UTILITYTESTSUPPORT_H
#define QUARNO_UTILITYTESTSUPPORT_H

// Runs of QuarnoUtils through its entry, in process, with both streams
// captured; the lines of a text file.

#include <sstream>
#include <string>
#include <vector>

#include "UtilityEntry.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

struct UtilityRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline UtilityRun runUtility(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    UtilityRun run;
    run.status = quarno::runUtils(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The lines of text, each without its newline; a text that does not end in
// a newline still gives its last line.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace quarno_test

#endif
