#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarno {

namespace {

std::string kindProblem(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return "it is a directory";
    if (S_ISFIFO(status.st_mode))
        return "it is a pipe";
    if (S_ISSOCK(status.st_mode))
        return "it is a socket";
    return std::string();
}

} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string inputKindProblem(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? kindProblem(status) : std::string();
}

int openInputFile(const std::string& path, std::string& reason)
{
    // A socket cannot be opened at all; say what it is rather than ENXIO.
    reason = inputKindProblem(path);
    if (!reason.empty())
        return -1;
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
    reason = kindProblem(status);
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
