// CommandLine::loadFile: settles the output path, runs the reader of the
// format word, records the run and hands the output to grid storage.

#include <algorithm>
#include <iostream>
#include <memory>

#include "AbstractSource.h"
#include "CommandLine.h"
#include "ImportFiles.h"
#include "KeptThreads.h"
#include "QbtHeader.h"
#include "RemoteDownload.h"
#include "SourceRegistry.h"
#include "StringUtils.h"
#include "UnsetMarkers.h"

namespace quarno {

namespace {

// The value of an option, or nothing when it holds the word that stands for
// "not given".
template <typename T>
std::optional<T> givenValue(const T& value, const T& notGiven)
{
    return value == notGiven ? std::nullopt : std::optional<T>(value);
}

} // namespace

ImportOptions CommandLine::readerOptions(const std::string& input, const std::string& output) const
{
    ImportOptions options;
    options.input = input;
    options.output = output;
    options.volume = tableOrVolume == "volume";
    std::copy(cellSize, cellSize + 3, options.cellSize.begin());
    std::copy(cellComp, cellComp + 3, options.cellComp.begin());
    options.endianity = endianity;
    options.dataType = dataType;
    options.nRows = nPoints;
    options.userPwd = givenValue<std::string>(userPwd, "nouser");
    if (binaryHeader != "noheader")
        options.binaryHeader = resolvePath(binaryHeader);
    options.missingValue = givenValue(missingValue, unsetMissingValue());
    options.textValue = givenValue(textValue, unsetTextValue());
    options.datasetList = datasetList;
    options.hyperslab = hyperslab;
    options.fitsHdu = givenValue<int32_t>(fitsHdu, -1);
    return options;
}

ImportHistoryRecord CommandLine::historyRecord() const
{
    ImportHistoryRecord record;
    record.historyFile = resolvePath(historyFile);
    record.fformat = fileType;
    record.out = givenValue<std::string>(outFile, "nopath");
    record.volume = tableOrVolume == "volume";
    std::copy(cellComp, cellComp + 3, record.cellComp.begin());
    std::copy(cellSize, cellSize + 3, record.cellSize.begin());
    record.binaryHeader = givenValue<std::string>(binaryHeader, "noheader");
    record.missingValue = givenValue(missingValue, unsetMissingValue());
    record.textValue = givenValue(textValue, unsetTextValue());
    record.endianity = endianity;
    record.dataType = dataType;
    record.nPoints = nPoints;
    record.vo = vo;
    record.se = se;
    record.lfnOut = lfnOut;
    record.inputFile = pathFile;
    return record;
}

int CommandLine::loadFile()
{
    if (pathFile == "nopath") {
        std::cerr << "Please give the path " << std::endl;
        return -1;
    }
    settleOutputParts(outputDir, outputName);
    outputPath = settleOutputPath();
    extension = getExt(pathFile);
    if (fileType == "notype") {
        std::cerr << "please give the file format --fformat [file format] " << std::endl;
        return -1;
    }

    SourceLookup lookup;
    std::unique_ptr<AbstractSource> reader(createSource(fileType, lookup));
    if (lookup == SourceLookup::Unknown) {
        std::cerr << "the format given '" << fileType
                  << "' is incorrect, please try again  or --help for help" << std::endl;
        return -1;
    }
    if (lookup == SourceLookup::Unavailable) {
        std::cerr << "the format '" << fileType << "' is not available in this QuarnoImporter"
                  << std::endl;
        return -1;
    }
    const std::string input = resolvePath(pathFile);
    const std::string output = resolvePath(outputPath);
    // Writing the output would truncate the input before it is read, and its
    // header, written last, would replace an input that was read already: a
    // binary input's header is an input too.
    const auto overwrites = [&output](const std::string& path) {
        return sameFile(path, output) || sameFile(path, output + ".head");
    };
    const std::string header =
        binaryHeader == "noheader" ? input + ".head" : resolvePath(binaryHeader);
    if (overwrites(input) || (fileType == "binary" && overwrites(header))) {
        std::cerr << "Output file and input file cannot be have the same filename" << std::endl;
        return -1;
    }
    if (fileType == "rawgrids")
        tableOrVolume = "volume";

    // Without --out the table lands under a name the user never typed.
    if (outFile == "nopath")
        std::cout << "Writing " << resolvePath(outputName) << std::endl;
    reader->setImportOptions(readerOptions(input, output));
    reader->setSourceUrl(sourceUrl);
    reader->setChunkRows(chunkRows);
    reader->setRunSettings(runSettings);
    {
        // One set of threads serves every step of the reader.
        const KeptThreadsScope threads(runSettings.threadCount());
        readerResult = reader->readHeader();
        if (readerResult == 0)
            readerResult = reader->readData();
    }

    // A run whose record was not written has failed: its table goes, so that a
    // replayed history never lacks a table that exists.
    bool recorded = false;
    try {
        recorded = !history || reader->writeHistory(historyRecord()) == 1;
        reader.reset();
    } catch (...) {
        // The reader has closed its table: the failure is this run's, and so
        // is removing what it made.
        if (readerResult == 0) {
            readerResult = 1;
            removeOutput(output);
            removeOutput(output + ".head");
        }
        throw;
    }
    if (!recorded && readerResult == 0) {
        removeOutput(output);
        removeOutput(output + ".head");
        readerResult = 1;
        return -1;
    }

    if (uploadLfn) {
        lfnOut = completeBinName(lfnOut);
        // Grid storage is not available: the local table is kept.
        if (!remoteLfn(output, se, vo, lfnOut, true))
            return -1;
    }
    return 0;
}

} // namespace quarno
