#ifndef QUARNO_SHAREDTABLEREADER_H
#define QUARNO_SHAREDTABLEREADER_H

// Internal to the filters that read one table on several threads at once
// (statistic, pointdistribute).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quarno {

class QSTable;

// One descriptor of a table's data file, read at positions by any number of
// threads. A failed read keeps its line instead of printing it, so that
// threads failing together are reported once (reportFailure): the line of
// the failure nearest the start of the file, whichever thread came first.
// The texts are those of QSTable::getColumn, whose swap warning, printed
// there per call, is the caller's here (warnIfSwapped).
class SharedTableReader {
public:
    // table: not owned, outlives the reader. Opens the data file unless the
    // table has no rows; isOpen() is false after the message of a failed open.
    explicit SharedTableReader(const QSTable& table);
    ~SharedTableReader();
    SharedTableReader(const SharedTableReader&) = delete;
    SharedTableReader& operator=(const SharedTableReader&) = delete;

    bool isOpen() const { return rows == 0 || fd >= 0; }
    // count values of column from row `from` on (all within the table),
    // bytes reversed as the header says. false after a failure (kept).
    bool read(uint32_t column, uint64_t from, uint64_t count, float* into);
    bool failed() const { return failedFlag.load(std::memory_order_relaxed); }
    // Prints the first failure's line; returns false.
    bool reportFailure();
    void warnIfSwapped() const;

private:
    // value: where in the data file (in values) the read failed.
    void fail(const std::string& why, uint64_t value);

    const QSTable& table;
    uint64_t rows;
    uint32_t columns;
    bool swap;
    int fd = -1;
    std::atomic<bool> failedFlag{false};
    std::mutex failureLock;
    std::string firstFailure;
    uint64_t firstFailureValue = 0;
};

} // namespace quarno

#endif
