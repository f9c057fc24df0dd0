#include "TextTableSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include "BlockMemory.h"
#include "ByteOrder.h"
#include "FileIO.h"
#include "ImportFiles.h"
#include "OutputWrites.h"
#include "RunShares.h"
#include "TextWords.h"

namespace quarno {

namespace {

// Rows a part converts before it writes them: each column's piece of a
// block goes out in one write, and a write call costs the file system about
// as much as a quarter megabyte copied, so the pieces are a megabyte where
// the columns are few.
const uint64_t kBlockRows = uint64_t(1) << 18;
// Values of a block at most, whatever the column count: the buffers of a
// thread stay a few megabytes.
const uint64_t kBlockValues = uint64_t(1) << 20;
// Input bytes that make one more worker worth its start.
const std::size_t kBytesPerWorker = std::size_t(4) << 20;
const unsigned kMostWorkers = 16;
// Parts per worker, and input bytes per part at least: a worker that is
// done takes the next part, so that the workers end together even when
// some run slower than others. The conversion takes runs of parts, long
// ones first and single parts at the end (see readData).
const unsigned kPartsPerWorker = 16;
const std::size_t kBytesPerPart = std::size_t(1) << 20;

std::string systemError(int code) { return std::strerror(code); }

// Calls onLine(begin, end) for each line that starts before file offset
// partEnd, from the reader's position on; stops early when onLine returns
// false. The caller checks the reader for a read error.
template <class OnLine>
void forEachLine(TextLineReader& reader, uint64_t partEnd, OnLine&& onLine)
{
    const char* begin;
    const char* end;
    for (;;) {
        const uint64_t at = reader.position();
        if (at >= partEnd || !reader.nextLines(begin, end))
            return;
        const std::size_t inPart = static_cast<std::size_t>(
            std::min<uint64_t>(partEnd - at, static_cast<uint64_t>(end - begin)));
        const char* const limit = begin + inPart;
        while (begin < limit) {
            const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
            const char* lineEnd = found ? static_cast<const char*>(found) : end;
            if (!onLine(begin, lineEnd))
                return;
            begin = found ? lineEnd + 1 : end;
        }
        // The lines after the limit start in the next part.
        if (begin < end)
            return;
    }
}

// Whether a line that starts with byte c is a data row, whatever follows:
// every reader takes a line that starts with a character above the blank
// other than "#". Most lines start so and need no closer look.
inline bool surelyDataRow(char c) { return static_cast<unsigned char>(c) > ' ' && c != '#'; }

// Bit k set when byte k of the 16 at p is a "\n".
inline uint32_t newlineMask(const char* p)
{
#ifdef __SSE2__
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
#else
    uint32_t mask = 0;
    for (unsigned k = 0; k < 16; ++k)
        mask |= static_cast<uint32_t>(p[k] == '\n') << k;
    return mask;
#endif
}

// The number of data rows among the lines that start before file offset
// partEnd, from the reader's position on: forEachLine with isDataRow, but
// the line ends are found sixteen bytes at a time, with no call per line.
// The caller checks the reader for a read error.
template <class IsDataRow>
uint64_t countDataRows(TextLineReader& reader, uint64_t partEnd, IsDataRow&& isDataRow)
{
    uint64_t rows = 0;
    const char* begin;
    const char* end;
    for (;;) {
        const uint64_t at = reader.position();
        if (at >= partEnd || !reader.nextLines(begin, end))
            return rows;
        const char* const limit = begin + static_cast<std::size_t>(std::min<uint64_t>(
                                              partEnd - at, static_cast<uint64_t>(end - begin)));
        const char* line = begin;
        // The loads may pass end: the reader keeps readable bytes after it.
        for (const char* block = begin; block < end && line < limit; block += 16) {
            uint32_t mask = newlineMask(block);
            if (end - block < 16)
                mask &= (uint32_t(1) << (end - block)) - 1;
            while (mask != 0 && line < limit) {
                const char* const lineEnd = block + __builtin_ctz(mask);
                mask &= mask - 1;
                rows += surelyDataRow(*line) || isDataRow(line, lineEnd);
                line = lineEnd + 1;
            }
        }
        // Only the last line of the input ends without "\n".
        if (line < limit) {
            rows += surelyDataRow(*line) || isDataRow(line, end);
            line = end;
        }
        // The lines after the limit start in the next part.
        if (line < end)
            return rows;
    }
}

} // namespace

void TextTableSource::Warnings::addLine(const std::string& line)
{
    pending += line;
    pending += '\n';
}

void TextTableSource::Warnings::addValueLine(const char* head, const char* wordBegin,
                                             const char* wordEnd, const char* tail, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!haveFormatted || bits != formattedBits) {
        std::ostringstream text;
        text << value;
        formatted = text.str();
        formattedBits = bits;
        haveFormatted = true;
    }
    pending.append(head).append(wordBegin, wordEnd).append(tail).append(formatted);
    pending += '\n';
}

void TextTableSource::Warnings::flush()
{
    if (pending.empty())
        return;
    std::cerr.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    std::cerr.flush();
    pending.clear();
}

void TextTableSource::Warnings::countTextCell(int32_t column, const char* begin, const char* end)
{
    if (textCellsByColumn.size() <= static_cast<std::size_t>(column))
        textCellsByColumn.resize(static_cast<std::size_t>(column) + 1);
    TextCells& cells = textCellsByColumn[static_cast<std::size_t>(column)];
    if (cells.count++ == 0) {
        cells.firstRow = row;
        cells.first.assign(begin, end);
    }
}

void TextTableSource::settleColumnNames(std::vector<std::string>&, Warnings&) const {}

float TextTableSource::convertNumber(const char* begin, const char* end)
{
    return numberWordValue(begin, end);
}

// The lines that start at file offsets [begin, end) of the input; the last
// part runs to the end of the input, however long it has grown.
struct alignas(64) TextTableSource::InputPart {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t rows = 0;     // data rows
    uint64_t firstRow = 0; // index of its first data row in the table
    std::string error;     // why the part failed, empty when it did not
    std::vector<Warnings::TextCells> textCells; // by column
};

// What a thread of the second pass uses again from part to part: its
// reader and its column buffers (fresh memory costs a page fault a page),
// its part of one block for all threads.
struct TextTableSource::PartScratch {
    std::unique_ptr<TextLineReader> reader;
    std::vector<float*> columns; // the column buffers of a block
};

void TextTableSource::PassReaders::placeOwnRoom(unsigned worker)
{
    if (room && worker < placed.size() && !placed[worker]) {
        room->populate(worker * roomPart, roomPart);
        placed[worker] = 1;
    }
}

// What the parts of the second pass share: the order of their warnings and
// a stop after a failure. The part that holds the turn writes its warnings
// as they come; a later part holds them back, and once it holds many it
// waits for its turn, which bounds the memory they take.
class TextTableSource::PartSync {
public:
    static const std::size_t kFlushBytes = std::size_t(1) << 16;
    static const std::size_t kMostHeldBytes = std::size_t(16) << 20;

    void offer(unsigned part, Warnings& warnings)
    {
        if (turn.load(std::memory_order_acquire) != part) {
            if (warnings.bytes() < kMostHeldBytes)
                return;
            waitForTurn(part);
        }
        warnings.flush();
    }

    // Passes the turn on once the part's warnings are written: now when
    // it holds the turn, else by the part before it, which writes the few
    // warnings it leaves; the part's thread then goes on with another part
    // without waiting. A part with many warnings waits for its turn.
    void finish(unsigned part, Warnings& warnings)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (turn.load(std::memory_order_acquire) != part) {
            if (warnings.bytes() < kFlushBytes) {
                finished[part] = warnings.takePending();
                return;
            }
            turnPassed.wait(lock,
                            [&] { return turn.load(std::memory_order_acquire) == part; });
        }
        warnings.flush();
        unsigned next = part + 1;
        for (auto left = finished.find(next); left != finished.end();
             left = finished.find(++next)) {
            writeWarnings(left->second);
            finished.erase(left);
        }
        turn.store(next, std::memory_order_release);
        turnPassed.notify_all();
    }

    std::atomic<bool> stop{false};

private:
    void waitForTurn(unsigned part)
    {
        std::unique_lock<std::mutex> lock(mutex);
        turnPassed.wait(lock, [&] { return turn.load(std::memory_order_acquire) == part; });
    }

    static void writeWarnings(const std::string& lines)
    {
        if (lines.empty())
            return;
        std::cerr.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        std::cerr.flush();
    }

    std::mutex mutex;
    std::condition_variable turnPassed;
    std::atomic<unsigned> turn{0};
    std::map<unsigned, std::string> finished; // warnings of parts done before their turn
};

namespace {

// Opens reader at the first line that starts in the part at offset
// partBegin; unless the part is the first, the line that holds the byte
// before it belongs to the part before.
bool openPart(TextLineReader& reader, const std::string& path, uint64_t partBegin, bool first)
{
    if (first)
        return reader.open(path, partBegin);
    if (!reader.open(path, partBegin - 1))
        return false;
    const char* begin;
    const char* end;
    reader.next(begin, end);
    return !reader.failed();
}

} // namespace

unsigned TextTableSource::partsFor(uint64_t inputBytes) const
{
    if (workerCount > 0)
        return workerCount;
    const uint64_t useful = std::max<uint64_t>(1, inputBytes / kBytesPerWorker);
    const uint64_t workers =
        std::min<uint64_t>({useful, runSettings.threadCount(), kMostWorkers});
    return static_cast<unsigned>(std::min<uint64_t>(
        workers * kPartsPerWorker, std::max<uint64_t>(workers, inputBytes / kBytesPerPart)));
}

unsigned TextTableSource::workersFor(std::size_t parts) const
{
    // Ranges set for a test are read two to a thread.
    if (workerCount > 0)
        return (workerCount + 1) / 2;
    return static_cast<unsigned>(
        std::min<uint64_t>({parts, runSettings.threadCount(), kMostWorkers}));
}

// Calls work(i, w) for every part i in order of i, on workersFor(parts)
// threads, w being the thread's number; a thread that is done with a part
// takes the next.
template <class Work>
void TextTableSource::forEachPart(std::size_t parts, const Work& work) const
{
    std::atomic<std::size_t> next{0};
    runShares(workersFor(parts), [&](unsigned worker) {
        for (std::size_t i = next++; i < parts; i = next++)
            work(static_cast<unsigned>(i), worker);
    });
}

TextTableSource::TextTableSource() = default;
TextTableSource::~TextTableSource() = default;

bool TextTableSource::scanInput(std::vector<std::string>& names, std::vector<InputPart>& parts,
                                const std::vector<InputPart>& counted, PassReaders& readers) const
{
    const std::string& input = pointsFileName;
    TextLineReader lines(readBlockBytes);
    if (!lines.open(input)) {
        std::cerr << "Cannot open input file " << input << ": "
                  << systemError(lines.errorCode()) << std::endl;
        return false;
    }
    names = readColumnNames(lines);
    if (lines.failed()) {
        std::cerr << "Cannot read input file " << input << ": "
                  << systemError(lines.errorCode()) << std::endl;
        return false;
    }

    const uint64_t dataStart = lines.position();
    if (!counted.empty() && counted.front().begin == dataStart) {
        parts = counted;
        return true;
    }

    // Cut the rest into parts of equal size.
    const uint64_t dataBytes = lines.fileBytes() > dataStart ? lines.fileBytes() - dataStart : 0;
    const unsigned count = partsFor(dataBytes);
    parts.assign(count, InputPart());
    for (unsigned i = 0; i < count; ++i) {
        parts[i].begin = dataStart + dataBytes / count * i;
        parts[i].end = i + 1 < count ? dataStart + dataBytes / count * (i + 1)
                                     : std::numeric_limits<uint64_t>::max();
    }

    // Count the data rows of each part.
    // One reader per thread, its buffer used again for every part.
    const unsigned workers = workersFor(count);
    if (readers.readers.size() < workers) {
        readers.readers.clear();
        readers.placed.assign(workers, 0);
        readers.roomPart = (TextLineReader::roomBytes(readBlockBytes) + 4095) / 4096 * 4096;
        readers.room.reset(new BlockMemory);
        readers.room->resizeOnSmallPages(readers.roomPart * workers);
        char* const room = reinterpret_cast<char*>(readers.room->bytes());
        for (unsigned w = 0; w < workers; ++w)
            readers.readers.push_back(
                std::make_unique<TextLineReader>(readBlockBytes, room + w * readers.roomPart));
    }
    forEachPart(count, [&](unsigned i, unsigned worker) {
        InputPart& part = parts[i];
        try {
            readers.placeOwnRoom(worker);
            TextLineReader& reader = *readers.readers[worker];
            uint64_t rows = 0;
            if (openPart(reader, input, part.begin, i == 0)) {
                rows = countDataRows(reader, part.end, [this](const char* begin, const char* end) {
                    return isDataRow(begin, end);
                });
            }
            part.rows = rows;
            if (reader.failed())
                part.error = "Cannot read input file " + input + ": " +
                             systemError(reader.errorCode());
        } catch (const std::exception& error) {
            part.error = "Cannot read input file " + input + ": " + error.what();
        }
    });

    uint64_t rows = 0;
    for (InputPart& part : parts) {
        if (!part.error.empty()) {
            std::cerr << part.error << std::endl;
            return false;
        }
        part.firstRow = rows;
        rows += part.rows;
    }
    return true;
}

void TextTableSource::convertPart(InputPart& part, unsigned index, int fd, uint64_t blockRows,
                                  PartScratch& scratch, PartSync& sync) const
{
    const std::string& input = pointsFileName;
    const uint64_t n = static_cast<uint64_t>(nCols);
    const uint64_t rows = nRows;
    Warnings warnings;
    try {
        std::vector<float*>& columns = scratch.columns;

        // Each block goes out as one write per column, at the column's
        // place in the column-major file.
        uint64_t row = part.firstRow; // table row of the block's first row
        uint64_t inBlock = 0;
        auto writeBlock = [&]() {
            for (uint64_t c = 0; c < n; ++c) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                swapFloatsInPlace(columns[c], inBlock);
#endif
                const off_t offset = static_cast<off_t>(4 * (row + c * rows));
                if (!writeAt(fd, columns[c], 4 * inBlock, offset)) {
                    part.error = "Cannot write data file " + pointsBinaryName + ": " +
                                 systemError(errno);
                    return false;
                }
            }
            row += inBlock;
            inBlock = 0;
            return true;
        };

        if (!scratch.reader)
            scratch.reader.reset(new TextLineReader(readBlockBytes));
        TextLineReader& reader = *scratch.reader;
        uint64_t seen = 0;
        if (!sync.stop && openPart(reader, input, part.begin, index == 0)) {
            forEachLine(reader, part.end, [&](const char* begin, const char* end) {
                if (!surelyDataRow(*begin) && !isDataRow(begin, end))
                    return true;
                if (seen++ == part.rows)
                    return false; // more rows than the first pass found
                warnings.setRow(row + inBlock);
                convertRow(begin, end, columns.data(), inBlock, warnings);
                if (warnings.bytes() >= PartSync::kFlushBytes)
                    sync.offer(index, warnings);
                return ++inBlock < blockRows || (writeBlock() && !sync.stop);
            });
        }
        if (reader.failed())
            part.error = "Cannot read input file " + input + ": " +
                         systemError(reader.errorCode());
        else if (part.error.empty() && !sync.stop && inBlock > 0)
            writeBlock();
        if (part.error.empty() && !sync.stop && seen != part.rows)
            part.error = "Input file " + input + " changed while it was imported";
        part.textCells = std::move(warnings.textCells());
    } catch (const std::exception& error) {
        part.error = "Cannot import " + input + ": " + error.what();
    }
    if (!part.error.empty())
        sync.stop = true;
    sync.finish(index, warnings);
}

std::vector<TextTableSource::InputPart>
TextTableSource::runsOf(const std::vector<InputPart>& parts, unsigned workers)
{
    std::vector<InputPart> runs;
    for (std::size_t first = 0; first < parts.size();) {
        const std::size_t last = first + (parts.size() - first + workers - 1) / workers;
        InputPart run;
        run.begin = parts[first].begin;
        run.end = parts[last - 1].end;
        run.firstRow = parts[first].firstRow;
        for (std::size_t i = first; i < last; ++i)
            run.rows += parts[i].rows;
        runs.push_back(std::move(run));
        first = last;
    }
    return runs;
}

std::string TextTableSource::textCellReport(const std::vector<InputPart>& parts) const
{
    // The parts hold their rows in table order: the first part that met a
    // text cell in a column holds the column's first.
    std::vector<Warnings::TextCells> columns(fieldNames.size());
    for (const InputPart& part : parts) {
        for (std::size_t c = 0; c < part.textCells.size() && c < columns.size(); ++c) {
            const Warnings::TextCells& cells = part.textCells[c];
            if (cells.count == 0)
                continue;
            if (columns[c].count == 0) {
                columns[c].firstRow = cells.firstRow;
                columns[c].first = cells.first;
            }
            columns[c].count += cells.count;
        }
    }
    // The value as stored, in the fewest digits that give it back.
    char stored[64];
    const std::to_chars_result storedEnd = std::to_chars(stored, stored + sizeof stored, textValue);
    std::string lines;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].count == 0)
            continue;
        // Rows are told as data rows counted from 1, the first line after
        // the header line that holds a row being row 1.
        lines += "Warning: " + std::to_string(columns[c].count) + " cells of column " +
                 fieldNames[c] + " are not numbers (first: '" + columns[c].first + "' in row " +
                 std::to_string(columns[c].firstRow + 1) + "); stored as ";
        lines.append(stored, storedEnd.ptr);
        lines += '\n';
    }
    return lines;
}

int TextTableSource::readHeader()
{
    fieldNames.clear();
    const std::string& input = pointsFileName;
    try {
        std::vector<std::string> names;
        std::vector<InputPart> parts;
        countedParts.clear();
        if (!scanInput(names, parts, countedParts, countReaders))
            return 1;
        uint64_t rows = 0;
        for (const InputPart& part : parts)
            rows += part.rows;
        if (rows > kMaxRows) {
            std::cerr << "Input file " << input << " holds " << rows << " data rows, more than "
                      << kMaxRows << ", the most a table can hold" << std::endl;
            return 1;
        }
        nRows = rows;
        // A file without data rows gives no table.
        if (rows == 0) {
            std::cerr << "Input file " << input << " holds no data rows" << std::endl;
            return 1;
        }
        if (names.empty()) {
            std::cerr << "No column name in the header line of " << input << std::endl;
            return 1;
        }
        countedParts = std::move(parts);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Cannot read input file " << input << ": " << error.what() << std::endl;
        return 1;
    }
}

int TextTableSource::readData()
{
    const std::string& input = pointsFileName;
    const std::string& output = pointsBinaryName;
    Warnings warnings;
    // Reports a failure after the warnings that came before it; the data
    // file goes when its guard does.
    auto fail = [&warnings](const std::string& message) {
        warnings.flush();
        std::cerr << message << std::endl;
        return 1;
    };

    try {
        PendingDataFile data;
        if (!data.create(output))
            return 1;

        // Column names, and where the rows of each part go: as readHeader
        // counted them, or counted now when it did not.
        std::vector<std::string> names;
        std::vector<InputPart> parts;
        if (!scanInput(names, parts, countedParts, countReaders))
            return 1;
        if (names.empty())
            return fail("No column name in the header line of " + input);
        settleColumnNames(names, warnings);
        warnings.flush();
        const uint64_t rows = nRows;
        uint64_t found = 0;
        for (const InputPart& part : parts)
            found += part.rows;
        if (found != rows)
            return fail("Input file " + input + " changed while it was imported: " +
                        std::to_string(found) + " data rows instead of " + std::to_string(rows));
        const uint64_t n = names.size();
        uint64_t tableBytes = 0;
        if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || rows > kMaxRows ||
            __builtin_mul_overflow(n * rows, uint64_t(4), &tableBytes) ||
            tableBytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return fail("Table of " + input + " is too large: " + std::to_string(n) +
                        " columns of " + std::to_string(rows) + " rows");
        fieldNames = names;
        nCols = static_cast<int32_t>(n);

        // A thread takes the next run of parts, a share of those left for
        // each thread: long runs write long column pieces, and the single
        // parts at the end let the threads finish together. Runs are taken
        // in order, so that their warnings keep row order by run number.
        const unsigned workers = workersFor(parts.size());
        std::vector<InputPart> runs = runsOf(parts, workers);
        // Each run converts and writes its own rows, in blocks no longer
        // than the longest run: a small table leaves the buffers' pages
        // untouched, which are otherwise all faulted in and zeroed.
        uint64_t longestRun = 1;
        for (const InputPart& run : runs)
            longestRun = std::max(longestRun, run.rows);
        const uint64_t blockRows = std::max<uint64_t>(
            1, std::min({chunkRows(kBlockRows), kBlockValues / n, longestRun}));
        allocateOutputSpace(data.fd(), tableBytes);
        PartSync sync;
        // The column buffers are mapped here, before the threads start, in
        // one block: mapping takes the process's address-space lock, which
        // the thread starts need too. Each thread's first touch then places
        // its own pages, 2 MiB at a time where its part is that large (a
        // smaller part on 2 MiB pages would have them zeroed and kept whole).
        std::vector<PartScratch> scratch(workers);
        for (unsigned w = 0; w < workers && w < countReaders.readers.size(); ++w)
            scratch[w].reader = std::move(countReaders.readers[w]);
        countReaders.readers.clear();
        BlockMemory columnBlock;
        const uint64_t partBytes = 4 * n * blockRows;
        const bool largePages = partBytes >= kLargePageBytes;
        const uint64_t page = largePages ? kLargePageBytes : 4096;
        const uint64_t partStride = (partBytes + page - 1) / page * page;
        try {
            if (largePages)
                columnBlock.resize(partStride * workers);
            else
                columnBlock.resizeOnSmallPages(partStride * workers);
            for (unsigned w = 0; w < workers; ++w) {
                float* const part = reinterpret_cast<float*>(columnBlock.bytes() + w * partStride);
                scratch[w].columns.resize(n);
                for (uint64_t c = 0; c < n; ++c)
                    scratch[w].columns[c] = part + c * blockRows;
            }
        } catch (const std::bad_alloc&) {
            return fail("Cannot allocate " + std::to_string(partStride * workers) +
                        " bytes of column buffers for " + input);
        }
        std::atomic<unsigned> nextRun{0};
        runShares(workers, [&](unsigned worker) {
            countReaders.placeOwnRoom(worker);
            for (unsigned run = nextRun++; run < runs.size(); run = nextRun++)
                convertPart(runs[run], run, data.fd(), blockRows, scratch[worker], sync);
        });
        parts = std::move(runs);
        for (const InputPart& part : parts) {
            if (!part.error.empty())
                return fail(part.error);
        }
        warnings.flush();
        // Made before the table is put in place: nothing that can fail may
        // come after it.
        const std::string textCells = textCellReport(parts);
        if (!data.commit(fieldNames))
            return 1;

        if (!writeHeaderOrRemove(rows, output, fieldNames, cellSize, cellComp,
                                 headerTableOrVolume))
            return 1;
        if (!textCells.empty()) {
            std::cerr.write(textCells.data(), static_cast<std::streamsize>(textCells.size()));
            std::cerr.flush();
        }
        return 0;
    } catch (const std::exception& error) {
        return fail("Cannot import " + input + ": " + error.what());
    }
}

} // namespace quarno
