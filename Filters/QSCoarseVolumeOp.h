#ifndef QUARNO_QSCOARSEVOLUMEOP_H
#define QUARNO_QSCOARSEVOLUMEOP_H

#include <cstdint>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// coarsevolume: a coarser copy of a volume made by dropping whole planes of
// cells, spread evenly over each axis; kept cells are copied unchanged. The
// resolution comes from a percentage of cells to keep (perc), three cell
// counts (newres) or, without either, a 64 MiB size rule. When no
// coarsening is needed the chosen columns are copied by a column selection
// run in process.
class QSCoarseVolumeOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;
    static constexpr uint64_t MAX_NUMBER_OF_BYTES = 67108864;

    QSCoarseVolumeOp() = default;
    QSCoarseVolumeOp(const QSCoarseVolumeOp&) = delete;
    QSCoarseVolumeOp& operator=(const QSCoarseVolumeOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // Runs the column selection on the input with the selected columns, the
    // user's out and memsizelimit; lists its output and returns its result.
    bool selectColumnsOnly();
    // One input buffer of rowsPerChunk and one output buffer of
    // outputRowsPerChunk values per selected column; both sizes may be
    // lowered on the way.
    bool allocateArray();

private:
    // What the resolution rule decided.
    enum class Target {
        Coarsen,     // drop planes down to the target cell counts
        CopyColumns, // no coarsening: hand the columns to the column selection
        Refused,     // refused after its message
    };

    // The target cell counts by percentage (perc), by newres or by the size
    // rule, in this order of precedence.
    Target chooseTarget(QSTable& input, const uint32_t cellCounts[3], int64_t target[3]);
    bool copyKeptCells(QSTable& input, QSTable& output, const std::vector<uint32_t> dropList[3],
                       const uint32_t cells[3]);

    ChunkBuffers inputBuffers;
    ChunkBuffers outputBuffers;
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    uint64_t outputRowsPerChunk = 0;
    // Per axis the planes to drop, then the number of distinct planes dropped.
    int64_t planesToDrop[3] = {0, 0, 0};
    std::vector<uint32_t> selectedColumns;
};

} // namespace quarno

#endif
