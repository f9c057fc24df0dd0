/*
 * Runs a small read demonstration on the first input table: its size and column names go to
 * standard output, and two blocks of values go to a text dump when a name is given. execute()
 * reads the leading rows with getColumn and a few scattered cells with getColumnList, both into
 * buffers laid out by column, and the helpers turn these into lines of fixed-width fields. A
 * failure after the dump is opened goes through one lambda that closes and removes the file.
 */
#include "QSExampleOp.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <vector>

#include "FileIO.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

void writeFields(std::ostream& out, const std::vector<std::string>& texts)
{
    // The width set by setw lasts for one insertion only, so it is set again for each field.
    for (const std::string& text : texts)
        out << std::setw(15) << text;
    out << '\n';
}

void writeValueRows(std::ostream& out, const std::vector<std::vector<float>>& columns,
                    std::size_t rows)
{
    // Values are stored by column but printed by row, so the row index drives the outer loop; each
    // column must hold at least rows values.
    for (std::size_t r = 0; r < rows; ++r) {
        for (const std::vector<float>& column : columns)
            out << std::setw(15) << column[r];
        out << '\n';
    }
}

} // namespace

bool QSExampleOp::execute()
{
    QSTable* table = tables.empty() ? nullptr : tables[0];
    if (!table)
        return false;
    const std::string dumpName = getParameterAsString("out");
    // Opening the dump truncates it: it must not be the table being dumped.
    if (!dumpName.empty() && outputNamesAnInput("qsexampleop: ", dumpName, tables))
        return false;
    std::ofstream dump(dumpName);
    // Without an out name the dump is simply not written.
    if (!dump && !dumpName.empty()) {
        std::cerr << "Cannot write the table dump " << dumpName << std::endl;
        return false;
    }
    // Closing comes first so that buffered text is flushed before the file is removed, not after.
    const auto fail = [&]() {
        dump.close();
        // A link stays and a device or pipe is never removed.
        if (!dumpName.empty())
            removeOutput(dumpName);
        return false;
    };
    const uint64_t rows = table->getNumberOfRows();
    const uint32_t columns = table->getNumberOfColumns();

    std::cout << "Rows in the table " << rows << '\n' << "Columns in the table " << columns << '\n';
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columns; ++c) {
        names.push_back(table->getColName(c));
        std::cout << names.back() << '\n';
    }
    std::cout << std::flush;

    // Without an out name the stream is in a failed state, so the insertions below do nothing
    // while both table reads still run.
    dump << std::left << std::setprecision(8);

    // First block: up to twenty leading rows of every column.
    const uint64_t firstRows = std::min<uint64_t>(20, rows);
    std::vector<std::vector<float>> block(columns, std::vector<float>(firstRows));
    std::vector<uint32_t> all(columns);
    std::vector<float*> buffers(columns);
    for (uint32_t c = 0; c < columns; ++c) {
        all[c] = c;
        buffers[c] = block[c].data();
    }
    if (firstRows > 0 && columns > 0 &&
        table->getColumn(all.data(), columns, 0, firstRows - 1, buffers.data()) < 0)
        return fail();
    writeFields(dump, names);
    writeValueRows(dump, block, firstRows);
    dump << "\n\n\n";

    // Second block: a list read of columns 0 and 2 (or 1) at rows 0, 1, last.
    std::vector<uint32_t> listColumns = {0, columns > 2 ? 2u : 1u};
    listColumns.resize(std::min<uint32_t>(2, columns));
    // With no rows, rows - 1 wraps around, but the resize then drops every entry. With two rows
    // the list 0, 1, 1 is cut to 0, 1, so the last row is not read twice.
    std::vector<uint64_t> listRows = {0, 1, rows - 1};
    listRows.resize(std::min<uint64_t>(3, rows));
    std::vector<std::vector<float>> picked(listColumns.size(), std::vector<float>(listRows.size()));
    std::vector<float*> pickedBuffers;
    std::vector<std::string> pickedNames;
    for (std::size_t i = 0; i < listColumns.size(); ++i) {
        pickedBuffers.push_back(picked[i].data());
        pickedNames.push_back(names[listColumns[i]]);
    }
    if (!listRows.empty() && !listColumns.empty() &&
        table->getColumnList(listColumns.data(), static_cast<uint32_t>(listColumns.size()),
                             listRows.data(), static_cast<int32_t>(listRows.size()),
                             pickedBuffers.data()) < 0)
        return fail();
    writeFields(dump, pickedNames);
    writeValueRows(dump, picked, listRows.size());
    dump.close();
    // Stream errors stay set, so this one test after the close also catches writes that failed
    // earlier.
    if (!dumpName.empty() && dump.fail()) {
        std::cerr << "Cannot write the table dump " << dumpName << std::endl;
        return fail();
    }
    return true;
}

} // namespace quarno
