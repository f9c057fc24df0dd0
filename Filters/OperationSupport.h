#ifndef QUARNO_OPERATIONSUPPORT_H
#define QUARNO_OPERATIONSUPPORT_H

// What every filter operation shares: option tests, output names and their
// checks, output table set-up, the outputs of one run, chunk buffers with
// back-off, and the chunk loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileIdentity.h"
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

// The files one run of an operation creates. Unless commit() is called, the
// destructor removes them again and takes their names out of the operation's
// output list, so a failed run leaves nothing that looks complete.
//
// What a name leads to decides what happens to it (links followed):
// - an old regular file of that name is removed at once, so that no stale
//   bytes survive past the new data;
// - a symbolic link stays a link: its old target is kept aside and put back
//   when the run fails (it is not the run's to lose), dropped on commit;
// - a device or pipe is written in place and never removed; table data,
//   written at positions, cannot go to a pipe or socket and is refused there;
// - a directory is refused.
class RunOutputs {
public:
    explicit RunOutputs(std::vector<std::string>& outputNames) : names(outputNames) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Lists the table's name and clears the place of its data file and
    // header. false after one line when the name cannot take a table; then
    // nothing was touched and nothing listed.
    bool addTable(const std::string& dataFile);
    // The same for a text output (written in order).
    bool addFile(const std::string& path);
    // A file the run writes beside its outputs but does not list (a row list
    // for instance): the same rules, the same removal.
    bool addSideFile(const std::string& path);
    // A temporary file: removed at the end whatever happens, never listed.
    void addTemporary(const std::string& path);
    void commit() { committed = true; }

private:
    // One file of the run: where it lands and what to do after the run.
    struct Slot {
        std::string target;  // the file written (links followed)
        std::string keptOld; // a link's old target, moved aside ("" for none)
        bool inPlace = false; // a device or pipe: never removed
        bool plainOld = false; // an old regular file to remove (no link)
        bool linkedOld = false; // a link's old target, to set aside
    };
    bool planSlot(const std::string& path, bool seeking, Slot& slot);
    bool clearSlot(const std::string& path, Slot& slot);

    std::vector<std::string>& names;
    std::vector<std::string> listed;    // this run's names, taken out unless committed
    std::vector<Slot> slots;            // removed (or restored) unless committed
    std::vector<std::string> temporary; // always removed
    bool committed = false;
};

// A new table whose header is written first: lists output (described, its
// locator final) with outputs, writes its header and creates its data file
// at full size, ready for putColumn at any row. false after the table
// store's message or one line of its own.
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

// One float buffer per loaded column, allocated together. allocate() tries
// rows per chunk, lowering them by the rule after a failed request until the
// floor has failed too; a request larger than the operation's allocation cap
// counts as failed.
class ChunkBuffers {
public:
    bool allocate(const QSTableOp& op, std::size_t buffers, uint64_t& rowsPerChunk,
                  BackOffRule rule, uint64_t floor);
    float** data() { return pointers.data(); }
    float* operator[](std::size_t i) { return pointers[i]; }
    std::size_t size() const { return pointers.size(); }
    void release();

private:
    std::vector<std::unique_ptr<float[]>> owned;
    std::vector<float*> pointers;
};

// A float array of count values, or null when the request is refused (by the
// system or by the operation's cap).
std::unique_ptr<float[]> allocateValues(const QSTableOp& op, uint64_t count);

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
