#ifndef QUARNO_INPUTKIND_H
#define QUARNO_INPUTKIND_H

// An input of the viewer must be a file that can be read to its end: a
// directory, a named pipe, a socket or a device is refused before it is
// opened, as the run would fail on it or wait for ever.

#include <iosfwd>
#include <string>

namespace quarno {

// True when path can be read as the input role; false after one line
// "Cannot read the <role> <path>: it is <kind>" otherwise.
bool checkInputKind(const std::string& path, const std::string& role, std::ostream& errors);

} // namespace quarno

#endif
