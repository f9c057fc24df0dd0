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

namespace {

// The file a path finally names, links followed; the path itself when it
// cannot be resolved.
std::string resolvedPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string result = resolved;
    free(resolved);
    return result;
}

// Writes the header of described over headerPath through a fresh file
// beside it that is renamed over the old one, so a failed write leaves the
// old header whole.
bool replaceHeaderFile(const std::string& prefix, QSTable described, const std::string& headerPath)
{
    const std::string target = resolvedPath(headerPath);
    // The ".bin.head" ending makes the store write exactly into this file.
    const std::string temporary =
        createTempFile(getDir(target), "." + getName(target) + ".", ".bin.head");
    if (temporary.empty())
        return false;
    described.setLocator(temporary.substr(0, temporary.size() - 5));
    if (!described.writeHeader()) {
        std::cerr << prefix << "Cannot write the table header " << target << std::endl;
        std::remove(temporary.c_str());
        return false;
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0)
        chmod(temporary.c_str(), old.st_mode & 07777);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << prefix << "Cannot replace the table header " << target << ": "
                  << std::strerror(errno) << std::endl;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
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
