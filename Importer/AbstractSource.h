#ifndef QUARNO_ABSTRACTSOURCE_H
#define QUARNO_ABSTRACTSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ImportHistory.h"
#include "ImportOptions.h"
#include "RunSettings.h"

namespace quarno {

// Base of every importer reader. The loader creates one reader per run,
// copies the import options in with setImportOptions, calls readHeader
// and, only when that returned 0, readData, then deletes it.
class AbstractSource {
public:
    // Limits on what a reader loads in one step.
    static constexpr int32_t MAX_LOAD = 1000000;
    static constexpr int32_t MAX_LARGE_LOAD = 100000000;
    static constexpr int32_t MAX_INT = 200000000;

    AbstractSource();
    virtual ~AbstractSource();

    // 0 when the import can go on to readData.
    virtual int readHeader() = 0;
    // 0 when the output table (data file and header) was written completely.
    // On failure a reader removes what it wrote in this run.
    virtual int readData() = 0;

    // Copies the import's options in; options not given take the reader's
    // defaults (the unset markers, "nouser", "noheader", HDU -1).
    void setImportOptions(const ImportOptions& options);
    // Input and output paths alone; every other option keeps its value.
    void setPointsFileName(std::string input, std::string output);

    // Appends the importer's history record; returns 1, or 0 when the record
    // could not be written (after one line).
    int writeHistory(const ImportHistoryRecord& record);

    int maxInt() const { return MAX_INT; }

    // The URL the user gave as input ("" for a local input): data files that
    // a downloaded descriptor names get the credentials only on that host.
    void setSourceUrl(std::string url) { sourceUrl = std::move(url); }
    // Rows per conversion chunk in place of the reader's own choice (0: the
    // reader's own); lets tests cross chunk boundaries with small tables.
    void setChunkRows(uint64_t rows) { chunkRowsOverride = rows; }
    // The run's settings (the threads a reader may keep busy).
    void setRunSettings(const RunSettings& settings) { runSettings = settings; }

    uint64_t getNRows() const { return nRows; }
    int32_t getNCols() const { return nCols; }
    const std::vector<std::string>& getFieldNames() const { return fieldNames; }
    const std::string& getHeaderTableOrVolume() const { return headerTableOrVolume; }

protected:
    // The credentials to use for a data file at url (see setSourceUrl).
    std::string credentialsFor(const std::string& url) const;
    // chunkRowsOverride when set, else preferred, and never below one row.
    uint64_t chunkRows(uint64_t preferred) const;

    float missingValue;
    float textValue;
    std::string pointsFileName;     // input path as the reader opens it
    std::string pointsBinaryName;   // output data file; header beside it
    uint64_t nRows = 0;
    int32_t nCols = 0;
    std::vector<std::string> fieldNames;
    std::string headerTableOrVolume; // kind word handed to makeHeader
    std::string dataType;            // "float" or "double"
    std::string tableOrVolume;       // as requested
    std::string endianity;           // "little" or "big"
    std::string userPwd;             // "user:password" or "nouser"
    std::string binaryHeader;        // "noheader": input path + ".head"
    std::string datasetList;
    double cellSize[3] = {1, 1, 1};
    double cellComp[3] = {0, 0, 0};
    std::vector<std::string> hyperslab;
    int32_t fitsHdu = -1;
    std::string sourceUrl;
    uint64_t chunkRowsOverride = 0;
    RunSettings runSettings;
};

} // namespace quarno

#endif
