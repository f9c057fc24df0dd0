#ifndef QUARNO_POINTDEPOSIT_H
#define QUARNO_POINTDEPOSIT_H

// Internal to pointdistribute: the mass assignment itself, adding the shares
// of the points of one chunk to the cells of the output window.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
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

    // Reads rows first .. first + count - 1 of the table's x, y and z
    // columns into into[0..2]; false after a failure, which the caller
    // reports. Called on several threads at once.
    using CoordinateReader =
        std::function<bool(uint64_t first, uint64_t count, float* const into[3])>;

    // Whether addStream can take the n rows of a table in one go: constant
    // values, a window holding the whole grid (which then never moves), a
    // grid and a table large enough to be worth it, and room for the
    // deposit's own buffers (taken here). Otherwise the rows go through
    // addChunk.
    bool startStream(const CellWindow& window, uint64_t n);
    // Adds the shares of the table's rows 0..n-1 to the window, as addChunk
    // would chunk after chunk (the same cells to the last bit), reading the
    // rows through read as it goes; the sorting of one batch of rows runs
    // beside the filling of the one before. loaded() runs after the rows of
    // the first batch were read, before the deposit says anything. false
    // as addChunk.
    bool addStream(uint64_t n, CellWindow& window, const CoordinateReader& read,
                   const std::function<void()>& loaded);

    // Rows the banded deposit sorts at a time (2^20 unless set; 1 to 2^30).
    // Any size gives the same cells; smaller ones only cost time (tests take
    // them to run many batches).
    void setBatchRows(uint64_t rows)
    {
        batchRows = std::min<uint64_t>(std::max<uint64_t>(rows, 1), 1u << 30);
    }

private:
    // Worth banding only when the grid is much larger than a cache and the
    // rows much more than a band.
    static constexpr uint64_t kMinCellsForBands = 1u << 18;
    static constexpr uint64_t kMinRowsForBands = 1u << 16;

    enum class Status { Done, StoreFailed, LoadFailed, NoRoom, CicWeights, TscWeight, TscWeights };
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
    // firstBatchRead: set when the rows of the first batch were all read.
    Status addStreamed(uint64_t n, CellWindow& window, const CoordinateReader& read,
                       bool& firstBatchRead);
    // Prints the message of a failure; returns whether status is Done.
    static bool reportStatus(Status status);
    // Loads rows first .. first + count - 1 in pieces that the threads
    // take as they come free.
    bool loadRows(uint64_t first, uint64_t count, const RowLoader& load) const;
    // Sets up the banded deposit for a window holding the whole grid:
    // bands, threads, parts, and `sets` entry stores with their bounds for
    // batches of rowsPerBatch rows. false when there is no room (nothing kept).
    bool planBands(const CellWindow& window, uint64_t rowsPerBatch, unsigned sets);
    // Calls visit(band, i) for each band that a share of point i falls in
    // (xyz[a][i], i = 0 .. count - 1), once per band, in row order.
    template <class Visit>
    void visitBands(const float* const xyz[3], uint64_t count, const Visit& visit) const;
    // Copies those points into entry store `set` (rows firstRow + i of the
    // batch), taking one run of it (used: entries of the batch taken so
    // far): band b's entries end up at bounds[b] .. bounds[b + 1] - 1
    // (bounds: bandCount + 1 values).
    void sortIntoBands(const float* const xyz[3], uint64_t firstRow, uint64_t count,
                       uint64_t* bounds, std::atomic<uint64_t>& used, unsigned set) const;
    // The bounds of part p of the batch in entry store `set`.
    uint64_t* partBounds(unsigned set, unsigned p)
    {
        return &bandBounds[set][static_cast<std::size_t>(p) * (bandCount + 1)];
    }
    // Adds the entries of part p in band b of the batch in entry store
    // `set`, whose first row is chunk row base.
    Status fillBandPart(uint64_t b, unsigned p, unsigned set, uint64_t base, CellWindow& window);
    struct FreeMemory {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using LargeBuffer = std::unique_ptr<T[], FreeMemory>;
    // Room for count values on large pages where granted; null when refused.
    template <class T>
    static LargeBuffer<T> allocateLarge(uint64_t count);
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
    uint64_t batchRows = 1u << 20;
    bool volumeIsPowerOfTwo = false;
    float inverseVolume = 1;
    // Of the chunk being added.
    const float* const* coordinates = nullptr;
    const float* const* values = nullptr;
    // Banded deposit: planes per band, bands, threads and parts of a batch
    // (its slices of rows, sorted side by side); per entry store, where each
    // part's entries of each band lie.
    int64_t bandPlanes = 0;
    uint64_t bandCount = 0;
    unsigned bandThreads = 0;
    unsigned bandParts = 0;
    std::vector<uint32_t> planeBand; // band of each z-plane
    LargeBuffer<BandEntry> entryStore[2];
    std::vector<uint64_t> bandBounds[2];
    uint64_t storeCapacity = 0; // entries per store
    unsigned storeSets = 0;
    // Streamed deposit: per thread the x, y and z of one part.
    LargeBuffer<float> readBuffers;
    uint64_t readBufferRows = 0;
};

} // namespace quarno

#endif
