#ifndef QUARNO_QSSPLITTABLEOP_H
#define QUARNO_QSSPLITTABLEOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// splittable: one input table split into numbered tables
// <root>_split_<i>.bin. A plain table without field is cut into consecutive
// row blocks; with field into value ranges of that column holding about the
// same number of rows each (cut on a histogram, every sub-table written by a
// field selection run in process); a volume into slabs of whole cell planes
// along one axis (each written by a sub-volume extraction run in process).
// A run that fails removes every table it wrote.
class QSSplitTableOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;
    // Bins of the histogram the value ranges are cut on.
    static constexpr uint32_t kSplitBins = 10000;

    QSSplitTableOp() = default;
    QSSplitTableOp(const QSSplitTableOp&) = delete;
    QSSplitTableOp& operator=(const QSSplitTableOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // One buffer of chunkRows values per input column (row-block mode),
    // chunkRows lowered (rule T, floor 100) after a refused request.
    bool allocatefArray();

private:
    // The three modes; each lists the tables it writes in outputs.
    bool fastTableSplit(QSTable& input, RunOutputs& outputs);
    bool splitPoints(QSTable& input, RunOutputs& outputs);
    bool splitVolume(QSTable& input, RunOutputs& outputs);
    // Field mode: writes sub-table tableIndex with the rows whose field
    // value lies in [low, high] (an unlimited side open) through a limits
    // file and a field selection.
    bool writeTable(QSTable& input, RunOutputs& outputs, bool lowUnlimited, float low,
                    bool highUnlimited, float high);
    std::string tableName(int32_t index) const;

    ChunkBuffers fArray;
    uint32_t columnCount = 0;
    uint64_t inputRows = 0;
    uint64_t chunkRows = 0;
    std::string fieldName;
    int32_t volumeSplit = 0;
    int32_t fieldColumn = -1;
    int32_t tableCount = 0;
    int32_t tableIndex = 0;
    std::string outRoot;
};

} // namespace quarno

#endif
