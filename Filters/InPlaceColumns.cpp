#include "InPlaceColumns.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "StringUtils.h"
#include "TempFile.h"

namespace {

std::string resolvedPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    const std::string resolved = real;
    free(real);
    return resolved;
}

// Writes the header that described holds over headerPath, through a fresh
// file beside it renamed over the old one, so that a failed write leaves the
// old header whole.
bool replaceHeaderFile(QSTable& described, const std::string& headerPath)
{
    const std::string target = resolvedPath(headerPath);
    // The ".bin.head" ending makes the store write its header exactly into
    // the file created here.
    const std::string temporary =
        createTempFile(getDir(target), "." + getName(target) + ".", ".bin.head");
    if (temporary.empty())
        return false;
    const std::string locator = described.getLocator();
    described.setLocator(temporary.substr(0, temporary.size() - 5));
    const bool written = described.writeHeader();
    described.setLocator(locator);
    if (!written) {
        std::cerr << "Cannot write the table header " << target << std::endl;
        std::remove(temporary.c_str());
        return false;
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0)
        chmod(temporary.c_str(), old.st_mode & 07777);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "Cannot replace the table header " << target << ": " << std::strerror(errno)
                  << std::endl;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

InPlaceColumns::InPlaceColumns(QSTable& table_, const QSTable& widened_)
    : table(table_), widened(widened_)
{
}

InPlaceColumns::~InPlaceColumns()
{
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
    oldDataSize = data.st_size;
    return true;
}

bool InPlaceColumns::commit()
{
    if (!replaceHeaderFile(widened, table.getLocator() + ".head"))
        return false;
    for (uint32_t c = table.getNumberOfColumns(); c < widened.getNumberOfColumns(); ++c)
        table.addCol(widened.getColName(c));
    committed = true;
    return true;
}
