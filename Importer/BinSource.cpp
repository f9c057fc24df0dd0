#include "BinSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "ImportFiles.h"
#include "QbtHeader.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

// Values are read, converted and written in blocks of this many input
// bytes: large enough that system calls do not count, small enough for a
// block to stay in the level 2 cache from its read to its write (with 1 MiB
// blocks the conversion waited on memory).
const uint64_t kBlockBytes = 1 << 18;

// Characters the header may hold after its byte-order word on that line.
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

// The QBT layout, with a remark of at most 72 characters allowed after the
// byte-order word (with more, older readers lose the column names, so the
// header is refused). Grid numbers on the row line replace the options'
// values one by one; a row line with the row count alone leaves them.
bool BinSource::parseHeader(std::istream& in)
{
    QbtHeaderReading reading;
    reading.byteOrderLineRemark = true;
    reading.longestRemark = kLongestEndianityTail;
    const QbtHeaderParse parse = parseQbtHeader(in, reading);
    const QbtHeader& header = parse.header;
    headerType = header.type;
    if (parse.fault == QbtHeaderFault::ColumnCount ||
        header.columns > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    nCols = static_cast<int32_t>(header.columns);
    if (parse.fault == QbtHeaderFault::RowLine)
        return false;
    nRows = header.rows;
    if (header.grid) {
        const QbtHeader::Grid& grid = *header.grid;
        for (int i = 0; i < 6 && i < grid.given; ++i)
            (i < 3 ? cellComp[i] : cellSize[i - 3]) = i < 3 ? grid.counts[i] : grid.sizes[i - 3];
    }
    headerEndianity = header.byteOrder;
    fieldNames = header.names;
    return parse && nCols != 0;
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
        !output.commit(fieldNames))
        return 1;
    return writeHeaderOrRemove(nRows, pointsBinaryName, fieldNames, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

} // namespace quarno
