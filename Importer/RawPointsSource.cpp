#include "RawPointsSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

#include "BlockMemory.h"
#include "DescriptorFiles.h"
#include "ImportFiles.h"
#include "StringUtils.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

const char kMagic[] = "rawPointsDesc";

// Input bytes per read: large enough that system calls do not count, small
// enough for the buffers to stay in cache.
const uint64_t kBlockBytes = 1 << 20;

bool namesDoubles(const std::string& word)
{
    return word == "Double" || word == "double" || word == "d";
}

} // namespace

// One set of buffers serves every data file of a run: the raw block, its
// values as float32 (doubles only) and the X, Y and Z columns of a
// coordinate block.
struct RawPointsSource::Buffers {
    uint64_t coordinateRows = 1; // points per coordinate block
    uint64_t scalarRows = 1;     // values per scalar block
    BlockMemory raw, converted, x, y, z;

    void allocate(uint64_t points, uint64_t width, const RawPointsSource& reader)
    {
        coordinateRows = std::max<uint64_t>(
            1, std::min(points, reader.chunkRows(kBlockBytes / (3 * width))));
        scalarRows = std::max<uint64_t>(1, std::min(points, reader.chunkRows(kBlockBytes / width)));
        const uint64_t values = std::max(3 * coordinateRows, scalarRows);
        raw.resize(values * width);
        if (width == 8)
            converted.resize(values * sizeof(float));
        x.resize(coordinateRows * sizeof(float));
        y.resize(coordinateRows * sizeof(float));
        z.resize(coordinateRows * sizeof(float));
    }
};

int RawPointsSource::readHeader()
{
    fieldNames.clear();
    dataFiles.clear();
    nRows = 0;
    std::ifstream in(pointsFileName, std::ios::binary);
    if (!in) {
        std::cerr << "Cannot open raw points descriptor " << pointsFileName << ": "
                  << std::strerror(errno) << std::endl;
        return 1;
    }
    if (!startsWithMagic(in, kMagic)) {
        std::cerr << "Invalid raw points descriptor " << pointsFileName
                  << ": it does not begin with " << kMagic << std::endl;
        return 1;
    }

    // Tokens 1 to 9: magic word, a word, type word, a word, N, three
    // numbers, byte-order word; each field is set as far as reading gets.
    DescriptorTokens tokens(in);
    std::string word;
    tokens.word(word);
    tokens.word(word);
    if (tokens.word(word)) {
        const bool doubles = namesDoubles(word);
        rawDataType = doubles ? "double" : "float";
        rawValueSize = doubles ? 8 : 4;
    }
    tokens.word(word);
    uint64_t points = 0;
    if (tokens.count(points))
        nRows = points;
    double ignored;
    tokens.number(ignored);
    tokens.number(ignored);
    tokens.number(ignored);
    if (tokens.word(word, false))
        rawEndianity = word;
    readDataFilePairs(tokens, pointsFileName, dataFiles);

    if (!tokens.refusal().empty() || tokens.readError()) {
        if (!tokens.refusal().empty())
            std::cerr << "Invalid raw points descriptor " << pointsFileName << ": "
                      << tokens.refusal() << std::endl;
        else
            std::cerr << "Cannot read raw points descriptor " << pointsFileName << std::endl;
        dataFiles.clear();
        return 1;
    }
    // Whatever stopped the reading before the pairs, there is nothing to import.
    if (dataFiles.empty()) {
        std::cerr << "Invalid raw points descriptor " << pointsFileName
                  << ": it names no data file" << std::endl;
        return 1;
    }
    return 0;
}

int RawPointsSource::readData()
{
    const std::string stem = outputStem(pointsBinaryName);
    pointsBinaryName = stem;
    if (dataFiles.empty())
        return 0;
    std::vector<std::string> tables;
    if (!planOutputs(stem, dataFiles, pointsFileName, tables))
        return 1;
    const uint64_t width = rawValueSize == 8 ? 8 : 4;
    if (!fitsInFile(nRows, 3 * width)) {
        std::cerr << pointsFileName << ": " << nRows << " points cannot be held in a file"
                  << std::endl;
        return 1;
    }

    Buffers buffers;
    try {
        buffers.allocate(nRows, width, *this);
    } catch (const std::bad_alloc&) {
        return 1;
    }

    ImportOutputs written;
    for (std::size_t i = 0; i < dataFiles.size(); ++i) {
        const std::string& table = tables[i];
        pointsBinaryName = table;
        DownloadedCopy copy;
        std::string source = dataFiles[i];
        if (!fetchIfRemote(source, getDir(table), credentialsFor(source), tables, copy))
            return -1;
        InputFile input;
        if (!input.open(source))
            return 1;
        const int result = importFile(table, input, buffers);
        if (result != 0)
            return result;
        written.addTable(table);
    }
    written.keep();
    return 0;
}

// Writes the table of one open point data file: X, Y, Z from the interleaved
// records, then one column per whole scalar block, then its header.
int RawPointsSource::importFile(const std::string& table, InputFile& input, Buffers& buffers)
{
    const uint64_t width = rawValueSize == 8 ? 8 : 4;
    const StoredType type = width == 8 ? StoredType::Float64 : StoredType::Float32;
    const bool swap = namesBigEndian(rawEndianity);
    const uint64_t points = nRows;
    const uint64_t coordinateRows = buffers.coordinateRows;
    const uint64_t scalarRows = buffers.scalarRows;
    BlockMemory& raw = buffers.raw;
    BlockMemory& converted = buffers.converted;
    if (!input.requireSize(3 * points * width))
        return 1;
    const int32_t scalars = scalarsInSize(input.size());

    PendingDataFile output;
    if (!output.create(table))
        return 1;
    float* const x = buffers.x.floats();
    float* const y = buffers.y.floats();
    float* const z = buffers.z.floats();
    for (uint64_t done = 0; done < points;) {
        const uint64_t rows = std::min(coordinateRows, points - done);
        if (!input.readExactly(raw.bytes(), 3 * rows * width, 3 * done * width))
            return 1;
        const float* values = convertToFloats(type, raw.bytes(), 3 * rows, swap, converted.floats());
        for (uint64_t j = 0; j < rows; ++j) {
            x[j] = values[3 * j];
            y[j] = values[3 * j + 1];
            z[j] = values[3 * j + 2];
        }
        const std::size_t bytes = rows * sizeof(float);
        if (!output.writeAt(x, bytes, done * sizeof(float)) ||
            !output.writeAt(y, bytes, (points + done) * sizeof(float)) ||
            !output.writeAt(z, bytes, (2 * points + done) * sizeof(float)))
            return 1;
        done += rows;
    }
    for (int32_t k = 0; k < scalars; ++k) {
        const uint64_t first = (3 + static_cast<uint64_t>(k)) * points;
        for (uint64_t done = 0; done < points;) {
            const uint64_t rows = std::min(scalarRows, points - done);
            if (!input.readExactly(raw.bytes(), rows * width, (first + done) * width))
                return 1;
            const float* values = convertToFloats(type, raw.bytes(), rows, swap, converted.floats());
            if (!output.writeAt(values, rows * sizeof(float), (first + done) * sizeof(float)))
                return 1;
            done += rows;
        }
    }
    std::vector<std::string> names = {"X", "Y", "Z"};
    for (int32_t k = 0; k < scalars; ++k)
        names.push_back("scalar" + std::to_string(k));
    if (!output.commit(names))
        return 1;
    return writeHeaderOrRemove(points, table, names, cellSize, cellComp, headerTableOrVolume)
               ? 0
               : 1;
}

int32_t RawPointsSource::getNumberOfScalars(std::string path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return 0;
    return scalarsInSize(static_cast<uint64_t>(status.st_size));
}

// Whole blocks of N values past the three coordinate blocks. The quotient is
// cut to 32 bits, as the field count of the format is.
int32_t RawPointsSource::scalarsInSize(uint64_t bytes) const
{
    if (nRows == 0 || rawValueSize <= 0)
        return 0;
    const uint64_t blocks = bytes / static_cast<uint64_t>(rawValueSize) / nRows;
    return static_cast<int32_t>(static_cast<uint32_t>(blocks) - 3u);
}

} // namespace quarno
