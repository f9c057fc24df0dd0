#ifndef QUARNO_APPENDEDCOLUMN_H
#define QUARNO_APPENDEDCOLUMN_H

// Internal to the point-to-grid filters with an append mode (grid2point,
// pointproperty): extending the input table in place by one last column.

#include <string>
#include <sys/types.h>

#include "QSTable.h"

namespace quarno {

// The new column's values are written past the existing data first (through
// target()) and the header is replaced last, written beside the old one and
// renamed over it; so a run that fails leaves the table as it was: unless
// commit() succeeded, the destructor cuts the data file back to its old
// length.
class AppendedColumn {
public:
    // table: the opened input, not owned, given the new column by commit();
    // widened: its description with the new column name already added.
    AppendedColumn(QSTable& table, const QSTable& widened);
    ~AppendedColumn();
    AppendedColumn(const AppendedColumn&) = delete;
    AppendedColumn& operator=(const AppendedColumn&) = delete;

    // false after one message (beginning with prefix) when the table is
    // stored big-endian (the new column would be written in machine order
    // beside byte-swapped ones) or its data file cannot be examined.
    bool begin(const std::string& prefix);
    QSTable& target() { return widened; }
    uint32_t column() const { return widened.getNumberOfColumns() - 1; }
    // Replaces the header; false after one message (the data are then cut
    // back by the destructor).
    bool commit();

private:
    QSTable& table;
    QSTable widened;
    off_t oldSize = -1;
    bool committed = false;
};

} // namespace quarno

#endif
