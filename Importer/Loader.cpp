// CommandLine::loadFile: settles the output path, runs the reader of the
// format word, records the run and hands the output to grid storage.

#include <iostream>
#include <memory>

#include "AbstractSource.h"
#include "CommandLine.h"
#include "ImportFiles.h"
#include "RemoteDownload.h"
#include "SourceRegistry.h"
#include "StringUtils.h"

namespace quarno {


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

    reader->setPointsFileName(input, output, tableOrVolume, cellSize, cellComp, tableOrVolume,
                              endianity, dataType, nPoints, userPwd,
                              binaryHeader == "noheader" ? binaryHeader
                                                         : resolvePath(binaryHeader),
                              missingValue, textValue, datasetList, hyperslab, fitsHdu);
    reader->setSourceUrl(sourceUrl);
    reader->setChunkRows(chunkRows);
    reader->setRunSettings(runSettings);
    readerResult = reader->readHeader();
    if (readerResult == 0)
        readerResult = reader->readData();

    if (history) {
        reader->writeHistory(resolvePath(historyFile).c_str(), fileType.c_str(), outFile.c_str(),
                             tableOrVolume.c_str(), cellComp, cellSize, userPwd.c_str(),
                             binaryHeader.c_str(), missingValue, textValue, endianity.c_str(),
                             dataType.c_str(), nPoints, vo.c_str(), se.c_str(), lfnOut.c_str(),
                             pathFile.c_str());
    }
    reader.reset();

    if (uploadLfn) {
        if (lfnOut.find(".bin") == std::string::npos)
            lfnOut += ".bin";
        // Grid storage is not available: the local table is kept.
        if (!remoteLfn(output, se, vo, lfnOut, true))
            return -1;
    }
    return 0;
}

} // namespace quarno
