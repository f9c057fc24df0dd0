#include "ZeltraSource.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "ImportFiles.h"
#include "StringUtils.h"
#include "TextLineReader.h"
#include "TextWords.h"

namespace quarno {

namespace {

const int kColumns = 10;
const char* const kColumnNames[kColumns] = {"id_Ev", "X_A", "Y_B", "X_C", "Y_D",
                                            "X_E",   "Y_F", "X_G", "Y_H", "energy"};
const uint64_t kChunkRows = 1000000;

// Warnings are gathered and written in blocks of about this size.
const std::size_t kWarningBlock = 1 << 16;

// White space that separates words: what a text stream skips in the C
// locale. Tabs have become blanks already; a line holds no line feed.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// The line rule: tabs count as blanks, only blanks are trimmed (a carriage
// return stays), and an empty line or one whose first remaining character is
// "#" is no event. [begin, end) becomes the trimmed event text.
bool isEventLine(const char*& begin, const char*& end)
{
    trimBlanks(begin, end);
    return begin < end && *begin != '#';
}

void warn(std::string& warnings, const char* what, const char* begin, const char* end,
          float value)
{
    warnings += "WARNIG. ";
    warnings += what;
    warnings.append(begin, end);
    warnings += " is found. Replaced with VALUE=";
    warnings += formatGeneral(value);
    warnings += '\n';
}

void flushWarnings(std::string& warnings)
{
    if (warnings.empty())
        return;
    std::cerr << warnings << std::flush;
    warnings.clear();
}

// The event text of one line as cells of ten columns, read word by word the
// way a text stream reads strings: a word running to the end of the text
// exhausts it, and the cells after that are missing without a word; white
// space left after the last word gives one empty word, which is reported.
class EventConverter {
public:
    EventConverter(float missingValue, float textValue)
        : missingValue_(missingValue), textValue_(textValue)
    {
    }

    // Cell of column c goes to cells[c * stride].
    void convert(const char* p, const char* end, float* cells, uint64_t stride,
                 std::string& warnings) const
    {
        bool exhausted = false;
        for (int column = 0; column < kColumns; ++column) {
            if (exhausted) {
                cells[column * stride] = missingValue_;
                continue;
            }
            while (p < end && isSpace(*p))
                ++p;
            const char* word = p;
            while (p < end && !isSpace(*p))
                ++p;
            exhausted = p == end;
            if (word == p) {
                warn(warnings, "Missing value ", word, p, missingValue_);
                cells[column * stride] = missingValue_;
            } else if (isNumberWord(word, p)) {
                cells[column * stride] = numberWordValue(word, p);
            } else {
                warn(warnings, "Invalid value ", word, p, textValue_);
                cells[column * stride] = textValue_;
            }
        }
    }

private:
    float missingValue_;
    float textValue_;
};

} // namespace

int ZeltraSource::readHeader()
{
    fieldNames.clear();
    TextLineReader reader;
    if (!reader.open(pointsFileName)) {
        std::cerr << "Cannot open zeltra file " << pointsFileName << ": "
                  << std::strerror(reader.errorCode()) << std::endl;
        return 1;
    }
    uint64_t events = 0;
    const char *begin, *end;
    while (reader.next(begin, end))
        if (isEventLine(begin, end))
            ++events;
    if (reader.failed()) {
        std::cerr << "Cannot read zeltra file " << pointsFileName << ": "
                  << std::strerror(reader.errorCode()) << std::endl;
        return 1;
    }
    nRows = events;
    if (events == 0) {
        std::cerr << "No events in zeltra file " << pointsFileName << std::endl;
        return 1;
    }
    return 0;
}

int ZeltraSource::readData()
{
    fieldNames.assign(kColumnNames, kColumnNames + kColumns);
    nCols = kColumns;
    const uint64_t rows = nRows;
    const uint64_t chunk = std::max<uint64_t>(1, std::min(rows, chunkRows(kChunkRows)));

    TextLineReader reader;
    if (!reader.open(pointsFileName)) {
        std::cerr << "Cannot open zeltra file " << pointsFileName << ": "
                  << std::strerror(reader.errorCode()) << std::endl;
        return 1;
    }
    // Cells of a chunk, column after column.
    std::vector<float> cells;
    try {
        cells.resize(chunk * kColumns);
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to import " << pointsFileName << std::endl;
        return 1;
    }
    PendingDataFile output;
    if (!output.create(pointsBinaryName))
        return 1;

    const EventConverter converter(missingValue, textValue);
    std::string warnings;
    uint64_t written = 0, pending = 0;
    // Every column of the chunk at its final place: the header pass fixed
    // where each column begins.
    const auto writeChunk = [&]() {
        for (uint64_t c = 0; c < kColumns; ++c)
            if (!output.writeAt(&cells[c * chunk], pending * 4, (c * rows + written) * 4))
                return false;
        written += pending;
        pending = 0;
        return true;
    };
    const auto changed = [&]() {
        flushWarnings(warnings);
        std::cerr << "Zeltra file " << pointsFileName << " changed while it was read"
                  << std::endl;
        return 1;
    };

    const char *begin, *end;
    while (reader.next(begin, end)) {
        if (!isEventLine(begin, end))
            continue;
        if (written + pending == rows)
            return changed();
        converter.convert(begin, end, &cells[pending], chunk, warnings);
        ++pending;
        if (warnings.size() >= kWarningBlock)
            flushWarnings(warnings);
        if (pending == chunk && !writeChunk())
            return 1;
    }
    flushWarnings(warnings);
    if (reader.failed()) {
        std::cerr << "Cannot read zeltra file " << pointsFileName << ": "
                  << std::strerror(reader.errorCode()) << std::endl;
        return 1;
    }
    if (pending > 0 && !writeChunk())
        return 1;
    if (written != rows)
        return changed();
    if (!output.commit(fieldNames))
        return 1;

    return writeHeaderOrRemove(written, pointsBinaryName, fieldNames, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

} // namespace quarno
