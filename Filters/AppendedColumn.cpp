#include "AppendedColumn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

// Writes described's header over headerPath. The store writes a header
// whole through a fresh file renamed onto it (a link's target, the link
// kept; a device in place), so that a failed write leaves the old one whole.
bool replaceHeader(QSTable& described, const std::string& headerPath)
{
    const std::string locator = described.getLocator();
    described.setLocator(headerPath.substr(0, headerPath.size() - 5));
    const bool written = described.writeHeader();
    described.setLocator(locator);
    if (!written)
        std::cerr << "Cannot write the table header " << headerPath << std::endl;
    return written;
}

} // namespace

AppendedColumn::AppendedColumn(QSTable& table_, const QSTable& widened_)
    : table(table_), widened(widened_)
{
}

AppendedColumn::~AppendedColumn()
{
    if (committed || oldSize < 0)
        return;
    const std::string locator = table.getLocator();
    if (truncate(locator.c_str(), oldSize) != 0)
        std::cerr << "Cannot restore the data file " << locator << " to its old size"
                  << std::endl;
}

bool AppendedColumn::begin(const std::string& prefix)
{
    const std::string locator = table.getLocator();
    if (table.getEndiannes() == "big") {
        std::cerr << prefix << "The table " << locator
                  << " is stored big-endian and cannot be extended in place; swap it to "
                     "little-endian first (--op swap). Operation aborted."
                  << std::endl;
        return false;
    }
    struct stat data;
    if (stat(locator.c_str(), &data) != 0) {
        std::cerr << "Cannot open binary file" << locator << std::endl;
        return false;
    }
    oldSize = data.st_size;
    return true;
}

bool AppendedColumn::commit()
{
    if (!replaceHeader(widened, table.getLocator() + ".head"))
        return false;
    table.addCol(widened.getColName(column()));
    committed = true;
    return true;
}

} // namespace quarno
