// QS_QBTMetaData, QS_QBTPointers, QS_QBTAllColumn and QS_QBTPartialColumn:
// a QBT table's description, column statistics and values read into the
// host's memory through the table store.

#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiText.h"
#include "QSStatisticOp.h"
#include "QbtHeader.h"
#include "QSTable.h"
#include "RunGuard.h"
#include "quarno.h"

namespace quarno {
namespace {

const std::size_t kColumnNameWidth = 50;
const int kColumnStatistics = 4;

// Texts of the header that must fit a field of the record: cut to the
// field, with a warning, since the full text stays readable in the header.
void storeCut(char* field, std::size_t width, const std::string& text, const std::string& what)
{
    std::string stored = text;
    if (stored.size() >= width) {
        reportLine("QS_QBTMetaData: warning: " + what + " \"" + text + "\" is cut to " +
                   std::to_string(width - 1) + " characters");
        stored.resize(width - 1);
    }
    std::memcpy(field, stored.c_str(), stored.size() + 1);
}

// The table class has said what is wrong with the table; this line says
// that the call gives up on it.
bool tableFound(QSTable& table)
{
    if (table.tableExist())
        return true;
    reportLine("No valid input file table is provided");
    return false;
}

// The column names, one malloc'ed array of 50 characters each, as the host
// releases them with free(). Null when memory runs out.
char** allocateNames(QSTable& table, uint32_t columns)
{
    char** names = static_cast<char**>(std::calloc(columns > 0 ? columns : 1, sizeof(char*)));
    if (!names)
        return nullptr;
    for (uint32_t c = 0; c < columns; ++c) {
        names[c] = static_cast<char*>(std::malloc(kColumnNameWidth));
        if (!names[c]) {
            for (uint32_t k = 0; k < c; ++k)
                std::free(names[k]);
            std::free(names);
            return nullptr;
        }
        storeCut(names[c], kColumnNameWidth, table.getColName(c),
                 "the name of column " + std::to_string(c));
    }
    return names;
}

float** allocateRanges(const QSStatisticOp& statistics, uint32_t columns)
{
    float** ranges = static_cast<float**>(std::calloc(columns > 0 ? columns : 1, sizeof(float*)));
    if (!ranges)
        return nullptr;
    for (uint32_t c = 0; c < columns; ++c) {
        ranges[c] = static_cast<float*>(std::calloc(kColumnStatistics, sizeof(float)));
        if (!ranges[c]) {
            for (uint32_t k = 0; k < c; ++k)
                std::free(ranges[k]);
            std::free(ranges);
            return nullptr;
        }
        float* r = ranges[c];
        statistics.getRange(c, r[0], r[1], r[2], r[3]);
    }
    return ranges;
}

int readMetaData(TableMetaData* meta, int withRanges, const std::string& name)
{
    const std::string working = completeBinName(name);
    if (working.size() >= sizeof meta->fileName) {
        reportLine("QS_QBTMetaData: the table name " + working + " is longer than the " +
                   std::to_string(sizeof meta->fileName - 1) + " characters of fileName");
        return QS_NO_TABLE;
    }
    QSTable table(working, "", "");
    if (!tableFound(table))
        return QS_NO_TABLE;
    const uint32_t columns = table.getNumberOfColumns();

    storeCut(meta->type, sizeof meta->type, table.getType(), "the type word");
    std::memcpy(meta->fileName, working.c_str(), working.size() + 1);
    meta->nCols = static_cast<int>(columns);
    meta->nRows = table.getNumberOfRows();
    for (int axis = 0; axis < 3; ++axis) {
        meta->cellNumber[axis] = table.getCellNumber()[axis];
        meta->cellSize[axis] = table.getCellSize()[axis];
    }
    storeCut(meta->endianity, sizeof meta->endianity, table.getEndiannes(),
             "the byte-order word");
    char** names = allocateNames(table, columns);
    if (!names) {
        reportLine("QS_QBTMetaData: no memory for the names of " + std::to_string(columns) +
                   " columns");
        return QS_NO_STATISTICS;
    }
    meta->colNames = names;
    if (withRanges < 1)
        return 0;

    QSStatisticOp statistics;
    if (!statistics.addInput(&table))
        return QS_NO_TABLE;
    statistics.addParameter("silent", "");
    if (!statistics.run())
        return QS_NO_STATISTICS;
    float** ranges = allocateRanges(statistics, columns);
    if (!ranges) {
        reportLine("QS_QBTMetaData: no memory for the statistics of " +
                   std::to_string(columns) + " columns");
        return QS_NO_STATISTICS;
    }
    meta->ranges = ranges;
    return 0;
}

std::string tableFileName(const TableMetaData* meta)
{
    return fieldText(meta->fileName, sizeof meta->fileName);
}

// Runs a read on the table that meta names: 3 when it does not exist, 6 when
// the store refused the read.
template <class Read>
int readColumns(const TableMetaData* meta, const char* caller, Read read)
{
    try {
        QSTable table(tableFileName(meta), "", "");
        if (!tableFound(table))
            return QS_NO_TABLE;
        return read(table) < 0 ? QS_READ_REFUSED : 0;
    } catch (const std::exception& error) {
        reportLine(std::string(caller) + ": " + error.what());
    } catch (...) {
        reportLine(std::string(caller) + ": unexpected failure");
    }
    return QS_READ_REFUSED;
}

} // namespace
} // namespace quarno

using namespace quarno;

extern "C" int QS_QBTMetaData(TableMetaData* meta, int withRanges, const char* name)
{
    if (!argumentsGiven("QS_QBTMetaData", {{"record", meta}, {"name", name}}))
        return QS_NO_TABLE;
    try {
        return readMetaData(meta, withRanges, name);
    } catch (const std::exception& error) {
        reportLine(std::string("QS_QBTMetaData: ") + error.what());
    } catch (...) {
        reportLine("QS_QBTMetaData: unexpected failure");
    }
    return QS_NO_STATISTICS;
}

extern "C" int QS_QBTPointers(TableMetaData* meta, unsigned* columns, int count,
                              uint64_t fromRow, uint64_t toRow, float** buffers)
{
    if (!argumentsGiven("QS_QBTPointers", {{"record", meta}, {"columns", columns},
                                           {"buffers", buffers}}))
        return QS_READ_REFUSED;
    if (count < 0) {
        reportLine("QS_QBTPointers: invalid column count " + std::to_string(count));
        return QS_READ_REFUSED;
    }
    for (int c = 0; c < count; ++c) {
        const std::string buffer = "buffers[" + std::to_string(c) + "]";
        if (!argumentsGiven("QS_QBTPointers", {{buffer.c_str(), buffers[c]}}))
            return QS_READ_REFUSED;
    }
    return readColumns(meta, "QS_QBTPointers", [&](QSTable& table) {
        // Refused before any read: a buffer left as it was would pass for
        // values read.
        const uint32_t tableColumns = table.getNumberOfColumns();
        for (int c = 0; c < count; ++c)
            if (columns[c] >= tableColumns) {
                reportLine("QS_QBTPointers: Invalid Column Id: " + std::to_string(columns[c]) +
                           " (the table has " + std::to_string(tableColumns) +
                           " columns); nothing read");
                return -1;
            }
        return table.getColumn(columns, static_cast<uint32_t>(count), fromRow, toRow, buffers);
    });
}

extern "C" int QS_QBTAllColumn(TableMetaData* meta, int column, float* buffer)
{
    if (!argumentsGiven("QS_QBTAllColumn", {{"record", meta}, {"buffer", buffer}}))
        return QS_READ_REFUSED;
    return readColumns(meta, "QS_QBTAllColumn",
                       [&](QSTable& table) { return table.getColumn(column, buffer, -1, -1); });
}

extern "C" int QS_QBTPartialColumn(TableMetaData* meta, int column, float* buffer, int fromRow,
                                   int toRow)
{
    if (!argumentsGiven("QS_QBTPartialColumn", {{"record", meta}, {"buffer", buffer}}))
        return QS_READ_REFUSED;
    // A first row below 0 names no row. Read from row 0 instead, the values
    // would sit in the buffer away from where the host's row numbers put them.
    if (fromRow < 0) {
        reportLine("QS_QBTPartialColumn: invalid first row " + std::to_string(fromRow) +
                   "; nothing read");
        return QS_READ_REFUSED;
    }
    return readColumns(meta, "QS_QBTPartialColumn", [&](QSTable& table) {
        return table.getColumn(column, buffer, fromRow, toRow);
    });
}
