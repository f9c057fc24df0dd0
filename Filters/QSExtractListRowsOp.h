#ifndef QUARNO_QSEXTRACTLISTROWSOP_H
#define QUARNO_QSEXTRACTLISTROWSOP_H

#include <cstdint>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// extractlist: a new table of the input rows whose 0-based row numbers a
// row-id list file names, every column, one output row per id occurrence.
// The ids are read once and grouped by input chunk; the output holds the
// listed rows of the first chunk in file order, then those of the second
// chunk, and so on (file order exactly when the input fits in one chunk).
class QSExtractListRowsOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    QSExtractListRowsOp() = default;
    QSExtractListRowsOp(const QSExtractListRowsOp&) = delete;
    QSExtractListRowsOp& operator=(const QSExtractListRowsOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // Per column one input and one output buffer of chunkRows values,
    // chunkRows lowered (rule T, floor 100) after a refused request.
    bool allocatefArray();

private:
    // Copies the listed rows into output rows 0..ids-1; false after a
    // failed read or write.
    bool extractRows(QSTable& input, QSTable& output, const std::vector<uint64_t>& ids);

    // Buffers 0..columnCount-1 hold the input chunk, the next columnCount
    // the rows to be written next.
    ChunkBuffers fArray;
    uint32_t columnCount = 0;
    uint64_t chunkRows = 0;
};

} // namespace quarno

#endif
