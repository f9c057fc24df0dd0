// The row-id list reader (readRowIdList) on a fuzzed list file, in every
// encoding and layout. Four option bytes come first:
//   0: bits 0-1 the encoding (Unsigned64, Int32, Text, Text),
//      bits 2-3 the layout (one list, NL in the file, NL from an option,
//      fixed length from options);
//   1: the row count (0xff: 2^64-1, 0xfe: 2^32, 0xfd: 2^31, else the byte);
//   2, 3: the list count and list length options (see optionCount).
// The rest is the file. After a success every id is below the row count.
// Wherever the file's numbers are known (always for the binary encodings,
// for text when every word the reader needs is plain decimal digits), the
// result and the ids must be those of a straightforward reading of the
// layout the header describes.

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RowIdListFile.h"

namespace quarno {}
using namespace quarno;

namespace {

const uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

uint64_t rowCountOf(uint8_t code)
{
    switch (code) {
    case 0xff: return std::numeric_limits<uint64_t>::max();
    case 0xfe: return uint64_t(1) << 32;
    case 0xfd: return uint64_t(1) << 31;
    default: return code;
    }
}

// Small counts, 0 (the file gives them), a negative one and the largest.
int32_t optionCount(uint8_t code)
{
    switch (code) {
    case 0xff: return std::numeric_limits<int32_t>::max();
    case 0xfe: return -1;
    default: return code % 8;
    }
}

// The numbers of the file as the reader would see them; nullopt for a text
// word that is not plain decimal digits within 64 bits (the model does not
// say what the reader makes of it).
using Numbers = std::vector<std::optional<uint64_t>>;

Numbers binaryNumbers(std::string_view file, unsigned width)
{
    Numbers numbers;
    for (std::size_t at = 0; at + width <= file.size(); at += width) {
        if (width == 4) {
            uint32_t value;
            std::memcpy(&value, file.data() + at, 4);
            numbers.push_back(value);
        } else {
            uint64_t value;
            std::memcpy(&value, file.data() + at, 8);
            numbers.push_back(value);
        }
    }
    return numbers;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Numbers textNumbers(std::string_view file)
{
    Numbers numbers;
    std::size_t i = 0;
    while (i < file.size()) {
        while (i < file.size() && isSpace(file[i]))
            ++i;
        if (i == file.size())
            break;
        std::optional<uint64_t> value = uint64_t(0);
        for (; i < file.size() && !isSpace(file[i]); ++i) {
            const char c = file[i];
            if (!value)
                continue;
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            if (c < '0' || c > '9' || *value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                value.reset();
            else
                *value = *value * 10 + digit;
        }
        numbers.push_back(value);
    }
    return numbers;
}

enum class Outcome { Read, Refused, Unknown };

// The ids a file of these numbers holds under the layout, following the
// header: NL a count of at most 2^31-1, N0 of at most that in the 32-bit
// encoding (it is signed there), every id below rowCount, no number missing.
Outcome expectedIds(const Numbers& numbers, bool int32, const RowIdListLayout& layout,
                    uint64_t rowCount, std::vector<uint64_t>& ids)
{
    std::size_t next = 0;
    // The next number: Read, Refused at the end of the file, Unknown for a
    // word the model cannot read.
    const auto take = [&](uint64_t& value) {
        if (next == numbers.size())
            return Outcome::Refused;
        if (!numbers[next])
            return Outcome::Unknown;
        value = *numbers[next++];
        return Outcome::Read;
    };
    const auto takeIds = [&](uint64_t count) {
        for (uint64_t k = 0; k < count; ++k) {
            uint64_t id;
            const Outcome got = take(id);
            if (got != Outcome::Read)
                return got;
            if (id >= rowCount)
                return Outcome::Refused;
            ids.push_back(id);
        }
        return Outcome::Read;
    };

    if (layout.oneList)
        return takeIds(numbers.size());
    uint64_t lists = static_cast<uint64_t>(layout.listCount);
    if (layout.listCount <= 0) {
        const Outcome got = take(lists);
        if (got != Outcome::Read)
            return got;
        if (lists > kInt32Max)
            return Outcome::Refused;
    }
    const bool fixedLength = layout.listCount > 0 && layout.listLength > 0;
    // Every list takes at least one number (its N0 or its first id), so
    // the loop ends with the file whatever NL says.
    for (uint64_t l = 0; l < lists; ++l) {
        uint64_t length = static_cast<uint64_t>(layout.listLength);
        if (!fixedLength) {
            const Outcome got = take(length);
            if (got != Outcome::Read)
                return got;
            if (int32 && length > kInt32Max)
                return Outcome::Refused;
        }
        const Outcome got = takeIds(length);
        if (got != Outcome::Read)
            return got;
    }
    return Outcome::Read;
}

std::string describe(const std::vector<uint64_t>& ids)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size() && i < 16; ++i)
        text += " " + std::to_string(ids[i]);
    return text + (ids.size() > 16 ? " ..." : "") + " (" + std::to_string(ids.size()) + " ids)";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RowIdEncoding kEncodings[] = {RowIdEncoding::Unsigned64, RowIdEncoding::Int32,
                                               RowIdEncoding::Text, RowIdEncoding::Text};
    const uint8_t option = fuzz::takeOptionByte(data, size);
    const uint64_t rowCount = rowCountOf(fuzz::takeOptionByte(data, size));
    const int32_t countOption = optionCount(fuzz::takeOptionByte(data, size));
    const int32_t lengthOption = optionCount(fuzz::takeOptionByte(data, size));
    const RowIdEncoding encoding = kEncodings[option & 3];
    RowIdListLayout layout;
    switch ((option >> 2) & 3) {
    case 0: layout.oneList = true; break;
    case 1: break;
    case 2: layout.listCount = countOption; break;
    default:
        layout.listCount = countOption;
        layout.listLength = lengthOption;
    }

    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::scratchPath("rows.list");
    fuzz::writeFile(path, file);
    std::vector<uint64_t> ids = {7, 7, 7}; // the reader clears them first
    const bool read = readRowIdList(path, encoding, layout, rowCount, ids);
    fuzz::trace(std::string("readRowIdList returned ") +
                (read ? "true:" + describe(ids) : "false"));

    if (read)
        for (uint64_t id : ids)
            if (id >= rowCount)
                fuzz::fail("readRowIdList accepted the id " + std::to_string(id) + " of " +
                           std::to_string(rowCount) + " rows");

    const Numbers numbers = encoding == RowIdEncoding::Text        ? textNumbers(file)
                            : encoding == RowIdEncoding::Int32 ? binaryNumbers(file, 4)
                                                               : binaryNumbers(file, 8);
    std::vector<uint64_t> expected;
    const Outcome outcome = expectedIds(numbers, encoding == RowIdEncoding::Int32, layout,
                                        rowCount, expected);
    fuzz::trace(outcome == Outcome::Read      ? "expected:" + describe(expected)
                : outcome == Outcome::Refused ? "expected: refused"
                                              : "expected: unknown");
    if (outcome == Outcome::Unknown)
        return 0;
    if (read != (outcome == Outcome::Read))
        fuzz::fail(read ? "readRowIdList accepted a file whose lists are broken"
                        : "readRowIdList refused a well-formed file");
    if (read && ids != expected)
        fuzz::fail("readRowIdList read" + describe(ids) + " where the file holds" +
                   describe(expected));
    return 0;
}
