#include "QSTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// Reads an unsigned decimal number (leading white space skipped, no sign
// accepted, overflow refused). On failure the stream position is undefined.
template <typename T>
bool readUnsigned(std::istream& in, T& value)
{
    in >> std::ws;
    if (!std::isdigit(in.peek()))
        return false;
    unsigned __int128 result = 0;
    while (std::isdigit(in.peek())) {
        result = result * 10 + static_cast<unsigned>(in.get() - '0');
        if (result > static_cast<T>(~T(0)))
            return false;
    }
    value = static_cast<T>(result);
    return true;
}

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
    // ".bin" anywhere in the path counts, not only as its ending.
    locator = path.find(".bin") == std::string::npos ? path + ".bin" : path;
}

bool QSTable::readHeader()
{
    std::ifstream file(locator + ".head");
    if (!file)
        return false;

    std::string typeWord;
    file >> typeWord;
    if (typeWord != "float" && typeWord != "f") {
        std::cerr << "Invalid input not float table in  Quarno Filters. Please use Quarno "
                     "Importer to convert it in float table "
                  << std::endl;
        return false;
    }

    uint32_t columnCount = 0;
    if (!readUnsigned(file, columnCount))
        return false;
    std::string rest;
    std::getline(file, rest);
    std::string rowLine;
    if (!std::getline(file, rowLine))
        return false;

    // The row line holds the row count alone for a table; anything after the
    // count, even a lone blank, makes the table a volume.
    std::istringstream row(rowLine);
    uint64_t rows = 0;
    if (!readUnsigned(row, rows))
        return false;
    numberOfRows = rows;
    isVolume = row.peek() != std::char_traits<char>::eof();
    cellNumber[0] = cellNumber[1] = cellNumber[2] = 0;
    cellSize[0] = cellSize[1] = cellSize[2] = 0;
    if (isVolume) {
        bool readable = true;
        for (int i = 0; i < 3; ++i)
            readable = readable && readUnsigned(row, cellNumber[i]);
        // A number that cannot be read counts as 0, and so does all that follows.
        for (int i = 0; i < 3 && readable; ++i)
            readable = static_cast<bool>(row >> cellSize[i]);
    }

    std::string byteOrderWord;
    file >> byteOrderWord;
    setType(typeWord);
    setEndiannes(byteOrderWord);

    colNames.clear();
    numberOfColumns = 0;
    std::string name;
    for (uint32_t i = 0; i < columnCount && file >> name; ++i)
        addCol(name);

    const unsigned __int128 cells = static_cast<unsigned __int128>(cellNumber[0]) *
                                    cellNumber[1] * cellNumber[2];
    if (colNames.size() == columnCount && (cellNumber[0] == 0 || cells == numberOfRows))
        return true;
    numberOfColumns = 0;
    colNames.clear();
    return false;
}

bool QSTable::writeHeader()
{
    if (!checkColumnNames(locator + ".head", colNames))
        return false;
    std::string header = type + "\n" + std::to_string(numberOfColumns) + "\n" +
                         std::to_string(numberOfRows);
    if (isVolume) {
        for (uint32_t count : cellNumber)
            header += " " + std::to_string(count);
        for (float size : cellSize)
            header += " " + formatGeneral(size);
    }
    header += "\n" + endiannes + "\n";
    for (const std::string& name : colNames)
        header += name + "\n";
    return writeTextFile(locator + ".head", header);
}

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
// at the locator stays: the data file is created where it leads. Table data
// is written at positions, so a device or pipe is refused (and never opened:
// opening a pipe waits for a reader).
int createDataFile(const std::string& locator)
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
    case OutputKind::Special:
        std::cerr << "Cannot create table " << locator
                  << ": table data is written at positions, which a device or pipe cannot take"
                  << std::endl;
        return -1;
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

bool QSTable::createTable()
{
    if (exists) {
        std::cerr << "Table " << locator << " already exist" << std::endl;
        return false;
    }
    const int fd = createDataFile(locator);
    if (fd < 0)
        return false;
    // Extending the file leaves a stretch that reads back as zeros without
    // writing a single value.
    const uint64_t bytes = numberOfRows * numberOfColumns * 4;
    const bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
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
        if (locateOutput(locator, place) && place.kind == OutputKind::Regular)
            return true;
        const int fd = createDataFile(locator);
        if (fd < 0 || close(fd) != 0) {
            std::cerr << "Cannot create binary file " << locator << std::endl;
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
    OutputPlace place;
    if (locateOutput(locator, place) && place.kind != OutputKind::Missing) {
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
