#include "VOSourcenew.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include "ByteOrder.h"
#include "FileIO.h"
#include "ImportFiles.h"
#include "TextWords.h"
#include "VOTableScanner.h"

namespace quarno {

namespace {

using votable::findFrom;
const std::size_t npos = std::string_view::npos;

const std::string_view kRowClose = "</TR>";
const std::string_view kTableDataOpen = "<TABLEDATA>";
const std::string_view kTableDataClose = "</TABLEDATA>";

// Every read of the table data takes at least this many bytes, so that
// blocks that overlap by a tag's length still move forward.
const std::size_t kMinReadBytes = 64;
// Bytes kept from the end of a block with no row tag: a "<TR" cut there
// whose next character is not yet read.
const std::size_t kRowTagCarry = 3;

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

// Which serialisation other than TABLEDATA a word opens, or null.
const char* otherSerialisation(const votable::Word& word)
{
    if (word.has(votable::kBinary2Tag))
        return "BINARY2";
    if (word.has(votable::kBinaryTag))
        return "BINARY";
    if (word.has(votable::kFitsTag))
        return "FITS";
    return nullptr;
}

} // namespace

// The state of readData carried from block to block.
struct VOSourcenew::DataPass {
    int fd = -1;                   // the data file
    uint64_t inChunk = 0;          // rows in the column buffers
    uint64_t taken = 0;            // rows taken in all, those beyond the count too
    bool pending = false;          // the column buffers hold cells not yet written
    std::vector<std::string_view> cells; // the cell texts of the row being taken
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
    m_tableStart = m_tableEnd = 0;
    m_tableClosed = m_rowClosed = false;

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
        // The first table's data comes in a form this reader cannot take.
        if (const char* kind = otherSerialisation(word)) {
            std::cerr << "VOTable " << input << ": the table data is in " << kind
                      << " serialisation; only TABLEDATA can be imported. Importer Aborted."
                      << std::endl;
            return 1;
        }
        if (word.has(votable::kRootEndTag)) {
            std::cerr << "Invalid VOTable. Aborted." << std::endl;
            return 1;
        }
    }

    // The table data and its row count.
    m_nColumns = m_names.size();
    if (!scanTableData(in.fd(), word.begin()))
        return reportReadError(input, errno);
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

bool VOSourcenew::scanTableData(int fd, uint64_t wordBegin)
{
    const std::size_t readSize = std::max(m_bufferSize, kMinReadBytes);
    // Successive blocks overlap by a tag's length less one byte: a tag that
    // begins before a block's limit lies whole in the block, and one that
    // begins after it is found whole in the next block.
    const std::size_t overlap = kTableDataClose.size() - 1;

    // Start: just past the "<TABLEDATA>" that the word holds.
    uint64_t offset = wordBegin;
    for (bool found = false; !found;) {
        const int64_t got = votable::readBlock(fd, offset, readSize, m_buffer);
        if (got < 0)
            return false;
        const std::string_view text(m_buffer.data(), std::size_t(got));
        const std::size_t open = findFrom(text, kTableDataOpen, 0);
        if (open != npos) {
            m_tableStart = offset + open + kTableDataOpen.size();
            found = true;
        } else if (std::size_t(got) < readSize) {
            errno = EIO; // the word held it: the file changed under the scan
            return false;
        } else {
            offset += readSize - overlap;
        }
    }

    // End: the first "</TABLEDATA>" after the start; a NUL byte before it
    // leaves the table data unclosed. The rows are the "<TR" tags before it.
    m_rowCount = 0;
    offset = m_tableStart;
    for (;;) {
        const int64_t got = votable::readBlock(fd, offset, readSize, m_buffer);
        if (got < 0)
            return false;
        const bool last = std::size_t(got) < readSize;
        const std::size_t limit = last ? std::size_t(got) : std::size_t(got) - overlap;
        std::string_view text(m_buffer.data(), std::size_t(got));
        std::size_t close = findFrom(text, kTableDataClose, 0);
        if (close >= limit)
            close = npos;
        const void* nul = std::memchr(text.data(), '\0', std::min(limit, close));
        const bool ends = close != npos || nul;
        const std::size_t end =
            nul ? std::size_t(static_cast<const char*>(nul) - text.data()) : std::min(limit, close);
        if (ends)
            text = text.substr(0, end);
        for (std::size_t at = votable::findRowOpen(text, 0); at != npos && at < end;
             at = votable::findRowOpen(text, at + 1))
            ++m_rowCount;
        if (!m_rowClosed) {
            const std::size_t rowClose = findFrom(text, kRowClose, 0);
            m_rowClosed = rowClose != npos && rowClose < end;
        }
        if (ends || last) {
            m_tableClosed = close != npos && !nul;
            m_tableEnd = offset + end;
            return true;
        }
        offset += limit;
    }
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
    if (!m_tableClosed) {
        std::cerr << "Importer Aborted. Expected </TABLEDATA> not found" << std::endl;
        return 2;
    }
    if (!m_rowClosed) {
        std::cerr << "Importer Aborted. Unredable VOTable MSG 4" << std::endl;
        return 2;
    }
    PendingDataFile data;
    if (!data.create(output))
        return 5;
    InputFile in;
    if (!openInput(in, input))
        return 1;
    const auto writeFailed = []() {
        std::cerr << "Importer write operation Failed." << std::endl;
        return 5;
    };

    m_rowsWritten = 0;
    m_rowsInChunk = 0;
    DataPass pass;
    pass.fd = data.fd();
    pass.cells.resize(m_nColumns);
    // Each block begins at a row's "<TR" (the first at the table data's
    // start) and its rows are taken up to the last "<TR" it holds whole;
    // the row from there is read again at the start of the next block. A
    // row longer than a block doubles the block, up to MAX_ROW_BYTES.
    std::size_t readSize = std::max(m_bufferSize, kMinReadBytes);
    uint64_t offset = m_tableStart;
    while (offset < m_tableEnd) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<uint64_t>(readSize, m_tableEnd - offset));
        const int64_t got = votable::readBlock(in.fd(), offset, size, m_buffer);
        if (got < 0)
            return reportReadError(input, errno);
        if (std::size_t(got) != size) {
            std::cerr << "Cannot read input file " << input
                      << ": it ends before its table data does" << std::endl;
            return 1;
        }
        const bool reachesEnd = offset + size == m_tableEnd;
        const std::string_view text(m_buffer.data(), size);
        std::size_t row = votable::findRowOpen(text, 0);
        if (row == npos) {
            if (reachesEnd)
                break;
            offset += size - kRowTagCarry;
            continue;
        }
        for (;;) {
            const std::size_t next = votable::findRowOpen(text, row + 1);
            if (next == npos && !reachesEnd) {
                if (row == 0) {
                    if (readSize >= std::size_t(MAX_ROW_BYTES)) {
                        std::cerr << "VOTable " << input << ": the row at byte " << offset
                                  << " is longer than " << MAX_ROW_BYTES
                                  << " bytes. Importer Aborted." << std::endl;
                        return 2;
                    }
                    readSize = std::min(2 * readSize, std::size_t(MAX_ROW_BYTES));
                }
                offset += row;
                break;
            }
            const std::size_t rowEnd = next == npos ? size : next;
            if (!takeRow(text.substr(row, rowEnd - row), pass))
                return writeFailed();
            if (next == npos) {
                offset = m_tableEnd;
                break;
            }
            row = next;
        }
    }

    // The rows were counted by the same rules: only a file changed between
    // the passes can differ.
    if (pass.taken != m_rowCount)
        std::cerr << "Importer write operation wrong. Invalid data can occuur" << std::endl;
    if (pass.pending) {
        m_rowsInChunk = pass.inChunk;
        if (!writeData(pass.fd))
            return writeFailed();
    }
    if (!fillMissingRows(pass.fd))
        return writeFailed();
    if (!data.commit(m_names))
        return 5;
    // The header comes last: a table whose data is not all there never has one.
    return writeHeaderOrRemove(m_rowCount, output, m_names, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

bool VOSourcenew::takeRow(std::string_view row, DataPass& pass)
{
    // The row count fixes where every column begins in the data file: rows
    // beyond it (the file changed since it was counted) have no place there.
    const bool store = pass.taken < m_rowCount;
    ++pass.taken;
    if (!store)
        return true;
    const std::size_t found = votable::splitRow(row, pass.cells.data(), m_nColumns);
    for (std::size_t c = 0; c < m_nColumns; ++c)
        m_columns[c][pass.inChunk] = c < found ? cellValue(pass.cells[c]) : missingValue;
    pass.pending = true;
    // A chunk is flushed one row before the buffers are full (with room for
    // one row, at one).
    const uint64_t flushAt = std::max<uint64_t>(1, m_chunkRows - 1);
    if (++pass.inChunk == flushAt) {
        m_rowsInChunk = pass.inChunk;
        if (!writeData(pass.fd))
            return false;
        pass.inChunk = 0;
        pass.pending = false;
    }
    return true;
}

float VOSourcenew::cellValue(std::string_view text) const
{
    while (!text.empty() && votable::isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && votable::isXmlSpace(text.back()))
        text.remove_suffix(1);
    // An empty cell is how VOTable writes a null.
    if (text.empty())
        return missingValue;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (isNumberWord(begin, end))
        return numberWordValue(begin, end);
    float special = 0;
    return specialFloatWord(begin, end, special) ? special : textValue;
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

} // namespace quarno
