#ifndef QUARNO_QSINTERPOLATEOP_H
#define QUARNO_QSINTERPOLATEOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// interpolate: the intermediate frames between a start table and an end
// table with the same rows and columns (two tables named by --infiles,
// opened here). numbin - 1 new tables hold the values at the fractions
// 1/numbin .. (numbin-1)/numbin of the way from each start value to its end
// value, optionally the shorter way round each column's range (--periodic)
// or over a part of the way only (--interval); a text file lists them.
class QSInterpolateOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;

private:
    bool selectColumns(QSTable& start, QSTable& end);
    bool columnRanges(QSTable& start, QSTable& end);
    bool allocateArray();
    float stepOf(float a, float b, uint32_t k) const;

    // Per selected column k: the start values (k), the end values
    // (loadedColumnCount + k) and the results (2 loadedColumnCount + k) of
    // one chunk, rowsPerChunk values each.
    ChunkBuffers buffers;
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    std::vector<uint32_t> colList; // selected columns, ascending
    bool periodic = false;
    std::vector<float> rangeMin, rangeMax, halfRange; // per selected column
};

} // namespace quarno

#endif
