#ifndef QUARNO_VOSOURCENEW_H
#define QUARNO_VOSOURCENEW_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AbstractSource.h"

namespace quarno {

// Reader of the format words "votable" and "votablefast": turns the first
// TABLEDATA table of a VOTable file into one QBT table, one float32 column
// for every FIELD met before the table data, one row for every TR element.
//
// readHeader finds the root element and the FIELD names by a word scan,
// finds where the table data begins and ends, and counts its rows; readData
// reads the table data again in blocks, converts the cells and writes the
// column-major data file chunk by chunk at the places the row count fixes,
// then the header. A failed readData removes the data file and writes no
// header. The table depends on the file alone, never on the block size.
//
// Cells: a number (whitespace around it allowed) gives its float32 value;
// NaN, Inf, +Inf, -Inf and Infinity in any letter case give those values; an
// empty, blank, self-closing or absent cell gives the missing value; any
// other text gives the text value. Cells beyond the FIELDs are dropped.
//
// Refused: a file without a VOTABLE root element near its start, a first
// table in BINARY, BINARY2 or FITS serialisation, table data without
// "</TABLEDATA>" or without any "</TR>", a row longer than MAX_ROW_BYTES.
class VOSourcenew : public AbstractSource {
public:
    // Largest column-buffer capacity, in rows.
    static const int MAX_NUMBER_INT = 250000000;
    // Bytes of every block read: a smaller file is read in one block.
    static const int BLOCK_BYTES = 200000000;
    // Longest row, from its "<TR" to the next one; a row is held whole.
    static const int MAX_ROW_BYTES = 200000000;
    // float32 values all column buffers together may hold (200 MB); the
    // capacity backs off from the row count until the buffers fit.
    static constexpr uint64_t COLUMN_BUDGET_VALUES = 50000000;

    VOSourcenew();
    ~VOSourcenew() override;
    VOSourcenew(const VOSourcenew&) = delete;
    VOSourcenew& operator=(const VOSourcenew&) = delete;

    // 0 when the column names and the row count were found and the column
    // buffers allocated; 1 on failure.
    int readHeader() override;
    // 0 when the table was written; 1 when readHeader failed or the input
    // cannot be read, 2 for malformed table data, 5 when the data file cannot
    // be written.
    int readData() override;

    // Whether a cell's text counts as a number.
    static bool is_number(const std::string& text);

    // Bytes per block read in place of BLOCK_BYTES (at least 1; reads take
    // at least 64 bytes); lets tests put tags across block boundaries with
    // small files.
    void setBlockBytes(std::size_t bytes) { m_bufferSize = bytes > 0 ? bytes : 1; }
    // Budget of the column buffers in place of COLUMN_BUDGET_VALUES.
    void setColumnBudget(uint64_t values) { m_columnBudget = values; }

    const std::vector<std::string>& names() const { return m_names; }
    uint64_t rowCount() const { return m_rowCount; }
    // Capacity of each column buffer in rows (0 before readHeader).
    uint64_t bufferRows() const { return m_chunkRows; }

private:
    struct DataPass;

    int scanHeader();
    // Finds the table data after the "<TABLEDATA>" of the word that begins
    // at wordBegin and counts its rows; false after a read error (errno).
    bool scanTableData(int fd, uint64_t wordBegin);
    bool allocateArray();
    int convertTable();
    // Takes one row, from its "<TR" to the next row's; false when a chunk
    // could not be written.
    bool takeRow(std::string_view row, DataPass& pass);
    float cellValue(std::string_view text) const;
    // Writes m_rowsInChunk rows of every column buffer at their places in
    // the data file fd.
    bool writeData(int fd);
    bool fillMissingRows(int fd);

    std::vector<std::string> m_names; // column names, in FIELD order
    std::unique_ptr<float[]> m_values; // storage of all column buffers
    std::vector<float*> m_columns;   // m_nColumns buffers of m_chunkRows values
    std::vector<char> m_buffer;      // receives each block read
    uint64_t m_tableStart = 0;       // offset just past "<TABLEDATA>"
    uint64_t m_tableEnd = 0;         // offset of the "</TABLEDATA>" after it
    bool m_tableClosed = false;      // that "</TABLEDATA>" was found
    bool m_rowClosed = false;        // the table data holds a "</TR>"
    uint64_t m_rowCount = 0;         // rows counted by readHeader: the table's rows
    uint64_t m_rowsWritten = 0;      // rows flushed to every column
    uint64_t m_chunkRows = 0;        // capacity of each column buffer
    uint64_t m_rowsInChunk = 0;      // rows of the chunk being flushed
    std::size_t m_nColumns = 0;      // the names found before the row count
    std::size_t m_bufferSize = BLOCK_BYTES; // bytes of every block read
    uint64_t m_columnBudget = COLUMN_BUDGET_VALUES;
    bool m_ready = false;            // readHeader succeeded: readData may run
};

} // namespace quarno

#endif
