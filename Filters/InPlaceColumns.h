#ifndef QUARNO_INPLACECOLUMNS_H
#define QUARNO_INPLACECOLUMNS_H

// Internal to the filters that extend their input table by new last columns
// (include, cartesian2polar).

#include <string>
#include <sys/types.h>

#include "QSTable.h"

namespace quarno {

// Extends an existing table in place. The new columns' values are written
// past the existing data first (through target()) and the header is replaced
// last, so a run that fails leaves the table as it was: unless commit()
// succeeded, the destructor cuts the data file back to its old length.
class InPlaceColumns {
public:
    // table: the opened input, not owned, updated by commit(); widened: its
    // description with the new column names already added.
    InPlaceColumns(QSTable& table, const QSTable& widened);
    ~InPlaceColumns();
    InPlaceColumns(const InPlaceColumns&) = delete;
    InPlaceColumns& operator=(const InPlaceColumns&) = delete;

    // false after one message (beginning with prefix) when the table is
    // stored big-endian (new columns would be written in machine order
    // beside swapped ones) or its data file cannot be examined.
    bool begin(const std::string& prefix);
    // The widened table: putColumn into its new columns.
    QSTable& target() { return widened; }
    // Index of the first new column.
    uint32_t firstNewColumn() const { return table.getNumberOfColumns(); }
    // Replaces the header (written beside it, then renamed over it) and
    // gives the caller's table object the new columns. false after one
    // message; the data are then cut back.
    bool commit();

private:
    QSTable& table;
    QSTable widened;
    off_t oldDataSize = -1;
    bool committed = false;
};

} // namespace quarno

#endif
