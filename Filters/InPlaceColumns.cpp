/*
 * Guards the growth of a table's data file while new columns are appended. begin() records the
 * file's length, the caller then writes through target(), and commit() publishes the wider header;
 * without a successful commit the destructor truncates the file to the recorded length.
 */
#include "InPlaceColumns.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quarno {


InPlaceColumns::InPlaceColumns(QSTable& table_, const QSTable& widened_)
    : table(table_), widened(widened_)
{
}

InPlaceColumns::~InPlaceColumns()
{
    // A negative size means begin() did not get as far as measuring the file, so there is no
    // length to restore.
    if (committed || oldDataSize < 0)
        return;
    const std::string locator = table.getLocator();
    if (truncate(locator.c_str(), oldDataSize) != 0)
        std::cerr << "Cannot restore the data file " << locator << " to its old size" << std::endl;
}

bool InPlaceColumns::begin(const std::string& prefix)
{
    const std::string locator = table.getLocator();
    if (table.getEndiannes() == "big") {
        std::cerr << prefix << "The table " << locator
                  << " is stored big-endian; swap it to little-endian first (--op swap). "
                     "Operation aborted."
                  << std::endl;
        return false;
    }
    struct stat data;
    if (stat(locator.c_str(), &data) != 0) {
        std::cerr << "Cannot open binary file" << locator << std::endl;
        return false;
    }
    // This has to be taken before any new column is written, as it is the length the destructor
    // goes back to.
    oldDataSize = data.st_size;
    return true;
}

bool InPlaceColumns::commit()
{
    // The store replaces a header whole, so a failed write keeps the old one.
    QSTable header = widened;
    header.setLocator(table.getLocator());
    if (!header.writeHeader()) {
        std::cerr << "Cannot write the table header " << table.getLocator() << ".head"
                  << std::endl;
        return false;
    }
    // The caller's table changes only after the header is written, so a failed commit leaves its
    // column list alone.
    for (uint32_t c = table.getNumberOfColumns(); c < widened.getNumberOfColumns(); ++c)
        table.addCol(widened.getColName(c));
    committed = true;
    return true;
}

} // namespace quarno
