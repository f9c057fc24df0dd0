#include "QozSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

#include "DescriptorFiles.h"
#include "ImportFiles.h"
#include "QbtHeader.h"
#include "StringUtils.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

const char kMagic[] = "qozDesc";
const std::size_t kMagicLength = 7;

// Longest descriptor word (words 1 to 4 and data file names).
const std::size_t kLongestWord = 255;

// Input bytes per read: large enough that system calls do not count, small
// enough for the buffers to stay in cache.
const uint64_t kBlockBytes = 1 << 20;

bool namesFloats(const std::string& word)
{
    return word == "Float" || word == "float" || word == "f";
}

bool namesDoubles(const std::string& dataType) { return dataType == "d" || dataType == "double"; }

bool isCount(const std::string& word, uint64_t& value)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long parsed = std::strtoull(word.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool isNumber(const std::string& word)
{
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return !word.empty() && end == word.c_str() + word.size();
}

// The reader's own table name: from the last "." of the output path, as
// many characters go as the index of that "." plus 4 (or all the rest), so
// that a path ending in ".bin" loses exactly ".bin".
std::string ownOutputStem(std::string path)
{
    const std::string::size_type dot = path.rfind('.');
    if (dot != std::string::npos)
        path.erase(dot, dot + 4);
    return path;
}

// Reads the white-space separated words of a descriptor and tells the end
// of the file from a word of the wrong kind.
class DescriptorReader {
public:
    explicit DescriptorReader(const std::string& path) : path_(path), in_(path) {}

    bool opened() const { return static_cast<bool>(in_); }
    // False at the end of the file.
    bool next(std::string& word) { return static_cast<bool>(in_ >> word); }
    bool readError() const { return in_.bad(); }

    // One line naming the descriptor; the descriptor is then refused.
    void refuse(const std::string& why) const
    {
        std::cerr << "Invalid qoz descriptor " << path_ << ": " << why << std::endl;
    }

private:
    const std::string& path_;
    std::ifstream in_;
};

} // namespace

int QozSource::readHeader()
{
    fieldNames.clear();
    nCols = 6;
    dataFiles.clear();

    std::ifstream in(pointsFileName, std::ios::binary);
    if (!in) {
        std::cerr << "Cannot open qoz input " << pointsFileName << ": " << std::strerror(errno)
                  << std::endl;
        return 1;
    }
    char head[kMagicLength];
    in.read(head, kMagicLength);
    if (in.bad()) {
        std::cerr << "Cannot read qoz input " << pointsFileName << std::endl;
        return 1;
    }
    // Only these bytes are compared: a first word that merely begins with
    // them marks a descriptor too.
    const bool descriptor = in.gcount() == static_cast<std::streamsize>(kMagicLength) &&
                            std::memcmp(head, kMagic, kMagicLength) == 0;
    in.close();

    if (!descriptor) {
        // A bare data file, described by the import options.
        dataFiles.push_back(pointsFileName);
    } else {
        const int result = readDescriptor();
        if (result != 0) {
            dataFiles.clear();
            return result;
        }
    }
    fieldNames = {"X", "Y", "Z", "Vx", "Vy", "Vz"};
    return 0;
}

int QozSource::readDescriptor()
{
    DescriptorReader words(pointsFileName);
    if (!words.opened()) {
        std::cerr << "Cannot open qoz descriptor " << pointsFileName << ": "
                  << std::strerror(errno) << std::endl;
        return 1;
    }
    const auto readFailed = [&]() {
        if (words.readError())
            std::cerr << "Cannot read qoz descriptor " << pointsFileName << std::endl;
        else
            words.refuse("it ends before its byte-order word");
        return 1;
    };
    const auto tooLong = [&]() {
        words.refuse("a word is longer than " + std::to_string(kLongestWord) + " characters");
        return 1;
    };

    // Words 1 to 9: magic word, a word, value type, a word, point count,
    // three numbers, byte order.
    std::string word;
    for (int position = 1; position <= 4; ++position) {
        if (!words.next(word))
            return readFailed();
        if (word.size() > kLongestWord)
            return tooLong();
        if (position == 3)
            dataType = namesFloats(word) ? "f" : "d";
    }
    if (!words.next(word))
        return readFailed();
    uint64_t points = 0;
    if (!isCount(word, points)) {
        words.refuse("the point count " + word + " is not a whole number");
        return 1;
    }
    nRows = points;
    for (int position = 6; position <= 8; ++position) {
        if (!words.next(word))
            return readFailed();
        if (!isNumber(word)) {
            words.refuse("word " + std::to_string(position) + ", " + word + ", is not a number");
            return 1;
        }
    }
    if (!words.next(word))
        return readFailed();
    endianity = word;

    // Pairs of a number and a data file name, up to the end of the file; a
    // pair that the end cuts short adds nothing.
    const std::string directory = getDir(pointsFileName);
    std::string number, name;
    while (words.next(number)) {
        if (!isNumber(number)) {
            words.refuse(number + " stands where the number of a data file belongs");
            return 1;
        }
        if (!words.next(name))
            break;
        if (name.size() > kLongestWord)
            return tooLong();
        if (name.find('\0') != std::string::npos) {
            words.refuse(kNulWordRefusal);
            return 1;
        }
        // Remote names and names with a directory part stay as written
        // (the latter relative to the working directory); a bare name lies
        // beside the descriptor.
        std::string entry =
            isRemoteName(name) || name.find('/') != std::string::npos ? name : directory + name;
        // A name repeated on the next pair is taken as a slip; a repeat
        // further on is imported again.
        if (!dataFiles.empty() && iCompare(dataFiles.back(), entry) == 0)
            continue;
        dataFiles.push_back(std::move(entry));
    }
    if (words.readError()) {
        std::cerr << "Cannot read qoz descriptor " << pointsFileName << std::endl;
        return 1;
    }
    return 0;
}

int QozSource::readData()
{
    const std::string givenOutput = pointsBinaryName;
    pointsBinaryName = ownOutputStem(givenOutput);
    if (dataFiles.empty())
        return 0;
    const uint64_t width = namesDoubles(dataType) ? 8 : 4;
    if (!fitsInFile(nRows, 6 * width)) {
        std::cerr << pointsFileName << ": " << nRows << " points cannot be held in a file"
                  << std::endl;
        return 1;
    }
    std::vector<std::string> tables;
    if (!planTables(givenOutput, tables))
        return 1;

    // Tables finished so far go again when a later data file fails.
    ImportOutputs written;
    for (std::size_t i = 0; i < dataFiles.size(); ++i) {
        const std::string& table = tables[i];
        pointsBinaryName = table;
        std::string source = dataFiles[i];
        // Fetched into a new file beside the table (never over an existing
        // one) and removed whatever happens next.
        DownloadedCopy copy;
        if (!fetchIfRemote(source, getDir(table), credentialsFor(source), tables, copy))
            return -1;
        InputFile input;
        if (!input.open(source))
            return 1;
        const int result = convertFile(input, table);
        if (result != 0)
            return result;
        written.addTable(table);
    }
    written.keep();
    return 0;
}

bool QozSource::planTables(const std::string& givenOutput, std::vector<std::string>& tables) const
{
    tables.clear();
    if (dataFiles.size() == 1) {
        tables.push_back(completeBinName(pointsBinaryName));
    } else {
        // One table per data file, named after it.
        const std::string stem = outputStem(givenOutput);
        for (std::size_t i = 0; i < dataFiles.size(); ++i) {
            const std::string table = stem + getName(dataFiles[i]) + ".bin";
            for (std::size_t j = 0; j < i; ++j) {
                if (tables[j] == table) {
                    std::cerr << "Data files " << shownName(dataFiles[j]) << " and "
                              << shownName(dataFiles[i]) << " would both be imported to "
                              << table << std::endl;
                    return false;
                }
            }
            tables.push_back(table);
        }
    }

    // Every table is written over its path and its header beside it: none
    // may be an input. A downloaded copy takes a fresh name instead of a
    // table's.
    std::vector<std::string> inputs = {pointsFileName};
    for (const std::string& file : dataFiles)
        if (!isRemoteName(file))
            inputs.push_back(file);
    for (const std::string& table : tables) {
        for (const std::string& path : {table, table + ".head"}) {
            for (const std::string& input : inputs) {
                if (sameFile(path, input)) {
                    std::cerr << "The output " << path << " would replace the input " << input
                              << std::endl;
                    return false;
                }
            }
        }
    }
    return true;
}

// Two passes over one data file, positions into columns 0 to 2, then
// velocities into columns 3 to 5, each in chunks of whole triples; the
// header follows the complete data.
int QozSource::convertFile(const InputFile& input, const std::string& table)
{
    const uint64_t points = nRows;
    const uint64_t width = namesDoubles(dataType) ? 8 : 4;
    const StoredType type = width == 8 ? StoredType::Float64 : StoredType::Float32;
    const bool swap = namesBigEndian(endianity);
    if (!input.requireSize(6 * points * width))
        return 1;

    const uint64_t chunk =
        std::max<uint64_t>(1, std::min(points, chunkRows(kBlockBytes / (3 * width))));
    std::vector<double> raw;
    std::vector<float> converted, xyz;
    try {
        raw.resize((3 * chunk * width + 7) / 8);
        if (width == 8)
            converted.resize(3 * chunk);
        xyz.resize(3 * chunk);
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to import " << pointsFileName << std::endl;
        return 1;
    }

    PendingDataFile output;
    if (!output.create(table))
        return 1;
    float* const x = xyz.data();
    float* const y = x + chunk;
    float* const z = y + chunk;
    for (uint64_t pass = 0; pass < 2; ++pass) {
        const uint64_t firstColumn = 3 * pass;
        const uint64_t inputStart = pass * 3 * points * width;
        for (uint64_t done = 0; done < points;) {
            const uint64_t rows = std::min(chunk, points - done);
            if (!input.readExactly(raw.data(), 3 * rows * width, inputStart + 3 * done * width))
                return 1;
            const float* values =
                convertToFloats(type, raw.data(), 3 * rows, swap, converted.data());
            for (uint64_t j = 0; j < rows; ++j) {
                x[j] = values[3 * j];
                y[j] = values[3 * j + 1];
                z[j] = values[3 * j + 2];
            }
            const std::size_t bytes = rows * sizeof(float);
            if (!output.writeAt(x, bytes, (firstColumn * points + done) * 4) ||
                !output.writeAt(y, bytes, ((firstColumn + 1) * points + done) * 4) ||
                !output.writeAt(z, bytes, ((firstColumn + 2) * points + done) * 4))
                return 1;
            done += rows;
        }
    }
    if (!output.commit(fieldNames))
        return 1;

    return writeHeaderOrRemove(points, table, fieldNames, cellSize, cellComp, headerTableOrVolume)
               ? 0
               : 1;
}

} // namespace quarno
