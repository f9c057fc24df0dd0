#include "CSVSource.h"

#include <algorithm>
#include <cstring>

#include "StringUtils.h"
#include "TextWords.h"

namespace quarno {

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the quoted text that starts after the opening quote at p ends: at
// its closing quote, or at end when it is not closed. A doubled quote
// inside stands for one quote and does not close it.
const char* closingQuote(const char* p, const char* end)
{
    for (;;) {
        const void* quote = std::memchr(p, '"', static_cast<std::size_t>(end - p));
        if (!quote)
            return end;
        const char* at = static_cast<const char*>(quote);
        if (at + 1 == end || at[1] != '"')
            return at;
        p = at + 2;
    }
}

// The first "#" of the line [begin, end) that does not stand inside a
// quoted cell, or end.
const char* markOutsideQuotes(const char* begin, const char* end)
{
    const void* hash = std::memchr(begin, '#', static_cast<std::size_t>(end - begin));
    if (!hash)
        return end;
    if (!std::memchr(begin, '"', static_cast<std::size_t>(static_cast<const char*>(hash) - begin)))
        return static_cast<const char*>(hash);
    const char* p = begin;
    while (p != end) {
        // Start of a cell: a quote there opens a quoted part.
        while (p != end && isBlank(*p))
            ++p;
        if (p != end && *p == '"') {
            p = closingQuote(p + 1, end);
            if (p == end)
                return end;
            ++p;
        }
        while (p != end && *p != ',' && *p != '#')
            ++p;
        if (p != end && *p == '#')
            return p;
        if (p != end)
            ++p;
    }
    return end;
}

// The line [begin, end) without the mark "#" that a line may carry once,
// in scratch when one is dropped. At least TextLineReader::kSlackBytes
// readable bytes follow the new end.
void dropMark(const char*& begin, const char*& end, std::string& scratch)
{
    const char* at = markOutsideQuotes(begin, end);
    if (at == end)
        return;
    scratch.assign(begin, at).append(at + 1, end);
    const std::size_t length = scratch.size();
    scratch.append(TextLineReader::kSlackBytes, '\0');
    begin = scratch.data();
    end = begin + length;
}

// One cell of a line: a quote as its first character other than blanks and
// tabs makes the text up to the closing quote one piece, commas included,
// with each doubled quote read as one; text after the closing quote, up to
// the next comma, is taken as it stands. The cell's text, without the blanks
// and tabs around it, is [cellBegin, cellEnd), in scratch when it had
// quotes. p moves past the comma after the cell; returns false when the
// cell was the line's last.
bool nextCell(const char*& p, const char* end, std::string& scratch, const char*& cellBegin,
              const char*& cellEnd, bool& quoted)
{
    const char* q = p;
    while (q != end && isBlank(*q))
        ++q;
    quoted = q != end && *q == '"';
    if (!quoted) {
        const void* comma = std::memchr(q, ',', static_cast<std::size_t>(end - q));
        const char* stop = comma ? static_cast<const char*>(comma) : end;
        cellBegin = q;
        cellEnd = stop;
        trimBlanks(cellBegin, cellEnd);
        p = comma ? stop + 1 : end;
        return comma != nullptr;
    }
    scratch.clear();
    ++q;
    for (;;) {
        const void* quote = std::memchr(q, '"', static_cast<std::size_t>(end - q));
        const char* at = quote ? static_cast<const char*>(quote) : end;
        scratch.append(q, at);
        if (at == end) {
            q = end;
            break;
        }
        if (at + 1 != end && at[1] == '"') {
            scratch += '"';
            q = at + 2;
            continue;
        }
        q = at + 1;
        break;
    }
    const void* comma = std::memchr(q, ',', static_cast<std::size_t>(end - q));
    const char* stop = comma ? static_cast<const char*>(comma) : end;
    scratch.append(q, stop);
    cellBegin = scratch.data();
    cellEnd = cellBegin + scratch.size();
    trimBlanks(cellBegin, cellEnd);
    p = comma ? stop + 1 : end;
    return comma != nullptr;
}

} // namespace

std::vector<std::string> CSVSource::readColumnNames(TextLineReader& lines) const
{
    const char* begin;
    const char* end;
    if (!lines.next(begin, end))
        return {};
    // The header line is always the first line; it may carry one "#".
    dropLineEndCr(begin, end);
    trimBlanks(begin, end);
    std::string marked;
    dropMark(begin, end, marked);
    trimBlanks(begin, end);

    // An empty cell names a column of its own by its place, so that the
    // cells of every row stay under their names.
    std::vector<std::string> names;
    if (begin == end)
        return names;
    std::string scratch;
    const char* p = begin;
    bool more = true;
    while (more) {
        const char* nameBegin;
        const char* nameEnd;
        bool quoted;
        more = nextCell(p, end, scratch, nameBegin, nameEnd, quoted);
        std::string name(nameBegin, nameEnd);
        if (!quoted)
            findAndReplace(name, '\t', ' ');
        if (name.empty())
            name = "col" + std::to_string(names.size() + 1);
        names.push_back(std::move(name));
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
                           std::size_t row, Warnings& warnings) const
{
    dropLineEndCr(begin, end);
    trimBlanks(begin, end);
#if QUARNO_TEXT_SHORT_WORDS
    if (haveShortWords()) {
        convertRowShort(begin, end, columns, row, warnings);
        return;
    }
#endif
    convertCellsFrom(begin, end, 0, columns, row, warnings);
}

void CSVSource::convertCellsFrom(const char* p, const char* end, int32_t first,
                                 float* const* columns, std::size_t row,
                                 Warnings& warnings) const
{
    // The first "#" of a row outside quotes goes, wherever it stands,
    // joining the text around it.
    std::string marked;
    dropMark(p, end, marked);

    // Cell k goes to column k.
    std::string scratch;
    bool cellsLeft = true;
    for (int32_t c = first; c < nCols; ++c) {
        float& cell = columns[c][row];
        if (!cellsLeft) {
            cell = missingValue;
            continue;
        }
        // Most cells are plain numbers right up to their comma; the others
        // take the general path.
        const char* after = scanPlainNumber<true>(p, end, cell);
        if (after && (after == end || *after == ',')) {
            cellsLeft = after != end;
            p = after + cellsLeft;
            continue;
        }
        cellsLeft = convertOtherCell(p, end, c, cell, scratch, warnings);
    }
}

#if QUARNO_TEXT_SHORT_WORDS
void CSVSource::convertRowShort(const char* begin, const char* end, float* const* columns,
                                std::size_t row, Warnings& warnings) const
{
    // Most cells are short plain numbers right up to their comma, found
    // among the cell's sixteen bytes before its number is read. The first
    // other cell and the rest of the row take the general path: the cells
    // before it hold neither quotes nor a "#", so that the row's mark, if
    // any, is the first "#" outside quotes from that cell on.
    const char* p = begin;
    const int32_t n = nCols;
    for (int32_t c = 0; c < n; ++c) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned length = static_cast<unsigned>(std::min<std::ptrdiff_t>(
            __builtin_ctz(static_cast<unsigned>(
                              _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))) |
                          0x10000u),
            end - p));
        if (length == 0 || length == 16 || !convertShortWord(p, length, columns[c][row])) {
            convertCellsFrom(p, end, c, columns, row, warnings);
            return;
        }
        p += length;
        if (p == end) {
            // The row's last cell: the columns after it are missing.
            for (++c; c < n; ++c)
                columns[c][row] = missingValue;
            return;
        }
        ++p;
    }
}

#endif

bool CSVSource::convertOtherCell(const char*& p, const char* end, int32_t column, float& cell,
                                 std::string& scratch, Warnings& warnings) const
{
    const char* cellBegin;
    const char* cellEnd;
    bool quoted;
    const bool cellsLeft = nextCell(p, end, scratch, cellBegin, cellEnd, quoted);
    if (cellBegin == cellEnd) {
        cell = missingValue;
    } else if (isNumberWord(cellBegin, cellEnd)) {
        cell = convertNumber(cellBegin, cellEnd);
    } else if (!specialFloatWord(cellBegin, cellEnd, cell)) {
        cell = textValue;
        warnings.countTextCell(column, cellBegin, cellEnd);
    }
    return cellsLeft;
}

} // namespace quarno
