#ifndef QUARNO_IMPORTFILES_H
#define QUARNO_IMPORTFILES_H

// Checked file access for the importer's binary and raw readers: every
// failure, short reads included, is reported once on stderr naming the file,
// and an output that was not finished never keeps the name of a table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileIdentity.h"

#include "FileIO.h"

namespace quarno {

// A block buffer of float32 slots for reads and writes, page aligned: the
// kernel copies file pages to and from a page-aligned buffer several times
// faster than to one at an arbitrary offset. Throws std::bad_alloc.
class BlockBuffer {
public:
    BlockBuffer() = default;
    explicit BlockBuffer(std::size_t floats);

    float* data() { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float[], Free> data_;
    std::size_t size_ = 0;
};

// An input data file, opened once and read by positioned block reads.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // "Cannot open <path>: <reason>" on failure.
    bool open(const std::string& path);
    // Size in bytes of a regular file; 0 for anything else.
    uint64_t size() const { return size_; }
    // A pipe or a device cannot be read twice, and may never end.
    bool regular() const { return regular_; }
    int fd() const { return fd_; }
    // Fails with the end-of-file line when a regular file holds fewer than
    // bytes bytes; other kinds of file are left to the reads.
    bool requireSize(uint64_t bytes) const;
    // Exactly size bytes at offset, or false after one line.
    bool readExactly(void* buffer, std::size_t size, uint64_t offset) const;
    // The same with the line left in failure instead of printed, for the
    // parts of a copy that run at once (see copyInParts).
    bool readExactly(void* buffer, std::size_t size, uint64_t offset,
                     std::string& failure) const;

private:
    std::string endLine(uint64_t reached, uint64_t expected) const;
    void reportEnd(uint64_t reached, uint64_t expected) const;

    int fd_ = -1;
    std::string path_;
    uint64_t size_ = 0;
    bool regular_ = false;
};

// An output data file written under a hidden temporary name in the output's
// directory and renamed onto its own name by commit, so that a failed run
// leaves an existing table as it was. Destroyed uncommitted, it removes the
// temporary file. A link at the output's name stays a link (the file it
// leads to is replaced); a device that can seek is written in place and never
// renamed over or removed; a pipe is refused, since table data is written at
// positions.
class PendingDataFile {
public:
    PendingDataFile() = default;
    PendingDataFile(const PendingDataFile&) = delete;
    PendingDataFile& operator=(const PendingDataFile&) = delete;

    // "Cannot create <path>: <reason>" on failure.
    bool create(const std::string& path);
    // "Cannot write <path>: <reason>" on failure.
    bool writeAt(const void* data, std::size_t size, uint64_t offset);
    // The same with the line left in failure instead of printed; safe on
    // several threads at once, and the file stays open (it is removed when
    // the file is destroyed uncommitted).
    bool writeAt(const void* data, std::size_t size, uint64_t offset,
                 std::string& failure) const;
    // Closes the file and gives it the output's name; "Cannot write <path>:
    // <reason>" on failure.
    bool commit();
    // The same once the column names of the header to be written beside it
    // have been checked: a header that cannot be written for them then
    // leaves an older table of the output's name whole.
    bool commit(const std::vector<std::string>& headerNames);
    // For positioned writes of several threads at once.
    int fd() const { return file_.fd(); }

private:
    OutputFile file_;
    std::string path_;
};

// The outputs a run has finished so far, removed together when the run ends
// without keep(): a failed import leaves no table behind.
class ImportOutputs {
public:
    ImportOutputs() = default;
    ~ImportOutputs();
    ImportOutputs(const ImportOutputs&) = delete;
    ImportOutputs& operator=(const ImportOutputs&) = delete;

    void add(const std::string& path) { paths_.push_back(path); }
    // A table whose new data file has taken its name: its header, written
    // next, goes as well, since an older header of that name no longer
    // describes the data beside it.
    void addTable(const std::string& data)
    {
        add(data);
        add(data + ".head");
    }
    void keep() { paths_.clear(); }

private:
    std::vector<std::string> paths_;
};

// Writes the QBT header after a committed data file; on failure (reported by
// the header writer) the data file and any header at its place are removed,
// so that no table is left half written.
bool writeHeaderOrRemove(uint64_t rows, const std::string& dataFile,
                         const std::vector<std::string>& names, double* cellSize,
                         double* cellComp, const std::string& kind);

// True when count values of width bytes fit in a file's 63-bit offsets.
bool fitsInFile(uint64_t count, uint64_t width);

// Copies bytes bytes at offset from of descriptor in to offset to of
// descriptor out inside the kernel, for inputs whose bytes are the table's
// already. Returns how many bytes it copied, from the start: fewer when the
// kernel cannot copy between the two (a device, another file system), when
// the input ends early or on an error, which it does not report; the caller
// copies the rest through memory and reports what it meets.
uint64_t copyInKernel(int in, uint64_t from, int out, uint64_t to, uint64_t bytes);

// The most parts copyInParts cuts a copy into.
const unsigned kMostCopyParts = 2;
// The fewest blocks a part gets. A second thread, its buffers and the
// contention for the output's lock cost more than they save on a copy of a
// few megabytes (measured: 8 MB in 256 KiB blocks went slower in halves).
const uint64_t kLeastBlocksPerCopyPart = 32;

// One range of a copy cut into parts (see copyInParts).
class CopyPart {
public:
    // 0 for the first range, up to kMostCopyParts - 1: which of a reader's
    // per-part buffers to use.
    unsigned index() const { return index_; }
    uint64_t begin = 0; // first item of the range
    uint64_t end = 0;   // one past its last item
    // The line a failing part leaves, without its newline.
    std::string failure;
    // True once a part before this one has failed: its line is the one
    // printed, so this part may stop at its next block.
    bool stopped() const;

private:
    friend bool copyInParts(uint64_t, uint64_t, const std::function<bool(CopyPart&)>&);
    const void* shared_ = nullptr;
    unsigned index_ = 0;
};

// Runs copyPart over the items [0, count), cut into consecutive ranges of
// whole blocks of blockItems items (the last may be short), the first
// range on the calling thread and the others at the same time on threads
// of their own. A copy of fewer than kLeastBlocksPerCopyPart blocks per
// part stays whole on the calling thread. Two ranges: a second thread overlaps one range's reads and conversions
// with the other's writes, while more threads only queue for the output
// file's lock. A part returns false with its line in failure; copyInParts
// prints the line of the first failing part in file order, the one a copy
// from front to back would have met, and returns false.
bool copyInParts(uint64_t count, uint64_t blockItems,
                 const std::function<bool(CopyPart&)>& copyPart);

} // namespace quarno

#endif
