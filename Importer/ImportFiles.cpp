/*
 * Turns the reads and writes of an import into calls that return false with one line naming the
 * path, and ties the removal of unfinished outputs to object lifetime. An input must be opened
 * first, which records its kind and size; size checks and reads at given offsets rely on both. An
 * output goes through create, writes at offsets and then commit. Once the data file is committed,
 * writeHeaderOrRemove holds it and its header in an ImportOutputs guard until the header is
 * written. fitsInFile and copyInKernel keep no state and print nothing.
 */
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

#include "FileIO.h"
#include "FileIdentity.h"
#include "OutputWrites.h"
#include "QbtHeader.h"
#include "StringUtils.h"

namespace quarno {


InputFile::~InputFile()
{
    if (fd_ >= 0)
        close(fd_);
}

bool InputFile::open(const std::string& path)
{
    path_ = path;
    // Opening a named pipe waits for a writer; a directory or a socket
    // fails at the open or the first read, which say so.
    const std::string kind = unreadableInputKind(path);
    if (kind == "a named pipe") {
        std::cerr << "Cannot open " << path << ": it is " << kind << std::endl;
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // fstat runs only on a valid descriptor, so errno belongs to whichever call failed. If fstat
    // fails, fd_ stays set and the destructor closes it.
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
    // A size of 0 on a pipe or device means unknown, not empty, so regular_ has to be tested
    // before size_ is compared.
    if (!regular_ || size_ >= bytes)
        return true;
    reportEnd(size_, bytes);
    return false;
}

bool InputFile::readExactly(void* buffer, std::size_t size, uint64_t offset) const
{
    std::string failure;
    if (readExactly(buffer, size, offset, failure))
        return true;
    std::cerr << failure << std::endl;
    return false;
}

bool InputFile::readExactly(void* buffer, std::size_t size, uint64_t offset,
                            std::string& failure) const
{
    const ssize_t got = readAt(fd_, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        failure = "Cannot read " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // The cast to unsigned is sound only after the negative case has returned. With offset 4096,
    // size 1024 and 100 bytes got, the line reports byte 4196 with 5120 expected.
    if (static_cast<std::size_t>(got) < size) {
        failure = endLine(offset + static_cast<uint64_t>(got), offset + size);
        return false;
    }
    return true;
}

std::string InputFile::endLine(uint64_t reached, uint64_t expected) const
{
    return "Unexpected end of " + path_ + " at byte " + std::to_string(reached) + " (" +
           std::to_string(expected) + " bytes expected)";
}

void InputFile::reportEnd(uint64_t reached, uint64_t expected) const
{
    std::cerr << endLine(reached, expected) << std::endl;
}

bool PendingDataFile::create(const std::string& path)
{
    path_ = path;
    if (file_.open(path, OutputAccess::Seeking))
        return true;
    std::cerr << "Cannot create " << path << ": " << file_.reason() << std::endl;
    return false;
}

bool PendingDataFile::writeAt(const void* data, std::size_t size, uint64_t offset)
{
    if (file_.writeAt(data, size, offset))
        return true;
    std::cerr << "Cannot write " << path_ << ": " << file_.reason() << std::endl;
    return false;
}

bool PendingDataFile::writeAt(const void* data, std::size_t size, uint64_t offset,
                              std::string& failure) const
{
    // Cleared so that an error left by an earlier call is not reported as this one's; a failure
    // that sets no errno is then reported as EIO.
    errno = 0;
    // The qualifier is needed: inside the class the plain name finds the members and hides the
    // namespace function.
    if (quarno::writeAt(file_.fd(), data, size, static_cast<off_t>(offset)))
        return true;
    failure = "Cannot write " + path_ + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool PendingDataFile::writePiecesAt(std::vector<iovec>& pieces, uint64_t offset)
{
    errno = 0;
    if (quarno::writePiecesAt(file_.fd(), pieces, static_cast<off_t>(offset)))
        return true;
    std::cerr << "Cannot write " << path_ << ": " << std::strerror(errno ? errno : EIO)
              << std::endl;
    return false;
}

bool PendingDataFile::commit()
{
    if (file_.commit())
        return true;
    std::cerr << "Cannot write " << path_ << ": " << file_.reason() << std::endl;
    return false;
}

bool PendingDataFile::commit(const std::vector<std::string>& headerNames)
{
    // The names are checked first, and a failed check skips commit, so the output's name is not
    // yet taken.
    return checkColumnNames(path_ + ".head", headerNames) && commit();
}

ImportOutputs::~ImportOutputs()
{
    // Only a regular file is ours to remove: an output that names a device
    // was written in place, and a link stays (the file it leads to goes).
    for (const std::string& path : paths_)
        removeOutput(path);
}

bool writeHeaderOrRemove(uint64_t rows, const std::string& dataFile,
                         const std::vector<std::string>& names, double* cellSize,
                         double* cellComp, const std::string& kind)
{
    ImportOutputs written;
    try {
        written.addTable(dataFile);
    } catch (...) {
        // Not in the guard yet: removed here, by the guard's rule (a device
        // written in place stays).
        struct stat status;
        if (lstat(dataFile.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(dataFile.c_str());
        throw;
    }
    // Returning here destroys the guard, which removes the data file and any header.
    if (!makeHeader(rows, dataFile, names, cellSize, cellComp, kind))
        return false;
    written.keep();
    return true;
}

bool fitsInFile(uint64_t count, uint64_t width)
{
    // Dividing the limit avoids a product that could wrap around, and testing width first avoids
    // dividing by zero. For width 8 the largest count accepted is 1152921504606846975.
    return width == 0 ||
           count <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / width;
}

uint64_t copyInKernel(int in, uint64_t from, int out, uint64_t to, uint64_t bytes)
{
    // The kernel advances these two offsets itself and leaves the descriptors' own positions
    // alone, so the loop must not add to them.
    loff_t inAt = static_cast<loff_t>(from), outAt = static_cast<loff_t>(to);
    uint64_t done = 0;
    while (done < bytes) {
        const ssize_t moved =
            copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(bytes - done), 0);
        if (moved < 0 && errno == EINTR)
            continue;
        // Zero means the input has ended, and looping on would never finish; on an error, the
        // bytes copied by earlier rounds still count.
        if (moved <= 0)
            break;
        done += static_cast<uint64_t>(moved);
    }
    return done;
}

} // namespace quarno
