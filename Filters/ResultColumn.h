#ifndef QUARNO_RESULTCOLUMN_H
#define QUARNO_RESULTCOLUMN_H

// Internal to the operations that compute one new column (mathop, module):
// where that column goes. Either it is the only column of a new table, or it
// is appended to the input table in place; then its values are added to the
// data file first and the header is replaced last, and a failed run gives the
// data file its old length back, so the input table is never left half
// changed.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "QSTable.h"

namespace quarno {

class ResultColumn {
public:
    // A new table at path (".bin" already settled) with the input's row count
    // and volume geometry.
    void targetNewTable(const std::string& path, QSTable& input);

    // The input table itself, the new column after its last one. false after
    // one message (prefix first) when the table is stored big-endian or its
    // data file cannot be examined.
    bool targetAppend(const std::string& prefix, QSTable& input);

    // Names the new column; false when the store refuses the name (it has
    // said why for a duplicate, nothing for an empty name).
    bool addColumn(const std::string& columnName);

    bool appending() const { return isAppend; }
    // The data file the column goes to.
    std::string locator() const { return target.getLocator(); }

    // Header of a new table, written before its data (false after one line).
    // Does nothing when appending: that header is replaced by finish().
    bool writeNewHeader(const std::string& prefix);

    // Stores values as rows from..to of the new column; false when the store
    // failed (it has said why).
    bool write(uint64_t from, uint64_t to, float* values);

    // When appending: replaces the input's header with the one naming the new
    // column (all or nothing) and adds the name to the input object. false
    // after one line.
    bool finish(const std::string& prefix, QSTable& input);

    // After a failed run that appended: cuts the data file back to the length
    // it had before (false after one line when that fails too).
    bool restore(const std::string& prefix);

private:
    QSTable target;
    std::string newColumnName;
    bool isAppend = false;
    off_t oldDataSize = 0;
    uint32_t column = 0;
};

} // namespace quarno

#endif
