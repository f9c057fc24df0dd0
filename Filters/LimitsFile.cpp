/*
 * Turns a limits file into a list of column bounds and tests table rows against it, singly or a
 * chunk at a time. parseLimitsFile builds the list from groups of three words; its column ids
 * index the pointer arrays given to the tests, so those arrays need an entry at each listed id.
 * Both chunk functions first let foldLimits write one flag per row, then either compact the flags
 * into positions or count them. SSE2 loops take rows in fours where available and scalar loops
 * take the rest. allocateSelectionChunk sizes and allocates the buffers for such a chunk.
 */
#include "LimitsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NumberWords.h"
#include "ParametersParser.h"
#include "QSTable.h"
#include "QSTableOp.h"

namespace quarno {

namespace {

// The whole file, or false when it cannot be opened or read (a directory,
// for instance, opens but does not read).
bool readWholeFile(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content.clear();
    char block[65536];
    bool readable = true;
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        // A read interrupted by a signal has delivered nothing and is simply repeated; other
        // errors end the loop as unreadable.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            readable = false;
            break;
        }
        // A read of 0 bytes marks the end of the file. Shorter reads than the block are normal, so
        // the loop does not stop on them.
        if (got == 0)
            break;
        content.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return readable;
}

// How the test of one record is folded into the per-row flags.
enum class Fold { Assign, And, Or };

// Per-row flags are all ones (met) or zero, the form of an SSE2 comparison.
inline uint32_t flagOf(bool met) { return 0u - static_cast<uint32_t>(met); }

// Handles rows from `from` to the end of the chunk: the tail left by the SSE2 loop, or the whole
// chunk when from is 0.
template <class Met>
void foldRecordScalar(Fold fold, const float* values, uint32_t from, uint32_t rows, uint32_t* flags,
                      Met met)
{
    for (uint32_t r = from; r < rows; ++r) {
        const uint32_t flag = flagOf(met(values[r]));
        flags[r] = fold == Fold::Assign ? flag
                   : fold == Fold::And  ? flags[r] & flag
                                        : flags[r] | flag;
    }
}

#if defined(__SSE2__)
// Four rows at a time; returns the first row left to the scalar loop.
template <class MetFour>
uint32_t foldRecordFour(Fold fold, const float* values, uint32_t rows, uint32_t* flags, MetFour met)
{
    // Rounds down to a multiple of four: of 10 rows, 8 are done here and rows 8 and 9 are left to
    // the scalar loop.
    const uint32_t whole = rows & ~3u;
    for (uint32_t r = 0; r < whole; r += 4) {
        __m128i flag = _mm_castps_si128(met(_mm_loadu_ps(values + r)));
        __m128i* at = reinterpret_cast<__m128i*>(flags + r);
        // Assign never loads the old flags, so the buffer may hold anything before the first
        // record.
        if (fold == Fold::And)
            flag = _mm_and_si128(flag, _mm_loadu_si128(at));
        else if (fold == Fold::Or)
            flag = _mm_or_si128(flag, _mm_loadu_si128(at));
        _mm_storeu_si128(at, flag);
    }
    return whole;
}
#endif

// The flags of one record over a chunk; the sides are settled once per
// record, not once per row. A NaN fails every limited side.
void foldLimit(const LimitField& limit, Fold fold, const float* values, uint32_t rows,
               uint32_t* flags)
{
    const float low = limit.low;
    const float high = limit.high;
    // Stays 0 when SSE2 is not compiled in, and the scalar loops below then cover every row.
    uint32_t done = 0;
#if defined(__SSE2__)
    const __m128 lows = _mm_set1_ps(low);
    const __m128 highs = _mm_set1_ps(high);
    if (!limit.lowUnlimited && !limit.highUnlimited)
        done = foldRecordFour(fold, values, rows, flags, [=](__m128 v) {
            return _mm_and_ps(_mm_cmpge_ps(v, lows), _mm_cmple_ps(v, highs));
        });
    else if (!limit.lowUnlimited)
        done = foldRecordFour(fold, values, rows, flags,
                              [=](__m128 v) { return _mm_cmpge_ps(v, lows); });
    else if (!limit.highUnlimited)
        done = foldRecordFour(fold, values, rows, flags,
                              [=](__m128 v) { return _mm_cmple_ps(v, highs); });
#endif
    // These branches must mirror the SSE2 ones above, or the last rows of a chunk would be judged
    // by another test. A record unlimited on both sides has no SSE2 branch; it starts at row 0 and
    // is met by every value, NaN included.
    if (!limit.lowUnlimited && !limit.highUnlimited)
        foldRecordScalar(fold, values, done, rows, flags,
                         [=](float v) { return v >= low && v <= high; });
    else if (!limit.lowUnlimited)
        foldRecordScalar(fold, values, done, rows, flags, [=](float v) { return v >= low; });
    else if (!limit.highUnlimited)
        foldRecordScalar(fold, values, done, rows, flags, [=](float v) { return v <= high; });
    else
        foldRecordScalar(fold, values, 0, rows, flags, [](float) { return true; });
}

// The flags of all records, combined by the mode.
void foldLimits(const LimitList& limits, LimitMode mode, const float* const* columns, uint32_t rows,
                uint32_t* flags)
{
    // Without records, And passes every row and Or passes none, which is also what passesLimits
    // returns for an empty list.
    if (limits.empty())
        std::fill(flags, flags + rows, flagOf(mode == LimitMode::And));
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // The first record overwrites the flags, which saves a separate pass to initialise them;
        // the later ones combine with what is there.
        const Fold fold = i == 0 ? Fold::Assign : mode == LimitMode::And ? Fold::And : Fold::Or;
        foldLimit(limits[i], fold, columns[limits[i].colId], rows, flags);
    }
}

#if defined(__SSE2__)
// For each 4-bit mask of met rows: how many, and their offsets in order.
struct MaskPositions {
    uint32_t count[16]{};
    uint32_t offset[16][4]{};
    constexpr MaskPositions()
    {
        // Mask 1010 in binary, for example, gives count 2 and offsets 1, 3, 0, 0. The unused
        // entries stay 0 and are still stored by selectPassingRows, which does not count them.
        for (uint32_t mask = 0; mask < 16; ++mask)
            for (uint32_t bit = 0; bit < 4; ++bit)
                if (mask & (1u << bit))
                    offset[mask][count[mask]++] = bit;
    }
};
constexpr MaskPositions kMaskPositions;
#endif

} // namespace

LimitMode limitModeFromOption(const std::string& operatorValue)
{
    // The comparison is exact, so "or" in lower case or an empty value means And.
    return operatorValue == "OR" ? LimitMode::Or : LimitMode::And;
}

float limitBoundValue(const std::string& word)
{
    // A word that does not begin with a number yields 0 here, whereas parseLimitsFile refuses a
    // bound that parseNumberWord does not accept.
    const std::size_t length = leadingNumberLength(word, NumberForm::Real);
    if (length == 0)
        return 0.0f;
    // The prefix alone, so that strtod cannot read further (hexadecimal,
    // "inf", "nan") than a decimal number reaches.
    const std::string number = word.substr(0, length);
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

bool parseLimitsFile(const std::string& path, QSTable& table, LimitList& limits,
                     const std::string& refusal)
{
    limits.clear();
    std::string content;
    if (!readWholeFile(path, content)) {
        std::cerr << "Cannot open table list file" << path << std::endl;
        return false;
    }
    const std::vector<std::string> words = splitWords(content);
    const std::string role = "the limits file " + path;
    // Only whole groups of three are read: 7 words give the records at 0 and 3, and the word at 6
    // is left for the warning below.
    for (std::size_t w = 0; w + 3 <= words.size(); w += 3) {
        const int32_t colId = findListedColumn(table, words[w], role);
        // A record for an unknown column is passed over before its bounds are looked at, so a
        // malformed bound there does not refuse the file.
        if (colId < 0)
            continue;
        LimitField limit;
        limit.colId = colId;
        limit.lowUnlimited = words[w + 1] == "unlimited";
        limit.highUnlimited = words[w + 2] == "unlimited";
        // A bound misread as 0 would select other rows than asked for.
        for (std::size_t b = 1; b <= 2; ++b) {
            const bool unlimited = b == 1 ? limit.lowUnlimited : limit.highUnlimited;
            float& bound = b == 1 ? limit.low : limit.high;
            if (!unlimited && !parseNumberWord(words[w + b], bound)) {
                std::cerr << "Invalid bound \"" << words[w + b] << "\" of column " << words[w]
                          << " in the limits file " << path
                          << ": a decimal number within the float range or unlimited is expected"
                          << std::endl;
                if (!refusal.empty())
                    std::cerr << refusal << std::endl;
                // The records gathered so far are dropped, so a caller never sees part of a
                // refused file.
                limits.clear();
                return false;
            }
        }
        // A column may appear in several records; each stays a separate test and they are combined
        // by the mode like any others.
        limits.push_back(limit);
    }
    if (words.size() % 3 != 0)
        std::cerr << "Warning: the last record of the limits file " << path
                  << " lacks a bound; it is ignored" << std::endl;
    // An empty list is refused because under And it would select every row. This covers an empty
    // file as well as one whose columns are all unknown.
    if (limits.empty()) {
        std::cerr << "No record of the limits file " << path << " names a column of the table "
                  << table.getLocator() << std::endl;
        if (!refusal.empty())
            std::cerr << refusal << std::endl;
        return false;
    }
    return true;
}

bool passesLimits(const LimitList& limits, LimitMode mode, const float* const* columns,
                  uint64_t row)
{
    // The answer is settled by the first failed record under And, and by the first met record
    // under Or, so later columns may not be read at all.
    if (mode == LimitMode::And) {
        for (const LimitField& limit : limits)
            if (!meetsLimit(limit, columns[limit.colId][row]))
                return false;
        return true;
    }
    for (const LimitField& limit : limits)
        if (meetsLimit(limit, columns[limit.colId][row]))
            return true;
    return false;
}

// Returns how many rows pass and leaves their positions, counted from the start of the chunk and
// ascending, in passing[0..n-1]. The array needs room for all rows, since it first holds their
// flags; entries from n on are leftovers.
uint32_t selectPassingRows(const LimitList& limits, LimitMode mode, const float* const* columns,
                           uint32_t rows, uint32_t* passing)
{
    // Flags first, record by record over the whole chunk, then compacted into
    // positions: straight loops without branches on the data.
    foldLimits(limits, mode, columns, rows, passing);
    // In place: position n never runs ahead of row r, and a group's flags are
    // loaded before its positions are stored.
    uint32_t n = 0;
    uint32_t r = 0;
#if defined(__SSE2__)
    for (; r + 4 <= rows; r += 4) {
        // movemask collects the four sign bits. As a flag is all ones or zero, bit i of the mask
        // tells whether row r + i passed.
        const int mask = _mm_movemask_ps(_mm_loadu_ps(reinterpret_cast<const float*>(passing + r)));
        const uint32_t* offset = kMaskPositions.offset[mask];
        // All four slots are written whatever the mask, and n then advances by the met rows only,
        // so the next group overwrites the surplus. With r = 4 and mask 1010 in binary, 5, 7, 4, 4
        // are stored and n grows by 2. Since n <= r, slot n + 3 stays inside the array.
        passing[n] = r + offset[0];
        passing[n + 1] = r + offset[1];
        passing[n + 2] = r + offset[2];
        passing[n + 3] = r + offset[3];
        n += kMaskPositions.count[mask];
    }
#endif
    for (; r < rows; ++r) {
        // Same scheme for one row: the position is always stored, but it is kept only if the flag
        // moves n forward.
        const uint32_t keep = passing[r] & 1u;
        passing[n] = r;
        n += keep;
    }
    return n;
}

// Counts without compacting, so unlike after selectPassingRows the array still holds the flag of
// each row on return.
uint32_t countPassingRows(const LimitList& limits, LimitMode mode, const float* const* columns,
                          uint32_t rows, uint32_t* flags)
{
    foldLimits(limits, mode, columns, rows, flags);
    uint32_t n = 0;
    uint32_t r = 0;
#if defined(__SSE2__)
    // A met flag is -1 in each lane: subtracting counts it.
    __m128i counts = _mm_setzero_si128();
    for (; r + 4 <= rows; r += 4)
        counts =
            _mm_sub_epi32(counts, _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + r)));
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), counts);
    // Each lane counted every fourth row, so their sum is the number of passing rows in the whole
    // groups.
    n = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; r < rows; ++r)
        n += flags[r] & 1u;
    return n;
}

std::vector<uint32_t> limitColumns(const LimitList& limits)
{
    std::vector<uint32_t> columns;
    for (const LimitField& limit : limits)
        columns.push_back(static_cast<uint32_t>(limit.colId));
    // Sorting comes first because unique removes only neighbouring duplicates: 3, 1, 3 becomes 1,
    // 3.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// Finds a chunk length for which both the column buffers and the positions array can be had,
// retrying with another length when the second fails. rowsPerChunk is updated in place, so the
// caller must use the value it holds on return.
bool allocateSelectionBuffers(const QSTableOp& op, std::size_t columns, uint64_t& rowsPerChunk,
                              ChunkBuffers& buffers, std::unique_ptr<uint32_t[]>& positions)
{
    const uint64_t floor = 100;
    for (;;) {
        if (!buffers.allocate(op, columns, rowsPerChunk, BackOffRule::TestFirst, floor))
            return false;
        // The positions array takes as many bytes as a column buffer, and is
        // refused under the same cap.
        const std::size_t cap = op.getAllocationCap();
        // A cap of 0 means no limit. The nothrow form gives null when memory is short, which leads
        // to another try instead of an exception, and at least one element is requested even for 0
        // rows.
        if (cap == 0 || rowsPerChunk * sizeof(uint32_t) <= cap)
            positions.reset(new (std::nothrow) uint32_t[std::max<uint64_t>(rowsPerChunk, 1)]);
        if (positions)
            return true;
        // The column buffers are given back before the next attempt, so that their memory is
        // available to it.
        buffers.release();
        // A failure at exactly floor rows is final, which is what ends the loop.
        if (rowsPerChunk == floor)
            return false;
        rowsPerChunk = rowsPerChunk < floor
                           ? floor
                           : lowerRowsPerChunk(rowsPerChunk, BackOffRule::TestFirst, floor);
    }
}

bool allocateSelectionChunk(QSTableOp& op, uint64_t rows, uint32_t columns,
                            uint64_t& rowsPerChunk, ChunkBuffers& buffers,
                            std::unique_ptr<uint32_t[]>& positions)
{
    // A negative budget is treated as 0 before the conversion, which would otherwise make it a
    // huge unsigned number.
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(op.getMaxNumberInt(), 0));
    rowsPerChunk = std::min({rows, budget, kSelectionChunkRows});
    // The budget counts values over all columns together. With a budget of 1000 and 4 columns, a
    // chunk of 400 rows would need 1600 values and is cut to 250 rows. With 0 columns the product
    // is 0, so the division is not reached.
    if (rowsPerChunk * columns > budget)
        rowsPerChunk = budget / columns;
    // A budget smaller than the number of columns would give 0 rows and no progress, so a table
    // with rows gets at least one per chunk.
    if (rows > 0)
        rowsPerChunk = std::max<uint64_t>(rowsPerChunk, 1);
    if (!allocateSelectionBuffers(op, columns, rowsPerChunk, buffers, positions)) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
