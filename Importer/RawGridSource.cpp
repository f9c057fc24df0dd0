#include "RawGridSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

#include "DescriptorFiles.h"
#include "ImportFiles.h"
#include "QbtHeader.h"
#include "StringUtils.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

const char kMagic[] = "rawGridsDesc";

// Input bytes per read: large enough that system calls do not count, small
// enough for the buffers to stay in cache.
const uint64_t kBlockBytes = 1 << 18;

// 2^64: the first product that no longer fits the row count.
const double kRowLimit = 18446744073709551616.0;

bool namesDoubles(const std::string& word)
{
    return word == "Double" || word == "double" || word == "d";
}

} // namespace

int RawGridSource::readHeader()
{
    fieldNames.clear();
    dataFiles.clear();
    nRows = 0;
    std::ifstream in(pointsFileName, std::ios::binary);
    if (!in) {
        std::cerr << "Cannot open raw grid descriptor " << pointsFileName << ": "
                  << std::strerror(errno) << std::endl;
        return 1;
    }
    const auto refuse = [&](const std::string& reason) {
        std::cerr << "Invalid raw grid descriptor " << pointsFileName << ": " << reason
                  << std::endl;
        dataFiles.clear();
        return 1;
    };
    if (!startsWithMagic(in, kMagic))
        return refuse(std::string("it does not begin with ") + kMagic);

    // Tokens: magic word, field name, N, type word, N cell counts, a word,
    // byte-order word, then the pairs; each field is set as far as reading
    // gets.
    DescriptorTokens tokens(in);
    std::string word, fieldName;
    tokens.word(word);
    const bool named = tokens.word(fieldName);
    int32_t axes = 0;
    if (tokens.integer(axes) && (axes < 1 || axes > 3))
        return refuse(std::to_string(axes) + " axes (1 to 3 allowed)");
    if (tokens.word(word))
        rawDataType = namesDoubles(word) ? "double" : "float";

    // The row count is built from 1 one axis at a time, cut to a whole
    // number after each step, as the format defines it.
    uint64_t cells = 1;
    for (int32_t axis = 0; axis < axes; ++axis) {
        double count = 0;
        if (!tokens.number(count))
            break;
        const double product = std::trunc(static_cast<double>(cells) * count);
        if (!(count >= 0) || !(product < kRowLimit))
            return refuse("cell count " + formatGeneral(count) + " along axis " +
                          static_cast<char>('x' + axis));
        cellComp[axis] = count;
        cells = static_cast<uint64_t>(product);
    }
    nRows = cells;
    tokens.word(word);
    if (tokens.word(word, false))
        rawEndianity = word;
    readDataFilePairs(tokens, pointsFileName, dataFiles);

    if (!tokens.refusal().empty())
        return refuse(tokens.refusal());
    if (tokens.readError()) {
        std::cerr << "Cannot read raw grid descriptor " << pointsFileName << std::endl;
        dataFiles.clear();
        return 1;
    }
    // Whatever stopped the reading before the pairs, there is nothing to import.
    if (dataFiles.empty())
        return refuse("it names no data file");
    if (named)
        fieldNames.push_back(fieldName);
    return 0;
}

int RawGridSource::readData()
{
    const std::string stem = outputStem(pointsBinaryName);
    pointsBinaryName = stem;
    if (dataFiles.empty())
        return 0;
    std::vector<std::string> volumes;
    if (!planOutputs(stem, dataFiles, pointsFileName, volumes))
        return 1;
    const StoredType type = rawDataType == "double" ? StoredType::Float64 : StoredType::Float32;
    const uint64_t width = storedWidth(type);
    const uint64_t cells = nRows;
    if (!fitsInFile(cells, width)) {
        std::cerr << pointsFileName << ": " << cells << " cells cannot be held in a file"
                  << std::endl;
        return 1;
    }

    // One copier, and its blocks, serves every data file.
    ValueCopier copier(type, namesBigEndian(rawEndianity));
    if (!copier.allocate(std::max<uint64_t>(1, std::min(cells, chunkRows(kBlockBytes / width)))))
        return 1;

    ImportOutputs written;
    for (std::size_t i = 0; i < dataFiles.size(); ++i) {
        const std::string& volume = volumes[i];
        pointsBinaryName = volume;
        DownloadedCopy copy;
        std::string source = dataFiles[i];
        if (!fetchIfRemote(source, getDir(volume), credentialsFor(source), volumes, copy))
            return -1;
        InputFile input;
        if (!input.open(source) || !input.requireSize(cells * width))
            return 1;

        // Values are copied in file order: the file already holds them in
        // the cell order of a volume.
        PendingDataFile output;
        if (!output.create(volume) || !copier.copy(input, output, cells) || !output.commit())
            return 1;
        written.addTable(volume);
        if (!makeHeader(cells, volume, fieldNames, cellSize, cellComp, headerTableOrVolume))
            return 1;
    }
    written.keep();
    return 0;
}

} // namespace quarno
