#ifndef QUARNO_FILEIDENTITY_H
#define QUARNO_FILEIDENTITY_H

#include <string>

namespace quarno {

// True when both paths exist and name one file (the same device and inode),
// links and relative paths resolved by the system: how the importer and the
// filters tell that an output would overwrite one of their inputs.
bool sameFile(const std::string& a, const std::string& b);

// Which inputs a reader takes besides regular files.
enum class InputKinds {
    // Devices and a pipe the program was handed (/dev/stdin fed by a pipe,
    // whose writer is there already) are read as streams.
    StreamsToo,
    // Nothing but regular files: the reader reads at positions, or reads a
    // file twice.
    RegularOnly,
};

// What path (links followed) leads to when it cannot be an input read to its
// end: "a directory", "a named pipe", "a socket", and with RegularOnly also
// "a device" or a handed pipe ("a named pipe"). "" for anything else, a path
// that does not exist included (its open reports that). Opening a named pipe
// or a socket would keep the reader waiting for a writer that may never come.
std::string unreadableInputKind(const std::string& path,
                                InputKinds accepted = InputKinds::StreamsToo);

// Opens path for reading, refusing what unreadableInputKind refuses without
// waiting on a pipe that has no writer. The descriptor blocks as usual.
// -1 with reason set ("it is <kind>", or the system's text) on failure.
int openInputFile(const std::string& path, std::string& reason);

} // namespace quarno

#endif
