#ifndef QUARNO_TEXTLINEREADER_H
#define QUARNO_TEXTLINEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "BlockMemory.h"

namespace quarno {

// Hands out the lines of a text file from large blocks read with one system
// call each. Lines end at "\n"; every other byte, "\r" included, belongs to
// its line. A line cut by the end of a block is carried to the front of the
// buffer before the next block is read; a line longer than the buffer grows
// it. A last line without "\n" is a line like any other. At least
// kSlackBytes readable bytes follow every line handed out, so that parsers
// may look at eight characters at once near the end of a line.
class TextLineReader {
public:
    static constexpr std::size_t kDefaultBlockBytes = std::size_t(1) << 18;
    static constexpr std::size_t kSlackBytes = 16;

    // blockBytes: bytes asked for per read (at least 1).
    explicit TextLineReader(std::size_t blockBytes = kDefaultBlockBytes);
    // Reads into room, roomBytes(blockBytes) bytes that the caller owns and
    // keeps while the reader lasts, until a line outgrows it; its pages are
    // not touched here. For readers made together for threads that each
    // put their own room's pages in place.
    TextLineReader(std::size_t blockBytes, char* room);
    static std::size_t roomBytes(std::size_t blockBytes);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // Opens the file to read from byte offset on; false when it cannot be
    // opened or positioned (errorCode() tells why). A reader may be opened
    // again, on any file: its buffer is kept.
    bool open(const std::string& path, uint64_t offset = 0);

    // The next line without its "\n" as [begin, end), pointing into the
    // reader's buffer and valid until the next call. false at the end of the
    // input and after a read error, told apart by failed().
    bool next(const char*& begin, const char*& end)
    {
        for (;;) {
            const char* data = bufferData();
            const void* lineEnd = std::memchr(data + scanned_, '\n', filled_ - scanned_);
            if (lineEnd) {
                begin = data + start_;
                end = static_cast<const char*>(lineEnd);
                start_ = scanned_ = static_cast<std::size_t>(end - data) + 1;
                return true;
            }
            scanned_ = filled_;
            if (!refill())
                return takeLastLine(begin, end);
        }
    }

    // The next run of whole lines as [begin, end), at least one line: every
    // line in it ends with "\n" except a last line of the input without one.
    // Valid until the next call; false at the end of the input and after a
    // read error. Mixes freely with next().
    bool nextLines(const char*& begin, const char*& end)
    {
        for (;;) {
            const char* data = bufferData();
            const void* lastEnd = memrchr(data + scanned_, '\n', filled_ - scanned_);
            if (lastEnd) {
                begin = data + start_;
                end = static_cast<const char*>(lastEnd) + 1;
                start_ = scanned_ = static_cast<std::size_t>(end - data);
                return true;
            }
            scanned_ = filled_;
            if (!refill())
                return takeLastLine(begin, end);
        }
    }

    // File offset of the first byte not yet handed out.
    uint64_t position() const { return bufferOffset_ + start_; }
    // Size of the open input when it is a regular file, else 0.
    uint64_t fileBytes() const { return fileBytes_; }

    bool failed() const { return error_ != 0; }
    // errno of the failed open or read, 0 when none failed.
    int errorCode() const { return error_; }

private:
    // Moves the unfinished line to the front and reads the next block; false
    // at the end of the input or on a read error.
    bool refill();
    bool takeLastLine(const char*& begin, const char*& end);

    int fd_ = -1;
    std::size_t blockBytes_;
    char* bufferData() const { return data_; }

    // Not cleared when made: only the kSlackBytes after the bytes read are
    // looked at beyond them, and those are cleared after every read. The
    // reader's own buffer has its pages put in place when it is made, in
    // one call rather than a fault each. data_ is that buffer or the room
    // the reader was given.
    std::unique_ptr<BlockMemory> buffer_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    uint64_t bufferOffset_ = 0; // file offset of buffer_[0]
    uint64_t fileBytes_ = 0;
    std::size_t start_ = 0;   // first byte of the current, unfinished line
    std::size_t scanned_ = 0; // bytes before this hold no "\n" of that line
    std::size_t filled_ = 0;  // bytes of the buffer holding input
    bool atEnd_ = false;
    int error_ = 0;
};

} // namespace quarno

#endif
