#include "AppendedColumn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "StringUtils.h"
#include "TempFile.h"

namespace {

// Writes described's header over headerPath through a fresh file beside it,
// renamed over the old header, so that a failed write leaves it whole.
bool replaceHeader(QSTable& described, const std::string& headerPath)
{
    // The ".bin.head" ending makes the table store write exactly into the
    // file created here: the locator it derives already holds ".bin".
    const std::string fresh =
        createTempFile(getDir(headerPath), "." + getName(headerPath) + ".", ".bin.head");
    if (fresh.empty())
        return false;
    const std::string locator = described.getLocator();
    described.setLocator(fresh.substr(0, fresh.size() - 5));
    const bool written = described.writeHeader();
    described.setLocator(locator);
    if (!written) {
        std::cerr << "Cannot write the table header " << headerPath << std::endl;
        std::remove(fresh.c_str());
        return false;
    }
    struct stat old;
    if (stat(headerPath.c_str(), &old) == 0)
        chmod(fresh.c_str(), old.st_mode & 07777);
    if (std::rename(fresh.c_str(), headerPath.c_str()) != 0) {
        std::cerr << "Cannot replace the table header " << headerPath << ": "
                  << std::strerror(errno) << std::endl;
        std::remove(fresh.c_str());
        return false;
    }
    return true;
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
