#include "TextFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "FileIO.h"

namespace quarno {

namespace {

const std::size_t kBufferBytes = 1 << 20;

// Past 800 significant digits %g prints the same text: a double's exact
// decimal expansion has at most 767 of them, and the zeros that would follow
// are stripped.
const int kMaxUsefulPrecision = 800;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::size_t formatGeneralText(double value, int precision, char* out)
{
    precision = std::clamp(precision, 1, kMaxUsefulPrecision);
    // to_chars with a precision is specified as printf's conversion in the
    // "C" locale, and is several times faster than snprintf.
    const std::to_chars_result result =
        std::to_chars(out, out + kMaxGeneralChars, value, std::chars_format::general, precision);
    return static_cast<std::size_t>(result.ptr - out);
}

BufferedFileWriter::BufferedFileWriter() : buffer(kBufferBytes) {}

BufferedFileWriter::~BufferedFileWriter()
{
    if (fd >= 0)
        ::close(fd);
}

bool BufferedFileWriter::create(const std::string& path)
{
    // A fresh name of the run's, or a device or pipe written in place.
    std::string reason;
    fd = openOutputDirectly(path, OutputAccess::InOrder, reason, ExistingFile::Refuse);
    used = 0;
    failed = fd < 0;
    return fd >= 0;
}

void BufferedFileWriter::flush()
{
    if (used > 0 && !failed && !writeAll(fd, buffer.data(), used))
        failed = true;
    used = 0;
}

void BufferedFileWriter::append(const char* text, std::size_t size)
{
    while (size > 0) {
        if (used == buffer.size())
            flush();
        const std::size_t piece = std::min(size, buffer.size() - used);
        std::copy(text, text + piece, buffer.data() + used);
        used += piece;
        text += piece;
        size -= piece;
    }
}

void BufferedFileWriter::appendRepeated(char c, uint64_t count)
{
    while (count > 0) {
        if (used == buffer.size())
            flush();
        const std::size_t piece =
            static_cast<std::size_t>(std::min<uint64_t>(count, buffer.size() - used));
        std::fill(buffer.data() + used, buffer.data() + used + piece, c);
        used += piece;
        count -= piece;
    }
}

void BufferedFileWriter::appendPadded(const char* text, std::size_t size, uint64_t width)
{
    append(text, size);
    if (width > size)
        appendRepeated(' ', width - size);
}

void BufferedFileWriter::appendGeneral(double value, int precision, uint64_t width)
{
    // Formatted straight into the buffer when it has room.
    if (buffer.size() - used < kMaxGeneralChars)
        flush();
    const std::size_t size = formatGeneralText(value, precision, buffer.data() + used);
    used += size;
    if (width > size)
        appendRepeated(' ', width - size);
}

void BufferedFileWriter::appendUnsigned(uint64_t value)
{
    char digits[24];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    append(digits, static_cast<std::size_t>(result.ptr - digits));
}

bool BufferedFileWriter::close()
{
    if (fd < 0)
        return false;
    flush();
    const bool closed = ::close(fd) == 0;
    fd = -1;
    return closed && !failed;
}

} // namespace quarno
