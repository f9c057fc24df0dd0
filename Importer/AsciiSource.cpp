#include "AsciiSource.h"

#include <algorithm>
#include <unordered_map>

#include "StringUtils.h"
#include "TextWords.h"

namespace quarno {

namespace {

// Word separators: the white space of the C locale. A "\r" before the line
// feed is one of them, not part of the last word.
inline bool isSeparator(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= 4; }

#if QUARNO_TEXT_SHORT_WORDS
// Bit k set when byte k of the sixteen at p is a separator.
[[gnu::target("ssse3")]] inline unsigned separatorBits(const char* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i separators =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab));
    return static_cast<unsigned>(_mm_movemask_epi8(separators));
}
#endif

} // namespace

std::vector<std::string> AsciiSource::readColumnNames(TextLineReader& lines) const
{
    const char* begin;
    const char* end;
    if (!lines.next(begin, end))
        return {};
    std::string header = trim(std::string(begin, end), " ");
    if (!header.empty() && header[0] == '#') {
        // Comment lines run up to the first line that does not begin with
        // "#" as read; that line is the header line.
        do {
            if (!lines.next(begin, end))
                return {};
        } while (begin != end && *begin == '#');
        header.assign(begin, end);
    }
    // A "#" inside the header line separates names.
    findAndReplace(header, '\t', ' ');
    findAndReplace(header, '#', ' ');

    std::vector<std::string> names;
    const char* p = header.data();
    const char* const last = p + header.size();
    for (;;) {
        while (p != last && isSeparator(*p))
            ++p;
        if (p == last)
            break;
        const char* word = p;
        while (p != last && !isSeparator(*p))
            ++p;
        names.emplace_back(word, p);
    }
    return names;
}

void AsciiSource::settleColumnNames(std::vector<std::string>& names, Warnings& warnings) const
{
    // A repeated word takes the suffix "_" and a counter shared by the whole
    // header, then is compared again, but only with the names after the one
    // it matched. Positions of each name let wide headers skip the scan.
    std::vector<std::string> settled;
    std::unordered_map<std::string, std::vector<std::size_t>> positions;
    int counter = 1;
    for (std::string& word : names) {
        std::size_t from = 0;
        for (;;) {
            const auto found = positions.find(word);
            if (found == positions.end())
                break;
            const std::vector<std::size_t>& at = found->second;
            const auto match = std::lower_bound(at.begin(), at.end(), from);
            if (match == at.end())
                break;
            const std::string renamed = word + "_" + std::to_string(counter++);
            warnings.addLine("Warning. Duplicate column name " + word + " is changed with " +
                             renamed);
            from = *match + 1;
            word = renamed;
        }
        positions[word].push_back(settled.size());
        settled.push_back(std::move(word));
    }
    names = std::move(settled);
}

bool AsciiSource::isDataRow(const char* begin, const char* end) const
{
    trimBlanks(begin, end);
    return begin != end && *begin != '#';
}

void AsciiSource::convertRow(const char* begin, const char* end, float* const* columns,
                             std::size_t row, Warnings& warnings) const
{
    trimBlanks(begin, end);
#if QUARNO_TEXT_SHORT_WORDS
    if (haveShortWords()) {
        convertRowShort(begin, end, columns, row, warnings);
        return;
    }
#endif
    convertWordsFrom(begin, end, 0, columns, row, warnings);
}

void AsciiSource::convertWordsFrom(const char* p, const char* end, int32_t first,
                                   float* const* columns, std::size_t row,
                                   Warnings& warnings) const
{
    for (int32_t c = first; c < nCols; ++c) {
        float& cell = columns[c][row];
        // Past the last word a column is simply missing.
        if (p == end) {
            cell = missingValue;
            continue;
        }
        while (p != end && isSeparator(*p))
            ++p;
        const char* word = p;
        // Most words are plain numbers that end at a separator.
        if (p != end) {
            const char* after = scanPlainNumber<true>(p, end, cell);
            if (after && (after == end || isSeparator(*after))) {
                p = after;
                continue;
            }
        }
        while (p != end && !isSeparator(*p))
            ++p;
        if (word == p) {
            // Only white space other than blanks was left, such as a "\r".
            warnings.addValueLine("WARNIG. Missing value ", word, p,
                                  " is found. Replaced with VALUE=", missingValue);
            cell = missingValue;
        } else if (isNumberWord(word, p)) {
            cell = convertNumber(word, p);
        } else {
            warnings.addValueLine("WARNIG. Invalid value ", word, p,
                                  " is found. Replaced with VALUE=", textValue);
            cell = textValue;
        }
    }
}

#if QUARNO_TEXT_SHORT_WORDS
void AsciiSource::convertRowShort(const char* begin, const char* end, float* const* columns,
                                  std::size_t row, Warnings& warnings) const
{
    // Most words are short plain numbers, each found from the separators
    // among its sixteen bytes before its number is read. The first other
    // word, and the rest of the row, take the general path.
    const char* p = begin;
    const int32_t n = nCols;
    int32_t c = 0;
    for (; c < n; ++c) {
        // The separators before the word and the word's end, from one load.
        const unsigned here = separatorBits(p);
        const unsigned skip = static_cast<unsigned>(__builtin_ctz(~here));
        const char* word = p + skip;
        if (skip == 16 || word >= end)
            break;
        unsigned after = here >> skip;
        if (after == 0)
            after = separatorBits(word) | 0x10000u;
        const unsigned length = static_cast<unsigned>(
            std::min<std::ptrdiff_t>(__builtin_ctz(after), end - word));
        if (length == 16 || !convertShortWord(word, length, columns[c][row]))
            break;
        p = word + length;
    }
    if (c < n)
        convertWordsFrom(p, end, c, columns, row, warnings);
}

#endif

} // namespace quarno
