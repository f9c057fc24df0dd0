#ifndef QUARNO_POINTDEPOSIT_H
#define QUARNO_POINTDEPOSIT_H

// Internal to pointdistribute: the mass assignment itself, adding the shares
// of the points of one chunk to the cells of the output window.

#include <cstdint>
#include <functional>
#include <vector>

#include "GridGeometry.h"

namespace quarno {

class CellWindow;

enum class Assignment { Ngp, Cic, Tsc };

class PointDeposit {
public:
    // values: per output column the value of every point, or (constant
    // mode) constantValue for all; averaging: NGP into the three columns
    // count, sum and average of the first value. Shares are divided by
    // cellVolume. threads: most threads the deposit keeps busy, the calling
    // one included (the run's setting); the cells get the same values
    // whatever it is.
    PointDeposit(const GridGeometry& grid, Assignment scheme, bool averaging, bool constantMode,
                 float constantValue, float cellVolume, unsigned threads);

    // Makes rows first .. first + count - 1 of the chunk present in the
    // arrays given to addChunk, every column; false after a failure, which
    // the caller reports. Called on several threads at once, for rows that
    // do not overlap.
    using RowLoader = std::function<bool(uint64_t first, uint64_t count)>;

    // Adds the shares of rows 0..n-1 to the window, every cell receiving its
    // shares in row order, moving the window when a share falls outside it.
    // coordinates: x, y, z; values: one array per value column (unused in
    // constant mode); their rows are filled through load (the deposit reads
    // a slice of rows on the thread that sorts it, while it is in cache).
    // loaded() runs once the rows of the chunk's first batch are all
    // present, before the deposit says anything. false after one message
    // (or after the table store's own message), or silently after a failed
    // load.
    bool addChunk(const float* const coordinates[3], const float* const* values, uint64_t n,
                  CellWindow& window, const RowLoader& load, const std::function<void()>& loaded);

private:
    enum class Status { Done, StoreFailed, LoadFailed, CicWeights, TscWeight, TscWeights };
    // The z-planes [low, high) whose cells one pass updates.
    struct Band {
        int64_t low, high;
        bool holds(int64_t k) const { return k >= low && k < high; }
    };
    // A point as the banded deposit keeps it: its coordinates and its row
    // within the batch.
    struct BandEntry {
        float xyz[3];
        uint32_t row;
    };
    // Consecutive rows of the chunk, base .. base + count - 1.
    struct ChunkRows {
        const float* const* coordinates;
        uint64_t base, count;
        float coordinate(int axis, uint64_t i) const { return coordinates[axis][base + i]; }
        uint64_t row(uint64_t i) const { return base + i; }
    };
    // The entries of one band of a batch whose first row is base.
    struct BandRows {
        const BandEntry* entries;
        uint64_t base, count;
        float coordinate(int axis, uint64_t i) const { return entries[i].xyz[axis]; }
        uint64_t row(uint64_t i) const { return base + entries[i].row; }
    };

    template <class Rows>
    Status addRows(Band band, const Rows& rows, CellWindow& window) const;
    template <class Rows>
    Status addNgp(Band band, const Rows& rows, CellWindow& window) const;
    template <class Rows>
    Status addCic(Band band, const Rows& rows, CellWindow& window) const;
    template <class Rows>
    Status addTsc(Band band, const Rows& rows, CellWindow& window) const;
    // CIC of one band's entries into a window that holds the whole grid
    // (cell c at c), at most kMaxFillColumns columns.
    Status fillCicBand(Band band, const BandRows& rows, CellWindow& window) const;
    Status fillCicBandOneByOne(Band band, const BandRows& rows, CellWindow& window) const;
    // The same four entries at a time, as far as the entries go in fours;
    // the number of entries it took (a multiple of 4).
    uint64_t fillCicBandByFours(Band band, const BandRows& rows, CellWindow& window,
                                Status& status) const;
    template <class Rows>
    bool tscAxisOf(int axis, const Rows& rows, uint64_t i, TscAxis& out) const;
    Status addByBands(uint64_t n, CellWindow& window, const RowLoader& load,
                      const std::function<void()>& loaded);
    // Loads rows first .. first + count - 1 in pieces that the threads
    // take as they come free.
    bool loadRows(uint64_t first, uint64_t count, const RowLoader& load) const;
    // Copies rows first .. first + count - 1 of the batch starting at chunk
    // row base into bands[band of each of their z-planes].
    void sortIntoBands(uint64_t base, uint64_t first, uint64_t count,
                       std::vector<BandEntry>* bands) const;
    // x divided by the cell volume.
    float perVolume(float x) const { return volumeIsPowerOfTwo ? x * inverseVolume : x / cellVolume; }
    double perVolume(double x) const
    {
        return volumeIsPowerOfTwo ? x * static_cast<double>(inverseVolume) : x / cellVolume;
    }
    float value(std::size_t column, uint64_t r) const
    {
        return constantMode ? constantValue : values[column][r];
    }

    GridGeometry grid;
    Assignment scheme;
    bool averaging;
    bool constantMode;
    float constantValue;
    float cellVolume;
    unsigned threadLimit;
    bool volumeIsPowerOfTwo = false;
    float inverseVolume = 1;
    // Of the chunk being added.
    const float* const* coordinates = nullptr;
    const float* const* values = nullptr;
    // Banded deposit: planes per band, and per part of the current batch
    // and band the points with a share in that band (rows relative to the
    // batch's first row).
    int64_t bandPlanes = 0;
    std::vector<std::vector<BandEntry>> bandEntries;
    std::vector<uint32_t> planeBand; // band of each z-plane
};

} // namespace quarno

#endif
