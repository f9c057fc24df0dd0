/*
 * Keeps a table's description in memory, carries it to and from the header beside the locator, and
 * creates the data file. For reading, the constructor sets the locator, reads the header and sets
 * exists once the data file opens. For writing, locator, rows, columns, type and byte order are
 * set first, then writeTable is called, since the header and the file size come from them.
 * createTable and writeTable refuse to run once exists is set.
 */
#include "QSTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "FileIO.h"
#include "QbtHeader.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// Tests by opening, so permissions count as well as existence; the descriptor is closed at once,
// and the column methods open the file again themselves.
bool fileOpensForReading(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

QSTable::QSTable() = default;

QSTable::QSTable(std::string locator_, std::string name_, std::string description_)
    : QSObject(std::move(name_), std::move(description_))
{
    setLocator(std::move(locator_));
    if (!readHeader()) {
        std::cerr << "Invalid table header " << locator << std::endl;
        return;
    }
    if (!fileOpensForReading(locator)) {
        std::cerr << "Invalid table " << locator << std::endl;
        return;
    }
    exists = true;
}

void QSTable::setLocator(std::string path)
{
    locator = completeBinName(path);
}

// Needs the locator set. A refusal before the row count is assigned leaves the fields untouched;
// the last one clears the columns but keeps the rows, grid, type and byte order just read.
bool QSTable::readHeader()
{
    std::ifstream file(locator + ".head");
    if (!file)
        return false;
    const QbtHeaderParse parse = parseQbtHeader(file);
    const QbtHeader& header = parse.header;
    if (header.type != "float" && header.type != "f") {
        std::cerr << "Invalid input not float table in  Quarno Filters. Please use Quarno "
                     "Importer to convert it in float table "
                  << std::endl;
        return false;
    }
    if (parse.fault == QbtHeaderFault::ColumnCount || parse.fault == QbtHeaderFault::RowLine)
        return false;

    numberOfRows = header.rows;
    // Anything after the row count, even a lone blank, makes the table a volume.
    isVolume = header.grid.has_value();
    // Cleared first, so that a table that is no volume, or a grid cut short, does not keep cells
    // from an earlier read.
    cellNumber[0] = cellNumber[1] = cellNumber[2] = 0;
    cellSize[0] = cellSize[1] = cellSize[2] = 0;
    if (isVolume) {
        // A count that is no whole 32-bit number counts as 0, and so does
        // all that follows.
        const QbtHeader::Grid& grid = *header.grid;
        bool readable = true;
        for (int i = 0; i < 3 && readable; ++i) {
            const double count = grid.counts[i];
            // Counts 4, 2.5, 3 give 4, 0, 0: the second differs from its floor, so the loop stops
            // before the third. The range test comes before the cast, which is undefined for
            // values uint32_t cannot hold.
            readable = i < grid.given && count >= 0 && count <= UINT32_MAX &&
                       count == std::floor(count);
            if (readable)
                cellNumber[i] = static_cast<uint32_t>(count);
        }
        // Sizes follow the three counts, so the first one needs a fourth grid value, and none is
        // taken when a count was unreadable.
        for (int i = 0; i < 3 && readable && 3 + i < grid.given; ++i)
            cellSize[i] = static_cast<float>(grid.sizes[i]);
    }
    setType(header.type);
    // An unknown word does not refuse the header: the byte order becomes "unknown", for which
    // needsSwap returns false.
    setEndiannes(header.byteOrder);

    colNames.clear();
    numberOfColumns = 0;
    for (const std::string& name : header.names)
        addCol(name);

    // Three 32-bit counts can need 96 bits. In 64 bits, 4194304 * 4194304 * 1048576 is 2^64 and
    // would wrap to 0, matching a table without rows.
    const unsigned __int128 cells = static_cast<unsigned __int128>(cellNumber[0]) *
                                    cellNumber[1] * cellNumber[2];
    // addCol drops empty and repeated names, so a header of 3 columns named x, y, x yields 2 names
    // and is refused. A first cell count of 0, as in a table that is no volume, skips the
    // comparison of cells with rows.
    if (colNames.size() == header.columns && (cellNumber[0] == 0 || cells == numberOfRows))
        return true;
    numberOfColumns = 0;
    colNames.clear();
    return false;
}

// The grid goes out only when isVolume is set; cell counts and sizes without the flag are left out
// of the header.
bool QSTable::writeHeader()
{
    QbtHeader header;
    header.type = type;
    header.columns = numberOfColumns;
    header.rows = numberOfRows;
    if (isVolume) {
        QbtHeader::Grid grid;
        for (int i = 0; i < 3; ++i) {
            grid.counts[i] = cellNumber[i];
            grid.sizes[i] = cellSize[i];
        }
        header.grid = grid;
    }
    header.byteOrder = endiannes;
    header.names = colNames;
    return writeQbtHeader(locator + ".head", header);
}

// An unrecognised word replaces an earlier type with "unknown" rather than keeping it. Double can
// be set here, though readHeader accepts float alone.
bool QSTable::setType(std::string word)
{
    if (word == "float" || word == "f") {
        type = "float";
        return true;
    }
    if (word == "double" || word == "d") {
        type = "double";
        return true;
    }
    type = "unknown";
    return false;
}

// needsSwap compares with "big", so "b" has to be stored as the full word for the column methods
// to reverse bytes.
bool QSTable::setEndiannes(std::string word)
{
    if (word == "big" || word == "b") {
        endiannes = "big";
        return true;
    }
    if (word == "little" || word == "l") {
        endiannes = "little";
        return true;
    }
    endiannes = "unknown";
    return false;
}

// A refused name changes neither colNames nor numberOfColumns. The order of calls fixes each
// column's index and so its place in the data file.
bool QSTable::addCol(std::string name)
{
    if (name.empty())
        return false;
    for (const std::string& existing : colNames) {
        if (existing == name) {
            std::cerr << "Invalid duplicate column name " << name << " in table." << std::endl;
            return false;
        }
    }
    colNames.push_back(std::move(name));
    ++numberOfColumns;
    return true;
}

std::string QSTable::getColName(uint32_t index)
{
    return index < colNames.size() ? colNames[index] : std::string();
}

void QSTable::setColName(uint32_t index, std::string name)
{
    if (index < colNames.size())
        colNames[index] = std::move(name);
}

int32_t QSTable::getColId(std::string name)
{
    for (std::size_t i = 0; i < colNames.size(); ++i)
        if (colNames[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}

void QSTable::printSelf()
{
    QSObject::printSelf();
    std::clog << "Locator: " << locator << '\n'
              << "Columns: " << numberOfColumns << '\n'
              << "Rows: " << numberOfRows << '\n'
              << "Type: " << type << '\n'
              << "Endiannes: " << endiannes << '\n'
              << "Column names:" << '\n';
    for (const std::string& name : colNames)
        std::clog << name << '\n';
    std::clog.flush();
}

void QSTable::setCellNumber(uint32_t x, uint32_t y, uint32_t z)
{
    cellNumber[0] = x;
    cellNumber[1] = y;
    cellNumber[2] = z;
}

void QSTable::setCellSize(float x, float y, float z)
{
    cellSize[0] = x;
    cellSize[1] = y;
    cellSize[2] = z;
}

namespace {

// Opens a new data file exclusively, so that a table is never created over an
// existing file, not even one that appeared after the existence test. A link
// at the locator stays: the data file is created where it leads. A device is
// written in place when it can seek (device says so); table data is written
// at positions, so a pipe or socket is refused (and never opened: opening a
// pipe waits for a reader).
int createDataFile(const std::string& locator, bool* device = nullptr)
{
    OutputPlace place;
    if (!locateOutput(locator, place)) {
        std::cerr << "Cannot create table " << locator << ": " << std::strerror(errno)
                  << std::endl;
        return -1;
    }
    switch (place.kind) {
    case OutputKind::Missing:
        break;
    case OutputKind::Special: {
        std::string reason;
        const int fd = openOutputDirectly(locator, OutputAccess::Seeking, reason);
        if (fd < 0)
            std::cerr << "Cannot create table " << locator << ": " << reason << std::endl;
        else if (device)
            *device = true;
        return fd;
    }
    case OutputKind::Directory:
        std::cerr << "Cannot create table " << locator << ": it is a directory" << std::endl;
        return -1;
    case OutputKind::Regular:
        std::cerr << "Cannot create table. File " << locator << " already exist" << std::endl;
        return -1;
    }
    // The callers report a failure here.
    return open(place.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

} // namespace

// Rows and columns must be set before, because they give the file its size. Success sets exists,
// so a second call or a later writeTable is refused.
bool QSTable::createTable()
{
    if (exists) {
        std::cerr << "Table " << locator << " already exist" << std::endl;
        return false;
    }
    bool device = false;
    const int fd = createDataFile(locator, &device);
    if (fd < 0)
        return false;
    // Extending a file leaves a stretch that reads back as zeros without
    // writing a single value; a device gets its zeros written.
    const uint64_t bytes = numberOfRows * numberOfColumns * 4;
    bool sized = true;
    if (device) {
        // At most 1 MiB of zeros is held at once: 2500000 bytes go out as 1048576, 1048576 and
        // 402848. With no bytes the buffer is empty and the loop does not start.
        const std::vector<char> zeros(std::min<uint64_t>(bytes, 1 << 20), 0);
        for (uint64_t at = 0; at < bytes && sized; at += zeros.size())
            sized = writeAt(fd, zeros.data(), std::min<uint64_t>(zeros.size(), bytes - at),
                            static_cast<off_t>(at));
    } else {
        sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    }
    // close stands first so that the descriptor is released even when sizing failed; its own
    // failure counts too, since a write error can surface that late.
    if (close(fd) != 0 || !sized) {
        removeOutput(locator);
        return false;
    }
    exists = true;
    return true;
}

bool QSTable::createTable(float** data)
{
    if (exists) {
        std::cerr << "Table " << locator << " already exist" << std::endl;
        return false;
    }
    const int fd = createDataFile(locator);
    if (fd < 0)
        return false;
    bool written = true;
    const uint64_t piece = 1000000000ULL;
    for (uint32_t c = 0; c < numberOfColumns && written; ++c) {
        for (uint64_t r = 0; r < numberOfRows && written; r += piece) {
            const uint64_t n = std::min(piece, numberOfRows - r);
            // Columns lie one after another: with 1000 rows, column 2 starts at value 2000, byte
            // 8000. numberOfRows makes the product 64 bits wide although c has 32.
            const off_t offset = static_cast<off_t>((c * numberOfRows + r) * 4);
            written = writeAt(fd, data[c] + r, n * 4, offset);
        }
    }
    if (close(fd) != 0 || !written) {
        std::cerr << "Cannot write binary file " << locator << std::endl;
        removeOutput(locator);
        return false;
    }
    return true;
}

bool QSTable::writeTable()
{
    if (exists) {
        std::cerr << "Table " << locator << " already exist" << std::endl;
        return false;
    }
    if (!writeHeader()) {
        std::cerr << "No Table header was written: " << locator << ".head" << std::endl;
        return false;
    }
    // A table without values never gets a putColumn, so its (empty) data
    // file is made here: otherwise the table could not be opened again.
    if (numberOfRows == 0 || numberOfColumns == 0) {
        OutputPlace place;
        // A regular file already at the locator is accepted and left as it is; createDataFile
        // would refuse it.
        if (locateOutput(locator, place) && place.kind == OutputKind::Regular)
            return true;
        const int fd = createDataFile(locator);
        if (fd < 0 || close(fd) != 0) {
            std::cerr << "Cannot create binary file " << locator << std::endl;
            // Takes the header back, so that it does not stand beside a data file that could not
            // be made.
            removeOutput(locator + ".head");
            return false;
        }
    }
    return true;
}

bool QSTable::writeTable(float** data)
{
    if (exists) {
        std::cerr << "Table " << locator << " already exist" << std::endl;
        return false;
    }
    // A device that can seek takes the data in place; a pipe is refused
    // (by createTable) before the header is written.
    OutputPlace place;
    // Must come before writeHeader, or a refused call would leave a new header beside data it does
    // not describe. If locateOutput itself fails, the test is passed over and createDataFile
    // reports the error.
    if (locateOutput(locator, place) && place.kind != OutputKind::Missing &&
        !(place.kind == OutputKind::Special && takesPositionedWrites(place.target))) {
        if (place.kind == OutputKind::Special) {
            std::cerr << "Cannot create table " << locator
                      << ": a pipe or socket cannot take data written at positions" << std::endl;
            return false;
        }
        std::cerr << "Cannot create table. File " << locator << " already exist" << std::endl;
        std::cerr << "No Table  was written: " << locator << ".head" << std::endl;
        return false;
    }
    if (!writeHeader()) {
        std::cerr << "No Table header was written: " << locator << ".head" << std::endl;
        return false;
    }
    if (!createTable(data)) {
        std::cerr << "No Table  was written: " << locator << ".head" << std::endl;
        removeOutput(locator + ".head");
        return false;
    }
    return true;
}

} // namespace quarno
