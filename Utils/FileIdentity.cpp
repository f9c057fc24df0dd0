#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarno {

namespace {

// A pipe that lives in no file system: one a program was handed, which has
// its writer already.
bool isHandedPipe(int fd)
{
#ifdef __linux__
    const long kPipeFileSystem = 0x50495045;
    struct statfs system;
    return fstatfs(fd, &system) == 0 && static_cast<long>(system.f_type) == kPipeFileSystem;
#else
    (void)fd;
    return false;
#endif
}

bool isHandedPipe(const std::string& path)
{
#ifdef __linux__
    const long kPipeFileSystem = 0x50495045;
    struct statfs system;
    return statfs(path.c_str(), &system) == 0 && static_cast<long>(system.f_type) == kPipeFileSystem;
#else
    (void)path;
    return false;
#endif
}

template <class Place>
std::string kindOf(const struct stat& status, InputKinds accepted, Place place)
{
    if (S_ISREG(status.st_mode))
        return std::string();
    if (S_ISDIR(status.st_mode))
        return "a directory";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    if (S_ISFIFO(status.st_mode))
        return accepted == InputKinds::StreamsToo && isHandedPipe(place) ? std::string()
                                                                         : "a named pipe";
    return accepted == InputKinds::StreamsToo ? std::string() : "a device";
}

} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string unreadableInputKind(const std::string& path, InputKinds accepted)
{
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return std::string();
    return kindOf(status, accepted, path);
}

int openInputFile(const std::string& path, std::string& reason)
{
    // A socket cannot be opened at all; say what it is rather than ENXIO.
    std::string kind = unreadableInputKind(path);
    if (!kind.empty()) {
        reason = "it is " + kind;
        return -1;
    }
    // Without O_NONBLOCK the open of a pipe waits for a writer; the kind is
    // then judged on what was opened, not on what the name showed before.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        reason = std::strerror(errno ? errno : EIO);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    kind = kindOf(status, InputKinds::StreamsToo, fd);
    reason = kind.empty() ? std::string() : "it is " + kind;
    const int flags = reason.empty() ? fcntl(fd, F_GETFL) : -1;
    if (reason.empty() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        reason = std::strerror(errno ? errno : EIO);
    if (!reason.empty()) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace quarno
