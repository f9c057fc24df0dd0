#include "ResultColumn.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "OperationSupport.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

// Writes the header of described over headerPath. The store writes a header
// whole through a fresh file renamed onto it (a link's target, the link
// kept; a device in place), so that a failed write leaves the old one whole.
bool replaceHeaderFile(const std::string& prefix, QSTable described, const std::string& headerPath)
{
    described.setLocator(headerPath.substr(0, headerPath.size() - 5));
    if (described.writeHeader())
        return true;
    std::cerr << prefix << "Cannot write the table header " << headerPath << std::endl;
    return false;
}

} // namespace

void ResultColumn::targetNewTable(const std::string& path, QSTable& input)
{
    isAppend = false;
    target = QSTable();
    setupOutputTable(target, path, input.getNumberOfRows(), {}, &input);
    column = 0;
}

bool ResultColumn::targetAppend(const std::string& prefix, QSTable& input)
{
    isAppend = true;
    // The new column would be stored in machine order beside big-endian
    // columns, and no single byte-order word could describe the table.
    if (input.getEndiannes() == "big") {
        std::cerr << prefix << "The table " << input.getLocator()
                  << " is stored big-endian; swap it to little-endian first (--op swap). "
                     "Operation aborted."
                  << std::endl;
        return false;
    }
    struct stat data;
    if (stat(input.getLocator().c_str(), &data) != 0) {
        std::cerr << prefix << "Cannot open binary file " << input.getLocator() << std::endl;
        return false;
    }
    oldDataSize = data.st_size;
    // A copy of the input's description: the caller's table object changes
    // only once the new header is in place.
    target = input;
    column = target.getNumberOfColumns();
    return true;
}

bool ResultColumn::addColumn(const std::string& columnName)
{
    newColumnName = columnName;
    return target.addCol(columnName);
}

bool ResultColumn::writeNewHeader(const std::string& prefix)
{
    if (isAppend)
        return true;
    if (!target.writeHeader()) {
        std::cerr << prefix << "No Table header was written: " << target.getLocator() << ".head"
                  << std::endl;
        return false;
    }
    return true;
}

bool ResultColumn::write(uint64_t from, uint64_t to, float* values)
{
    return target.putColumn(&column, 1, from, to, &values) >= 0;
}

bool ResultColumn::finish(const std::string& prefix, QSTable& input)
{
    if (!isAppend)
        return true;
    if (!replaceHeaderFile(prefix, target, target.getLocator() + ".head"))
        return false;
    input.addCol(newColumnName);
    return true;
}

bool ResultColumn::restore(const std::string& prefix)
{
    if (!isAppend)
        return true;
    if (truncate(target.getLocator().c_str(), oldDataSize) == 0)
        return true;
    std::cerr << prefix << "Cannot restore the data file " << target.getLocator()
              << " to its old size" << std::endl;
    return false;
}

} // namespace quarno
