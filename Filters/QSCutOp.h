#ifndef QUARNO_QSCUTOP_H
#define QUARNO_QSCUTOP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "LimitsFile.h"
#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// cut: a new table holding every row and column of the input, except that
// in the rows that meet the records of a limits file the cells of chosen
// columns take one threshold value. Volumes keep their geometry. The row
// count is known, so the output is written in place chunk by chunk.
class QSCutOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    LimitList limitsList;
    // One buffer of chunkRows values per input column, indexed by column;
    // the cut is applied in place once the chunk's rows have been tested.
    ChunkBuffers fArray;
    // Positions within the chunk of the rows that pass.
    std::unique_ptr<uint32_t[]> passing;
    uint32_t columnCount = 0;
    uint64_t chunkRows = 0;
    // Columns whose cells are overwritten, in option order (repeats allowed).
    std::vector<uint32_t> cutColumns;
};

} // namespace quarno

#endif
