#include "VOSourcenew.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include "ByteOrder.h"
#include "FileIO.h"
#include "ImportFiles.h"
#include "TextWords.h"
#include "VOTableScanner.h"

namespace {

using votable::findFrom;
const std::size_t npos = std::string_view::npos;

const std::string_view kRowOpen = "<TR>";
const std::string_view kRowClose = "</TR>";
const std::string_view kCellOpen = "<TD>";
const std::string_view kCellClose = "</TD>";
const std::string_view kTableDataOpen = "<TABLEDATA>";
const std::string_view kTableDataClose = "</TABLEDATA>";

// Bytes of each read of the word scan.
const uint64_t kWordReadBytes = uint64_t(1) << 20;
// The root element is looked for no further into the file than this.
const uint64_t kRootSearchBytes = 10000000;

std::string systemError(int code) { return std::strerror(code ? code : EIO); }

// Opens the input of a pass; false after its message.
bool openInput(InputFile& in, const std::string& input)
{
    if (!in.open(input))
        return false;
    if (!in.regular()) {
        std::cerr << "Input file " << input
                  << " is not a regular file: a VOTable is read twice. Importer Aborted."
                  << std::endl;
        return false;
    }
    return true;
}

int reportReadError(const std::string& input, int code)
{
    std::cerr << "Cannot read input file " << input << ": " << systemError(code) << std::endl;
    return 1;
}

} // namespace

// The state of readData carried from block to block.
struct VOSourcenew::DataPass {
    int fd = -1;                   // the data file
    uint64_t inChunk = 0;          // rows in the column buffers
    uint64_t taken = 0;            // rows taken in all, those beyond the count too
    bool pending = false;          // the column buffers hold cells not yet written
    bool closingSeen = false;      // some block held "</TABLEDATA>"
    std::size_t closingOffset = 0; // its offset in the last block that held it
};

VOSourcenew::VOSourcenew() = default;

VOSourcenew::~VOSourcenew() = default;

bool VOSourcenew::is_number(const std::string& text)
{
    return isNumberWord(text.data(), text.data() + text.size());
}

int VOSourcenew::readHeader()
{
    m_ready = false;
    try {
        const int result = scanHeader();
        m_ready = result == 0;
        return result;
    } catch (const std::bad_alloc&) {
        std::cerr << "Invalid allocation. Aborted" << std::endl;
        return 1;
    }
}

int VOSourcenew::scanHeader()
{
    m_names.clear();
    m_columns.clear();
    m_values.reset();
    m_nColumns = 0;
    m_rowCount = 0;
    m_chunkRows = 0;

    const std::string& input = pointsFileName;
    InputFile in;
    if (!openInput(in, input))
        return 1;
    // The block buffer grows with the reads up to m_bufferSize bytes: a file
    // smaller than a block costs no more than its own size.
    m_buffer.assign(std::max<uint64_t>(1, std::min<uint64_t>(m_bufferSize, in.size() + 1)), 0);

    // Root search.
    votable::WordReader words(in.fd(), 0, std::min(kWordReadBytes, in.size() + 1));
    votable::Word word;
    bool rootFound = false;
    while (words.next(word)) {
        if (word.has(votable::kRootTag)) {
            rootFound = true;
            break;
        }
        if (word.end() > kRootSearchBytes) {
            std::cerr << "Anomalous VOTable ?" << std::endl;
            break;
        }
    }
    if (words.failed())
        return reportReadError(input, words.errorCode());
    if (!rootFound) {
        std::cerr << "Unrecognized VOTable. Importer Aborted." << std::endl;
        return 1;
    }

    // Element scan: a column name for every word holding "<FIELD", up to the
    // word holding "<TABLEDATA>".
    const auto nextWord = [&words, &word]() { return words.next(word); };
    const auto endedEarly = [&]() {
        if (words.failed())
            return reportReadError(input, words.errorCode());
        std::cerr << "Invalid VOTable " << input << ": the file ends before <TABLEDATA>. Aborted."
                  << std::endl;
        return 1;
    };
    for (;;) {
        if (!nextWord())
            return endedEarly();
        if (word.has(votable::kFieldTag)) {
            // The name is the quoted text of the first word with a double
            // quote after "name" and "=".
            while (!word.has(votable::kNameWord))
                if (!nextWord())
                    return endedEarly();
            while (!word.has(votable::kEquals))
                if (!nextWord())
                    return endedEarly();
            while (!word.quoted())
                if (!nextWord())
                    return endedEarly();
            std::string name;
            if (!words.quotedText(word, name))
                return reportReadError(input, words.errorCode());
            m_names.push_back(std::move(name));
        }
        if (word.has(votable::kTableData))
            break;
        if (word.has(votable::kRootEndTag)) {
            std::cerr << "Invalid VOTable. Aborted." << std::endl;
            return 1;
        }
    }

    // Row count: the "<TR>" tags after that word.
    m_nColumns = m_names.size();
    const int64_t rows = countRows(in.fd(), word.end());
    if (rows < 0)
        return reportReadError(input, errno);
    m_rowCount = static_cast<uint64_t>(rows);
    uint64_t values = 0, bytes = 0;
    if (__builtin_mul_overflow(m_rowCount, static_cast<uint64_t>(m_nColumns), &values) ||
        __builtin_mul_overflow(values, uint64_t(4), &bytes) ||
        bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        std::cerr << "VOTable " << input << " is too large: " << m_nColumns << " columns of "
                  << m_rowCount << " rows. Importer Aborted." << std::endl;
        return 1;
    }

    // Column buffers.
    m_chunkRows = chunkRows(std::min<uint64_t>(m_rowCount, MAX_NUMBER_INT));
    if (!allocateArray()) {
        std::cerr << "Cannot allocate column buffers of " << votable::kFewestRows << " rows for "
                  << m_nColumns << " columns of " << input << ". Importer Aborted." << std::endl;
        return 1;
    }
    headerTableOrVolume = "table";
    return 0;
}

int64_t VOSourcenew::countRows(int fd, uint64_t start)
{
    uint64_t rows = 0, offset = start;
    std::string carry;
    bool closed = false;
    std::size_t closingOffset = 0;
    for (bool firstBlock = true;; firstBlock = false) {
        const int64_t got = votable::readBlock(fd, offset, m_bufferSize, m_buffer);
        if (got < 0)
            return -1;
        offset += static_cast<uint64_t>(got);
        const bool reachedEnd = static_cast<uint64_t>(got) < m_bufferSize;
        const std::string_view text(m_buffer.data(),
                                    votable::textLength(m_buffer.data(), std::size_t(got)));

        const std::size_t closing = findFrom(text, kTableDataClose, 0);
        // The block that ends the input counts only when the table data
        // closes in it.
        if (reachedEnd && closing == npos)
            break;
        // The closing offset holds for the later blocks too.
        if (closing != npos) {
            closed = true;
            closingOffset = closing;
        }
        // A "<TR>" cut by the boundary between two full blocks.
        if (!firstBlock) {
            carry.append(text.substr(0, 3));
            if (carry.find(kRowOpen) != std::string::npos)
                ++rows;
        }
        for (std::size_t pos = 0;;) {
            const std::size_t r = findFrom(text, kRowOpen, pos);
            if (r == npos || (closed && r >= closingOffset))
                break;
            ++rows;
            pos = r + kRowOpen.size();
        }
        if (text.size() == m_bufferSize)
            carry.assign(text.substr(text.size() - std::min<std::size_t>(3, text.size())));
        if (reachedEnd)
            break;
    }
    return static_cast<int64_t>(rows);
}

bool VOSourcenew::allocateArray()
{
    // The capacity backs off within a memory budget rather than on a failed
    // allocation: memory is over-committed, so an allocation that succeeds
    // can still exhaust the machine when it is filled.
    const uint64_t rows = votable::backOffChunkRows(m_chunkRows, m_nColumns, m_columnBudget);
    if (rows == 0)
        return false;
    float* values = new (std::nothrow) float[m_nColumns * rows];
    if (!values)
        return false;
    m_chunkRows = rows;
    m_values.reset(values);
    m_columns.resize(m_nColumns);
    for (std::size_t c = 0; c < m_nColumns; ++c)
        m_columns[c] = values + c * rows;
    return true;
}

int VOSourcenew::readData()
{
    if (!m_ready) {
        std::cerr << "Importer Aborted. Code 1" << std::endl;
        return 1;
    }
    try {
        return convertTable();
    } catch (const std::bad_alloc&) {
        std::cerr << "Invalid allocation. Aborted" << std::endl;
        return 1;
    }
}

int VOSourcenew::convertTable()
{
    const std::string& input = pointsFileName;
    const std::string& output = pointsBinaryName;
    PendingDataFile data;
    if (!data.create(output))
        return 5;
    InputFile in;
    if (!openInput(in, input))
        return 1;
    const auto stalled = []() {
        std::cerr << "Importer Internal Error 1. Operation Aborted" << std::endl;
        return 6;
    };
    const auto writeFailed = []() {
        std::cerr << "Importer write operation Failed." << std::endl;
        return 5;
    };

    m_rowsWritten = 0;
    m_rowsInChunk = 0;
    DataPass pass;
    pass.fd = data.fd();
    uint64_t readPos = 0, lastEnd = 0, blockNumber = 0;
    bool first = true, started = false;
    for (;;) {
        if (blockNumber > 0)
            first = false;
        ++blockNumber;
        const uint64_t blockStart = readPos;
        const int64_t got = votable::readBlock(in.fd(), blockStart, m_bufferSize, m_buffer);
        if (got < 0)
            return reportReadError(input, errno);
        readPos = blockStart + static_cast<uint64_t>(got);
        const bool reachedEnd = static_cast<uint64_t>(got) < m_bufferSize;
        // Every block but the last must end further into the file than the
        // one before: otherwise the pass would read the same block forever.
        if (blockNumber > 1 && !reachedEnd) {
            if (readPos <= lastEnd)
                return stalled();
            lastEnd = readPos;
        }
        if (reachedEnd)
            first = false;
        const std::string_view text(m_buffer.data(),
                                    votable::textLength(m_buffer.data(), std::size_t(got)));

        // Start of the table data; blocks overlap by 10 bytes until it is
        // found, so a tag cut by a block's end is found whole in the next.
        if (!started) {
            if (findFrom(text, kTableDataOpen, 0) == npos) {
                if (reachedEnd) {
                    std::cerr << "Importer Aborted. Expected <TABLEDATA> not found" << std::endl;
                    return 2;
                }
                if (readPos < 10)
                    return stalled();
                readPos -= 10;
                continue;
            }
            started = true;
        }
        const std::size_t closing = findFrom(text, kTableDataClose, 0);
        if (reachedEnd && closing == npos) {
            std::cerr << "Importer Aborted. Expected </TABLEDATA> not found" << std::endl;
            return 2;
        }
        if (closing != npos) {
            pass.closingSeen = true;
            pass.closingOffset = closing;
        }
        // A first block that holds no whole row is read again from its first
        // "<TR>" (or its last 4 bytes).
        if (first) {
            const std::size_t r = findFrom(text, kRowOpen, 0);
            if (r == npos) {
                if (readPos < 4)
                    return stalled();
                readPos -= 4;
                first = false;
                continue;
            }
            if (findFrom(text, kRowClose, 0) == npos) {
                if (blockStart + r < 1)
                    return stalled();
                readPos = blockStart + r - 1;
                first = false;
                continue;
            }
        }
        const std::size_t rowEnd = text.rfind(kRowClose);
        if (rowEnd == npos) {
            std::cerr << "Importer Aborted. Unredable VOTable MSG 4" << std::endl;
            return 2;
        }
        // The next block begins one byte before the last "</TR>" of this one,
        // so that a row cut by this block's end is read again whole.
        if (!reachedEnd) {
            if (blockStart + rowEnd < 1)
                return stalled();
            readPos = blockStart + rowEnd - 1;
        }
        if (!convertBlock(text, rowEnd, pass))
            return writeFailed();
        if (reachedEnd)
            break;
    }

    if (pass.taken != m_rowCount)
        std::cerr << "Importer write operation wrong. Invalid data can occuur" << std::endl;
    if (pass.pending) {
        m_rowsInChunk = pass.inChunk;
        if (!writeData(pass.fd))
            return writeFailed();
    }
    if (!fillMissingRows(pass.fd))
        return writeFailed();
    if (!data.commit())
        return 5;
    // The header comes last: a table whose data is not all there never has one.
    return writeHeaderOrRemove(m_rowCount, output, m_names, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

bool VOSourcenew::convertBlock(std::string_view text, std::size_t rowEnd, DataPass& pass)
{
    votable::ForwardFinder rowOpen(text, kRowOpen);
    votable::ForwardFinder cellOpen(text, kCellOpen);
    votable::ForwardFinder cellClose(text, kCellClose);
    // A chunk is flushed one row before the buffers are full (with room for
    // one row, at one).
    const uint64_t flushAt = std::max<uint64_t>(1, m_chunkRows - 1);
    std::size_t pos = 0;
    do {
        const std::size_t r = rowOpen.next(pos);
        if (r == npos || r > rowEnd || (pass.closingSeen && r >= pass.closingOffset))
            break;
        // The row count fixes where every column begins in the data file:
        // rows beyond it have no place there and are dropped.
        const bool store = pass.taken < m_rowCount;
        if (m_nColumns == 0)
            pos = r + kRowOpen.size();
        // The cells are searched from the end of the previous cell, not from
        // the row's own tag: a row always takes m_nColumns cells.
        for (std::size_t c = 0; c < m_nColumns; ++c) {
            const std::size_t f = cellOpen.next(pos);
            const std::size_t g = cellClose.next(pos);
            if (f == npos || g == npos) {
                // The text ends inside this row: its remaining cells are missing.
                if (store) {
                    for (; c < m_nColumns; ++c)
                        m_columns[c][pass.inChunk] = missingValue;
                    pass.pending = true;
                }
                pos = text.size();
                break;
            }
            // A "</TD>" before the next "<TD>" closes a cell whose opening tag
            // carries attributes: the cell text then runs to the end of the
            // text and is no number.
            const std::string_view cell =
                g >= f + kCellOpen.size() ? text.substr(f + 4, g - f - 4) : text.substr(f + 4);
            if (store) {
                const char* const cellEnd = cell.data() + cell.size();
                m_columns[c][pass.inChunk] = isNumberWord(cell.data(), cellEnd)
                                                 ? numberWordValue(cell.data(), cellEnd)
                                                 : textValue;
                pass.pending = true;
            }
            pos = g + 4;
        }
        ++pass.taken;
        if (store && ++pass.inChunk == flushAt) {
            m_rowsInChunk = pass.inChunk;
            if (!writeData(pass.fd))
                return false;
            pass.inChunk = 0;
            pass.pending = false;
        }
    } while (pos < rowEnd);
    return true;
}

bool VOSourcenew::writeData(int fd)
{
    for (std::size_t c = 0; c < m_nColumns; ++c) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        swapFloatsInPlace(m_columns[c], m_rowsInChunk);
#endif
        const uint64_t target = (c * m_rowCount + m_rowsWritten) * 4;
        if (!writeAt(fd, m_columns[c], m_rowsInChunk * 4, static_cast<off_t>(target)))
            return false;
    }
    m_rowsWritten += m_rowsInChunk;
    return true;
}

bool VOSourcenew::fillMissingRows(int fd)
{
    // Rows counted but not found in the data pass: their cells are missing.
    if (m_nColumns == 0)
        return true;
    while (m_rowsWritten < m_rowCount) {
        m_rowsInChunk = std::min(m_chunkRows, m_rowCount - m_rowsWritten);
        for (float* column : m_columns)
            std::fill(column, column + m_rowsInChunk, missingValue);
        if (!writeData(fd))
            return false;
    }
    return true;
}
