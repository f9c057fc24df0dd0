#ifndef QUARNO_QSSHOWTABLEOP_H
#define QUARNO_QSSHOWTABLEOP_H

#include <cstdint>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

// showtable: chosen columns of a span of rows of a table as a text file, a
// line of column names and then one line per row, every item left-adjusted
// in a field of fixed width and followed by one blank; values in printf's
// %g form with a given number of significant digits.
class QSShowTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    // One buffer of chunkRows values per printed column, in print order.
    ChunkBuffers fArray;
    uint32_t columnCount = 0;
    uint64_t chunkRows = 0;
};

} // namespace quarno

#endif
