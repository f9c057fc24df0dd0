#ifndef QUARNO_TEXTFORMAT_H
#define QUARNO_TEXTFORMAT_H

// Text outputs of the filters: numbers in the general notation of printf's
// %g (what the standard streams print by default), fields left-adjusted and
// padded, written through one buffer with every write checked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

// Room formatGeneralText needs: the longest %g text of any double at any
// precision (767 significant digits at most, a sign, a point, "e-308", or
// a fixed form with leading zeros).
const std::size_t kMaxGeneralChars = 1100;

// Writes value as printf("%.*g", precision, value) does (a precision below
// 1 counts as 1) to out, which has room for kMaxGeneralChars characters;
// returns the number of characters written (no terminating zero).
std::size_t formatGeneralText(double value, int precision, char* out);

// A new file written through a buffer (text, or binary records appended as
// bytes). Any failed write is remembered and reported by close().
class BufferedFileWriter {
public:
    BufferedFileWriter();
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Creates path, which must not exist yet (the run's fresh name for its
    // output, or a device or pipe written in place); false when it cannot
    // be created.
    bool create(const std::string& path);

    void append(const char* text, std::size_t size);
    void append(const std::string& text) { append(text.data(), text.size()); }
    void append(char c)
    {
        if (used == buffer.size())
            flush();
        buffer[used++] = c;
    }
    void appendRepeated(char c, uint64_t count);
    // text, then blanks up to width characters; a longer text is written whole.
    void appendPadded(const char* text, std::size_t size, uint64_t width);
    void appendPadded(const std::string& text, uint64_t width)
    {
        appendPadded(text.data(), text.size(), width);
    }
    // value in the %.<precision>g form, padded to width.
    void appendGeneral(double value, int precision, uint64_t width);
    // The decimal digits of value.
    void appendUnsigned(uint64_t value);

    // Writes out the buffer and closes the file; false when any write or the
    // close failed.
    bool close();

private:
    void flush();

    int fd = -1;
    std::vector<char> buffer;
    std::size_t used = 0;
    bool failed = false;
};

} // namespace quarno

#endif
