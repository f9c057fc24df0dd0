#ifndef QUARNO_API_TEMPORARYNAMES_H
#define QUARNO_API_TEMPORARYNAMES_H

// Names of the files the interface generates (list files, and the cycle and
// renderer files of the view family): ".QS_" + a drawn number + the local
// time + a suffix, in the working directory. The number comes from a
// generator of the interface's own, so the host's rand() sequence is never
// touched, and each file is created exclusively, so two jobs, threads or
// processes never share one.

#include <string>

namespace quarno {

// Time stamp formats of the generated names.
extern const char* const kMinuteStamp; // "%Y%m%d%H%M"
extern const char* const kSecondStamp; // "%Y%m%d%H%M%S"

// ".QS_<number><stamp><suffix>" for the given number and time.
std::string temporaryName(unsigned long number, long long when, const char* stampFormat,
                          const std::string& suffix);

// A fresh generated name (relative to the working directory) for a file
// that is made later, or by someone else; nothing is created.
std::string drawTemporaryName(const char* stampFormat, const std::string& suffix);

// Creates an empty file under a fresh generated name in the working
// directory (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600; a name already taken
// gives way to another number) and returns its absolute path, or "" with
// errno set when no file could be created.
std::string createTemporaryFile(const char* stampFormat, const std::string& suffix);

} // namespace quarno

#endif
