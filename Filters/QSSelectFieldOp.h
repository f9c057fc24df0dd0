#ifndef QUARNO_QSSELECTFIELDOP_H
#define QUARNO_QSSELECTFIELDOP_H

#include <cstdint>
#include <memory>

#include "LimitsFile.h"
#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// selfield: a new table holding the rows of the input that meet the records
// of a limits file (combined with AND, or OR), every column, in input order;
// on request also the list of the selected rows' input row numbers.
//
// The output is written in place chunk by chunk: a first pass over the
// limited columns counts the selected rows, which fixes where each output
// column starts in the data file, and a second pass copies them.
class QSSelectFieldOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    // Reads the limited columns chunk by chunk and counts the rows that pass;
    // false when a read failed.
    bool countSelectedRows(QSTable& input, uint64_t& selected);

    LimitList limitsList;
    LimitMode mode = LimitMode::And;
    // One buffer of chunkRows values per input column, indexed by column.
    ChunkBuffers fArray;
    // Positions within the chunk of the rows that pass.
    std::unique_ptr<uint32_t[]> passing;
    uint32_t columnCount = 0;
    uint64_t chunkRows = 0;
};

} // namespace quarno

#endif
