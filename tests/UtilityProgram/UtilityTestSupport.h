#ifndef QUARNO_UTILITYTESTSUPPORT_H
#define QUARNO_UTILITYTESTSUPPORT_H

// Runs of QuarnoUtils through its entry, in process, with both streams
// captured; the lines of a text file.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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

// An entry made beside a fixture's files: a pipe or a socket (which a
// reader would wait on for ever), or a symbolic or hard link to target.
struct SpecialEntry {
    enum Kind { None, Pipe, Socket, SymbolicLink, HardLink } kind = None;
    std::string name;
    std::string target;
};

// Makes entry in dir; false when the system refused.
inline bool makeSpecialEntry(const std::string& dir, const SpecialEntry& entry)
{
    const std::string path = dir + "/" + entry.name;
    switch (entry.kind) {
    case SpecialEntry::None:
        return true;
    case SpecialEntry::Pipe:
        return mkfifo(path.c_str(), 0644) == 0;
    case SpecialEntry::Socket: {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        return bound;
    }
    case SpecialEntry::SymbolicLink:
        return symlink(entry.target.c_str(), path.c_str()) == 0;
    case SpecialEntry::HardLink:
        return link((dir + "/" + entry.target).c_str(), path.c_str()) == 0;
    }
    return false;
}

} // namespace quarno_test

#endif
