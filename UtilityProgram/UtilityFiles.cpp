#include "UtilityFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "FileIdentity.h"

namespace quarno {

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

std::string errnoText() { return std::strerror(errno ? errno : EIO); }

// Reads fd to its end in large blocks, handing each to take; false with
// reason set on a read error or when take refuses a block.
template <typename Take> bool readBlocks(int fd, std::string& reason, Take take)
{
    std::string block(kBlockBytes, '\0');
    for (;;) {
        const ssize_t got = read(fd, &block[0], block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = errnoText();
            return false;
        }
        if (got == 0)
            return true;
        if (!take(block.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

} // namespace

bool checkOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                          std::ostream& err)
{
    for (const std::string& input : inputs)
        if (sameFile(output, input)) {
            err << "The output " << output << " would replace the input " << input
                << ". Operation aborted." << std::endl;
            return false;
        }
    return true;
}

// ---- ReplacedFile ----

bool ReplacedFile::open(const std::string& path)
{
    failed_ = false;
    buffer_.clear();
    reason_.clear();
    if (!file_.open(path)) {
        reason_ = file_.reason();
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
    // After the first failure the output is gone: later writes would only
    // replace its reason.
    if (!failed_ && !file_.write(buffer_.data(), buffer_.size())) {
        failed_ = true;
        reason_ = file_.reason();
    }
    buffer_.clear();
    return !failed_;
}

bool ReplacedFile::commit()
{
    if (!flushBuffer())
        return false;
    // A fresh file reaches the disk before it takes the old one's name.
    if (!file_.inPlace() && fsync(file_.fd()) != 0) {
        failed_ = true;
        reason_ = errnoText();
        file_.discard();
        return false;
    }
    if (!file_.commit()) {
        failed_ = true;
        reason_ = file_.reason();
        return false;
    }
    return true;
}

// ---- CycleFileAppender ----

bool CycleFileAppender::open(const std::string& path)
{
    reason_.clear();
    return file_.open(path) && copyOldLines();
}

bool CycleFileAppender::copyOldLines()
{
    // A device or pipe is written in place: it has no old lines to keep.
    if (file_.inPlace())
        return true;
    const int fd = ::open(file_.target().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) // a new cycle file
            return true;
        reason_ = errnoText();
        return false;
    }
    const bool copied = readBlocks(fd, reason_, [&](const char* data, std::size_t size) {
        file_.write(std::string(data, size));
        return true;
    });
    close(fd);
    return copied;
}

void CycleFileAppender::addLine(const std::string& text)
{
    file_.write(text);
    file_.write("\n");
}

bool CycleFileAppender::finish()
{
    return reason_.empty() && file_.commit();
}

// ---- Inputs ----

bool readInputFile(const std::string& path, std::string& content, std::string& reason)
{
    const int fd = openInputFile(path, reason);
    if (fd < 0)
        return false;
    content.clear();
    const bool read = readBlocks(fd, reason, [&](const char* data, std::size_t size) {
        content.append(data, size);
        return true;
    });
    close(fd);
    return read;
}

} // namespace quarno
