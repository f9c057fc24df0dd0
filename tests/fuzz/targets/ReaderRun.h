#ifndef QUARNO_FUZZ_READERRUN_H
#define QUARNO_FUZZ_READERRUN_H

// Importer reader runs as the loader makes them (readHeader, then readData
// only when that returned 0), followed by the checks of what the reader
// promises about its outputs. Each input is imported twice: once with the
// fuzzed tuning (block sizes, chunk rows, threads) into "out/" and once
// with the reader's own choices into "ref/"; the tuning may not change the
// tables written.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "AbstractSource.h"
#include "FuzzSupport.h"
#include "UnsetMarkers.h"

namespace quarno {}
using namespace quarno;

namespace fuzz {

struct ReaderOptions {
    std::string input;                     // path the reader is given
    bool volume = false;                   // --volume
    std::string endianity = "little";      // --bigendian gives "big"
    std::string dataType = "float";        // --double gives "double"
    uint64_t points = 0;                   // --npoints
    std::string binaryHeader = "noheader"; // --binaryheader
    double cellSize[3] = {1, 1, 1};
    double cellComp[3] = {0, 0, 0};
    uint64_t chunkRows = 0;                // tuned run only; 0: the reader's own choice
};

// Creates the reader; tuned says whether to apply the fuzzed tuning.
using ReaderFactory = std::function<std::unique_ptr<AbstractSource>(bool tuned)>;
// Decides after a successful readHeader whether readData may run (a
// descriptor naming files outside the scratch directory is not followed).
using DataGate = std::function<bool(AbstractSource&)>;

// One run into directory dir (scratch-relative, with trailing "/"), with
// its output checks. Returns the reader's result.
inline int runReader(std::unique_ptr<AbstractSource> reader, const ReaderOptions& options,
                     uint64_t chunkRows, const std::string& dir, const char* name,
                     const DataGate& mayReadData)
{
    const std::string outDir = scratchPath(dir);
    ImportOptions given;
    given.input = options.input;
    given.output = outDir + "table.bin";
    given.volume = options.volume;
    std::copy(options.cellSize, options.cellSize + 3, given.cellSize.begin());
    std::copy(options.cellComp, options.cellComp + 3, given.cellComp.begin());
    given.endianity = options.endianity;
    given.dataType = options.dataType;
    given.nRows = options.points;
    if (options.binaryHeader != "noheader")
        given.binaryHeader = options.binaryHeader;
    reader->setImportOptions(given);
    reader->setChunkRows(chunkRows);
    int result = reader->readHeader();
    bool dataRead = false;
    if (result == 0 && (!mayReadData || mayReadData(*reader))) {
        result = reader->readData();
        dataRead = true;
    }
    reader.reset();

    std::string written;
    for (const std::string& file : listFiles(outDir))
        written += " " + file;
    trace(std::string(name) + (dataRead ? " readData " : " readHeader ") + "returned " +
          std::to_string(result) + "; " + dir + " holds:" + written);
    if (!dataRead || result != 0)
        checkNothingLeft(outDir, name);
    else
        checkOutputsAfterSuccess(outDir, name);
    return result;
}

// The tuned run and the reference run. With resultsMustMatch the two must
// also return the same result (readers whose tuning may make an input fail
// by design, such as too small a block, pass false); when both succeed and
// compareTables is set, the directories must hold the same files with the
// same bytes.
inline void runTunedAndReference(const ReaderFactory& make, const ReaderOptions& options,
                                 const char* name, bool resultsMustMatch = true,
                                 const DataGate& mayReadData = nullptr, bool compareTables = true)
{
    const int tuned = runReader(make(true), options, options.chunkRows, "out/", name, mayReadData);
    const int reference = runReader(make(false), options, 0, "ref/", name, mayReadData);
    if (resultsMustMatch && tuned != reference)
        fail(std::string(name) + " returned " + std::to_string(tuned) + " with the fuzzed tuning and " +
             std::to_string(reference) + " with its own");
    if (tuned == 0 && reference == 0 && compareTables)
        compareDirectories(scratchPath("out/"), scratchPath("ref/"), name);
}

} // namespace fuzz

#endif
