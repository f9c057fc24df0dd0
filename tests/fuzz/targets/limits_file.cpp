// The limits file reader (parseLimitsFile) on "<limits file>@@FILE@@<column
// values>", against a table of the columns x, y, z and mass. The values
// (float32, up to 67 rows of the four columns, column after column) are
// then passed through the chunk tests, which must agree row by row with
// the one-row test in both modes. Every bound word that is a plain decimal
// number must have the float32 value of strtod.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "LimitsFile.h"
#include "QSTable.h"
#include "StringUtils.h"

namespace quarno {}
using namespace quarno;

namespace {

const uint32_t kColumns = 4;
const uint32_t kMaxRows = 67; // not a multiple of four: the vector loops have a tail

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] or [+-] . digits, then [eE [+-] digits], nothing else.
bool isPlainDecimal(const std::string& word)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < word.size() && isDigit(word[i]))
        ++i, ++digits;
    if (i < word.size() && word[i] == '.')
        for (++i; i < word.size() && isDigit(word[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            ++i;
        if (i == word.size() || !isDigit(word[i]))
            return false;
        while (i < word.size() && isDigit(word[i]))
            ++i;
    }
    return i == word.size();
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void checkBoundWords(const std::string& text)
{
    for (const std::string& word : splitWords(text)) {
        if (word.size() > 64 || !isPlainDecimal(word))
            continue;
        const float expected = static_cast<float>(std::strtod(word.c_str(), nullptr));
        if (bitsOf(limitBoundValue(word)) != bitsOf(expected))
            fuzz::fail("limitBoundValue(\"" + word + "\") differs from strtod");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    const std::string_view values = parts.size() > 1 ? parts[1] : std::string_view();
    const uint32_t rows =
        std::min<uint32_t>(kMaxRows, static_cast<uint32_t>(values.size() / (kColumns * 4)));

    const std::string locator = fuzz::scratchPath("table.bin");
    fuzz::writeFile(locator + ".head",
                    "float\n4\n" + std::to_string(rows) + "\nlittle\nx\ny\nz\nmass\n");
    QSTable table;
    table.setLocator(locator);
    if (!table.readHeader())
        fuzz::fail("the fixed table header is refused");

    const std::string path = fuzz::scratchPath("limits.txt");
    fuzz::writeFile(path, parts[0]);
    checkBoundWords(std::string(parts[0]));
    LimitList limits;
    // A file is refused (with its line) when no record names a column or a
    // bound is not a number; the chunk tests then run on no record.
    if (!parseLimitsFile(path, table, limits) && !limits.empty())
        fuzz::fail("parseLimitsFile refuses a file and keeps records");
    for (const LimitField& limit : limits)
        if (limit.colId < 0 || static_cast<uint32_t>(limit.colId) >= kColumns)
            fuzz::fail("a limit names a column the table does not have");

    // Exactly rows values per column and rows flags, so that the sanitizer
    // sees any access past them.
    std::vector<std::unique_ptr<float[]>> storage;
    std::vector<const float*> columns;
    for (uint32_t c = 0; c < kColumns; ++c) {
        storage.emplace_back(new float[rows ? rows : 1]);
        if (rows > 0)
            std::memcpy(storage.back().get(), values.data() + 4 * c * rows, 4 * rows);
        columns.push_back(storage.back().get());
    }
    for (LimitMode mode : {LimitMode::And, LimitMode::Or}) {
        std::unique_ptr<uint32_t[]> passing(new uint32_t[rows ? rows : 1]);
        const uint32_t selected = selectPassingRows(limits, mode, columns.data(), rows, passing.get());
        uint32_t expected = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            if (!passesLimits(limits, mode, columns.data(), r))
                continue;
            if (expected >= selected || passing[expected] != r)
                fuzz::fail("selectPassingRows disagrees with passesLimits at row " +
                           std::to_string(r));
            ++expected;
        }
        if (expected != selected)
            fuzz::fail("selectPassingRows selects rows that passesLimits refuses");
        std::unique_ptr<uint32_t[]> flags(new uint32_t[rows ? rows : 1]);
        if (countPassingRows(limits, mode, columns.data(), rows, flags.get()) != expected)
            fuzz::fail("countPassingRows disagrees with passesLimits");
    }
    return 0;
}
