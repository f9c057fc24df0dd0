/*
 * Scans a volume and writes a text line for each cell whose values pass a set of limits, giving
 * its coordinates and the chosen column values. execute checks the input and the options, merges
 * the tested and the reported columns into one read list, and only then sizes the buffers through
 * allocatefArray, which works from the column count and chunk length left in the members. The rows
 * pass chunk by chunk through the same buffers into a text file, and the output is committed only
 * after that file has closed without error.
 */
#include "QSVolLimitOp.h"

#include <algorithm>
#include <iostream>

#include "QSTable.h"
#include "TextFormat.h"

namespace quarno {

namespace {

const char* const kPrefix = "VolLimit. ";

} // namespace

bool QSVolLimitOp::allocatefArray()
{
    // A negative setting counts as zero, and the value is widened to 64 bits before it is doubled,
    // so a large setting cannot overflow.
    const uint64_t budget = 2 * static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    // Shares the budget among the columns: with a setting of 1000 and 5 columns, 1000 rows would
    // need 5000 values against a budget of 2000, so the chunk shrinks to 400 rows. The test for
    // zero columns also guards the division.
    if (loadedColumnCount > 0 && rowsPerChunk * loadedColumnCount > budget)
        rowsPerChunk = budget / loadedColumnCount;
    return fArray.allocate(*this, loadedColumnCount, rowsPerChunk, BackOffRule::TestFirst,
                           MIN_NUMBER_OF_ROW);
}

bool QSVolLimitOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << "VolLimitop: No input table is given" << std::endl;
        return false;
    }
    if (!input->getIsVolume()) {
        std::cerr << "VolLimit can be applied to volume only. Operation aborted" << std::endl;
        return false;
    }
    const uint32_t* cells = input->getCellNumber();
    const uint64_t nx = cells[0];
    const uint64_t ny = cells[1];
    // A zero along x or y would make a divisor of the row-to-cell arithmetic below zero.
    if (cells[0] == 0 || cells[1] == 0 || cells[2] == 0) {
        std::cerr << "VolLimit. Invalid volume: no cells along an axis. Operation aborted"
                  << std::endl;
        return false;
    }
    // Zero stands for no cap: the counter is raised before it is compared, so it starts at 1 and
    // does not match. A given numcells must therefore be at least 1.
    uint64_t cap = 0;
    if (isParameterPresent("numcells")) {
        const char* const badNumcells = "VolLimit. Invalid numcells. Operation aborted";
        const int32_t numcells = getParameterAsInt("numcells", badNumcells);
        if (numcells < 1) {
            std::cerr << badNumcells << std::endl;
            return false;
        }
        cap = static_cast<uint64_t>(numcells);
    }
    outputColumns.clear();
    if (isOptionMissing(*this, "field")) {
        for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c)
            outputColumns.push_back(c);
    } else {
        for (const ListedColumn& column :
             findListedColumns(*input, getParameterAsString("field"), "--field"))
            outputColumns.push_back(column.id);
        if (outputColumns.empty()) {
            std::cerr << "VolLimit. Invalid field. Operation aborted" << std::endl;
            return false;
        }
    }
    const LimitMode mode = limitModeFromOption(getParameterAsString("operator"));
    if (isOptionMissing(*this, "limits")) {
        std::cerr << "VolLimitop: No file with field limits is given" << std::endl;
        return false;
    }
    // A file without a usable record fails here, after the reader's line.
    if (!parseLimitsFile(getParameterAsString("limits"), *input, limitList,
                         "VolLimit. Invalid limits are given."))
        return false;

    // Only the columns that the limits test or the listing reports are
    // read; every other slot of the column table stays null.
    std::vector<uint32_t> loaded = limitColumns(limitList);
    loaded.insert(loaded.end(), outputColumns.begin(), outputColumns.end());
    // unique removes only neighbouring duplicates, so the ids are sorted first. Limits on column 3
    // with reported columns 3 and 1 give {1, 3}, and column 3 is read once.
    std::sort(loaded.begin(), loaded.end());
    loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
    loadedColumnCount = static_cast<uint32_t>(loaded.size());
    const uint64_t rows = input->getNumberOfRows();
    rowsPerChunk = std::min(rows, static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0)));
    if (!allocatefArray()) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }
    // Indexed by table column id, not by buffer position: for loaded = {1, 3}, slot 1 points to
    // buffer 0 and slot 3 to buffer 1. The pointers are taken after the allocation and serve the
    // whole run, because each chunk refills the same buffers.
    std::vector<const float*> byColumn(input->getNumberOfColumns(), nullptr);
    for (uint32_t i = 0; i < loadedColumnCount; ++i)
        byColumn[loaded[i]] = fArray[i];

    const std::string outName =
        isOptionMissing(*this, "out")
            ? [&] {
                  const std::string locator = input->getLocator();
                  // Drops the last four characters, so run.bin becomes run_VolLimit_ plus the time
                  // stamp; a shorter locator leaves the base empty.
                  const std::string base =
                      locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
                  return base + "_VolLimit_" + timeStamp() + ".txt";
              }()
            : getParameterAsString("out");
    // Must come before the file is created, as the listing would otherwise replace data this run
    // still has to read.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        outputNamesFile(kPrefix, outName, getParameterAsString("limits"), "limits file"))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addFile(outName))
        return false;
    BufferedFileWriter file;
    if (!file.create(outputs.writePath(outName))) {
        std::cerr << "VolLimit. Cannot create output file " << outName << ". Operation aborted"
                  << std::endl;
        return false;
    }

    file.append("X  Y  Z  ");
    for (uint32_t c : outputColumns) {
        file.append(input->getColName(c));
        file.append(' ');
    }
    file.append('\n');

    // Cell (i, j, k) is row i + j·nx + k·nx·ny.
    const uint64_t planeSize = nx * ny;
    uint64_t written = 0;
    bool capReached = false;
    const bool read = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        // Both bounds are inclusive: rows 0 to 99 make 100.
        const uint64_t count = to - from + 1;
        if (input->getColumn(loaded.data(), loadedColumnCount, from, to, fArray.data()) !=
            static_cast<int32_t>(count))
            return false;
        for (uint64_t r = 0; r < count; ++r) {
            if (!passesLimits(limitList, mode, byColumn.data(), r))
                continue;
            // r counts within the chunk and indexes the buffers; the coordinates need the row
            // number in the whole table. With nx = 4 and ny = 3, row 17 gives k = 1, j = 1 and i =
            // 1, listed as 2 2 2.
            const uint64_t cell = from + r;
            const uint64_t k = cell / planeSize;
            const uint64_t j = (cell - k * planeSize) / nx;
            const uint64_t i = cell - k * planeSize - j * nx;
            file.appendUnsigned(i + 1);
            file.append(' ');
            file.appendUnsigned(j + 1);
            file.append(' ');
            file.appendUnsigned(k + 1);
            file.append(' ');
            for (uint32_t c : outputColumns) {
                file.appendGeneral(byColumn[c][r], 6, 0);
                file.append(' ');
            }
            file.append('\n');
            // Returning false is the way to stop the chunk loop early, so the flag records that
            // this stop is a success.
            if (++written == cap) {
                capReached = true;
                return false;
            }
        }
        return true;
    });
    // A false result has two causes: a full listing, which still has to be closed and committed,
    // and a failed or short read, which ends the run without a commit.
    if (!read && !capReached)
        return false;
    if (!file.close()) {
        std::cerr << "VolLimit. Cannot write output file " << outName << ". Operation aborted"
                  << std::endl;
        return false;
    }
    return outputs.commit();
}

void QSVolLimitOp::printHelp()
{
    std::cout << "Produce an ascii file with the list of the volume cells and their values that "
                 "satisfy the given limits.\n"
              << "\n"
              << "Usage: QuarnoFilters --op showvol [--field columns_list] --limits "
                 "filename_limits [--operator AND/OR] [--numcells number] [--out "
                 "filename_out.txt] [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op showvol --field rho T --limits limitsfile.txt "
                 "--operator AND --numcells 100 --out filename_out.txt --file inputFile.bin\n"
              << "Note:\n"
              << "--field valid columns name list to be reported in the output file. Default all "
                 "columns.\n"
              << "--limits A file that has three columns: a valid column name and an interval "
                 "that indicate the  limits.\n"
              << "--operator Limits on all field listed in --limits option file are combined by "
                 "default with logic AND operator. If this option is given with OR value the "
                 "field limits are combined with logic OR operator \n"
              << "--numcells Maximum number of cells to be reported.\n"
              << "--out Output ascii filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
