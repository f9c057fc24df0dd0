#ifndef QUARNO_FILEIO_H
#define QUARNO_FILEIO_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// Replaces path (or, for a link, the file it points to) with content as a
// whole: the text goes to a new file beside it that is renamed over it, so a
// failed write leaves the old file as it was. An existing file keeps its
// mode. false on any failure (no message: callers report).
bool writeTextFile(const std::string& path, const std::string& content);

// Positioned transfers that loop until all bytes moved. readAt returns the
// number of bytes read (less than size only at end of file), or -1 on error;
// writeAt returns false on any error.
ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset);
bool writeAt(int fd, const void* buffer, std::size_t size, off_t offset);

// Reads count float32 values at byte offset, reversing their bytes when swap
// is set. Returns the number of values read (fewer only at end of file) or -1.
// Large reads go through a small cached buffer: the kernel's copy into a huge
// destination array is several times slower than this two-step copy.
ssize_t readFloatsAt(int fd, float* out, std::size_t count, off_t offset, bool swap);

#endif
