#ifndef QUARNO_QSEXTRACTSUBVOLUMEOP_H
#define QUARNO_QSEXTRACTSUBVOLUMEOP_H

#include <cstdint>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// extractsubvolume: a rectangular block of cells of a volume, from a
// starting cell with given cell counts, written as a new volume with the
// input's cell sizes; the values of the chosen columns are copied unchanged.
// The table splitting runs it in process once per slab of a volume.
class QSExtractSubVolumeOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    QSExtractSubVolumeOp() = default;
    QSExtractSubVolumeOp(const QSExtractSubVolumeOp&) = delete;
    QSExtractSubVolumeOp& operator=(const QSExtractSubVolumeOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // One input buffer of rowsPerChunk and one output buffer of
    // outputRowsPerChunk values per selected column. rowsPerChunk never goes
    // below one XY plane (planeSize rows); both sizes may be lowered.
    bool allocateArray();

private:
    // Reads the block's planes chunk by chunk and writes its cells to the
    // output's rows in order; false after a failed read or write.
    bool copyBlock(QSTable& input, QSTable& output, const uint32_t cells[3],
                   const int64_t start[3], const int64_t extent[3]);

    ChunkBuffers inputBuffers;
    ChunkBuffers outputBuffers;
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    uint64_t outputRowsPerChunk = 0;
    // Cells of one XY plane of the input, and of the block.
    uint64_t planeSize = 0;
    uint64_t blockPlaneSize = 0;
    std::vector<uint32_t> selectedColumns;
};

} // namespace quarno

#endif
