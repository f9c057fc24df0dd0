#ifndef QUARNO_TABLELISTFILE_H
#define QUARNO_TABLELISTFILE_H

// Internal to the filters that copy whole columns between tables (append,
// merge, column selection, visual subset) or write a header over an existing
// one (byte-order swap): the table-list file, the single copy buffer with its
// back-off, a checked column copy, and an all-or-nothing header rewrite.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LargePages.h"

namespace quarno {

class QSTable;
class QSTableOp;

// The white-space separated words of a table-list file, in order; a word in
// double quotes may hold blanks (inside, a backslash before a quote or a
// backslash stands for that character). false after one line ("Cannot open table list file<path>" when
// it cannot be opened).
bool readListWords(const std::string& listPath, std::vector<std::string>& words);

// Largest chunk of the copying operations, in values (1 MB). A copy only
// passes values through, and a buffer that stays in the processor's cache
// moves them about twice as fast as one as large as the budget allows; the
// copied bytes do not depend on the chunk size. The value also stays below
// the reads that the store passes through a bounce buffer of its own
// (8 x 32768 values), which would cost one more copy.
const uint64_t kCopyChunkValues = 250000;

// The one chunk buffer of the copying operations. allocate() first lowers
// rowsPerChunk to kCopyChunkValues, then lowers it by 10000 after every
// refused request; false after "Bad **fArray allocation. Select Column
// terminated" once it has reached 0 (a first value of 0 is still granted, for
// tables of no rows). The values start on a page boundary: the kernel copies
// file pages into a page-aligned buffer markedly faster than into one at an
// arbitrary offset.
class CopyBuffer {
public:
    bool allocate(const QSTableOp& op, uint64_t& rowsPerChunk);
    float* values() const { return aligned; }

private:
    ValueArray storage;
    float* aligned = nullptr;
};

// Copies rows fromRow..toRow of column `column` of source into column
// outColumn of target from row outRow on, through buffer (at least
// toRow - fromRow + 1 values). false when the store failed (it has said why).
bool copyRows(QSTable& source, uint32_t column, uint64_t fromRow, uint64_t toRow, QSTable& target,
              uint32_t outColumn, uint64_t outRow, float* buffer);


} // namespace quarno

#endif
