/*
 * Reads ranges of a table's columns through one descriptor held for the object's lifetime. Threads
 * may fail separately: read() passes each failure to fail(), which keeps one under a lock for
 * reportFailure() to print.
 */
#include "SharedTableReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "FileIO.h"
#include "QSTable.h"

namespace quarno {

SharedTableReader::SharedTableReader(const QSTable& table_)
    : table(table_), rows(table_.getNumberOfRows()), columns(table_.getNumberOfColumns()),
      swap(table_.getEndiannes() == "big")
{
    // An empty table has no values to fetch, so its data file is not opened.
    if (rows == 0)
        return;
    fd = open(table.getLocator().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::cerr << "Cannot open binary file" << table.getLocator() << std::endl;
}

SharedTableReader::~SharedTableReader()
{
    if (fd >= 0)
        close(fd);
}

bool SharedTableReader::read(uint32_t column, uint64_t from, uint64_t count, float* into)
{
    // Testing from first keeps rows - from from wrapping, and comparing count with that difference
    // avoids overflow in from + count.
    if (column >= columns || from > rows || count > rows - from) {
        fail("Error: Invalid range fromRow: " + std::to_string(from) +
                 " toRow: " + std::to_string(from + count - 1),
             0);
        return false;
    }
    // Columns are stored one after another: with 100 rows, row 5 of column 2 is value 205, at byte
    // 820.
    const uint64_t first = column * rows + from;
    const ssize_t got = readFloatsAt(fd, into, count, static_cast<off_t>(first * 4), swap);
    if (got == static_cast<ssize_t>(count))
        return true;
    if (got < 0)
        fail("Cannot read binary file " + table.getLocator(), first);
    else
        fail("Cannot read binary file " + table.getLocator() + ": data ends before value " +
                 std::to_string(first + static_cast<uint64_t>(got)),
             first + static_cast<uint64_t>(got));
    return false;
}

void SharedTableReader::fail(const std::string& why, uint64_t value)
{
    std::lock_guard<std::mutex> hold(failureLock);
    // The lowest position wins, so the message kept does not depend on which thread failed first.
    if (!failedFlag.load() || value < firstFailureValue) {
        firstFailure = why;
        firstFailureValue = value;
    }
    failedFlag = true;
}

bool SharedTableReader::reportFailure()
{
    // Takes no lock, so call it after the reading threads have finished.
    std::cerr << firstFailure << std::endl;
    return false;
}

void SharedTableReader::warnIfSwapped() const
{
    if (swap)
        std::cerr << "Warning: endianism swap executed on table " << table.getLocator()
                  << std::endl;
}

} // namespace quarno
