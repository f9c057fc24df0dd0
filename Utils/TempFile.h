#ifndef QUARNO_TEMPFILE_H
#define QUARNO_TEMPFILE_H

#include <string>

namespace quarno {

// Creates an empty file "/tmp/QuarnoTmp<random digits><suffix>" exclusively
// (O_CREAT|O_EXCL, mode 0600, never through a link) and returns its path, or
// "" with one error line when no file could be created. The caller owns the
// file and removes it.
std::string getTempFileName(std::string suffix);

// The same in a given directory ("" is the working directory) with a given
// prefix: "<dir><prefix><random digits><suffix>".
std::string createTempFile(const std::string& dir, const std::string& prefix,
                           const std::string& suffix);

// The same without a message: creates the file with the given mode (less the
// umask) and returns its open descriptor, or -1 with errno set.
int openTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                 unsigned mode, std::string& path);

// Creates path exclusively (mode 0600 unless publicMode, then 0666 less the
// umask); false when it exists already, is a link, or cannot be created.
bool createExclusiveFile(const std::string& path, bool publicMode = false);

} // namespace quarno

#endif
