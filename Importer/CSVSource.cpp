#include "CSVSource.h"

#include <cstring>

#include "StringUtils.h"
#include "TextWords.h"

namespace quarno {

namespace {

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The number test of this format: a digit, sign or point first, then digits
// and points only. No exponent; blanks make a cell text, and "1.2.3" passes
// (atof stops at the second point).
bool isNumberCell(const char* begin, const char* end)
{
    if (begin == end)
        return false;
    const char first = *begin;
    if (!isDigit(first) && first != '-' && first != '+' && first != '.')
        return false;
    for (const char* p = begin + 1; p != end; ++p) {
        if (!isDigit(*p) && *p != '.')
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> CSVSource::readColumnNames(TextLineReader& lines) const
{
    const char* begin;
    const char* end;
    if (!lines.next(begin, end))
        return {};
    // The header line is always the first line; a "#" in it is dropped once.
    dropLineEndCr(begin, end);
    std::string header(begin, end);
    findAndReplace(header, '\t', ' ');
    header = trim(header, " ");
    const std::string::size_type hash = header.find('#');
    if (hash != std::string::npos)
        header.erase(hash, 1);

    // Empty pieces name no column; a piece of blanks names one with an empty name.
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start <= header.size()) {
        std::string::size_type comma = header.find(',', start);
        if (comma == std::string::npos)
            comma = header.size();
        if (comma > start)
            names.push_back(trim(header.substr(start, comma - start), " "));
        start = comma + 1;
    }
    return names;
}

bool CSVSource::isDataRow(const char* begin, const char* end) const
{
    // Empty once its first "#" is removed: a lone "#" is no row.
    dropLineEndCr(begin, end);
    trimBlanks(begin, end);
    return end - begin > 1 || (end - begin == 1 && *begin != '#');
}

void CSVSource::convertRow(const char* begin, const char* end, float* const* columns,
                           std::size_t row, Warnings&) const
{
    dropLineEndCr(begin, end);
    trimBlanks(begin, end);
    // The first "#" of a row is dropped, wherever it stands, joining the
    // text around it.
    std::string joined;
    if (const void* hash = std::memchr(begin, '#', static_cast<std::size_t>(end - begin))) {
        const char* at = static_cast<const char*>(hash);
        joined.assign(begin, at).append(at + 1, end);
        const std::size_t length = joined.size();
        joined.append(TextLineReader::kSlackBytes, '\0');
        begin = joined.data();
        end = begin + length;
    }

    // Cell k goes to column k; cells are taken as they are, blanks included.
    const char* p = begin;
    bool cellsLeft = true;
    for (int32_t c = 0; c < nCols; ++c) {
        float& cell = columns[c][row];
        if (!cellsLeft) {
            cell = missingValue;
            continue;
        }
        const void* comma = std::memchr(p, ',', static_cast<std::size_t>(end - p));
        const char* cellEnd = comma ? static_cast<const char*>(comma) : end;
        // Most cells are plain numbers; the others take the general path.
        if (scanPlainNumber<false>(p, cellEnd, cell) != cellEnd) {
            if (isNumberCell(p, cellEnd))
                cell = convertNumber(p, cellEnd);
            else
                cell = p == cellEnd ? missingValue : textValue;
        }
        if (comma)
            p = cellEnd + 1;
        else
            cellsLeft = false;
    }
}

} // namespace quarno
