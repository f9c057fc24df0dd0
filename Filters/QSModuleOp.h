#ifndef QUARNO_QSMODULEOP_H
#define QUARNO_QSMODULEOP_H

#include <cstdint>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// module: per row the modulus sqrt(a^2 + b^2 + c^2) of three columns of the
// input table, as the only column of a new table or, with append, as a new
// last column of the input table itself. Squares and sum are taken in double
// precision, so large or tiny components neither overflow nor vanish.
class QSModuleOp : public QSTableOp {
public:
    static constexpr uint32_t MIN_NUMBER_OF_ROW = 10000;
    static constexpr uint32_t MAX_NUMBER_TO_REDUCE_ROW = 10000;

    bool execute() override;
    void printHelp() override;

    // The three column buffers of rowsPerChunk values, rowsPerChunk lowered
    // after a refused request (never below MIN_NUMBER_OF_ROW).
    bool allocateArray();

private:
    // Buffer i holds the i-th named column; buffer 0 receives the result.
    ChunkBuffers buffers;
    const uint32_t columnCount = 3;
    uint64_t rowCount = 0;
    uint64_t rowsPerChunk = 0;
};

} // namespace quarno

#endif
