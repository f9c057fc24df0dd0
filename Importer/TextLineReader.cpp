#include "TextLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quarno {

std::size_t TextLineReader::roomBytes(std::size_t blockBytes)
{
    // Room for a carried line of a quarter block (or a page) besides the
    // block, so that the buffer seldom has to grow.
    blockBytes = std::max<std::size_t>(1, blockBytes);
    return blockBytes + std::max<std::size_t>(blockBytes / 4, 4096) + kSlackBytes;
}

TextLineReader::TextLineReader(std::size_t blockBytes)
    : blockBytes_(std::max<std::size_t>(1, blockBytes)), capacity_(roomBytes(blockBytes))
{
    buffer_.reset(new BlockMemory);
    buffer_->resize(capacity_);
    buffer_->populate(0, capacity_);
    data_ = reinterpret_cast<char*>(buffer_->bytes());
    std::memset(data_, 0, kSlackBytes);
}

TextLineReader::TextLineReader(std::size_t blockBytes, char* room)
    : blockBytes_(std::max<std::size_t>(1, blockBytes)), data_(room),
      capacity_(roomBytes(blockBytes))
{
    // The slack is cleared when the reader is opened, on the thread that
    // reads, which then also touches the room's first page.
}

TextLineReader::~TextLineReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TextLineReader::open(const std::string& path, uint64_t offset)
{
    // A reader opened again starts afresh, keeping only its buffer.
    if (fd_ >= 0)
        ::close(fd_);
    bufferOffset_ = 0;
    fileBytes_ = 0;
    start_ = scanned_ = filled_ = 0;
    atEnd_ = false;
    error_ = 0;
    std::memset(bufferData(), 0, kSlackBytes);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat status;
    if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
        fileBytes_ = static_cast<uint64_t>(status.st_size);
    if (offset > 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    bufferOffset_ = offset;
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool TextLineReader::refill()
{
    if (atEnd_ || error_ != 0 || fd_ < 0)
        return false;

    // Carry the unfinished line to the front of the buffer.
    if (start_ > 0) {
        std::memmove(bufferData(), bufferData() + start_, filled_ - start_);
        bufferOffset_ += start_;
        filled_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }
    // A line longer than the buffer: make room for another block.
    if (capacity_ - filled_ < blockBytes_ + kSlackBytes) {
        const std::size_t capacity = std::max(2 * capacity_, filled_ + blockBytes_ + kSlackBytes);
        std::unique_ptr<BlockMemory> grown(new BlockMemory);
        grown->resize(capacity);
        std::memcpy(grown->bytes(), bufferData(), filled_);
        std::memset(grown->bytes() + filled_, 0, kSlackBytes);
        buffer_ = std::move(grown);
        data_ = reinterpret_cast<char*>(buffer_->bytes());
        capacity_ = capacity;
    }

    for (;;) {
        const ssize_t got = ::read(fd_, bufferData() + filled_, blockBytes_);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        filled_ += static_cast<std::size_t>(got);
        std::memset(bufferData() + filled_, 0, kSlackBytes);
        return true;
    }
}

bool TextLineReader::takeLastLine(const char*& begin, const char*& end)
{
    // After a read error the unfinished line is not a line of the input.
    if (error_ != 0 || start_ == filled_)
        return false;
    begin = bufferData() + start_;
    end = bufferData() + filled_;
    start_ = scanned_ = filled_;
    return true;
}

} // namespace quarno
