#ifndef QUARNO_TEXTTABLESOURCE_H
#define QUARNO_TEXTTABLESOURCE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AbstractSource.h"
#include "BlockMemory.h"
#include "TextLineReader.h"

// The conversion of short words with SSSE3 byte shuffles, chosen at run
// time, on x86-64.
#ifndef QUARNO_TEXT_SHORT_WORDS
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUARNO_TEXT_SHORT_WORDS 1
#else
#define QUARNO_TEXT_SHORT_WORDS 0
#endif
#endif

#if QUARNO_TEXT_SHORT_WORDS
#include <tmmintrin.h>
#endif

namespace quarno {

// The part of the text table readers that does not depend on how a line is
// split: two passes over the input (count the data rows, then convert them),
// the chunks, the column-major data file and its header. A derived reader
// says how the header line is found and split, which lines are data rows and
// how a row becomes float32 values.
//
// Large inputs are cut into byte ranges that several threads read at once;
// each range holds the lines that start in it. The first pass counts the
// rows of every range, so that in the second each range knows where its
// rows go in the data file; a range that then holds other rows than counted
// stops the import. Warnings still come out in row order.
class TextTableSource : public AbstractSource {
public:
    TextTableSource();
    ~TextTableSource() override;

    // First pass: counts the data rows into nRows. 0 when there is at least
    // one data row and the header line names at least one column.
    int readHeader() override;
    // Second pass: writes the data file and its header. On failure nothing
    // of this run is left behind.
    int readData() override;

    // Bytes read from the input at a time; lets tests put line ends on and
    // around block boundaries.
    void setReadBlockBytes(std::size_t bytes) { readBlockBytes = bytes; }
    // Byte ranges the input is cut into (0: as many as the input is worth,
    // a few per thread of the run); lets tests cut small inputs anywhere.
    // Set ranges are read two to a thread, so that threads finish ranges
    // both out of order and one after another, and converted in runs of
    // one or more.
    void setWorkerCount(unsigned workers) { workerCount = workers; }

    // Data rows are counted in a signed 32-bit number by the table format.
    static constexpr uint64_t kMaxRows = 2147483647;

protected:
    // Warning lines for stderr, collected and written with one call, whole
    // lines only: one write per many lines instead of one per value.
    class Warnings {
    public:
        Warnings() = default;
        Warnings(const Warnings&) = delete;
        Warnings& operator=(const Warnings&) = delete;
        ~Warnings() { flush(); }

        void addLine(const std::string& line);
        // head, the word [wordBegin, wordEnd), tail and value as the default
        // stream formatting of a float32 prints it, then the line end.
        void addValueLine(const char* head, const char* wordBegin, const char* wordEnd,
                          const char* tail, float value);
        std::size_t bytes() const { return pending.size(); }
        // The collected lines, which are then no longer held.
        std::string takePending() { return std::move(pending); }
        // Writes the collected lines to stderr.
        void flush();

        // The table row (from 0) of the row being converted.
        void setRow(uint64_t tableRow) { row = tableRow; }
        // Counts the cell [begin, end) of column as one stored as textValue
        // in the current row, and keeps it when it is the column's first.
        void countTextCell(int32_t column, const char* begin, const char* end);

        // Cells of one column stored as textValue: how many, and the first.
        struct TextCells {
            uint64_t count = 0;
            uint64_t firstRow = 0;
            std::string first;
        };
        std::vector<TextCells>& textCells() { return textCellsByColumn; }

    private:
        uint64_t row = 0;
        std::vector<TextCells> textCellsByColumn;
        std::string pending;
        // The replacement values repeat: format each once.
        bool haveFormatted = false;
        uint32_t formattedBits = 0;
        std::string formatted;
    };

    // Reads from the first line of the input up to and including the header
    // line and returns its words in order, duplicates unchanged (empty when
    // there is no header line).
    virtual std::vector<std::string> readColumnNames(TextLineReader& lines) const = 0;
    // Turns the header words into the final column names, reporting what it
    // changes; the default keeps them.
    virtual void settleColumnNames(std::vector<std::string>& names, Warnings& warnings) const;
    // Whether a line after the header line is a data row. A line whose
    // first byte is above the blank and not "#" must be one: the passes take
    // such lines without asking. Called from several threads at once.
    virtual bool isDataRow(const char* begin, const char* end) const = 0;
    // Stores the nCols values of the data row [begin, end) at columns[c][row].
    // At least TextLineReader::kSlackBytes readable bytes follow end. Called
    // from several threads at once, for different rows.
    virtual void convertRow(const char* begin, const char* end, float* const* columns,
                            std::size_t row, Warnings& warnings) const = 0;

    // The float32 image of what atof returns for the word [begin, end), for
    // words made of digits, signs, points and exponent letters: the value of
    // the longest prefix that is a number, 0 when none is.
    static float convertNumber(const char* begin, const char* end);

    // The fast path of convertNumber: reads the number of the plain form
    // [+-]digits[.digits], and [eE][+-]digits when withExponent, that starts
    // at p, as far as that form goes, and returns where it stopped with its
    // value in value. Works on eight characters at a time (the text after
    // end must hold TextLineReader::kSlackBytes readable bytes). Returns
    // nullptr, leaving the word to the general path, when the number has no
    // digit, digits worth more than 2^53, more than four exponent digits or
    // a decimal scale beyond 10^-22 to 10^22. Within those limits the digits
    // and the power of ten are exact doubles, so one correctly rounded
    // multiplication or division gives what strtod gives. Always inlined:
    // called once per cell, a call costs as much as a short number.
    template <bool withExponent>
    static const char* scanPlainNumber(const char* p, const char* end, float& value);

#if QUARNO_TEXT_SHORT_WORDS
    // Whether the processor has the byte shuffles that convertShortWord
    // needs (every x86-64 since about 2008, but not the first ones).
    static bool haveShortWords()
    {
        static const bool have = __builtin_cpu_supports("ssse3");
        return have;
    }
    // The value of the whole word of length bytes (1 to 16) at begin when
    // it is a number of the plain form, exponent included, with at most
    // twelve mantissa digits, as scanPlainNumber gives it; false for any
    // other word, which then takes the general path. Sixteen bytes from
    // begin must be readable. Checks the form and gathers the digits of all
    // sixteen bytes at once, without a branch on the shape of the number: a
    // sign, a point or an exponent come and go from word to word, and a
    // mispredicted branch costs as much as the whole conversion. Only for
    // functions built for SSSE3, after haveShortWords().
    [[gnu::target("ssse3")]] static bool convertShortWord(const char* begin, unsigned length,
                                                          float& value);
#endif

private:
    struct InputPart;
    struct PartScratch;
    class PartSync;

    // The readers of the threads of a pass and the room they read into,
    // made before the threads start: one mapping for all, where each thread
    // making its own took three mapping calls and a heap of its own, all
    // queued on the process's address-space lock. Each thread puts the
    // pages of its own part in place (placeOwnRoom).
    struct PassReaders {
        std::unique_ptr<BlockMemory> room;
        std::size_t roomPart = 0; // bytes of the room per reader
        std::vector<std::unique_ptr<TextLineReader>> readers;
        std::vector<unsigned char> placed; // by reader: its room in place
        void placeOwnRoom(unsigned worker);
    };

    // Reads the column names and cuts the rest of the input into parts, each
    // with its row count; the parts of counted are taken over when they
    // start at the same place. Counting thread w reads with
    // readers.readers[w]; the readers and their room are made when there are
    // fewer than the pass's threads. false after one message on stderr.
    bool scanInput(std::vector<std::string>& names, std::vector<InputPart>& parts,
                   const std::vector<InputPart>& counted, PassReaders& readers) const;
    // Converts the rows of part, the run of parts taken index-th, in blocks
    // of blockRows and writes each block at its place in the data file fd;
    // sets part.error on failure.
    void convertPart(InputPart& part, unsigned index, int fd, uint64_t blockRows,
                     PartScratch& scratch, PartSync& sync) const;
    // The runs of consecutive parts that the conversion takes one after
    // another, each the parts of the runs before it left, shared out over
    // workers threads, as one part each.
    static std::vector<InputPart> runsOf(const std::vector<InputPart>& parts, unsigned workers);
    // Parts the input is cut into.
    unsigned partsFor(uint64_t inputBytes) const;
    // Threads that read the parts.
    unsigned workersFor(std::size_t parts) const;
    template <class Work> void forEachPart(std::size_t parts, const Work& work) const;
    // The lines that tell, one per column, of the cells stored as textValue.
    std::string textCellReport(const std::vector<InputPart>& parts) const;

    std::size_t readBlockBytes = TextLineReader::kDefaultBlockBytes;
    unsigned workerCount = 0;
    std::vector<InputPart> countedParts; // the parts readHeader counted
    // The readers of the count, kept for the conversion: their buffers are
    // in place by then.
    PassReaders countReaders;
};

namespace text_table_detail {

// Eight characters from p as one number, the first in the lowest byte.
inline uint64_t loadEight(const char* p)
{
    uint64_t chars;
    std::memcpy(&chars, p, sizeof chars);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    chars = __builtin_bswap64(chars);
#endif
    return chars;
}

// How many of the eight characters, from the first on, are decimal digits.
inline unsigned countDigits(uint64_t chars)
{
    // A byte is a digit when its xor with '0' is below 10. Adding 0x76 sets
    // the high bit of every other byte; a carry out of a byte only reaches
    // bytes after the first non-digit.
    const uint64_t offsets = chars ^ 0x3030303030303030ull;
    const uint64_t nonDigits =
        ((offsets + 0x7676767676767676ull) | offsets) & 0x8080808080808080ull;
    return nonDigits ? static_cast<unsigned>(__builtin_ctzll(nonDigits)) / 8 : 8;
}

// The value of the first count (1 to 8) characters, all digits.
inline uint32_t digitsValue(uint64_t chars, unsigned count)
{
    if (count == 1)
        return static_cast<uint32_t>(chars & 0x0F);
    // Move the digits to the end of the eight and fill the front with '0'.
    if (count < 8)
        chars = (chars << (8 * (8 - count))) | (0x3030303030303030ull >> (8 * count));
    chars -= 0x3030303030303030ull;
    chars = chars * 10 + (chars >> 8); // pairs of digits
    chars = (((chars & 0x000000FF000000FFull) * 0x000F424000000064ull) +
             (((chars >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
    return static_cast<uint32_t>(chars);
}

// Reads the run of digits at p into digits (as digits * 10^count + run) and
// returns its length count; false when the digits gathered so far would
// pass 19, the most an unsigned 64-bit number holds.
inline bool readDigitRun(const char*& p, const char* end, uint64_t& digits, unsigned& count)
{
    static constexpr uint64_t kScales[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
    count = 0;
    for (;;) {
        const uint64_t chars = loadEight(p);
        const unsigned run = std::min<unsigned>(countDigits(chars), static_cast<unsigned>(
                                                   std::min<std::ptrdiff_t>(end - p, 8)));
        if (run > 0) {
            digits = digits * kScales[run] + digitsValue(chars, run);
            p += run;
            count += run;
        }
        if (run < 8)
            return true;
        if (count > 11)
            return false;
    }
}

} // namespace text_table_detail

template <bool withExponent>
[[gnu::always_inline]] inline const char* TextTableSource::scanPlainNumber(const char* p,
                                                                         const char* end,
                                                                         float& value)
{
    using namespace text_table_detail;
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    const bool negative = p != end && *p == '-';
    p += p != end && (*p == '-' || *p == '+');
    uint64_t digits = 0;
    unsigned count = 0;
    if (!readDigitRun(p, end, digits, count))
        return nullptr;
    int scale = 0; // the value is digits * 10^scale
    if (p != end && *p == '.') {
        ++p;
        unsigned fraction = 0;
        if (!readDigitRun(p, end, digits, fraction) || count + fraction > 19)
            return nullptr;
        count += fraction;
        scale = -static_cast<int>(fraction);
    }
    if (count == 0 || digits > (uint64_t(1) << 53))
        return nullptr;
    if (withExponent && p != end && (*p | 0x20) == 'e') {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        p += p != end && (*p == '-' || *p == '+');
        const uint64_t chars = loadEight(p);
        const unsigned exponentDigits = std::min<unsigned>(
            countDigits(chars), static_cast<unsigned>(std::min<std::ptrdiff_t>(end - p, 8)));
        if (exponentDigits == 0 || exponentDigits > 4)
            return nullptr;
        const int exponent = static_cast<int>(digitsValue(chars, exponentDigits));
        p += exponentDigits;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (scale < -22 || scale > 22)
        return nullptr;
    const double magnitude = scale < 0 ? static_cast<double>(digits) / kPowersOfTen[-scale]
                                       : static_cast<double>(digits) * kPowersOfTen[scale];
    // The sign goes on without a branch: it is as often one as the other.
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= static_cast<uint64_t>(negative) << 63;
    double signedValue;
    std::memcpy(&signedValue, &bits, sizeof bits);
    value = static_cast<float>(signedValue);
    return p;
}


#if QUARNO_TEXT_SHORT_WORDS
[[gnu::always_inline]] inline bool TextTableSource::convertShortWord(const char* begin,
                                                                     unsigned length,
                                                                     float& value)
{
    // mantissa * kScaleUp[sign][scale + 22] / kScaleDown[scale + 22]: one
    // of the two factors is 1, the other an exact power of ten, so the
    // result is rounded once, as strtod rounds, with no branch on the sign
    // of scale. The sign rides on the first factor: rounding to nearest is
    // the same both sides of 0, so the value is the magnitude's negation
    // (-0 included), and it costs nothing after the division.
    static constexpr double kScaleUp[2][45] = {
        {1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,
         1,    1,    1,    1,    1,    1,    1,    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22},
        {-1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,
         -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1e0,  -1e1,
         -1e2,  -1e3,  -1e4,  -1e5,  -1e6,  -1e7,  -1e8,  -1e9,  -1e10, -1e11, -1e12, -1e13,
         -1e14, -1e15, -1e16, -1e17, -1e18, -1e19, -1e20, -1e21, -1e22}};
    static constexpr double kScaleDown[45] = {
        1e22, 1e21, 1e20, 1e19, 1e18, 1e17, 1e16, 1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9,  1e8,
        1e7,  1e6,  1e5,  1e4,  1e3,  1e2,  1e1,  1,    1,    1,    1,    1,    1,    1,    1,
        1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1};

    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const auto bitsOf = [](__m128i mask) {
        return static_cast<unsigned>(_mm_movemask_epi8(mask));
    };
    const unsigned word = (1u << length) - 1;
    const unsigned digitBits = bitsOf(isDigit) & word;
    const unsigned minusBits = bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    const unsigned signBits = minusBits | bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')));
    const unsigned pointBits = bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    const unsigned letterBits =
        bitsOf(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));

    // The places of the parts: [sign] mantissa with its point [e [sign]
    // exponent]. The bits past the word may be anything: each use of them
    // below is cut at the word's end or leads to a refusal.
    const unsigned lead = signBits & 1;
    const unsigned letter =
        static_cast<unsigned>(__builtin_ctz((letterBits & word) | (1u << length)));
    const unsigned hasLetter = letter < length;
    const unsigned exponentSign = hasLetter & (signBits >> (letter + 1));
    const unsigned negativeExponent = hasLetter & (minusBits >> (letter + 1));
    const unsigned exponentStart = letter + hasLetter + exponentSign;
    const unsigned point = static_cast<unsigned>(__builtin_ctz(pointBits | (1u << letter)));
    const unsigned hasPoint = point < letter;
    // The word has the form when its digits are exactly where the form puts
    // them: a second point, a sign or a letter anywhere else takes the place
    // of a digit.
    const unsigned mantissa = ((1u << letter) - (1u << lead)) & ~(1u << point);
    const unsigned exponentBits = word & ~((1u << exponentStart) - 1);
    const int mantissaDigits = static_cast<int>(letter - lead - hasPoint);
    const int exponentDigits = static_cast<int>(length) - static_cast<int>(exponentStart);

    // One shuffle gathers the mantissa digits into bytes 0 to 11, the last
    // at byte 11, and the exponent digits into bytes 12 to 15; the bytes
    // before them become 0.
    const __m128i inMantissa =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0);
    const auto pick = [&inMantissa](unsigned forMantissa, unsigned forExponent) {
        return _mm_or_si128(
            _mm_and_si128(inMantissa, _mm_set1_epi8(static_cast<char>(forMantissa))),
            _mm_andnot_si128(inMantissa, _mm_set1_epi8(static_cast<char>(forExponent))));
    };
    __m128i from = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                pick(letter - 12, length - 16));
    // Up to the point the digits come from one byte further down.
    from = _mm_add_epi8(from, _mm_and_si128(inMantissa,
                                            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(
                                                               hasPoint ? point + 1 : 0)),
                                                           from)));
    from = _mm_or_si128(from, _mm_cmpgt_epi8(pick(lead, exponentStart), from));
    const __m128i gathered = _mm_shuffle_epi8(values, from);
    // Pairs of digits, then fours, then eights.
    const __m128i pairs = _mm_maddubs_epi16(gathered, _mm_set1_epi16(0x010A));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const uint64_t mantissaValue =
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(eights))) * 10000u +
        static_cast<uint32_t>(_mm_extract_epi16(fours, 4));
    const int exponent = _mm_extract_epi16(fours, 6);
    const int fractionDigits = hasPoint ? static_cast<int>(letter - point - 1) : 0;
    const int scale = (negativeExponent ? -exponent : exponent) - fractionDigits;
    const bool taken = (digitBits == (mantissa | exponentBits)) & (mantissa != 0) &
                       (!hasLetter | (exponentBits != 0)) & (exponentDigits <= 4) &
                       (mantissaDigits <= 12) & (scale >= -22) & (scale <= 22);
    if (!taken)
        return false;
    value = static_cast<float>(static_cast<double>(mantissaValue) *
                               kScaleUp[minusBits & 1][scale + 22] / kScaleDown[scale + 22]);
    return true;
}

#endif

} // namespace quarno

#endif
