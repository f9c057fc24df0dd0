#include "ImportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <random>

#include "FileIO.h"
#include "QbtHeader.h"
#include "StringUtils.h"

namespace {

// A short name, so that a long output name cannot push it past NAME_MAX.
std::string temporaryName()
{
    // One generator per thread: imports may run in threads of one process.
    thread_local std::mt19937_64 generator(std::random_device{}() ^
                                     (static_cast<uint64_t>(getpid()) << 32));
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".quarno-";
    for (int i = 0; i < 10; ++i)
        name += digits[generator() % 36];
    return name + ".part";
}

} // namespace

BlockBuffer::BlockBuffer(std::size_t floats) : size_(floats)
{
    const std::size_t page = 4096;
    const std::size_t bytes =
        (std::max<std::size_t>(floats, 1) * sizeof(float) + page - 1) / page * page;
    data_.reset(static_cast<float*>(std::aligned_alloc(page, bytes)));
    if (!data_)
        throw std::bad_alloc();
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        close(fd_);
}

bool InputFile::open(const std::string& path)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) {
        std::cerr << "Cannot open " << path << ": " << std::strerror(errno) << std::endl;
        return false;
    }
    regular_ = S_ISREG(status.st_mode);
    size_ = regular_ ? static_cast<uint64_t>(status.st_size) : 0;
    // Each input is read once, front to back.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool InputFile::requireSize(uint64_t bytes) const
{
    if (!regular_ || size_ >= bytes)
        return true;
    reportEnd(size_, bytes);
    return false;
}

bool InputFile::readExactly(void* buffer, std::size_t size, uint64_t offset) const
{
    const ssize_t got = readAt(fd_, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        std::cerr << "Cannot read " << path_ << ": " << std::strerror(errno) << std::endl;
        return false;
    }
    if (static_cast<std::size_t>(got) < size) {
        reportEnd(offset + static_cast<uint64_t>(got), offset + size);
        return false;
    }
    return true;
}

void InputFile::reportEnd(uint64_t reached, uint64_t expected) const
{
    std::cerr << "Unexpected end of " << path_ << " at byte " << reached << " (" << expected
              << " bytes expected)" << std::endl;
}

PendingDataFile::~PendingDataFile() { discard(); }

bool PendingDataFile::create(const std::string& path)
{
    discard();
    path_ = path;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            std::cerr << "Cannot create " << path << ": " << std::strerror(errno) << std::endl;
            return false;
        }
        return true;
    }
    // Exclusive and never through a link: the temporary name cannot reach
    // any existing file. Mode as an ordinary output (0666 less the umask).
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = getDir(path) + temporaryName();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        std::cerr << "Cannot create " << path << ": " << std::strerror(errno) << std::endl;
        temporary_.clear();
        return false;
    }
    return true;
}

bool PendingDataFile::writeAt(const void* data, std::size_t size, uint64_t offset)
{
    errno = 0;
    if (::writeAt(fd_, data, size, static_cast<off_t>(offset)))
        return true;
    std::cerr << "Cannot write " << path_ << ": " << std::strerror(errno ? errno : EIO)
              << std::endl;
    return false;
}

bool PendingDataFile::commit()
{
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 ||
        (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0)) {
        std::cerr << "Cannot write " << path_ << ": " << std::strerror(errno) << std::endl;
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void PendingDataFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

ImportOutputs::~ImportOutputs()
{
    // Only a regular file is ours to remove: an output that names a device
    // was written in place.
    struct stat status;
    for (const std::string& path : paths_)
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(path.c_str());
}

bool writeHeaderOrRemove(uint64_t rows, const std::string& dataFile,
                         const std::vector<std::string>& names, double* cellSize,
                         double* cellComp, const std::string& kind)
{
    ImportOutputs written;
    written.addTable(dataFile);
    if (!makeHeader(rows, dataFile, names, cellSize, cellComp, kind))
        return false;
    written.keep();
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool fitsInFile(uint64_t count, uint64_t width)
{
    return width == 0 ||
           count <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / width;
}
