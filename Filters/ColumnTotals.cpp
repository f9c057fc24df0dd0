/*
 * Computes the sum, count, minimum and maximum of float columns and counts their values into
 * histogram bins, with SSE2 paths where available and scalar loops for the rest. A
 * BlockAccumulator takes rows in consecutive pieces through add(), carrying its lanes and row
 * position from one call to the next; totals() folds the lanes into a ColumnTotals, and append()
 * merges such results. Values that are not numbers count and enter the sum, but give way to
 * numbers in the extremes. ColumnBlockReader divides a buffer into parts for its threads.
 */
#include "ColumnTotals.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LargePages.h"

namespace quarno {

void ColumnTotals::append(const ColumnTotals& next)
{
    sum += next.sum;
    count += next.count;
    if (!next.started)
        return;
    // Extremes taken from values that are not numbers only hold the place until a part with a
    // number arrives. Parts {NaN} and {2, 5} merge to minimum 2 and maximum 5, with count 3 and a
    // sum that stays NaN.
    if (!started || (!hasNumber && next.hasNumber)) {
        max = next.max;
        min = next.min;
        started = true;
        hasNumber = next.hasNumber;
        return;
    }
    if (!next.hasNumber)
        return;
    max = next.max > max ? next.max : max;
    min = min > next.min ? next.min : min;
}

void BlockAccumulator::addOne(float v)
{
    // The position advances even for a value the range leaves out, so a row's lane depends on its
    // place in the column alone, as in the vector loop.
    const unsigned lane = static_cast<unsigned>(position++ & 7);
    if (!range.counts(v))
        return;
    lanes[lane] += v;
    ++running.count;
    // False only for NaN. The first number replaces any NaN held as extreme; a NaN is stored only
    // if it is the first value counted.
    if (v == v) {
        if (running.hasNumber) {
            running.max = v > running.max ? v : running.max;
            running.min = running.min > v ? v : running.min;
        } else {
            running.max = running.min = v;
            running.hasNumber = true;
        }
    } else if (!running.started) {
        running.max = running.min = v;
    }
    running.started = true;
}

void BlockAccumulator::add(const float* values, uint64_t n)
{
    uint64_t i = 0;
    // One by one until a number has been counted (the extremes start there)
    // and the next row starts a group of eight lanes.
    for (; i < n && (!running.hasNumber || (position & 7) != 0); ++i)
        addOne(values[i]);
#if defined(__SSE2__)
    const uint64_t groups = (n - i) / 8;
    if (groups > 0) {
        // Lanes 0..7 in four pairs; row i + j of a group goes to lane j.
        __m128d s0 = _mm_loadu_pd(lanes), s1 = _mm_loadu_pd(lanes + 2);
        __m128d s2 = _mm_loadu_pd(lanes + 4), s3 = _mm_loadu_pd(lanes + 6);
        // max(v, hi) is v > hi ? v : hi: a value that is not a number never
        // replaces the number a lane holds.
        __m128 hi0 = _mm_set1_ps(running.max), hi1 = hi0;
        __m128 lo0 = _mm_set1_ps(running.min), lo1 = lo0;
        const float* v = values + i;
        const float* end = v + 8 * groups;
        if (!range.interval) {
            for (; v != end; v += 8) {
                const __m128 a = _mm_loadu_ps(v), b = _mm_loadu_ps(v + 4);
                // The low two floats of a vector widen to double here; movehl brings down the
                // upper two for the next pair of lanes.
                s0 = _mm_add_pd(s0, _mm_cvtps_pd(a));
                s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
                s2 = _mm_add_pd(s2, _mm_cvtps_pd(b));
                s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
                hi0 = _mm_max_ps(a, hi0);
                hi1 = _mm_max_ps(b, hi1);
                lo0 = _mm_min_ps(a, lo0);
                lo1 = _mm_min_ps(b, lo1);
            }
            running.count += 8 * groups;
        } else {
            // A value left out adds +0, which changes no lane (a lane
            // starts at +0 and so never holds -0), and stands in for the
            // lane's own extreme.
            const __m128 low = _mm_set1_ps(range.low), high = _mm_set1_ps(range.high);
            uint64_t counted = 0;
            for (; v != end; v += 8) {
                const __m128 a = _mm_loadu_ps(v), b = _mm_loadu_ps(v + 4);
                // The negated comparisons are true for NaN, so a NaN passes the interval and is
                // counted.
                const __m128 ma = _mm_and_ps(_mm_cmpngt_ps(a, high), _mm_cmpnlt_ps(a, low));
                const __m128 mb = _mm_and_ps(_mm_cmpngt_ps(b, high), _mm_cmpnlt_ps(b, low));
                const __m128 ka = _mm_and_ps(a, ma), kb = _mm_and_ps(b, mb);
                s0 = _mm_add_pd(s0, _mm_cvtps_pd(ka));
                s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(ka, ka)));
                s2 = _mm_add_pd(s2, _mm_cvtps_pd(kb));
                s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(kb, kb)));
                hi0 = _mm_max_ps(_mm_or_ps(ka, _mm_andnot_ps(ma, hi0)), hi0);
                hi1 = _mm_max_ps(_mm_or_ps(kb, _mm_andnot_ps(mb, hi1)), hi1);
                lo0 = _mm_min_ps(_mm_or_ps(ka, _mm_andnot_ps(ma, lo0)), lo0);
                lo1 = _mm_min_ps(_mm_or_ps(kb, _mm_andnot_ps(mb, lo1)), lo1);
                // One mask bit per counted row: if lanes 0, 1 and 3 of a and lane 0 of b pass, the
                // bits are 0x1B and the count grows by 4.
                counted += static_cast<uint64_t>(__builtin_popcount(
                    static_cast<unsigned>(_mm_movemask_ps(ma) | (_mm_movemask_ps(mb) << 4))));
            }
            running.count += counted;
        }
        _mm_storeu_pd(lanes, s0);
        _mm_storeu_pd(lanes + 2, s1);
        _mm_storeu_pd(lanes + 4, s2);
        _mm_storeu_pd(lanes + 6, s3);
        float hi[8], lo[8];
        _mm_storeu_ps(hi, hi0);
        _mm_storeu_ps(hi + 4, hi1);
        _mm_storeu_ps(lo, lo0);
        _mm_storeu_ps(lo + 4, lo1);
        for (int l = 0; l < 8; ++l) {
            running.max = hi[l] > running.max ? hi[l] : running.max;
            running.min = running.min > lo[l] ? lo[l] : running.min;
        }
        // Adding whole groups keeps the position a multiple of 8, so the rows left over start
        // again at lane 0.
        position += 8 * groups;
        i += 8 * groups;
    }
#endif
    for (; i < n; ++i)
        addOne(values[i]);
}

ColumnTotals BlockAccumulator::totals() const
{
    ColumnTotals t = running;
    // The additions keep a fixed order because floating-point sums depend on it; cutting the same
    // rows into different add() calls therefore leaves the sum unchanged.
    t.sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
            ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    return t;
}

// Adds to counts without clearing it. It holds one array of bins + 1 counters per copy, and a
// bin's total is the sum over the copies. The number of copies must be a power of two, since
// copies - 1 serves as a mask: 4 copies give mask 3, 1 copy gives mask 0.
void countBins(const float* values, uint64_t n, const CountedRange& range, float start,
               float width, uint32_t bins, unsigned copies, uint64_t* counts)
{
    const uint64_t stride = static_cast<uint64_t>(bins) + 1;
    const uint64_t mask = copies - 1;
    uint64_t i = 0;
#if defined(__SSE2__)
    if (width != 0) {
        // binIndex four values at a time, the same float32 operations.
        const __m128 startV = _mm_set1_ps(start), widthV = _mm_set1_ps(width);
        const __m128 low = _mm_set1_ps(range.low), high = _mm_set1_ps(range.high);
        const __m128 limit = _mm_set1_ps(2147483648.0f);
        const __m128i binsV = _mm_set1_epi32(static_cast<int32_t>(bins));
        alignas(16) int32_t index[4];
        // i stays a multiple of 4 here: value i + j goes to copy j mod copies.
        uint64_t* const copy[4] = {counts, counts + (1 & mask) * stride, counts + (2 & mask) * stride,
                                   counts + (3 & mask) * stride};
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(values + i);
            const __m128 q = _mm_div_ps(_mm_sub_ps(v, startV), widthV);
            // False for NaN as well as for negative quotients; applied last, this mask sends both
            // to bin 0, overriding the upper clamp that a NaN also triggers.
            const __m128i atLeastZero = _mm_castps_si128(_mm_cmpge_ps(q, _mm_setzero_ps()));
            // Quotients from 2^31 up do not fit the int32 conversion, so they are sent to the last
            // counter instead of using its result.
            const __m128i belowLimit = _mm_castps_si128(_mm_cmplt_ps(q, limit));
            __m128i bin = _mm_cvttps_epi32(q);
            const __m128i over = _mm_cmpgt_epi32(bin, binsV);
            // With start 0, width 0.5 and 10 bins, the value 2.3 gives quotient 4.6 and bin 4, 9
            // gives 18 and is clamped to 10, and -1 ends in bin 0.
            bin = _mm_or_si128(_mm_and_si128(over, binsV), _mm_andnot_si128(over, bin));
            bin = _mm_or_si128(_mm_and_si128(belowLimit, bin), _mm_andnot_si128(belowLimit, binsV));
            bin = _mm_and_si128(atLeastZero, bin);
            _mm_store_si128(reinterpret_cast<__m128i*>(index), bin);
            if (!range.interval) {
                ++copy[0][static_cast<uint32_t>(index[0])];
                ++copy[1][static_cast<uint32_t>(index[1])];
                ++copy[2][static_cast<uint32_t>(index[2])];
                ++copy[3][static_cast<uint32_t>(index[3])];
                continue;
            }
            const int counted =
                _mm_movemask_ps(_mm_and_ps(_mm_cmpngt_ps(v, high), _mm_cmpnlt_ps(v, low)));
            for (unsigned j = 0; j < 4; ++j)
                if (counted & (1 << j))
                    ++copy[j][static_cast<uint32_t>(index[j])];
        }
    }
#endif
    // Takes the last one to three values after the vector loop, or the whole input when width is 0
    // or SSE2 is absent.
    for (; i < n; ++i) {
        const float v = values[i];
        if (range.counts(v))
            ++counts[(i & mask) * stride + binIndex(v, start, width, bins)];
    }
}

namespace {

// 1024 floats of 4 bytes fill one 4096-byte page.
const uint64_t kPageValues = 1024;
// Fewer rows than this per thread are read on fewer threads: starting a
// thread costs more than reading them.
const uint64_t kMinRowsPerThread = 1u << 14;

} // namespace

ColumnBlockReader::ColumnBlockReader(SharedTableReader& reader_, uint64_t rows_, float* buffer,
                                     uint64_t bufferRows, unsigned threads_)
    : reader(reader_), rows(rows_), base(buffer)
{
    // 50000 rows allow at most 3 threads; below 16384 rows the quotient is 0 and one thread
    // remains.
    threads = static_cast<unsigned>(std::max<uint64_t>(
        1, std::min<uint64_t>(std::max(1u, threads_), rows / kMinRowsPerThread)));
    // Parts that start on pages and hold whole pages where the buffer has
    // room for a page per thread past its first page boundary.
    const uint64_t skip = (4096 - reinterpret_cast<uintptr_t>(buffer) % 4096) % 4096 / sizeof(float);
    if (bufferRows >= skip + threads * kPageValues) {
        // With 10000 values, a skip of 24 and 3 threads, each share of 3325 is rounded down to
        // 3072, three whole pages.
        base = buffer + skip;
        partRows = (bufferRows - skip) / threads / kPageValues * kPageValues;
    } else {
        // A small buffer gives up page alignment and keeps at least 8 values per thread where it
        // can: 20 values for 4 threads become 2 parts of 10.
        threads = static_cast<unsigned>(
            std::max<uint64_t>(1, std::min<uint64_t>(threads, bufferRows / 8)));
        partRows = std::max<uint64_t>(1, bufferRows / threads);
    }
    partRows = std::min(partRows, kStatisticBlockRows);
    // partRows is at least 1 even for an empty buffer, so the size is limited to what the buffer
    // holds past base.
    const uint64_t used = std::min<uint64_t>(threads * partRows, bufferRows - (base - buffer));
    touchPages(base, used * sizeof(float));
}

} // namespace quarno
