#ifndef QUARNO_COLUMNTOTALS_H
#define QUARNO_COLUMNTOTALS_H

// Internal to statistic: the arithmetic of its two passes over a column,
// made so that threads can share a column without changing a bit of the
// results.
//
// A column is cut into blocks of kStatisticBlockRows rows counted from row
// 0. A block's sum is kept in eight double lanes (row r of the block goes to
// lane r mod 8, so the additions do not wait on each other), the lanes are
// added pairwise at the end of the block, and the block sums are added in
// block order. The sum therefore depends on neither the thread count nor
// the chunk size, only on the values.

#include <algorithm>
#include <cstdint>

#include "SharedTableReader.h"

namespace quarno {

const uint64_t kStatisticBlockRows = 1u << 16;

// Which values count: all, or those v with low <= v <= high (a value that
// is not a number passes the test).
struct CountedRange {
    bool interval = false;
    float low = 0, high = 0;
    bool counts(float v) const { return !interval || !(v > high || low > v); }
};

// The results of a run of rows. The extremes start at the first counted
// value and, once a number has been counted, are numbers: a value that is
// not a number enters sum and count but never replaces a number.
struct ColumnTotals {
    double sum = 0;
    uint64_t count = 0;
    float max = 0, min = 0;
    bool started = false;   // a value has been counted
    bool hasNumber = false; // ... and one of them was a number

    // Adds the totals of the rows that follow these.
    void append(const ColumnTotals& next);
};

// The totals of one block, fed in consecutive pieces of any length.
class BlockAccumulator {
public:
    explicit BlockAccumulator(const CountedRange& range) : range(range) {}
    void add(const float* values, uint64_t n);
    ColumnTotals totals() const;

private:
    void addOne(float v);

    CountedRange range;
    double lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint64_t position = 0; // rows of the block added so far
    ColumnTotals running;  // count and extremes; the sum is in the lanes
};

// The bin of v: (v - start) / width truncated, 0 for a width of 0, for a
// value that is not a number and for one below start, the overflow entry
// (bins) for anything at or above it, infinities included.
inline uint32_t binIndex(float v, float start, float width, uint32_t bins)
{
    if (width == 0)
        return 0;
    const float q = (v - start) / width;
    if (!(q >= 0.0f))
        return 0;
    if (!(q < 2147483648.0f))
        return bins;
    return std::min(static_cast<uint32_t>(static_cast<int32_t>(q)), bins);
}

// Counts the counted values among values[0..n-1] into counts (bins + 1
// entries; the last the overflow) at copies places: value i goes to
// counts[(i mod copies) * (bins + 1) + bin], so that runs of equal bins do
// not wait on each other's increments. copies is 1 or 4.
void countBins(const float* values, uint64_t n, const CountedRange& range, float start,
               float width, uint32_t bins, unsigned copies, uint64_t* counts);

// Reads blocks of columns on several threads at once, each thread into its
// own part of one chunk buffer (page aligned where the buffer allows: the
// kernel copies file pages into an aligned buffer faster), a block in pieces
// when a part is smaller than a block.
class ColumnBlockReader {
public:
    // reader: of the table, not owned; buffer: bufferRows values, not
    // owned; threads: most threads wanted.
    ColumnBlockReader(SharedTableReader& reader, uint64_t rows, float* buffer, uint64_t bufferRows,
                      unsigned threads);

    // The threads the buffer serves: share t of runShares(threadCount(),
    // ...) reads with readBlock(t, ...).
    unsigned threadCount() const { return threads; }
    SharedTableReader& tableReader() { return reader; }
    uint64_t blocksPerColumn() const { return (rows + kStatisticBlockRows - 1) / kStatisticBlockRows; }

    // Reads block `block` of column piece by piece, calling piece(values,
    // n) for each, in row order. false when a read failed (the reader
    // keeps the failure; the other threads should stop).
    template <class Piece>
    bool readBlock(unsigned t, uint32_t column, uint64_t block, const Piece& piece);

private:
    SharedTableReader& reader;
    uint64_t rows;
    float* base;
    uint64_t partRows;
    unsigned threads;
};

template <class Piece>
bool ColumnBlockReader::readBlock(unsigned t, uint32_t column, uint64_t block, const Piece& piece)
{
    float* part = base + t * partRows;
    const uint64_t from = block * kStatisticBlockRows;
    const uint64_t end = std::min(rows, from + kStatisticBlockRows);
    for (uint64_t p = from; p < end; p += partRows) {
        const uint64_t n = std::min(partRows, end - p);
        if (!reader.read(column, p, n, part))
            return false;
        piece(static_cast<const float*>(part), n);
    }
    return true;
}

} // namespace quarno

#endif
