#ifndef QUARNO_QSDECIMATORTABLEOP_H
#define QUARNO_QSDECIMATORTABLEOP_H

#include <cstdint>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// decimator: a new table of every (skip + 1)-th row of the input, counted
// from the start of each chunk, in input order. Column choice, output name
// and output table are those of the random subset.
class QSDecimatorTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    // Both buffer sets, rows per chunk lowered together; then the target.
    bool allocatefArray(uint32_t columns);
    void computeDecimatedPoints();
    // Copies the kept rows of the chunk into the output buffers.
    void subset(uint64_t first, uint64_t last);

    uint64_t step = 2;             // skip + 1
    ChunkBuffers fArray;           // chunkRows values per selected column
    ChunkBuffers keptRows;         // outputBufferRows values per selected column
    uint64_t inputRows = 0;
    uint64_t chunkRows = 0;
    uint64_t outputBufferRows = 0;
    uint64_t keptInChunk = 0;
    uint64_t rowsWritten = 0;
    uint64_t targetRows = 0;
};

} // namespace quarno

#endif
