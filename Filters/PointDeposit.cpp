#include "PointDeposit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "GridWindows.h"
#include "LargePages.h"
#include "RunShares.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace quarno {

// The cells of a large grid are hit all over by consecutive points, so a
// plain pass in row order waits on memory for almost every share. Two
// measures, neither of which changes the order in which any one cell
// receives its shares (row order), so the float sums are the same to the
// last bit:
// - CIC finds the corners of a block of points and requests their cache
//   lines before it updates the block's cells.
// - When the window holds the whole grid (it then never moves), the grid is
//   cut into bands of z-planes small enough to stay in a core's cache, the
//   points of a batch are copied into the bands their shares fall in (in
//   row order within each band), and each band is filled from its points
//   alone. Bands share no cell, so threads fill them side by side.

namespace {

const uint64_t kBandBytes = 512u << 10;
// Rows per piece of a load outside the banded deposit.
const uint64_t kLoadPieceRows = 1u << 16;
const unsigned kMaxThreads = 8;
const unsigned kPartsPerThread = 4;
// Columns the lean band fill of CIC keeps at hand; more go the general way.
const std::size_t kMaxFillColumns = 8;

// Where a band fill puts its shares: the window's columns and the strides
// between the cells of a row and of a plane.
struct FillTargets {
    FillTargets(const GridGeometry& grid, CellWindow& window) : columns(window.columnCount())
    {
        for (std::size_t v = 0; v < columns; ++v)
            grids[v] = window.column(v);
        rowStride = static_cast<uint64_t>(grid.cells[0]);
        planeStride = rowStride * static_cast<uint64_t>(grid.cells[1]);
    }

    std::size_t columns;
    float* grids[kMaxFillColumns] = {};
    uint64_t rowStride = 0;
    uint64_t planeStride = 0;
};

} // namespace

template <class T>
PointDeposit::LargeBuffer<T> PointDeposit::allocateLarge(uint64_t count)
{
    if (count > SIZE_MAX)
        return nullptr;
    return LargeBuffer<T>(static_cast<T*>(allocateOnLargePages(static_cast<std::size_t>(count), sizeof(T))));
}

template PointDeposit::LargeBuffer<float> PointDeposit::allocateLarge<float>(uint64_t);

#if defined(__SSE2__)
namespace {

// cicAxis for four positions at once, with the same float32 operations:
// floor by truncation to 32 bits (exact where the bounds below hold, as the
// 64-bit truncation of the scalar rule), the shares f = p - lower and
// 1 - f, the nodes wrapped once in periodic mode. Only for axes of fewer
// than 2^22 cells, whose reach bounds -n - 4 and 2n + 5 are floats exactly.
struct CicAxes4 {
    __m128i node[2];  // lower, upper (wrapped)
    __m128i inside[2]; // all ones where the node lies on the axis
    __m128 share[2];  // g, f
    __m128i reaches;  // all ones where the point reaches a cell on this axis
};

inline __m128i selectInt(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline __m128i wrapNodes(__m128i i, __m128i n)
{
    const __m128i zero = _mm_setzero_si128();
    i = selectInt(_mm_cmplt_epi32(i, zero), _mm_add_epi32(i, n), i);
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(i, zero),
                                         _mm_cmpgt_epi32(i, _mm_sub_epi32(n, _mm_set1_epi32(1))));
    return selectInt(outside, _mm_sub_epi32(i, n), i);
}

inline __m128i insideAxis4(__m128i i, __m128i n)
{
    return _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), _mm_cmplt_epi32(i, n));
}

inline void cicAxes4(__m128 x, float origin, float spacing, int64_t cells, bool periodic,
                     CicAxes4& axis)
{
    const __m128 p = _mm_div_ps(_mm_sub_ps(x, _mm_set1_ps(origin)), _mm_set1_ps(spacing));
    const float n = static_cast<float>(cells);
    const __m128 near = _mm_and_ps(_mm_cmpge_ps(p, _mm_set1_ps(-n - 4.0f)),
                                   _mm_cmplt_ps(p, _mm_set1_ps(2.0f * n + 5.0f)));
    const __m128 q = _mm_and_ps(p, near); // 0 where out of reach
    const __m128i truncated = _mm_cvttps_epi32(q);
    // truncated - 1 where it lies above q.
    const __m128i lower =
        _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), q)));
    const __m128 f = _mm_sub_ps(q, _mm_cvtepi32_ps(lower));
    axis.share[1] = f;
    axis.share[0] = _mm_sub_ps(_mm_set1_ps(1.0f), f);
    const __m128i count = _mm_set1_epi32(static_cast<int32_t>(cells));
    axis.node[0] = lower;
    axis.node[1] = _mm_add_epi32(lower, _mm_set1_epi32(1));
    if (periodic) {
        axis.node[0] = wrapNodes(axis.node[0], count);
        axis.node[1] = wrapNodes(axis.node[1], count);
    }
    axis.inside[0] = _mm_and_si128(_mm_castps_si128(near), insideAxis4(axis.node[0], count));
    axis.inside[1] = _mm_and_si128(_mm_castps_si128(near), insideAxis4(axis.node[1], count));
    axis.reaches = _mm_or_si128(axis.inside[0], axis.inside[1]);
}

} // namespace
#endif


PointDeposit::PointDeposit(const GridGeometry& grid_, Assignment scheme_, bool averaging_,
                           bool constantMode_, float constantValue_, float cellVolume_,
                           unsigned threads_)
    : grid(grid_), scheme(scheme_), averaging(averaging_), constantMode(constantMode_),
      constantValue(constantValue_), cellVolume(cellVolume_), threadLimit(std::max(1u, threads_))
{
    // Dividing by a power of two is multiplying by its reciprocal, exactly:
    // both round the same real number once.
    int exponent = 0;
    const float reciprocal = 1.0f / cellVolume;
    volumeIsPowerOfTwo = std::frexp(cellVolume, &exponent) == 0.5f && std::isnormal(reciprocal) &&
                         reciprocal * cellVolume == 1.0f;
    inverseVolume = reciprocal;
}

bool PointDeposit::addChunk(const float* const coordinates_[3], const float* const* values_,
                            uint64_t n, CellWindow& window, const RowLoader& load,
                            const std::function<void()>& loaded)
{
    coordinates = coordinates_;
    values = values_;
    const uint64_t cells = grid.cellCount();
    const bool wholeGrid = window.firstCell() == 0 && window.lastCell() == cells - 1;
    Status status = Status::Done;
    if (wholeGrid && cells >= kMinCellsForBands && n >= kMinRowsForBands && grid.cells[2] > 1) {
        status = addByBands(n, window, load, loaded);
    } else if (!loadRows(0, n, load)) {
        status = Status::LoadFailed;
    } else {
        loaded();
        status = addRows(Band{0, grid.cells[2]}, ChunkRows{coordinates, 0, n}, window);
    }
    return reportStatus(status);
}

bool PointDeposit::reportStatus(Status status)
{
    switch (status) {
    case Status::Done:
        return true;
    case Status::StoreFailed:
    case Status::LoadFailed:
        return false;
    case Status::NoRoom:
        std::cerr << "Failed Array allocation. qspointdistribute Operation terminated" << std::endl;
        return false;
    case Status::CicWeights:
        std::cerr << "Error 2 on cic schema. Operation Aborted" << std::endl;
        return false;
    case Status::TscWeight:
        std::cerr << "Error 1 on tsc schema. operation Aborted." << std::endl;
        return false;
    case Status::TscWeights:
        std::cerr << "Error 2 on tsc schema. Operation Aborted" << std::endl;
        return false;
    }
    return false;
}

template <class Visit>
void PointDeposit::visitBands(const float* const xyz[3], uint64_t count, const Visit& visit) const
{
    // A point joins each band that one of its z-planes falls in, once.
    const ChunkRows rows{xyz, 0, count};
    uint64_t i = 0;
#if defined(__SSE2__)
    if (scheme == Assignment::Cic && grid.cells[2] < (1 << 22)) {
        // The z nodes of four points at a time.
        const float* const z = xyz[2];
        alignas(16) int32_t nodes[2][4];
        for (; i + 4 <= count; i += 4) {
            CicAxes4 axis;
            cicAxes4(_mm_loadu_ps(z + i), grid.origin[2], grid.spacing[2], grid.cells[2],
                     grid.periodic, axis);
            const int inside[2] = {_mm_movemask_ps(_mm_castsi128_ps(axis.inside[0])),
                                   _mm_movemask_ps(_mm_castsi128_ps(axis.inside[1]))};
            if ((inside[0] | inside[1]) == 0)
                continue;
            _mm_store_si128(reinterpret_cast<__m128i*>(nodes[0]), axis.node[0]);
            _mm_store_si128(reinterpret_cast<__m128i*>(nodes[1]), axis.node[1]);
            for (unsigned e = 0; e < 4; ++e) {
                const bool lower = inside[0] >> e & 1, upper = inside[1] >> e & 1;
                if (!lower && !upper)
                    continue;
                const uint32_t lowerBand =
                    lower ? planeBand[static_cast<std::size_t>(nodes[0][e])] : 0;
                if (lower)
                    visit(lowerBand, i + e);
                if (upper) {
                    const uint32_t upperBand = planeBand[static_cast<std::size_t>(nodes[1][e])];
                    if (!lower || upperBand != lowerBand)
                        visit(upperBand, i + e);
                }
            }
        }
    }
#endif
    for (; i < count; ++i) {
        int64_t planes[4];
        int found = 0;
        if (scheme == Assignment::Ngp) {
            int64_t k;
            if (ngpAxis(gridPosition(rows.coordinate(2, i), grid.origin[2], grid.spacing[2]),
                        grid.cells[2], grid.periodic, k))
                planes[found++] = k;
        } else if (scheme == Assignment::Cic) {
            CicAxis axis;
            if (cicAxis(gridPosition(rows.coordinate(2, i), grid.origin[2], grid.spacing[2]),
                        grid.cells[2], grid.periodic, axis))
                for (int c = 0; c < 2; ++c)
                    if (axis.inside[c])
                        planes[found++] = axis.index[c];
        } else {
            TscAxis axis;
            if (tscAxisOf(2, rows, i, axis))
                for (int c = 0; c < 4; ++c)
                    if (axis.inside[c] && axis.weight[c] != 0)
                        planes[found++] = axis.index[c];
        }
        for (int p = 0; p < found; ++p) {
            const uint32_t band = planeBand[static_cast<std::size_t>(planes[p])];
            bool seen = false;
            for (int q = 0; q < p && !seen; ++q)
                seen = planeBand[static_cast<std::size_t>(planes[q])] == band;
            if (!seen)
                visit(band, i);
        }
    }
}


void PointDeposit::sortIntoBands(const float* const xyz[3], uint64_t firstRow, uint64_t count,
                                 uint64_t* bounds, std::atomic<uint64_t>& used,
                                 unsigned set) const
{
    // Counted first, so that the part's entries take one run of the store
    // with each band's entries side by side: bounds[b + 1] counts band b,
    // then holds where band b starts, then (once placed) where it ends.
    // Four counters per band, by row modulo 4: consecutive points then
    // rarely wait for each other's increment.
    const std::size_t bands = bandCount;
    std::vector<uint32_t> counters(4 * bands, 0);
    uint32_t* const counts = counters.data();
    visitBands(xyz, count, [counts, bands](uint32_t band, uint64_t i) {
        ++counts[(i & 3) * bands + band];
    });
    uint64_t total = 0;
    bounds[0] = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        bounds[b + 1] = static_cast<uint64_t>(counts[b]) + counts[bands + b] +
                        counts[2 * bands + b] + counts[3 * bands + b];
        total += bounds[b + 1];
    }
    uint64_t at = used.fetch_add(total);
    bounds[0] = at;
    for (std::size_t b = 0; b < bands; ++b) {
        const uint64_t entries = bounds[b + 1];
        bounds[b + 1] = at;
        at += entries;
    }
    BandEntry* const store = entryStore[set].get();
    const float* const x = xyz[0];
    const float* const y = xyz[1];
    const float* const z = xyz[2];
    visitBands(xyz, count, [&](uint32_t band, uint64_t i) {
        store[bounds[band + 1]++] =
            BandEntry{{x[i], y[i], z[i]}, static_cast<uint32_t>(firstRow + i)};
    });
}

bool PointDeposit::loadRows(uint64_t first, uint64_t count, const RowLoader& load) const
{
    const uint64_t pieces = (count + kLoadPieceRows - 1) / kLoadPieceRows;
    const unsigned threads =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(threadLimit, pieces)));
    std::atomic<uint64_t> next(0);
    std::atomic<bool> failed(false);
    runShares(threads, [&](unsigned) {
        for (uint64_t j = next++; j < pieces && !failed; j = next++) {
            const uint64_t from = first + j * kLoadPieceRows;
            if (!load(from, std::min(kLoadPieceRows, first + count - from)))
                failed = true;
        }
    });
    return !failed;
}

bool PointDeposit::planBands(const CellWindow& window, uint64_t rowsPerBatch, unsigned sets)
{
    const int64_t planes = grid.cells[2];
    const uint64_t planeBytes =
        static_cast<uint64_t>(grid.cells[0]) * grid.cells[1] * window.columnCount() * 4;
    const int64_t perBand = std::max<int64_t>(1, static_cast<int64_t>(kBandBytes / planeBytes));
    const uint64_t bands = static_cast<uint64_t>((planes + perBand - 1) / perBand);
    const unsigned threads =
        static_cast<unsigned>(std::min<uint64_t>(std::min(threadLimit, kMaxThreads), bands));
    const unsigned parts = threads * kPartsPerThread;
    // A point joins at most this many bands.
    const uint64_t joins = scheme == Assignment::Ngp ? 1 : scheme == Assignment::Cic ? 2 : 4;
    const uint64_t entries = rowsPerBatch * joins;
    // What is there is kept from one chunk to the next: its pages then
    // fault in once per run.
    if (storeSets >= sets && storeCapacity >= entries && bandCount == bands &&
        bandPlanes == perBand && bandParts == parts)
        return true;
    for (unsigned set = 0; set < 2; ++set) {
        entryStore[set].reset();
        bandBounds[set].clear();
    }
    storeSets = 0;
    storeCapacity = 0;
    bandPlanes = perBand;
    bandCount = bands;
    bandThreads = threads;
    bandParts = parts;
    try {
        planeBand.resize(static_cast<std::size_t>(planes));
        for (unsigned set = 0; set < sets; ++set)
            bandBounds[set].assign(parts * (bands + 1), 0);
    } catch (const std::bad_alloc&) {
        planeBand.clear();
        for (unsigned set = 0; set < sets; ++set)
            bandBounds[set].clear();
        return false;
    }
    for (unsigned set = 0; set < sets; ++set) {
        entryStore[set] = allocateLarge<BandEntry>(entries);
        if (!entryStore[set]) {
            for (unsigned s = 0; s < 2; ++s) {
                entryStore[s].reset();
                bandBounds[s].clear();
            }
            return false;
        }
    }
    for (int64_t k = 0; k < planes; ++k)
        planeBand[static_cast<std::size_t>(k)] = static_cast<uint32_t>(k / perBand);
    storeSets = sets;
    storeCapacity = entries;
    return true;
}

PointDeposit::Status PointDeposit::fillBandPart(uint64_t b, unsigned p, unsigned set,
                                                uint64_t base, CellWindow& window)
{
    const int64_t planes = grid.cells[2];
    const Band band{static_cast<int64_t>(b) * bandPlanes,
                    std::min(planes, static_cast<int64_t>(b + 1) * bandPlanes)};
    const uint64_t* const bounds = partBounds(set, p);
    const BandRows rows{entryStore[set].get() + bounds[b], base, bounds[b + 1] - bounds[b]};
    const bool leanCic = scheme == Assignment::Cic && window.columnCount() <= kMaxFillColumns;
    return leanCic ? fillCicBand(band, rows, window) : addRows(band, rows, window);
}

PointDeposit::Status PointDeposit::addByBands(uint64_t n, CellWindow& window,
                                              const RowLoader& load,
                                              const std::function<void()>& loaded)
{
    // Part p of a batch (its p-th slice of rows) is sorted into one run of
    // the entry store, band by band; a band is filled from the parts in
    // order, so from its rows in row order. Parts and bands are taken by
    // whichever thread is free, so that a thread the system holds back
    // delays the others little.
    if (!planBands(window, std::min(batchRows, n), 1)) {
        // No room to sort: the chunk in plain row order.
        if (!loadRows(0, n, load))
            return Status::LoadFailed;
        loaded();
        return addRows(Band{0, grid.cells[2]}, ChunkRows{coordinates, 0, n}, window);
    }
    const uint64_t bands = bandCount;
    const unsigned threads = bandThreads;
    const unsigned parts = bandParts;
    for (uint64_t base = 0; base < n; base += batchRows) {
        const uint64_t count = std::min(batchRows, n - base);
        std::atomic<unsigned> nextPart(0);
        std::atomic<uint64_t> used(0);
        std::atomic<bool> present(true);
        runShares(threads, [&](unsigned) {
            for (unsigned p = nextPart++; p < parts && present; p = nextPart++) {
                const uint64_t first = count * p / parts;
                const uint64_t partRows = count * (p + 1) / parts - first;
                if (!load(base + first, partRows)) {
                    present = false;
                    break;
                }
                const float* const xyz[3] = {coordinates[0] + base + first,
                                             coordinates[1] + base + first,
                                             coordinates[2] + base + first};
                sortIntoBands(xyz, first, partRows, partBounds(0, p), used, 0);
            }
        });
        if (!present)
            return Status::LoadFailed;
        if (base == 0)
            loaded();
        std::atomic<uint64_t> nextBand(0);
        std::vector<Status> status(threads, Status::Done);
        runShares(threads, [&](unsigned t) {
            for (uint64_t b = nextBand++; b < bands && status[t] == Status::Done; b = nextBand++)
                for (unsigned p = 0; p < parts && status[t] == Status::Done; ++p)
                    status[t] = fillBandPart(b, p, 0, base, window);
        });
        for (Status s : status)
            if (s != Status::Done)
                return s;
    }
    return Status::Done;
}

template <class Rows>
PointDeposit::Status PointDeposit::addRows(Band band, const Rows& rows, CellWindow& window) const
{
    switch (scheme) {
    case Assignment::Ngp:
        return addNgp(band, rows, window);
    case Assignment::Tsc:
        return addTsc(band, rows, window);
    case Assignment::Cic:
        break;
    }
    return addCic(band, rows, window);
}

template <class Rows>
PointDeposit::Status PointDeposit::addNgp(Band band, const Rows& rows, CellWindow& window) const
{
    const std::size_t columns = averaging ? 1 : window.columnCount();
    for (uint64_t i = 0; i < rows.count; ++i) {
        const uint64_t r = rows.row(i);
        int64_t index[3];
        if (!ngpAxis(gridPosition(rows.coordinate(2, i), grid.origin[2], grid.spacing[2]),
                     grid.cells[2], grid.periodic, index[2]) ||
            !band.holds(index[2]))
            continue;
        bool inside = true;
        for (int a = 0; a < 2 && inside; ++a)
            inside = ngpAxis(gridPosition(rows.coordinate(a, i), grid.origin[a], grid.spacing[a]),
                             grid.cells[a], grid.periodic, index[a]);
        if (!inside)
            continue;
        const uint64_t cell = grid.cellIndex(index[0], index[1], index[2]);
        if (!window.contains(cell) && !window.moveTo(cell))
            return Status::StoreFailed;
        const uint64_t at = cell - window.firstCell();
        if (averaging) {
            // The average is kept current: count, sum, sum / count.
            float* count = window.column(0);
            float* sum = window.column(1);
            count[at] += 1.0f;
            sum[at] += value(0, r);
            window.column(2)[at] = sum[at] / count[at];
            continue;
        }
        for (std::size_t v = 0; v < columns; ++v)
            window.column(v)[at] += perVolume(value(v, r));
    }
    return Status::Done;
}

template <class Rows>
PointDeposit::Status PointDeposit::addCic(Band band, const Rows& rows, CellWindow& window) const
{
    const std::size_t columns = window.columnCount();
    const uint64_t rowStride = static_cast<uint64_t>(grid.cells[0]);
    const uint64_t planeStride = rowStride * static_cast<uint64_t>(grid.cells[1]);
    // Points go in blocks: the corners of a whole block are found, and the
    // cache lines of its cells requested, before the block's cells are
    // updated; the scattered updates then wait on many memory reads at once
    // instead of one after the other. The updates keep the row order.
    const uint64_t kBlock = 16;
    struct Point {
        CicAxis axes[3];
        uint64_t rowOffset[2];   // of the two y nodes (unused when outside)
        uint64_t planeOffset[2]; // of the two z nodes
    };
    Point block[kBlock];
    bool inBlock[kBlock];
    for (uint64_t begin = 0; begin < rows.count; begin += kBlock) {
        const uint64_t count = std::min(kBlock, rows.count - begin);
        for (uint64_t b = 0; b < count; ++b) {
            const uint64_t i = begin + b;
            Point& point = block[b];
            CicAxis* axes = point.axes;
            inBlock[b] = false;
            if (!cicAxis(gridPosition(rows.coordinate(2, i), grid.origin[2], grid.spacing[2]),
                         grid.cells[2], grid.periodic, axes[2]))
                continue;
            if (!(axes[2].inside[0] && band.holds(axes[2].index[0])) &&
                !(axes[2].inside[1] && band.holds(axes[2].index[1])))
                continue;
            bool reaches = true;
            for (int a = 0; a < 2 && reaches; ++a)
                reaches =
                    cicAxis(gridPosition(rows.coordinate(a, i), grid.origin[a], grid.spacing[a]),
                            grid.cells[a], grid.periodic, axes[a]);
            if (!reaches)
                continue;
            inBlock[b] = true;
            for (int s = 0; s < 2; ++s) {
                point.rowOffset[s] = static_cast<uint64_t>(axes[1].index[s]) * rowStride;
                point.planeOffset[s] = static_cast<uint64_t>(axes[2].index[s]) * planeStride;
            }
            // Neighbours along x mostly share a line: one request per pair.
            for (int corner = 0; corner < 8; corner += 2) {
                const int y = (corner >> 1) & 1, z = (corner >> 2) & 1;
                const uint64_t cell = static_cast<uint64_t>(axes[0].index[0]) +
                                      point.rowOffset[y] + point.planeOffset[z];
                if (cicCornerInside(axes, corner) && band.holds(axes[2].index[z]) &&
                    window.contains(cell))
                    for (std::size_t v = 0; v < columns; ++v)
                        __builtin_prefetch(window.column(v) + (cell - window.firstCell()), 1);
            }
        }
        for (uint64_t b = 0; b < count; ++b) {
            if (!inBlock[b])
                continue;
            const uint64_t r = rows.row(begin + b);
            const Point& point = block[b];
            const CicAxis* axes = point.axes;
            // The weight check covers every share of the point, also those
            // that other bands add.
            float weightSum = 0;
            for (int corner = 0; corner < 8; ++corner) {
                if (!cicCornerInside(axes, corner))
                    continue;
                const float weight = cicWeight(axes, corner);
                weightSum += weight;
                const int z = (corner >> 2) & 1;
                if (!band.holds(axes[2].index[z]))
                    continue;
                const uint64_t cell = static_cast<uint64_t>(axes[0].index[corner & 1]) +
                                      point.rowOffset[(corner >> 1) & 1] + point.planeOffset[z];
                if (!window.contains(cell) && !window.moveTo(cell))
                    return Status::StoreFailed;
                const uint64_t at = cell - window.firstCell();
                for (std::size_t v = 0; v < columns; ++v)
                    window.column(v)[at] += perVolume(weight * value(v, r));
            }
            if (weightSum > 1.1f)
                return Status::CicWeights;
        }
    }
    return Status::Done;
}

#if defined(__SSE2__)
uint64_t PointDeposit::fillCicBandByFours(Band band, const BandRows& rows, CellWindow& window,
                                          Status& status) const
{
    status = Status::Done;
    for (int a = 0; a < 3; ++a)
        if (grid.cells[a] >= (1 << 22))
            return 0;
    const FillTargets targets(grid, window);
    const std::size_t columns = targets.columns;
    float* const* grids = targets.grids;
    const uint64_t rowStride = targets.rowStride;
    const uint64_t planeStride = targets.planeStride;
    const bool oneConstant = constantMode && columns == 1;
    // Multiplying by exactly 1 leaves every float as it is.
    const bool unitShares = constantValue == 1.0f && volumeIsPowerOfTwo && inverseVolume == 1.0f;
    const __m128i bandLow = _mm_set1_epi32(static_cast<int32_t>(band.low));
    const __m128i bandHigh = _mm_set1_epi32(static_cast<int32_t>(band.high));
    const __m128 zero = _mm_setzero_ps();
    // Four groups of four entries at a time: their nodes and shares first,
    // with a request for the cache lines of their cells, then their updates
    // in row order, which then mostly find their cells at hand.
    struct Group {
        alignas(16) float share[8][4];
        alignas(16) int32_t nodeX[2][4];
        alignas(16) int32_t nodeY[2][4];
        alignas(16) int32_t nodeZ[2][4];
        int takenBits, xyBits[4], allXY, bandBits[2], whole;
    };
    // false when the weights of an entry fail the check.
    const auto prepare = [&](uint64_t i, Group& g) {
        // x, y, z of the four entries side by side.
        __m128 e0 = _mm_loadu_ps(reinterpret_cast<const float*>(&rows.entries[i])), e1 = _mm_loadu_ps(reinterpret_cast<const float*>(&rows.entries[i + 1]));
        __m128 e2 = _mm_loadu_ps(reinterpret_cast<const float*>(&rows.entries[i + 2])), e3 = _mm_loadu_ps(reinterpret_cast<const float*>(&rows.entries[i + 3]));
        _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
        CicAxes4 ax, ay, az;
        cicAxes4(e2, grid.origin[2], grid.spacing[2], grid.cells[2], grid.periodic, az);
        cicAxes4(e0, grid.origin[0], grid.spacing[0], grid.cells[0], grid.periodic, ax);
        cicAxes4(e1, grid.origin[1], grid.spacing[1], grid.cells[1], grid.periodic, ay);
        __m128i inBand[2];
        for (int z = 0; z < 2; ++z)
            inBand[z] = _mm_and_si128(
                az.inside[z],
                _mm_andnot_si128(_mm_cmplt_epi32(az.node[z], bandLow),
                                 _mm_cmplt_epi32(az.node[z], bandHigh)));
        const __m128i taken = _mm_and_si128(_mm_and_si128(ax.reaches, ay.reaches),
                                            _mm_or_si128(inBand[0], inBand[1]));
        const int takenBits = _mm_movemask_ps(_mm_castsi128_ps(taken));
        g.takenBits = takenBits;
        if (takenBits == 0)
            return true;
        // Weights (wx wy) wz of the corners in corner order, and their sum
        // over the corners inside, as the scalar rule forms them.
        const __m128 wxy0 = _mm_mul_ps(ax.share[0], ay.share[0]);
        const __m128 wxy1 = _mm_mul_ps(ax.share[1], ay.share[0]);
        const __m128 wxy2 = _mm_mul_ps(ax.share[0], ay.share[1]);
        const __m128 wxy3 = _mm_mul_ps(ax.share[1], ay.share[1]);
        const __m128i inXY0 = _mm_and_si128(ax.inside[0], ay.inside[0]);
        const __m128i inXY1 = _mm_and_si128(ax.inside[1], ay.inside[0]);
        const __m128i inXY2 = _mm_and_si128(ax.inside[0], ay.inside[1]);
        const __m128i inXY3 = _mm_and_si128(ax.inside[1], ay.inside[1]);
        __m128 weight[8] = {_mm_mul_ps(wxy0, az.share[0]), _mm_mul_ps(wxy1, az.share[0]),
                            _mm_mul_ps(wxy2, az.share[0]), _mm_mul_ps(wxy3, az.share[0]),
                            _mm_mul_ps(wxy0, az.share[1]), _mm_mul_ps(wxy1, az.share[1]),
                            _mm_mul_ps(wxy2, az.share[1]), _mm_mul_ps(wxy3, az.share[1])};
        const auto masked = [](__m128i a, __m128i b, __m128 w) {
            return _mm_and_ps(_mm_castsi128_ps(_mm_and_si128(a, b)), w);
        };
        __m128 weightSum = _mm_add_ps(zero, masked(inXY0, az.inside[0], weight[0]));
        weightSum = _mm_add_ps(weightSum, masked(inXY1, az.inside[0], weight[1]));
        weightSum = _mm_add_ps(weightSum, masked(inXY2, az.inside[0], weight[2]));
        weightSum = _mm_add_ps(weightSum, masked(inXY3, az.inside[0], weight[3]));
        weightSum = _mm_add_ps(weightSum, masked(inXY0, az.inside[1], weight[4]));
        weightSum = _mm_add_ps(weightSum, masked(inXY1, az.inside[1], weight[5]));
        weightSum = _mm_add_ps(weightSum, masked(inXY2, az.inside[1], weight[6]));
        weightSum = _mm_add_ps(weightSum, masked(inXY3, az.inside[1], weight[7]));
        if (_mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(taken),
                                       _mm_cmpgt_ps(weightSum, _mm_set1_ps(1.1f)))) != 0) {
            return false;
        }
        if (oneConstant && !unitShares) {
            const __m128 constant = _mm_set1_ps(constantValue);
            const __m128 inverse = _mm_set1_ps(inverseVolume);
            const __m128 volume = _mm_set1_ps(cellVolume);
            for (__m128& w : weight) {
                w = _mm_mul_ps(w, constant);
                w = volumeIsPowerOfTwo ? _mm_mul_ps(w, inverse) : _mm_div_ps(w, volume);
            }
        }
        for (int corner = 0; corner < 8; ++corner)
            _mm_store_ps(g.share[corner], weight[corner]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeX[0]), ax.node[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeX[1]), ax.node[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeY[0]), ay.node[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeY[1]), ay.node[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeZ[0]), az.node[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(g.nodeZ[1]), az.node[1]);
        // Bit e of xyBits[q]: entry e has corner q of a z-plane inside in x
        // and y; of bandBits[z]: its z node z lies in the band.
        g.xyBits[0] = _mm_movemask_ps(_mm_castsi128_ps(inXY0));
        g.xyBits[1] = _mm_movemask_ps(_mm_castsi128_ps(inXY1));
        g.xyBits[2] = _mm_movemask_ps(_mm_castsi128_ps(inXY2));
        g.xyBits[3] = _mm_movemask_ps(_mm_castsi128_ps(inXY3));
        g.allXY = g.xyBits[0] & g.xyBits[1] & g.xyBits[2] & g.xyBits[3];
        g.bandBits[0] = _mm_movemask_ps(_mm_castsi128_ps(inBand[0])) & takenBits;
        g.bandBits[1] = _mm_movemask_ps(_mm_castsi128_ps(inBand[1])) & takenBits;
        // Entries with all eight corners inside and in the band, the most.
        g.whole = oneConstant ? g.allXY & g.bandBits[0] & g.bandBits[1] : 0;
        return true;
    };
    const auto request = [&](const Group& g) {
        for (unsigned e = 0; e < 4; ++e) {
            if (!(g.takenBits >> e & 1))
                continue;
            const uint64_t x0 = static_cast<uint64_t>(g.nodeX[0][e]);
            const uint64_t line0 = static_cast<uint64_t>(g.nodeY[0][e]) * rowStride + x0;
            const uint64_t line1 = static_cast<uint64_t>(g.nodeY[1][e]) * rowStride + x0;
            for (int z = 0; z < 2; ++z) {
                if (!(g.bandBits[z] >> e & 1))
                    continue;
                const float* const plane =
                    grids[0] + static_cast<uint64_t>(g.nodeZ[z][e]) * planeStride;
                __builtin_prefetch(plane + line0, 1);
                __builtin_prefetch(plane + line1, 1);
            }
        }
    };
    const auto update = [&](uint64_t i, const Group& g) {
        for (unsigned e = 0; e < 4; ++e) {
            if (!(g.takenBits >> e & 1))
                continue;
            const uint64_t x0 = static_cast<uint64_t>(g.nodeX[0][e]);
            const uint64_t x1 = static_cast<uint64_t>(g.nodeX[1][e]);
            const uint64_t line0 = static_cast<uint64_t>(g.nodeY[0][e]) * rowStride;
            const uint64_t line1 = static_cast<uint64_t>(g.nodeY[1][e]) * rowStride;
            if (g.whole >> e & 1) {
                float* const low = grids[0] + static_cast<uint64_t>(g.nodeZ[0][e]) * planeStride;
                float* const high = grids[0] + static_cast<uint64_t>(g.nodeZ[1][e]) * planeStride;
                low[line0 + x0] += g.share[0][e];
                low[line0 + x1] += g.share[1][e];
                low[line1 + x0] += g.share[2][e];
                low[line1 + x1] += g.share[3][e];
                high[line0 + x0] += g.share[4][e];
                high[line0 + x1] += g.share[5][e];
                high[line1 + x0] += g.share[6][e];
                high[line1 + x1] += g.share[7][e];
                continue;
            }
            const uint64_t r = rows.row(i + e);
            for (int z = 0; z < 2; ++z) {
                if (!(g.bandBits[z] >> e & 1))
                    continue;
                const uint64_t plane = static_cast<uint64_t>(g.nodeZ[z][e]) * planeStride;
                const uint64_t cell[4] = {plane + line0 + x0, plane + line0 + x1,
                                          plane + line1 + x0, plane + line1 + x1};
                const float* const s = g.share[4 * z];
                if (oneConstant && (g.allXY >> e & 1)) {
                    float* const target = grids[0];
                    target[cell[0]] += s[e];
                    target[cell[1]] += s[4 + e];
                    target[cell[2]] += s[8 + e];
                    target[cell[3]] += s[12 + e];
                    continue;
                }
                for (int q = 0; q < 4; ++q) {
                    if (!(g.xyBits[q] >> e & 1))
                        continue;
                    if (oneConstant) {
                        grids[0][cell[q]] += s[4 * q + e];
                        continue;
                    }
                    for (std::size_t v = 0; v < columns; ++v)
                        grids[v][cell[q]] += perVolume(s[4 * q + e] * value(v, r));
                }
            }
        }
    };
    const uint64_t fours = rows.count / 4 * 4;
    const uint64_t kGroups = 4;
    // Blocks of kGroups groups, one prepared while the one before is
    // updated. ready[k]: groups of block k that passed the weight check.
    Group blocks[2][kGroups];
    unsigned ready[2] = {0, 0};
    bool weightsFailed = false;
    const auto prepareBlock = [&](uint64_t start, unsigned k) {
        const uint64_t groups = std::min(kGroups, (fours - start) / 4);
        for (ready[k] = 0; ready[k] < groups; ++ready[k]) {
            if (!prepare(start + 4 * ready[k], blocks[k][ready[k]])) {
                weightsFailed = true;
                return;
            }
            request(blocks[k][ready[k]]);
        }
    };
    if (fours > 0)
        prepareBlock(0, 0);
    for (uint64_t start = 0; start < fours; start += 4 * kGroups) {
        const unsigned k = (start / (4 * kGroups)) & 1;
        const uint64_t next = start + 4 * kGroups;
        if (!weightsFailed && next < fours)
            prepareBlock(next, k ^ 1);
        for (unsigned g = 0; g < ready[k]; ++g)
            update(start + 4 * g, blocks[k][g]);
        if (weightsFailed) {
            // The failing group lies in this block or the next one.
            if (ready[k] < std::min(kGroups, (fours - start) / 4)) {
                status = Status::CicWeights;
                return start + 4 * ready[k];
            }
            for (unsigned g = 0; g < ready[k ^ 1]; ++g)
                update(next + 4 * g, blocks[k ^ 1][g]);
            status = Status::CicWeights;
            return next + 4 * ready[k ^ 1];
        }
    }
    return fours;
}
#else
uint64_t PointDeposit::fillCicBandByFours(Band, const BandRows&, CellWindow&, Status& status) const
{
    status = Status::Done;
    return 0;
}
#endif

PointDeposit::Status PointDeposit::fillCicBand(Band band, const BandRows& rows,
                                               CellWindow& window) const
{
    Status status = Status::Done;
    const uint64_t done = fillCicBandByFours(band, rows, window, status);
    if (status != Status::Done)
        return status;
    return fillCicBandOneByOne(band, BandRows{rows.entries + done, rows.base, rows.count - done},
                               window);
}

PointDeposit::Status PointDeposit::fillCicBandOneByOne(Band band, const BandRows& rows,
                                                       CellWindow& window) const
{
    // addCic's shares in addCic's order (corner 0 to 7, bit 0 the x node,
    // weights (wx wy) wz), without its window moves and prefetches: the
    // band's cells are few enough to stay in cache.
    const FillTargets targets(grid, window);
    const std::size_t columns = targets.columns;
    float* const* grids = targets.grids;
    const uint64_t rowStride = targets.rowStride;
    const uint64_t planeStride = targets.planeStride;
    const bool oneConstant = constantMode && columns == 1;
    const float constantShare = constantValue;
    for (uint64_t i = 0; i < rows.count; ++i) {
        CicAxis ax, ay, az;
        if (!cicAxis(gridPosition(rows.coordinate(2, i), grid.origin[2], grid.spacing[2]),
                     grid.cells[2], grid.periodic, az))
            continue;
        const bool inBand0 = az.inside[0] && band.holds(az.index[0]);
        const bool inBand1 = az.inside[1] && band.holds(az.index[1]);
        if (!inBand0 && !inBand1)
            continue;
        if (!cicAxis(gridPosition(rows.coordinate(0, i), grid.origin[0], grid.spacing[0]),
                     grid.cells[0], grid.periodic, ax) ||
            !cicAxis(gridPosition(rows.coordinate(1, i), grid.origin[1], grid.spacing[1]),
                     grid.cells[1], grid.periodic, ay))
            continue;
        // Corners q = 0..3 of a z-plane: x node q & 1, y node q >> 1.
        const float wxy[4] = {ax.share[0] * ay.share[0], ax.share[1] * ay.share[0],
                              ax.share[0] * ay.share[1], ax.share[1] * ay.share[1]};
        const bool inXY[4] = {ax.inside[0] && ay.inside[0], ax.inside[1] && ay.inside[0],
                              ax.inside[0] && ay.inside[1], ax.inside[1] && ay.inside[1]};
        const uint64_t line[2] = {static_cast<uint64_t>(ay.index[0]) * rowStride,
                                  static_cast<uint64_t>(ay.index[1]) * rowStride};
        const uint64_t cellXY[4] = {line[0] + static_cast<uint64_t>(ax.index[0]),
                                    line[0] + static_cast<uint64_t>(ax.index[1]),
                                    line[1] + static_cast<uint64_t>(ax.index[0]),
                                    line[1] + static_cast<uint64_t>(ax.index[1])};
        const float weight[8] = {wxy[0] * az.share[0], wxy[1] * az.share[0],
                                 wxy[2] * az.share[0], wxy[3] * az.share[0],
                                 wxy[0] * az.share[1], wxy[1] * az.share[1],
                                 wxy[2] * az.share[1], wxy[3] * az.share[1]};
        // The weight check covers every share of the point, also those
        // that other bands add, in corner order. Adding +0 for a corner
        // outside is adding nothing: the sum starts at +0 and never holds -0.
        const float zero = 0.0f;
        float weightSum = 0;
        weightSum += inXY[0] && az.inside[0] ? weight[0] : zero;
        weightSum += inXY[1] && az.inside[0] ? weight[1] : zero;
        weightSum += inXY[2] && az.inside[0] ? weight[2] : zero;
        weightSum += inXY[3] && az.inside[0] ? weight[3] : zero;
        weightSum += inXY[0] && az.inside[1] ? weight[4] : zero;
        weightSum += inXY[1] && az.inside[1] ? weight[5] : zero;
        weightSum += inXY[2] && az.inside[1] ? weight[6] : zero;
        weightSum += inXY[3] && az.inside[1] ? weight[7] : zero;
        const uint64_t r = rows.row(i);
        for (int z = 0; z < 2; ++z) {
            if (!(z == 0 ? inBand0 : inBand1))
                continue;
            const uint64_t plane = static_cast<uint64_t>(az.index[z]) * planeStride;
            const float* w = weight + 4 * z;
            if (oneConstant) {
                float* cells = grids[0] + plane;
                if (inXY[0])
                    cells[cellXY[0]] += perVolume(w[0] * constantShare);
                if (inXY[1])
                    cells[cellXY[1]] += perVolume(w[1] * constantShare);
                if (inXY[2])
                    cells[cellXY[2]] += perVolume(w[2] * constantShare);
                if (inXY[3])
                    cells[cellXY[3]] += perVolume(w[3] * constantShare);
                continue;
            }
            for (int q = 0; q < 4; ++q) {
                if (!inXY[q])
                    continue;
                for (std::size_t v = 0; v < columns; ++v)
                    grids[v][plane + cellXY[q]] += perVolume(w[q] * value(v, r));
            }
        }
        if (weightSum > 1.1f)
            return Status::CicWeights;
    }
    return Status::Done;
}

template <class Rows>
bool PointDeposit::tscAxisOf(int axis, const Rows& rows, uint64_t i, TscAxis& out) const
{
    float x = rows.coordinate(axis, i);
    if (grid.periodic)
        x = wrapCoordinate(x, grid.origin[axis], grid.spacing[axis], grid.cells[axis]);
    return tscAxis(gridPosition(x, grid.origin[axis], grid.spacing[axis]), grid.cells[axis],
                   grid.periodic, out);
}

template <class Rows>
PointDeposit::Status PointDeposit::addTsc(Band band, const Rows& rows, CellWindow& window) const
{
    const std::size_t columns = window.columnCount();
    for (uint64_t i = 0; i < rows.count; ++i) {
        const uint64_t r = rows.row(i);
        TscAxis axes[3];
        if (!tscAxisOf(2, rows, i, axes[2]))
            continue;
        bool inBand = false;
        for (int c = 0; c < 4; ++c)
            inBand = inBand || (axes[2].weight[c] != 0 && axes[2].inside[c] &&
                                band.holds(axes[2].index[c]));
        if (!inBand || !tscAxisOf(0, rows, i, axes[0]) || !tscAxisOf(1, rows, i, axes[1]))
            continue;
        double weightSum = 0;
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) {
                for (int c = 0; c < 4; ++c) {
                    const double weight =
                        axes[0].weight[a] * axes[1].weight[b] * axes[2].weight[c];
                    if (weight == 0)
                        continue;
                    if (weight > 1.01)
                        return Status::TscWeight;
                    if (!axes[0].inside[a] || !axes[1].inside[b] || !axes[2].inside[c])
                        continue;
                    weightSum += weight;
                    if (!band.holds(axes[2].index[c]))
                        continue;
                    const uint64_t cell =
                        grid.cellIndex(axes[0].index[a], axes[1].index[b], axes[2].index[c]);
                    if (!window.contains(cell)) {
                        std::cerr << "Particle " << r << " xyzList " << axes[0].candidate[a]
                                  << " " << axes[1].candidate[b] << " " << axes[2].candidate[c]
                                  << " ind_test= " << cell << " " << window.firstCell() << " "
                                  << window.lastCell() << std::endl;
                        if (!window.moveTo(cell))
                            return Status::StoreFailed;
                    }
                    const uint64_t at = cell - window.firstCell();
                    for (std::size_t v = 0; v < columns; ++v) {
                        float& target = window.column(v)[at];
                        target =
                            static_cast<float>(target + perVolume(weight * value(v, r)));
                    }
                }
            }
        }
        if (weightSum > 1.1)
            return Status::TscWeights;
    }
    return Status::Done;
}

} // namespace quarno
