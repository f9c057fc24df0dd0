#include "TempFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>

namespace quarno {

namespace {

// Enough for a name collision or a name planted by another user to stay a
// retry, not a failure.
constexpr int maxCreateTries = 100;

// 64 bits from the kernel, so that another local user cannot guess the next
// name and plant a link there before the file is created.
std::uint64_t drawRandomValue()
{
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value))
        return value;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

int openExclusive(const std::string& path, mode_t mode)
{
    return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::string describeDir(const std::string& dir)
{
    if (dir.empty())
        return "the working directory";
    if (dir.size() > 1 && dir.back() == '/')
        return dir.substr(0, dir.size() - 1);
    return dir;
}

} // namespace

std::string getTempFileName(std::string suffix)
{
    return createTempFile("/tmp/", "QuarnoTmp", suffix);
}

int openTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                 unsigned mode, std::string& path)
{
    for (int attempt = 0; attempt < maxCreateTries; ++attempt) {
        path = dir + prefix + std::to_string(drawRandomValue()) + suffix;
        const int fd = openExclusive(path, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::string createTempFile(const std::string& dir, const std::string& prefix,
                           const std::string& suffix)
{
    std::string path;
    const int fd = openTempFile(dir, prefix, suffix, 0600, path);
    if (fd >= 0) {
        close(fd);
        return path;
    }
    std::cerr << "Cannot create temporary file in " << describeDir(dir) << ": "
              << std::strerror(errno) << std::endl;
    return std::string();
}

bool createExclusiveFile(const std::string& path, bool publicMode)
{
    const int fd = openExclusive(path, publicMode ? 0666 : 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace quarno
