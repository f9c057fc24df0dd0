/*
 * Turns a row-id list file into one flat vector of row numbers, each checked against the table's
 * row count. Bytes pass through three layers: BlockReader refills a memory block from the file,
 * ListNumbers decodes numbers in the chosen encoding, and readRowIdList follows the layout and
 * collects the ids. The layers share a single forward position, so counts and ids must be
 * requested in the order the file stores them. Read::Failed means the message is already written,
 * while Read::End is silent and leaves the caller to decide whether the end is legitimate.
 */
#include "RowIdListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>

namespace quarno {

namespace {

const char* const kPrefix = "qsextractlistrowsop: ";
const std::size_t kBlockBytes = 1 << 20;

// What reading the next number gave.
enum class Read { Number, End, Failed };

// The file read in blocks of kBlockBytes; callers take bytes from memory.
class BlockReader {
public:
    // A failed open is not reported here; the owner has to ask isOpen() before taking bytes.
    explicit BlockReader(const std::string& path) : path(path)
    {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0)
            size = static_cast<uint64_t>(info.st_size);
    }
    ~BlockReader()
    {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor a second time.
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Bytes not yet taken, by the size the file had when it was opened.
    uint64_t remaining() const { return size > consumed ? size - consumed : 0; }

    // The next byte in c; false at the end of the file or after a read
    // error (then failed() is true and the error has been reported).
    bool nextByte(char& c)
    {
        // Position equals filled once the block is used up, and also before the first read, when
        // both are 0.
        if (position == filled && !refill())
            return false;
        c = block[position++];
        ++consumed;
        return true;
    }

    // Exactly n bytes into out; false when the file ends first or on error.
    bool nextBytes(char* out, std::size_t n)
    {
        // read() may return fewer bytes than asked, so a number can straddle two blocks and is
        // gathered in pieces: with 3 bytes left and n = 8, the first pass copies 3 and later
        // passes fetch the other 5. Bytes copied before a false return stay consumed.
        while (n > 0) {
            if (position == filled && !refill())
                return false;
            const std::size_t take = std::min(n, filled - position);
            std::memcpy(out, block.data() + position, take);
            position += take;
            consumed += take;
            out += take;
            n -= take;
        }
        return true;
    }

    bool failed() const { return readFailed; }

private:
    // Overwrites the block, so it may run only when every byte in it has been taken. False covers
    // both the end of the file and a read error; readFailed tells them apart.
    bool refill()
    {
        if (block.empty())
            block.resize(kBlockBytes);
        ssize_t got;
        // A signal can interrupt read() before data arrives; that is no file error, so the call is
        // repeated.
        do {
            got = read(fd, block.data(), block.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            readFailed = true;
            std::cerr << kPrefix << "Cannot read multilist file " << path << ". Operation aborted."
                      << std::endl;
            return false;
        }
        position = 0;
        filled = static_cast<std::size_t>(got);
        return filled > 0;
    }

    std::string path;
    int fd = -1;
    uint64_t size = 0;
    uint64_t consumed = 0;
    std::vector<char> block;
    std::size_t position = 0, filled = 0;
    bool readFailed = false;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The numbers of one list file in its encoding. Counts (NL, N0) come back
// as non-negative 64-bit values, ids as unsigned 64-bit values; every
// refusal is reported here.
class ListNumbers {
public:
    ListNumbers(const std::string& path, RowIdEncoding encoding, uint64_t rowCount)
        : path(path), reader(path), encoding(encoding), rowCount(rowCount)
    {
    }

    bool isOpen() const { return reader.isOpen(); }
    unsigned width() const { return encoding == RowIdEncoding::Int32 ? 4 : 8; }
    // Whole binary numbers left in the file.
    uint64_t numbersLeft() const { return reader.remaining() / width(); }

    // NL: a signed 32-bit count (in the 64-bit encoding the whole value must
    // fit in it). End of file: truncated.
    Read listCount(uint64_t& count) { return countNumber(count, true); }
    // N0: signed 32-bit in the 32-bit encoding, unsigned 64-bit otherwise.
    Read listLength(uint64_t& count) { return countNumber(count, false); }

    Read id(uint64_t& value)
    {
        if (encoding == RowIdEncoding::Text) {
            const Read got = nextWord();
            if (got != Read::Number)
                return got;
            // parseUnsigned refuses a minus sign, so -4 arrives here and is reported as an invalid
            // id, while a word such as 4x, or a value beyond 64 bits, is reported as no number.
            if (!parseUnsigned(word, value)) {
                if (isNegativeInteger(word)) {
                    reportInvalidId(word);
                    return Read::Failed;
                }
                reportNotANumber();
                return Read::Failed;
            }
        } else if (encoding == RowIdEncoding::Int32) {
            uint32_t raw;
            if (!reader.nextBytes(reinterpret_cast<char*>(&raw), sizeof raw))
                return reader.failed() ? Read::Failed : Read::End;
            // The bits are taken as unsigned, so a stored -1 becomes 4294967295, which the check
            // below refuses in any table with no more rows than that.
            value = raw;
        } else if (!reader.nextBytes(reinterpret_cast<char*>(&value), sizeof value)) {
            return reader.failed() ? Read::Failed : Read::End;
        }
        // All three encodings meet here. With 100 rows, 99 passes and 100 is refused; with no
        // rows, every id is refused.
        if (value >= rowCount) {
            reportInvalidId(std::to_string(value));
            return Read::Failed;
        }
        return Read::Number;
    }

    void reportTruncated() const
    {
        std::cerr << kPrefix << "The multilist file " << path
                  << " ends before the ids it announces. Operation aborted." << std::endl;
    }

private:
    // Decodes either kind of count. listCountWord selects the rule for NL, which must lie between
    // 0 and 2147483647 in every encoding; N0 has that limit only in the 32-bit encoding.
    Read countNumber(uint64_t& count, bool listCountWord)
    {
        if (encoding == RowIdEncoding::Text) {
            const Read got = nextWord();
            if (got != Read::Number)
                return got;
            if (listCountWord) {
                int64_t signedValue;
                // Parsing as signed 64-bit first lets -3 and 3000000000 be reported as invalid
                // counts instead of as words that are no number.
                if (!parseSigned(word, signedValue)) {
                    reportNotANumber();
                    return Read::Failed;
                }
                if (signedValue < 0 || signedValue > std::numeric_limits<int32_t>::max()) {
                    reportInvalidCount(word);
                    return Read::Failed;
                }
                count = static_cast<uint64_t>(signedValue);
                return Read::Number;
            }
            if (parseUnsigned(word, count))
                return Read::Number;
            if (isNegativeInteger(word))
                reportInvalidCount(word);
            else
                reportNotANumber();
            return Read::Failed;
        }
        if (encoding == RowIdEncoding::Int32) {
            int32_t raw;
            if (!reader.nextBytes(reinterpret_cast<char*>(&raw), sizeof raw))
                return reader.failed() ? Read::Failed : Read::End;
            if (raw < 0) {
                reportInvalidCount(std::to_string(raw));
                return Read::Failed;
            }
            count = static_cast<uint64_t>(raw);
            return Read::Number;
        }
        uint64_t raw;
        if (!reader.nextBytes(reinterpret_cast<char*>(&raw), sizeof raw))
            return reader.failed() ? Read::Failed : Read::End;
        // A list count that needs more than 31 bits is refused rather than
        // cut down to its low bits.
        if (listCountWord && raw > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            reportInvalidCount(std::to_string(raw));
            return Read::Failed;
        }
        // A huge N0 passes here; readRowIdList compares it with the numbers left in the file
        // before reserving memory.
        count = raw;
        return Read::Number;
    }

    // Leaves the next run of non-space bytes in word. The separator that ends it is consumed too.
    // End is returned only if no word has begun: a word cut off by the end of the file still
    // counts, so the last line needs no newline, but a read error in mid-word fails.
    Read nextWord()
    {
        word.clear();
        char c;
        do {
            if (!reader.nextByte(c))
                return reader.failed() ? Read::Failed : Read::End;
        } while (isSpace(c));
        do {
            word.push_back(c);
            if (!reader.nextByte(c)) {
                if (reader.failed())
                    return Read::Failed;
                break;
            }
        } while (!isSpace(c));
        return Read::Number;
    }

    // Accepts decimal digits after an optional plus sign. value is written only on success.
    static bool parseUnsigned(const std::string& text, uint64_t& value)
    {
        std::size_t i = text.size() > 1 && text[0] == '+' ? 1 : 0;
        if (i == text.size())
            return false;
        uint64_t result = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return false;
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            // Tests before multiplying, because unsigned arithmetic would wrap silently. With
            // result 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes; for
            // digit 6 the bound drops to 1844674407370955160 and the word is refused.
            if (result > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                return false;
            result = result * 10 + digit;
        }
        value = result;
        return true;
    }

    static bool parseSigned(const std::string& text, int64_t& value)
    {
        const bool negative = !text.empty() && text[0] == '-';
        uint64_t magnitude;
        // The text after a minus sign goes through parseUnsigned, which would accept a plus, so
        // -+5 needs its own refusal. Limiting the magnitude to the signed maximum keeps the cast
        // and the negation below from overflowing.
        if (!parseUnsigned(negative ? text.substr(1) : text, magnitude) ||
            (negative && text.size() > 1 && text[1] == '+') ||
            magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    // Serves only to choose the message for a word that parsing has already refused. The digits
    // are not limited in length, so a negative number of any size qualifies.
    static bool isNegativeInteger(const std::string& text)
    {
        if (text.size() < 2 || text[0] != '-')
            return false;
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    }

    void reportNotANumber() const
    {
        std::cerr << kPrefix << "Invalid number " << word << " in multilist file " << path
                  << ". Operation aborted." << std::endl;
    }

    void reportInvalidCount(const std::string& text) const
    {
        std::cerr << kPrefix << "Invalid count " << text << " in multilist file " << path
                  << ". Operation aborted." << std::endl;
    }

    static void reportInvalidId(const std::string& text)
    {
        std::cerr << "Invalid Id is given: " << text << "\n Operation Aborted." << std::endl;
    }

    std::string path;
    BlockReader reader;
    RowIdEncoding encoding;
    uint64_t rowCount;
    std::string word;
};

// Appends count ids; false after the message of the failure.
bool readIds(ListNumbers& numbers, uint64_t count, std::vector<uint64_t>& ids)
{
    // The caller announced count ids, so reaching the end of the file here is truncation. Ids
    // appended before a failure stay in the vector, so its content is meaningful only after a true
    // result.
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t id;
        const Read got = numbers.id(id);
        if (got == Read::End)
            numbers.reportTruncated();
        if (got != Read::Number)
            return false;
        ids.push_back(id);
    }
    return true;
}

} // namespace

bool readRowIdList(const std::string& path, RowIdEncoding encoding, const RowIdListLayout& layout,
                   uint64_t rowCount, std::vector<uint64_t>& ids)
{
    ids.clear();
    ListNumbers numbers(path, encoding, rowCount);
    if (!numbers.isOpen()) {
        std::cerr << kPrefix << "Error opening multilist file " << path << " Operation aborted."
                  << std::endl;
        return false;
    }
    const bool binary = encoding != RowIdEncoding::Text;

    if (layout.oneList) {
        if (binary) {
            // The file size gives the count, rounded down: 22 bytes of 64-bit ids hold 2 ids, and
            // the last 6 bytes are not read.
            const uint64_t count = numbers.numbersLeft();
            ids.reserve(count);
            return readIds(numbers, count, ids);
        }
        for (;;) {
            uint64_t id;
            const Read got = numbers.id(id);
            // Without an announced count, the end of a text file is the normal finish, even when
            // it holds no id at all.
            if (got == Read::End)
                return true;
            if (got == Read::Failed)
                return false;
            ids.push_back(id);
        }
    }

    uint64_t lists = 0;
    if (layout.listCount > 0) {
        lists = static_cast<uint64_t>(layout.listCount);
    } else {
        const Read got = numbers.listCount(lists);
        if (got == Read::End)
            numbers.reportTruncated();
        if (got != Read::Number)
            return false;
    }
    // A fixed length takes effect only together with a list count; listLength alone is ignored,
    // and each list's length is then read from the file.
    const bool lengthsInFile = !(layout.listCount > 0 && layout.listLength > 0);
    for (uint64_t l = 0; l < lists; ++l) {
        uint64_t length = static_cast<uint64_t>(layout.listLength);
        if (lengthsInFile) {
            const Read got = numbers.listLength(length);
            if (got == Read::End)
                numbers.reportTruncated();
            if (got != Read::Number)
                return false;
        }
        // A binary file shows at once whether it holds the announced ids,
        // which also keeps a bogus count from reserving memory.
        if (binary) {
            // For example, 32-bit data with N0 = 5 and 12 bytes left holds only 3 numbers and is
            // refused before any id is read. Text gives no such forecast, so there readIds finds
            // the shortage when it reaches the end.
            if (length > numbers.numbersLeft()) {
                numbers.reportTruncated();
                return false;
            }
            ids.reserve(ids.size() + length);
        }
        if (!readIds(numbers, length, ids))
            return false;
    }
    return true;
}

} // namespace quarno
