#ifndef QUARNO_QSVISUALOP_H
#define QUARNO_QSVISUALOP_H

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LargePages.h"
#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class QSTable;

// visualop: one small table for the viewer from columns of up to 101 tables
// of equal row count, named in a list file. Each column is cut down to at
// most `size` rows by stratified sampling, one row drawn per stratum; every
// column repeats the same draws, so the output rows stay aligned. Beside the
// table a text file lists the tables used.
class QSVisualOp : public QSTableOp {
public:
    QSVisualOp();
    ~QSVisualOp();

    bool execute() override;
    void printHelp() override;

private:
    static const int kTableNumbers = 101;

    // Takes the pairs of the list file into the per-table column lists.
    // false after one message.
    bool readList(std::istream& list, const std::string& listPath);
    bool allocatefArray();
    // Fills output array outColumn from one input column; returns the rows
    // drawn, or -1 after one message.
    int64_t sampleColumn(QSTable& table, uint32_t column, uint32_t outColumn);

    // Tables that contribute columns, by path exactly as listed: the
    // byte-wise order of the paths is the output's column order.
    std::map<std::string, int32_t> tableNumbers;
    std::map<std::string, std::unique_ptr<QSTable>> openTables;
    std::vector<uint32_t> columnLists[kTableNumbers];
    std::vector<std::string> columnNames[kTableNumbers];
    uint32_t sampleSize = 8000000;   // rows wanted per output column
    uint32_t outColumnCount = 0;     // selected columns, at least 3
    uint64_t inputRows = 0;          // shared by all listed tables
    uint64_t chunkRows = 0;          // rows per read
    std::vector<ValueArray> outArrays; // sampleSize values each
    ChunkBuffers chunkBuffer;        // one buffer of chunkRows values
};

} // namespace quarno

#endif
