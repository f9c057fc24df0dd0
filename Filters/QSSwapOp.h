#ifndef QUARNO_QSSWAPOP_H
#define QUARNO_QSSWAPOP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// swap: the input table with the bytes of every value reversed and the
// opposite byte-order word, as a new table or, with override, in place.
class QSSwapOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    bool allocateArray();
    // Reverses rows from..to of the listed columns from source into target,
    // one column write at a time; written counts the columns stored, so a
    // failed run knows what it has to turn back.
    bool swapRows(QSTable& source, QSTable& target, const std::vector<uint32_t>& columns,
                  uint64_t from, uint64_t to, std::size_t& written);
    // After a failed in-place write of one column chunk: writes the old
    // values (swapped, reversed back here) over rows from..to again; true
    // when the rows then read back from source as they were.
    bool undoColumnWrite(QSTable& source, QSTable& target, uint32_t column, uint64_t from,
                         uint64_t to, float* swapped);
    // Turns the rows already converted in place back after a failure.
    void restoreInPlace(QSTable& table, const std::string& word, uint64_t failedFrom,
                        uint64_t failedTo, std::size_t columnsWritten);

    std::vector<ValueArray> owned;
    std::vector<float*> buffers;   // chunkRows values per column, each on a cache line
    std::vector<uint32_t> colList; // 0 .. columns - 1
    uint32_t numberOfColumns = 0;
    uint64_t rowCount = 0;
    uint64_t chunkRows = 0;
    bool failedWriteUndone = true; // false when a failed write could not be undone
};

} // namespace quarno

#endif
