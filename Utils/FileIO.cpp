#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ByteOrder.h"
#include "StringUtils.h"
#include "TempFile.h"

bool writeTextFile(const std::string& path, const std::string& content)
{
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old;
    const bool existed = stat(target.c_str(), &old) == 0;
    std::string temporary;
    const int fd = openTempFile(getDir(target), "." + getName(target) + ".", ".tmp", 0666,
                                temporary);
    if (fd < 0)
        return false;
    bool written = !existed || fchmod(fd, old.st_mode & 07777) == 0;
    written = written && writeAt(fd, content.data(), content.size(), 0);
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool writeAt(int fd, const void* buffer, std::size_t size, off_t offset)
{
    const char* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, in + done, size - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

ssize_t readFloatsAt(int fd, float* out, std::size_t count, off_t offset, bool swap)
{
    const std::size_t kBounceValues = 32768; // 128 KiB: stays in the L2 cache
    if (count < 8 * kBounceValues) {
        const ssize_t got = readAt(fd, out, count * 4, offset);
        if (got < 0)
            return -1;
        if (swap)
            swapFloatsInPlace(out, static_cast<std::size_t>(got) / 4);
        return got / 4;
    }
    std::vector<float> bounce(kBounceValues);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(kBounceValues, count - done);
        const ssize_t got = readAt(fd, bounce.data(), want * 4, offset + static_cast<off_t>(done * 4));
        if (got < 0)
            return -1;
        const std::size_t values = static_cast<std::size_t>(got) / 4;
        copyFloatsStreaming(out + done, bounce.data(), values, swap);
        done += values;
        if (values < want)
            break;
    }
    return static_cast<ssize_t>(done);
}
