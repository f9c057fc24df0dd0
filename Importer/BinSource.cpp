#include "BinSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "ImportFiles.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

// Values are read, converted and written in blocks of this many input
// bytes: large enough that system calls do not count, small enough for the
// buffers to stay in cache.
const uint64_t kBlockBytes = 1 << 20;

// Characters the header may hold after its byte-order word on that line;
// with more, older readers lose the column names, so the header is refused.
const std::size_t kLongestEndianityTail = 72;

bool storedTypeOf(const std::string& word, StoredType& type)
{
    struct Entry {
        const char* word;
        StoredType type;
    };
    static const Entry kTypes[] = {
        {"f", StoredType::Float32},   {"float", StoredType::Float32},
        {"d", StoredType::Float64},   {"double", StoredType::Float64},
        {"ld", StoredType::Extended80}, {"i", StoredType::Int32},
        {"int", StoredType::Int32},   {"li", StoredType::Int64},
        {"lli", StoredType::Int64},
    };
    for (const Entry& entry : kTypes) {
        if (word == entry.word) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

} // namespace

int BinSource::readHeader()
{
    const std::string path = binaryHeader != "noheader" ? binaryHeader : pointsFileName + ".head";
    std::ifstream in(path);
    if (!in) {
        std::cerr << "Cannot open binary header " << path << ": " << std::strerror(errno)
                  << std::endl;
        return 1;
    }
    const bool accepted = parseHeader(in);
    if (in.bad()) {
        std::cerr << "Cannot read binary header " << path << std::endl;
    } else if (accepted) {
        return 0;
    } else {
        std::cerr << "Invalid binary header " << path
                  << ": it does not hold a type, a column count, a row count, a byte order "
                     "and a name for every column"
                  << std::endl;
    }
    nCols = 0;
    nRows = 0;
    fieldNames.clear();
    return 1;
}

bool BinSource::parseHeader(std::istream& in)
{
    in >> headerType >> nCols;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::string rowLine;
    if (!in || !std::getline(in, rowLine) || !parseRowLine(rowLine))
        return false;

    in >> headerEndianity;
    std::string tail;
    std::getline(in, tail);
    if (tail.size() > kLongestEndianityTail)
        return false;

    fieldNames.clear();
    std::string name;
    while (static_cast<int64_t>(fieldNames.size()) < nCols && in >> name)
        fieldNames.push_back(name);
    return nCols != 0 && static_cast<int64_t>(fieldNames.size()) == nCols;
}

// The row count, then, when anything follows it on the line, up to six grid
// numbers (counts x, y, z, sizes x, y, z) in place of the options' values. A
// word that is not a number sets its value to 0 and ends the line.
bool BinSource::parseRowLine(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] < '0' || line[start] > '9')
        return false;
    std::size_t end = start;
    uint64_t rows = 0;
    for (; end < line.size() && line[end] >= '0' && line[end] <= '9'; ++end) {
        const uint64_t digit = static_cast<uint64_t>(line[end] - '0');
        if (rows > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        rows = rows * 10 + digit;
    }
    nRows = rows;
    if (end == line.size())
        return true;

    std::istringstream rest(line.substr(end));
    double* const grid[6] = {&cellComp[0], &cellComp[1], &cellComp[2],
                             &cellSize[0], &cellSize[1], &cellSize[2]};
    for (double* target : grid) {
        rest >> std::ws;
        if (rest.eof())
            break;
        double value = 0;
        if (!(rest >> value)) {
            *target = 0;
            break;
        }
        *target = value;
    }
    return true;
}

int BinSource::readData()
{
    StoredType type;
    if (!storedTypeOf(headerType, type)) {
        std::cerr << "Invalid type format " << headerType << std::endl;
        return 1;
    }
    const uint64_t width = storedWidth(type);
    const uint64_t columns = nCols > 0 ? static_cast<uint64_t>(nCols) : 0;
    if (columns != 0 && !fitsInFile(nRows, width * columns)) {
        std::cerr << pointsFileName << ": " << columns << " columns of " << nRows
                  << " rows cannot be held in a file" << std::endl;
        return 1;
    }
    const uint64_t total = columns * nRows;

    InputFile input;
    if (!input.open(pointsFileName) || !input.requireSize(total * width))
        return 1;

    // The input is one stream of values in QBT order, so a chunk need not
    // follow column boundaries: it counts values, not rows.
    ValueCopier copier(type, namesBigEndian(headerEndianity));
    if (!copier.allocate(std::max<uint64_t>(1, std::min(total, chunkRows(kBlockBytes / width)))))
        return 1;

    PendingDataFile output;
    if (!output.create(pointsBinaryName) || !copier.copy(input, output, total) ||
        !output.commit())
        return 1;
    return writeHeaderOrRemove(nRows, pointsBinaryName, fieldNames, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

} // namespace quarno
