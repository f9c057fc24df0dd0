#include "UtilityFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

std::string errnoText() { return std::strerror(errno ? errno : EIO); }

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

// ---- CycleFileAppender ----

CycleFileAppender::~CycleFileAppender()
{
    if (fd_ >= 0)
        undo();
}

bool CycleFileAppender::open(const std::string& path)
{
    path_ = path;
    // Exclusive creation first, so that a failed run knows whether the file
    // was its own to remove.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST)
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) // a link to nothing: its target is made
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat info;
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
        reason_ = errnoText();
        if (fd_ >= 0)
            undo();
        return false;
    }
    // A device or pipe has no length to go back to.
    sizeBefore_ = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
    return true;
}

void CycleFileAppender::addLine(const std::string& text)
{
    buffer_ += text;
    buffer_ += '\n';
    if (buffer_.size() >= kBlockBytes)
        flushBuffer();
}

bool CycleFileAppender::flushBuffer()
{
    if (!failed_ && !writeAll(fd_, buffer_)) {
        failed_ = true;
        reason_ = errnoText();
    }
    buffer_.clear();
    return !failed_;
}

bool CycleFileAppender::finish()
{
    if (fd_ < 0)
        return false;
    if (!flushBuffer()) {
        undo();
        return false;
    }
    // The length is put back while the file is still open.
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        reason_ = errnoText();
        undo();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        reason_ = errnoText();
        return false;
    }
    return true;
}

void CycleFileAppender::undo()
{
    if (created_)
        std::remove(path_.c_str());
    else if (sizeBefore_ >= 0)
        (void)ftruncate(fd_, static_cast<off_t>(sizeBefore_));
    close(fd_);
    fd_ = -1;
}

// ---- ReplacedFile ----

ReplacedFile::~ReplacedFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temporary_.empty())
        std::remove(temporary_.c_str());
}

bool ReplacedFile::open(const std::string& path)
{
    target_ = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat old;
    const bool existed = stat(target_.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) {
        reason_ = "it is a directory";
        return false;
    }
    if (existed && !S_ISREG(old.st_mode)) {
        // A device or pipe is written where it is: renaming over it would
        // destroy it.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            reason_ = errnoText();
        return fd_ >= 0;
    }
    fd_ = openTempFile(getDir(target_), "." + getName(target_) + ".", ".tmp", 0666, temporary_);
    if (fd_ < 0) {
        reason_ = errnoText();
        temporary_.clear();
        return false;
    }
    if (existed && fchmod(fd_, old.st_mode & 07777) != 0) {
        reason_ = errnoText();
        return false;
    }
    return true;
}

void ReplacedFile::write(const std::string& text)
{
    buffer_ += text;
    if (buffer_.size() >= kBlockBytes)
        flushBuffer();
}

bool ReplacedFile::flushBuffer()
{
    if (!failed_ && !writeAll(fd_, buffer_)) {
        failed_ = true;
        reason_ = errnoText();
    }
    buffer_.clear();
    return !failed_;
}

bool ReplacedFile::commit()
{
    if (fd_ < 0)
        return false;
    bool written = flushBuffer();
    // A fresh file reaches the disk before it takes the old one's name.
    if (written && !temporary_.empty() && fsync(fd_) != 0) {
        reason_ = errnoText();
        written = false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && written) {
        reason_ = errnoText();
        written = false;
    }
    if (!written || temporary_.empty())
        return written;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        reason_ = errnoText();
        return false;
    }
    temporary_.clear();
    return true;
}

} // namespace quarno
