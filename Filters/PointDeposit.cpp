#include "PointDeposit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "GridWindows.h"
#include "RunShares.h"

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

// Worth it only when the grid is much larger than a cache and the batch
// much larger than a band.
const uint64_t kMinCellsForBands = 1u << 18;
const uint64_t kMinRowsForBands = 1u << 16;
const uint64_t kBandBytes = 256u << 10;
const uint64_t kBatchRows = 1u << 20;
const unsigned kMaxThreads = 8;
const unsigned kPartsPerThread = 4;

} // namespace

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
                            uint64_t n, CellWindow& window)
{
    coordinates = coordinates_;
    values = values_;
    const uint64_t cells = grid.cellCount();
    const bool wholeGrid = window.firstCell() == 0 && window.lastCell() == cells - 1;
    Status status = Status::Done;
    if (wholeGrid && cells >= kMinCellsForBands && n >= kMinRowsForBands && grid.cells[2] > 1) {
        status = addByBands(n, window);
    } else {
        status = addRows(Band{0, grid.cells[2]}, ChunkRows{coordinates, 0, n}, window);
    }
    switch (status) {
    case Status::Done:
        return true;
    case Status::StoreFailed:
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

void PointDeposit::sortIntoBands(uint64_t base, uint64_t first, uint64_t count,
                                 std::vector<BandEntry>* bands) const
{
    // A point joins each band that one of its z-planes falls in, once.
    const ChunkRows rows{coordinates, base, first + count};
    for (uint64_t i = first; i < first + count; ++i) {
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
        const BandEntry entry{
            {rows.coordinate(0, i), rows.coordinate(1, i), rows.coordinate(2, i)},
            static_cast<uint32_t>(i)};
        for (int p = 0; p < found; ++p) {
            const uint32_t band = planeBand[static_cast<std::size_t>(planes[p])];
            bool seen = false;
            for (int q = 0; q < p && !seen; ++q)
                seen = planeBand[static_cast<std::size_t>(planes[q])] == band;
            if (!seen)
                bands[band].push_back(entry);
        }
    }
}

PointDeposit::Status PointDeposit::addByBands(uint64_t n, CellWindow& window)
{
    const int64_t planes = grid.cells[2];
    const uint64_t planeBytes =
        static_cast<uint64_t>(grid.cells[0]) * grid.cells[1] * window.columnCount() * 4;
    bandPlanes = std::max<int64_t>(1, static_cast<int64_t>(kBandBytes / planeBytes));
    const uint64_t bands = static_cast<uint64_t>((planes + bandPlanes - 1) / bandPlanes);
    const unsigned threads =
        static_cast<unsigned>(std::min<uint64_t>(std::min(threadLimit, kMaxThreads), bands));
    // Part p of a batch (its p-th slice of rows) is sorted into the bands
    // bandEntries[p * bands .. (p + 1) * bands - 1]; a band is filled from
    // the parts in order, so from its rows in row order. Parts and bands
    // are taken by whichever thread is free, so that a thread the system
    // holds back delays the others little.
    const unsigned parts = threads * kPartsPerThread;
    try {
        bandEntries.assign(parts * bands, std::vector<BandEntry>());
        planeBand.resize(static_cast<std::size_t>(planes));
        for (int64_t k = 0; k < planes; ++k)
            planeBand[static_cast<std::size_t>(k)] = static_cast<uint32_t>(k / bandPlanes);
    } catch (const std::bad_alloc&) {
        return addRows(Band{0, planes}, ChunkRows{coordinates, 0, n}, window);
    }

    for (uint64_t base = 0; base < n; base += kBatchRows) {
        const uint64_t count = std::min(kBatchRows, n - base);
        std::atomic<unsigned> nextPart(0);
        std::atomic<bool> sorted(true);
        runShares(threads, [&](unsigned) {
            for (unsigned p = nextPart++; p < parts; p = nextPart++) {
                std::vector<BandEntry>* part = &bandEntries[p * bands];
                for (uint64_t b = 0; b < bands; ++b)
                    part[b].clear();
                try {
                    const uint64_t first = count * p / parts;
                    sortIntoBands(base, first, count * (p + 1) / parts - first, part);
                } catch (const std::bad_alloc&) {
                    sorted = false;
                }
            }
        });
        if (!sorted) {
            // No room to sort: this batch in plain row order.
            const Status plain =
                addRows(Band{0, planes}, ChunkRows{coordinates, base, count}, window);
            if (plain != Status::Done)
                return plain;
            continue;
        }
        std::atomic<uint64_t> nextBand(0);
        std::vector<Status> status(threads, Status::Done);
        runShares(threads, [&](unsigned t) {
            for (uint64_t b = nextBand++; b < bands && status[t] == Status::Done; b = nextBand++) {
                const Band band{static_cast<int64_t>(b) * bandPlanes,
                                std::min(planes, static_cast<int64_t>(b + 1) * bandPlanes)};
                for (unsigned p = 0; p < parts && status[t] == Status::Done; ++p) {
                    const std::vector<BandEntry>& entries = bandEntries[p * bands + b];
                    status[t] =
                        addRows(band, BandRows{entries.data(), base, entries.size()}, window);
                }
            }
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
