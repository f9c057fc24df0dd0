#ifndef QUARNO_COMMANDLINE_H
#define QUARNO_COMMANDLINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ImportHistory.h"
#include "ImportOptions.h"
#include "RunSettings.h"

namespace quarno {

// The importer's option record: filled by parseOption from the argument list
// (the input path last), read by loadFile, which runs the reader that the
// format word names.
class CommandLine {
public:
    CommandLine();

    // Usage text on standard output.
    void showHelp();
    // 0 when the list is valid (and any remote input was fetched), -1 after
    // one error line.
    int parseOption(std::vector<std::string> arguments);
    // 0 when a reader was run (whatever it reported), -1 when none could be
    // chosen or the grid transfer failed. The reader's result is kept in
    // readerResult.
    int loadFile();
    // The options as the reader of a run at input into output takes them.
    ImportOptions readerOptions(const std::string& input, const std::string& output) const;
    // The run's history record.
    ImportHistoryRecord historyRecord() const;

    // Local path of a downloaded input, or "noremote".
    std::string getRemoteFile() const { return remoteFile; }
    std::string getType() const { return fileType; }

    // Relative paths of the run are taken from this directory (with its
    // trailing "/"; "" is the working directory).
    void setBaseDir(std::string dir) { baseDir = std::move(dir); }
    std::string resolvePath(const std::string& path) const;
    // Removes every file this run downloaded, the input's copy included.
    void removeDownloads();

    std::string pathFile = "nopath";
    std::string fileType = "notype";
    std::string extension;
    std::string outputDir = "./";
    std::string outputPath;
    std::string outputName = "QuarnoServerBinary.bin";
    std::string binaryHeader = "noheader";
    std::string tableOrVolume = "table";
    std::string endianity = "little";
    std::string dataType = "float";
    std::string outFile = "nopath";
    std::string userPwd = "nouser";
    std::string remoteFile = "noremote";
    std::string datasetList;
    bool history = false;
    float missingValue;
    float textValue;
    double cellSize[3] = {1, 1, 1};
    double cellComp[3] = {0, 0, 0};
    uint64_t nPoints = 0;
    std::vector<std::string> hyperslab;
    bool uploadLfn = false;
    std::string vo;
    std::string lfnOut;
    std::string se;
    std::string historyFile = "hist.xml";
    int32_t fitsHdu = -1;

    // URL of a downloaded input ("" for a local one).
    std::string sourceUrl;
    // readHeader's result when it failed, else readData's; 0 before a run.
    int readerResult = 0;
    // Rows per chunk handed to the reader (0: the reader's own choice).
    uint64_t chunkRows = 0;
    // The run's settings, handed to the reader.
    RunSettings runSettings;

    // outputDir + outputName as the --out value settles them, with ".bin"
    // added when the name holds none.
    std::string settleOutputPath() const;

private:
    // outputDir and outputName as the --out value settles them.
    void settleOutputParts(std::string& dir, std::string& name) const;
    // Fetches url to localPath, which must be free; or, when actual is given,
    // to a fresh name beside it when localPath is taken or avoidWanted is
    // set, and actual receives the path written.
    bool download(const std::string& url, const std::string& localPath,
                  std::string* actual = nullptr, bool avoidWanted = false);

    std::string baseDir;
    std::vector<std::string> downloads;  // resolved local paths, input first
};

} // namespace quarno

#endif
