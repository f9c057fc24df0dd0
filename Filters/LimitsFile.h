#ifndef QUARNO_LIMITSFILE_H
#define QUARNO_LIMITSFILE_H

// Limits files and the limit test of the row-selecting filters (field
// selection, cut, and the operations that reuse them).
//
// A limits file is a sequence of white-space separated words taken three at
// a time: column name, low bound, high bound. "unlimited" opens a side;
// bounds are inclusive and compared in float32.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OperationSupport.h"

namespace quarno {

class QSTable;
class QSTableOp;

// One record of a limits file.
struct LimitField {
    int32_t colId = 0;          // column index in the table the file was read against
    bool lowUnlimited = false;  // the low bound word was "unlimited"
    bool highUnlimited = false; // the high bound word was "unlimited"
    float low = 0;              // meaningful only when lowUnlimited is false
    float high = 0;             // meaningful only when highUnlimited is false
};

using LimitList = std::vector<LimitField>;

// How the records combine: every record met (AND) or at least one (OR).
enum class LimitMode { And, Or };

// The operator option's value: exactly "OR" selects OR, anything else AND.
LimitMode limitModeFromOption(const std::string& operatorValue);

// Reads the records of the file at path against table, in file order, into
// limits (which is cleared first). A record naming no column of the table
// and an incomplete last record are dropped, each after a warning line.
// false after one line when the file cannot be read ("Cannot open table list
// file<path>"), when a bound is neither "unlimited" nor a decimal number
// within the float range, or when no record names a column of the table:
// limits is then empty. In those last two cases refusal, when not empty (the
// operation's own line for limits it cannot use), follows the reader's line.
bool parseLimitsFile(const std::string& path, QSTable& table, LimitList& limits,
                     const std::string& refusal = {});

// A bound word's value: "unlimited" aside, the longest leading decimal number
// of the word (sign, digits with an optional point, optional exponent) read
// as a double and rounded to float32; 0 when the word starts with none.
float limitBoundValue(const std::string& word);

// true when v lies in the record's interval. A limited side never holds a
// NaN; a record with both sides open holds every value, NaN included.
inline bool meetsLimit(const LimitField& limit, float v)
{
    return (limit.lowUnlimited || v >= limit.low) && (limit.highUnlimited || v <= limit.high);
}

// The test of one row: columns[colId][row] is the row's value in column
// colId, for every column the records name. An empty list passes every row
// in AND mode and none in OR mode.
bool passesLimits(const LimitList& limits, LimitMode mode, const float* const* columns,
                  uint64_t row);

// The same test for rows 0..rows-1 of a chunk at once: writes the positions
// of the rows that pass, ascending, to passing (room for rows entries) and
// returns their number.
uint32_t selectPassingRows(const LimitList& limits, LimitMode mode, const float* const* columns,
                           uint32_t rows, uint32_t* passing);

// The number of rows of a chunk that pass; flags is scratch room for rows
// entries.
uint32_t countPassingRows(const LimitList& limits, LimitMode mode, const float* const* columns,
                          uint32_t rows, uint32_t* flags);

// The distinct column indices the records name, ascending.
std::vector<uint32_t> limitColumns(const LimitList& limits);

// Working memory of a filter that tests chunks of rows against limits.

// Largest chunk, in rows, of the row-selecting filters. Chunks that stay in
// the processor's cache between the read, the test and the write beat chunks
// as large as the budget allows, and the output bytes do not depend on the
// chunk size.
const uint64_t kSelectionChunkRows = 65536;

// One float buffer of rowsPerChunk values per column and the positions array
// of selectPassingRows, with the back-off of rule T down to 100 rows (a
// value below 100 is tried once more at 100). false when even the floor is
// refused; nothing is then held.
bool allocateSelectionBuffers(const QSTableOp& op, std::size_t columns, uint64_t& rowsPerChunk,
                              ChunkBuffers& buffers, std::unique_ptr<uint32_t[]>& positions);

// The chunk of a filter that reads every column of a table of rows rows in
// chunks and tests them against limits: the row count, the budget share of
// the columns and kSelectionChunkRows, whichever is smallest (at least one
// row when there are rows), with its buffers as allocateSelectionBuffers
// gives them. false after one line when even the floor is refused.
bool allocateSelectionChunk(QSTableOp& op, uint64_t rows, uint32_t columns,
                            uint64_t& rowsPerChunk, ChunkBuffers& buffers,
                            std::unique_ptr<uint32_t[]>& positions);

} // namespace quarno

#endif
