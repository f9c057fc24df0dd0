// Column access of QSTable: moves float32 values between the data file and
// the caller's arrays. Every transfer is one positioned system call per
// column range (or per dense run of a row list), never one per value.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "ByteOrder.h"
#include "FileIO.h"
#include "QSTable.h"

namespace quarno {

namespace {

// Row-list entries closer than this many values are read as one span, as
// long as the span stays below kMaxListSpan values.
const uint64_t kMaxListGap = 1024;
const uint64_t kMaxListSpan = 1u << 20;

class DataFile {
public:
    DataFile(const std::string& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0666)) {}
    ~DataFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Table data is written at positions: a device or pipe that a locator
    // names cannot hold it (a pipe would take the values in the wrong order).
    // A file or a device; a pipe or socket cannot be written at positions.
    bool takesPositions() const
    {
        struct stat status;
        return fstat(fd_, &status) == 0 && (S_ISREG(status.st_mode) ||
                                            S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode));
    }
    int fd() const { return fd_; }
    bool closeChecked()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

off_t byteOffset(uint64_t value) { return static_cast<off_t>(value * 4); }

void reportOpenFailure(const std::string& locator)
{
    std::cerr << "Cannot open binary file" << locator << std::endl;
}

void reportNoPositions(const std::string& locator)
{
    std::cerr << "Cannot write binary file " << locator
              << ": table data is written at positions, which a pipe or socket cannot take"
              << std::endl;
}

void reportShortRead(const std::string& locator, uint64_t value)
{
    std::cerr << "Cannot read binary file " << locator << ": data ends before value " << value
              << std::endl;
}

void reportWriteFailure(const std::string& locator)
{
    std::cerr << "Cannot write binary file " << locator << std::endl;
}

// Reads count values starting at value index first, reversing their bytes
// when swap is set; false on error or when the file ends early (after one
// message).
bool readValues(int fd, const std::string& locator, uint64_t first, uint64_t count, float* out,
                bool swap)
{
    const ssize_t got = readFloatsAt(fd, out, count, byteOffset(first), swap);
    if (got == static_cast<ssize_t>(count))
        return true;
    if (got < 0)
        std::cerr << "Cannot read binary file " << locator << std::endl;
    else
        reportShortRead(locator, first + static_cast<uint64_t>(got));
    return false;
}

// Lowers last to the table's last row (with a warning naming the requested
// toRow) and returns the number of rows from fromRow to last, negative when
// the range runs backwards.
int64_t settleRange(uint64_t fromRow, uint64_t toRow, uint64_t numberOfRows, int64_t& last)
{
    if (numberOfRows == 0 || static_cast<uint64_t>(last) > numberOfRows - 1) {
        std::cerr << "Warning: Invalid request of toRow:" << toRow << " lowered to "
                  << static_cast<int64_t>(numberOfRows) - 1 << std::endl;
        last = static_cast<int64_t>(numberOfRows) - 1;
    }
    // Compared unsigned: a fromRow at or above 2^63 lies past the table, it
    // must not turn negative and widen the range.
    return fromRow > static_cast<uint64_t>(last + 1) ? -1
                                                      : last + 1 - static_cast<int64_t>(fromRow);
}

// Length of the run of row-list entries starting at j that are valid,
// ascending and close enough together to be moved as one span.
int32_t denseRunLength(const uint64_t* rows, int32_t nRows, int32_t j, uint64_t numberOfRows)
{
    int32_t end = j + 1;
    while (end < nRows && rows[end] < numberOfRows && rows[end] > rows[end - 1] &&
           rows[end] - rows[end - 1] <= kMaxListGap && rows[end] - rows[j] < kMaxListSpan)
        ++end;
    return end - j;
}

// Walks a row-list request: for each valid column i of columns, each run of
// valid rows that can move as one span, as visit(i, first value index, j,
// run); invalid columns and rows are reported and passed over. The number
// of values visited, or -1 as soon as visit fails.
template <class Visit>
int64_t visitListRuns(const uint32_t* columns, uint32_t nColumns, uint64_t numberOfColumns,
                      const uint64_t* rows, int32_t nRows, uint64_t numberOfRows, Visit visit)
{
    int64_t count = 0;
    for (uint32_t i = 0; i < nColumns; ++i) {
        const uint32_t c = columns[i];
        if (c >= numberOfColumns) {
            std::cerr << "Invalid Column Id" << std::endl;
            continue;
        }
        const uint64_t columnStart = c * numberOfRows;
        for (int32_t j = 0; j < nRows;) {
            if (rows[j] >= numberOfRows) {
                std::cerr << "Warning: Invalid list request:" << rows[j] << std::endl;
                ++j;
                continue;
            }
            const int32_t run = denseRunLength(rows, nRows, j, numberOfRows);
            if (!visit(i, columnStart + rows[j], j, run))
                return -1;
            count += run;
            j += run;
        }
    }
    return count;
}

} // namespace

bool QSTable::needsSwap() const
{
    // The machine's byte order is taken to be little-endian everywhere.
    return endiannes == "big";
}

int32_t QSTable::getColumn(int32_t column, float* data, int32_t fromRow, int32_t toRow)
{
    const int64_t lastRow = static_cast<int64_t>(numberOfRows) - 1;
    if (fromRow < 0)
        fromRow = 0;
    if (toRow == -1)
        toRow = static_cast<int32_t>(lastRow);
    if (toRow < 0) {
        std::cerr << "Invalid toRow parameter:" << toRow << std::endl;
        return -4;
    }
    if (static_cast<uint32_t>(static_cast<int64_t>(toRow) - fromRow + 1) > kMaxSingleColumnRows) {
        std::cerr << "Cannot be requested more than " << kMaxSingleColumnRows << " row lines"
                  << std::endl;
        return -3;
    }
    DataFile file(locator, O_RDONLY);
    if (!file.isOpen()) {
        reportOpenFailure(locator);
        return -2;
    }
    if (column < 0 || static_cast<uint32_t>(column) >= numberOfColumns) {
        std::cerr << "Invalid Column Id: " << column << std::endl;
        return -4;
    }
    if (toRow > lastRow) {
        std::cerr << "Warning: Invalid request of toRow:" << toRow << " lowered to " << lastRow
                  << std::endl;
        toRow = static_cast<int32_t>(lastRow);
    }
    const int64_t n = static_cast<int64_t>(toRow) - fromRow + 1;
    if (n < 0) {
        std::cerr << "Error: Invalid range fromRow: " << fromRow << " toRow: " << toRow
                  << std::endl;
        return -3;
    }
    const uint64_t first = static_cast<uint64_t>(column) * numberOfRows + fromRow;
    if (!readValues(file.fd(), locator, first, static_cast<uint64_t>(n), data, needsSwap()))
        return -2;
    if (needsSwap())
        std::cerr << "Warning: endianism swap executed on table " << locator << std::endl;
    return static_cast<int32_t>(n);
}

int32_t QSTable::getColumn(const uint32_t* columns, uint32_t nColumns, uint64_t fromRow,
                           uint64_t toRow, float** data)
{
    if (toRow - fromRow + 1 > kMaxRowsPerRequest) {
        std::cerr << "Cannot be requested more than " << kMaxRowsPerRequest << " row lines"
                  << std::endl;
        return -3;
    }
    DataFile file(locator, O_RDONLY);
    if (!file.isOpen()) {
        reportOpenFailure(locator);
        return -2;
    }
    const bool swap = needsSwap();
    int64_t last = static_cast<int64_t>(toRow);
    int64_t n = 0;
    for (uint32_t i = 0; i < nColumns; ++i) {
        const uint32_t c = columns[i];
        if (c >= numberOfColumns) {
            std::cerr << "Invalid Column Id" << std::endl;
            continue;
        }
        n = settleRange(fromRow, toRow, numberOfRows, last);
        if (n < 0) {
            std::cerr << "Error: Invalid range fromRow: " << fromRow << " toRow: " << last
                      << std::endl;
            return -3;
        }
        // Swapped as it is read, so an array listed twice is swapped once.
        if (!readValues(file.fd(), locator, c * numberOfRows + fromRow,
                        static_cast<uint64_t>(n), data[i], swap))
            return -2;
    }
    if (swap)
        std::cerr << "Warning: endianism swap executed on table " << locator << std::endl;
    return static_cast<int32_t>(n);
}

int32_t QSTable::getColumnList(const uint32_t* columns, uint32_t nColumns, const uint64_t* rows,
                               int32_t nRows, float** data)
{
    if (static_cast<uint32_t>(nRows) > kMaxRowsPerRequest) {
        std::cerr << "Cannot be requested more than " << kMaxRowsPerRequest << " row lines"
                  << std::endl;
        return -3;
    }
    DataFile file(locator, O_RDONLY);
    if (!file.isOpen()) {
        reportOpenFailure(locator);
        return -2;
    }
    const bool swap = needsSwap();
    std::vector<float> span;
    const int64_t count = visitListRuns(
        columns, nColumns, numberOfColumns, rows, nRows, numberOfRows,
        [&](uint32_t i, uint64_t firstValue, int32_t j, int32_t run) {
            const uint64_t first = rows[j];
            span.resize(rows[j + run - 1] - first + 1);
            if (!readValues(file.fd(), locator, firstValue, span.size(), span.data(), swap))
                return false;
            for (int32_t e = j; e < j + run; ++e)
                data[i][e] = span[rows[e] - first];
            return true;
        });
    if (count < 0)
        return -2;
    if (swap)
        std::cerr << "Warning: endianism swap executed on table " << locator << std::endl;
    return static_cast<int32_t>(count);
}

int32_t QSTable::putColumn(const uint32_t* columns, uint32_t nColumns, uint64_t fromRow,
                           uint64_t toRow, float** data)
{
    if (toRow - fromRow + 1 > kMaxRowsPerRequest) {
        std::cerr << "Cannot be put more than " << kMaxRowsPerRequest << " row lines" << std::endl;
        return -3;
    }
    // A table whose header alone was written gets its data file here.
    DataFile file(locator, O_RDWR | O_CREAT);
    if (!file.isOpen()) {
        reportOpenFailure(locator);
        return -2;
    }
    if (!file.takesPositions()) {
        reportNoPositions(locator);
        return -2;
    }
    int64_t last = static_cast<int64_t>(toRow);
    int64_t n = 0;
    for (uint32_t i = 0; i < nColumns; ++i) {
        const uint32_t c = columns[i];
        if (c >= numberOfColumns) {
            std::cerr << "Invalid Column Id" << std::endl;
            continue;
        }
        n = settleRange(fromRow, toRow, numberOfRows, last);
        if (n < 1) {
            std::cerr << "Error: Invalid range fromRow: " << fromRow << " toRow: " << last
                      << std::endl;
            return -3;
        }
        if (!writeAt(file.fd(), data[i], static_cast<std::size_t>(n) * 4,
                     byteOffset(c * numberOfRows + fromRow))) {
            reportWriteFailure(locator);
            return -2;
        }
    }
    if (!file.closeChecked()) {
        reportWriteFailure(locator);
        return -2;
    }
    return static_cast<int32_t>(n);
}

int32_t QSTable::putColumnList(const uint32_t* columns, uint32_t nColumns, const uint64_t* rows,
                               int32_t nRows, float** data)
{
    if (static_cast<uint32_t>(nRows) > kMaxRowsPerRequest) {
        std::cerr << "Cannot be put more than " << kMaxRowsPerRequest << " row lines" << std::endl;
        return -3;
    }
    DataFile file(locator, O_RDWR);
    if (!file.isOpen()) {
        reportOpenFailure(locator);
        return -2;
    }
    if (!file.takesPositions()) {
        reportNoPositions(locator);
        return -2;
    }
    std::vector<float> span;
    const int64_t count = visitListRuns(
        columns, nColumns, numberOfColumns, rows, nRows, numberOfRows,
        [&](uint32_t i, uint64_t firstValue, int32_t j, int32_t run) {
            // A dense run is read, patched and written back as one span; the
            // stretch past the end of the file reads as the zeros it stands for.
            const uint64_t first = rows[j];
            span.assign(rows[j + run - 1] - first + 1, 0.0f);
            if (run > 1 &&
                readAt(file.fd(), span.data(), span.size() * 4, byteOffset(firstValue)) < 0) {
                std::cerr << "Cannot read binary file " << locator << std::endl;
                return false;
            }
            for (int32_t e = j; e < j + run; ++e)
                span[rows[e] - first] = data[i][e];
            if (!writeAt(file.fd(), span.data(), span.size() * 4, byteOffset(firstValue))) {
                reportWriteFailure(locator);
                return false;
            }
            return true;
        });
    if (count < 0)
        return -2;
    if (!file.closeChecked()) {
        reportWriteFailure(locator);
        return -2;
    }
    return static_cast<int32_t>(count);
}

} // namespace quarno
