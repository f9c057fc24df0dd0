#ifndef QUARNO_FILEIDENTITY_H
#define QUARNO_FILEIDENTITY_H

#include <string>

namespace quarno {

// True when both paths exist and name one file (the same device and inode),
// links and relative paths resolved by the system: how the importer and the
// filters tell that an output would overwrite one of their inputs.
bool sameFile(const std::string& a, const std::string& b);

// Why path (links followed) cannot be an input that is read to its end:
// "it is a directory", "it is a pipe" or "it is a socket"; "" for anything
// else, a path that does not exist included (its open reports that). A pipe
// or socket would keep the reader waiting for a writer that may never come.
std::string inputKindProblem(const std::string& path);

// Opens path for reading, refusing what inputKindProblem refuses without
// waiting on a pipe that has no writer. The descriptor blocks as usual.
// -1 with reason set (that problem, or the system's text) on failure.
int openInputFile(const std::string& path, std::string& reason);

} // namespace quarno

#endif
