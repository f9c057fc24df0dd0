#ifndef QUARNO_QSTABLE_H
#define QUARNO_QSTABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "QSObject.h"

namespace quarno {

// One QBT table: a float32 data file stored column after column, and a text
// header "<locator>.head" beside it. No file is held open between calls.
//
// Column operations return a count (>= 0) on success and on failure:
//   -2  the data file cannot be opened, read or written
//   -3  the request exceeds its row limit, or its row range is reversed
//   -4  (single-column getColumn) bad toRow or column index
class QSTable : public QSObject {
public:
    static constexpr uint64_t kMaxSingleColumnRows = 1000000000ULL;
    static constexpr uint64_t kMaxRowsPerRequest = 250000000ULL;

    QSTable();
    // Opens an existing table: sets the locator, reads the header and checks
    // that the data file opens. Callers ask tableExist() afterwards.
    QSTable(std::string locator, std::string name, std::string description);

    void setLocator(std::string path);
    bool readHeader();
    bool writeHeader();
    bool setType(std::string word);
    bool setEndiannes(std::string word);
    bool addCol(std::string name);
    std::string getColName(uint32_t index);
    void setColName(uint32_t index, std::string name);
    int32_t getColId(std::string name);
    void printSelf() override;

    bool tableExist() const { return exists; }
    std::string getLocator() const { return locator; }
    std::string getType() const { return type; }
    std::string getEndiannes() const { return endiannes; }
    uint32_t getNumberOfColumns() const { return numberOfColumns; }
    uint64_t getNumberOfRows() const { return numberOfRows; }
    void setNumberOfRows(uint64_t rows) { numberOfRows = rows; }
    bool getIsVolume() const { return isVolume; }
    void setIsVolume(bool flag) { isVolume = flag; }
    // Both pointers stay valid as long as the object lives.
    uint32_t* getCellNumber() { return cellNumber; }
    float* getCellSize() { return cellSize; }
    void setCellNumber(uint32_t x, uint32_t y, uint32_t z);
    void setCellSize(float x, float y, float z);

    // Data file at full size, all zeros (sparse where the file system allows).
    bool createTable();
    // Data file from numberOfColumns arrays of numberOfRows values each.
    bool createTable(float** data);
    // Header only; the data file is filled later with putColumn.
    bool writeTable();
    // Header and data file.
    bool writeTable(float** data);

    // One column, rows fromRow..toRow (fromRow < 0 means 0, toRow -1 means last).
    int32_t getColumn(int32_t column, float* data, int32_t fromRow, int32_t toRow);
    // Several columns over one row range, into one array per listed column.
    int32_t getColumn(const uint32_t* columns, uint32_t nColumns, uint64_t fromRow,
                      uint64_t toRow, float** data);
    // Several columns at a list of rows; slot j of each array is row list entry j.
    int32_t getColumnList(const uint32_t* columns, uint32_t nColumns, const uint64_t* rows,
                          int32_t nRows, float** data);
    int32_t putColumn(const uint32_t* columns, uint32_t nColumns, uint64_t fromRow,
                      uint64_t toRow, float** data);
    int32_t putColumnList(const uint32_t* columns, uint32_t nColumns, const uint64_t* rows,
                          int32_t nRows, float** data);

private:
    bool needsSwap() const;

    std::string locator;
    std::string endiannes = "unknown";
    std::string type = "unknown";
    std::vector<std::string> colNames;
    uint32_t numberOfColumns = 0;
    uint64_t numberOfRows = 0;
    bool exists = false;
    bool isVolume = false;
    uint32_t cellNumber[3] = {0, 0, 0};
    float cellSize[3] = {0, 0, 0};
};

} // namespace quarno

#endif
