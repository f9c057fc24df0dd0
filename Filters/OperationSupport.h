#ifndef QUARNO_OPERATIONSUPPORT_H
#define QUARNO_OPERATIONSUPPORT_H

// What every filter operation shares: option tests, output names and their
// checks, output table set-up, the outputs of one run, chunk buffers with
// back-off, and the chunk loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileIdentity.h"
#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// A valued option counts as missing when absent, empty or "unknown".
bool isOptionMissing(const QSTableOp& op, const std::string& key);

// Local time as "%Y%m%d%H%M".
std::string timeStamp();
// Local time as "%Y%m%d%H%M%S": names temporary and list files, which must
// differ between runs started in the same minute.
std::string secondsStamp();
// Input path without its last four characters, the tag, the time stamp, ".bin".
std::string stampedOutputName(const std::string& inputLocator, const std::string& tag);
// completeBinName, under the name the operations know it by.
std::string withBinSuffix(const std::string& name);

// true (after one message naming the operation) when path is the data file
// or header of one of the tables, after resolving links and relative paths.
bool outputNamesAnInput(const std::string& prefix, const std::string& path,
                        const std::vector<QSTable*>& inputs);

// true (after "<prefix>The output <output> is the <what> <path>. Operation
// aborted.") when the output's data file or header is the file at path,
// which the run would otherwise destroy.
bool outputNamesFile(const std::string& prefix, const std::string& output,
                     const std::string& path, const std::string& what);

// true (after one line) when an --out value names an existing directory
// (links followed): the ".bin" that table outputs add would otherwise put the
// output beside the directory under another name.
bool outputNamesDirectory(const std::string& outValue);

// Describes a new float, little-endian output table; copyVolumeFrom (may be
// null) gives the volume flag and grid to keep.
void setupOutputTable(QSTable& output, const std::string& path, uint64_t rows,
                      const std::vector<std::string>& columnNames,
                      QSTable* copyVolumeFrom = nullptr);

// The cell counts of the volume input; false after one line (prefix first)
// when the table is not a volume or has no cells along an axis.
bool readVolumeCells(const std::string& prefix, QSTable& input, uint32_t cells[3]);

// The files one run of an operation creates. Each output is written under
// its own name in a hidden directory made beside it, and commit() moves them
// all onto their names at the end: the old file of a name stays whole until
// every new output of the run is complete (a table's data file and header
// both), and a failed run leaves the old files as they were. Unless commit()
// succeeds, the destructor removes what the run wrote and takes the names
// out of the operation's output list.
//
// What a name leads to decides where its output is written (links followed):
// - a new or regular file: the hidden directory beside the file written
//   (beside a link's target, which is replaced while the link stays);
// - a device or pipe: in place, never removed; table data, written at
//   positions, cannot go to a pipe or socket and is refused there;
// - a directory is refused.
class RunOutputs {
public:
    explicit RunOutputs(std::vector<std::string>& outputNames) : names(outputNames) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Lists the table's name and prepares its data file and header. false
    // after one line when the name cannot take a table; then nothing was
    // touched and nothing listed. The table is written at writePath(dataFile)
    // (its header beside it, as the table store places it).
    bool addTable(const std::string& dataFile);
    // The same for a text output (written in order).
    bool addFile(const std::string& path);
    // A file the run writes beside its outputs but does not list (a row list
    // for instance): the same rules, the same removal.
    bool addSideFile(const std::string& path);
    // A temporary file: removed at the end whatever happens, never listed.
    void addTemporary(const std::string& path);
    // Where the run writes the output added under path (path itself when it
    // is written in place, or was never added).
    std::string writePath(const std::string& path) const;
    // Moves every output onto its name; false after one line when one could
    // not be put in place (the run has then failed: nothing of it stays).
    [[nodiscard]] bool commit();

private:
    // One file of the run: its name and where it is written meanwhile.
    struct Slot {
        std::string path;   // the output's name
        std::string staged; // where it is written, moved onto path by commit ("" in place)
        bool moved = false; // put in place by commit
        // Written at path by its writer, an older regular file there
        // removed when the slot was added: the header of a table whose data
        // goes into a device (the table store puts the header beside it).
        bool direct = false;
    };
    bool planSlot(const std::string& path, bool seeking, Slot& slot);
    // The hidden directory for outputs landing in dir, made at first use;
    // "" when dir does not exist.
    bool stagingDirectory(const std::string& dir, const std::string& path, std::string& staging);

    std::vector<std::string>& names;
    std::vector<std::string> listed;    // this run's names, taken out unless committed
    std::vector<Slot> slots;            // removed unless committed
    std::vector<std::pair<std::string, std::string>> stagingDirs; // (dir, hidden directory)
    std::vector<std::string> temporary; // always removed
    bool committed = false;
};

// A new table whose header is written first: lists output (described, its
// locator its final name) with outputs, points the locator to where the run
// writes it, writes its header and creates its data file at full size, ready
// for putColumn at any row. false after the table store's message or one
// line of its own.
bool createOutputTable(const std::string& prefix, QSTable& output, RunOutputs& outputs);

// A new table written data first and header last, so that an interrupted
// run leaves no complete-looking table: creates output's data file at full
// size, lets fillRows write the rows in place, then writes the header.
// false after one line, or when fillRows fails (it reports its own failure).
bool writeTableDataFirst(const std::string& prefix, QSTable& output,
                         const std::function<bool()>& fillRows);

// How rows per chunk are lowered after a failed allocation.
enum class BackOffRule {
    TestFirst,     // above 10000: minus 10000; else the floor
    SubtractFirst, // minus 10000; 10000 or less (or not positive): the floor
};

uint64_t lowerRowsPerChunk(uint64_t rows, BackOffRule rule, uint64_t floor);

// One float buffer per loaded column, allocated together (in one block when
// it can be had). allocate() tries rows per chunk, lowering them by the rule
// after a failed request until the floor has failed too; a request larger
// than the operation's allocation cap counts as failed.
class ChunkBuffers {
public:
    bool allocate(const QSTableOp& op, std::size_t buffers, uint64_t& rowsPerChunk,
                  BackOffRule rule, uint64_t floor);
    float** data() { return pointers.data(); }
    float* operator[](std::size_t i) { return pointers[i]; }
    std::size_t size() const { return pointers.size(); }
    void release();

private:
    std::vector<ValueArray> owned;
    std::vector<float*> pointers;
};

// A float array of count values, or null when the request is refused (by the
// system or by the operation's cap).
ValueArray allocateValues(const QSTableOp& op, uint64_t count);
// buffers arrays of count values in one allocation, array b starting at
// block + b * stride (each on a 2 MiB boundary when it fills a 2 MiB page).
// One mapping call and one release serve them all: on an interface host
// each such call waits for those of every other job. Null when the cap or
// the system refuses the whole block; the arrays one by one may still be
// granted.
ValueArray allocateValueBlock(const QSTableOp& op, std::size_t buffers, uint64_t count,
                              uint64_t& stride);

// Calls body(from, to) for consecutive row ranges of at most rowsPerChunk
// rows covering 0..rows-1; stops and returns false as soon as body does.
bool forEachChunk(uint64_t rows, uint64_t rowsPerChunk,
                  const std::function<bool(uint64_t from, uint64_t to)>& body);

// Common help lines.
extern const char* const kHelpHistory;
extern const char* const kHelpHistoryFile;
extern const char* const kHelpFile;
extern const char* const kHelpHelp;

} // namespace quarno

#endif
