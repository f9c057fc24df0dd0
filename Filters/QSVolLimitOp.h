#ifndef QUARNO_QSVOLLIMITOP_H
#define QUARNO_QSVOLLIMITOP_H

#include <cstdint>
#include <vector>

#include "LimitsFile.h"
#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// showvol: a text file listing the cells of a volume whose values meet the
// limits of a limits file: the 1-based cell coordinates i j k, then the
// values of chosen columns. Writes no table.
class QSVolLimitOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    QSVolLimitOp() = default;
    QSVolLimitOp(const QSVolLimitOp&) = delete;
    QSVolLimitOp& operator=(const QSVolLimitOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // One buffer of rowsPerChunk values per loaded column, within twice the
    // budget; rowsPerChunk may be lowered.
    bool allocatefArray();

private:
    LimitList limitList;
    ChunkBuffers fArray;
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    // Columns whose values are reported, in the order given (repeats kept).
    std::vector<uint32_t> outputColumns;
};

} // namespace quarno

#endif
