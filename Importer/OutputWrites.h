#ifndef QUARNO_OUTPUTWRITES_H
#define QUARNO_OUTPUTWRITES_H

// Writes of a data file that is written whole, in large pieces.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarno {

// Allocates the first bytes bytes of the empty regular file open on fd, its
// size left as it is. Writes into allocated space skip the file system's
// per-page reservation of blocks, a sixth of the time of writes of freshly
// converted columns. Only a hint: any other file, a file system without
// the call or a disk too full for it leave the writes to allocate (and to
// report a full disk) as before.
inline void allocateOutputSpace(int fd, uint64_t bytes)
{
    struct stat info;
    if (bytes == 0 || bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
        fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return;
#if defined(__linux__)
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#endif
}

// Writes the pieces one after the other from file offset offset, in as
// few calls as the system takes (each call costs the file system as much
// as a good part of a megabyte copied); false with errno set on any error.
// The pieces are consumed.
inline bool writePiecesAt(int fd, std::vector<iovec>& pieces, off_t offset)
{
    // Linux takes at most 1024 pieces a call.
    std::size_t next = 0;
    while (next < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - next, 1024));
        const ssize_t wrote = pwritev(fd, pieces.data() + next, count, offset);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        offset += wrote;
        std::size_t left = static_cast<std::size_t>(wrote);
        while (next < pieces.size() && left >= pieces[next].iov_len)
            left -= pieces[next++].iov_len;
        if (left > 0) {
            pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + left;
            pieces[next].iov_len -= left;
        }
        while (next < pieces.size() && pieces[next].iov_len == 0)
            ++next;
    }
    return true;
}

} // namespace quarno

#endif
