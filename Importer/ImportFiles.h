#ifndef QUARNO_IMPORTFILES_H
#define QUARNO_IMPORTFILES_H

// Checked file access for the importer's binary and raw readers: every
// failure, short reads included, is reported once on stderr naming the file,
// and an output that was not finished never keeps the name of a table.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileIdentity.h"

#include "FileIO.h"

namespace quarno {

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
    // The same with the line left in failure instead of printed, for
    // readers on threads of their own (see runOrderedBlocks).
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
    // The pieces one after the other from offset, in as few calls as the
    // system takes; "Cannot write <path>: <reason>" on failure. The pieces
    // are consumed.
    bool writePiecesAt(std::vector<iovec>& pieces, uint64_t offset);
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

} // namespace quarno

#endif
