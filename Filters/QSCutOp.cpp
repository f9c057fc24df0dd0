/*
 * Streams the whole table through memory in chunks and overwrites chosen cells on the way.
 * execute() settles the columns, the threshold, the limits and the output name before it allocates
 * buffers or registers an output, so a bad option ends the run early. For each chunk it loads all
 * columns, asks selectPassingRows() for the positions of the rows that meet the limits, stores the
 * threshold there and writes the chunk to the same row range of the output. The cut columns and
 * the columns tested by the limits are independent of each other and may overlap.
 */
#include "QSCutOp.h"

#include <iostream>
#include <sstream>

#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsCutop: ";

// The columns named by the field option, in its order; every column when it
// is missing. Names that are no column are skipped.
std::vector<uint32_t> chooseCutColumns(const QSTableOp& op, QSTable& input)
{
    std::vector<uint32_t> columns;
    // A missing option and an option without a valid name differ: the first selects every column,
    // the second gives an empty list, which execute() refuses.
    if (isOptionMissing(op, "field")) {
        for (uint32_t c = 0; c < input.getNumberOfColumns(); ++c)
            columns.push_back(c);
        return columns;
    }
    for (const ListedColumn& column :
         findListedColumns(input, op.getParameterAsString("field"), "--field"))
        columns.push_back(column.id);
    return columns;
}

} // namespace

bool QSCutOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    cutColumns = chooseCutColumns(*this, *input);
    if (cutColumns.empty()) {
        std::cerr << "Cut. Invalid fields. Operation aborted" << std::endl;
        return false;
    }
    const float threshold =
        isParameterPresent("threshold") ? getParameterAsFloat("threshold") : 0.0f;
    const LimitMode mode = limitModeFromOption(getParameterAsString("operator"));
    if (isOptionMissing(*this, "limits")) {
        std::cerr << kPrefix << "No file with field limits is given" << std::endl;
        return false;
    }
    // A file without a usable record fails here, after the reader's line.
    if (!parseLimitsFile(getParameterAsString("limits"), *input, limitsList,
                         "Cut. Invalid limits are given."))
        return false;
    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_Cut_")
                                    : withBinSuffix(getParameterAsString("out"));
    // The run reads both the input table and the limits file, so an output that would take the
    // place of either is refused before anything is written.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        outputNamesFile(kPrefix, outName, getParameterAsString("limits"), "limits file"))
        return false;

    const uint64_t rows = input->getNumberOfRows();
    // Every column is loaded, not just the cut ones, because the output carries them all and a
    // limit may test a column that is not cut.
    columnCount = input->getNumberOfColumns();
    if (!allocateSelectionChunk(*this, rows, columnCount, chunkRows, fArray, passing))
        return false;

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columnCount; ++c)
        names.push_back(input->getColName(c));
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), rows, names, input);
    // The identity list makes buffer c hold table column c. Thanks to that, the column ids in
    // cutColumns index fArray directly, and the same list serves for reading and writing.
    std::vector<uint32_t> colList(columnCount);
    for (uint32_t c = 0; c < columnCount; ++c)
        colList[c] = c;
    // Both ends of the range are inclusive, so rows 200 to 299 are a chunk of 100. A read or write
    // that returns another count fails the chunk.
    const auto cutChunk = [&](uint64_t from, uint64_t to) {
        const uint32_t chunk = static_cast<uint32_t>(to - from + 1);
        if (input->getColumn(colList.data(), columnCount, from, to, fArray.data()) !=
            static_cast<int32_t>(chunk))
            return false;
        // Every row is tested before any cell is cut, so a cut column's new
        // value never decides whether a row passes.
        const uint32_t n = selectPassingRows(limitsList, mode, fArray.data(), chunk, passing.get());
        // Positions count from the start of the chunk, not of the table. If a column holds 1, 7,
        // 3, its limits are 2 to 8 and the threshold is 0, the positions are 1 and 2 and the
        // column becomes 1, 0, 0. A column listed twice just receives the same value again.
        const uint32_t* positions = passing.get();
        for (uint32_t c : cutColumns) {
            float* values = fArray[c];
            for (uint32_t k = 0; k < n; ++k)
                values[positions[k]] = threshold;
        }
        // No row is added or removed, so the chunk goes back to the row numbers it was read from.
        return output.putColumn(colList.data(), columnCount, from, to, fArray.data()) ==
               static_cast<int32_t>(chunk);
    };
    const auto cutRows = [&] { return forEachChunk(rows, chunkRows, cutChunk); };
    if (!writeTableDataFirst(kPrefix, output, cutRows))
        return false;
    // Reached only when the table was written without an error; the failure paths above return
    // without committing.
    return outputs.commit();
}

void QSCutOp::printHelp()
{
    std::cout << "It fixes to a given value fields where a condition is satisfied.\n"
              << "\n"
              << "Usage: QuarnoFilters --op cut  [--field columns_list] --limits filename_limits "
                 "[--threshold value] [--operator AND/OR] [--out filename_out.bin] [--history] "
                 "[--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op cut --field A B C --limits limitsfile.txt "
                 "--operator AND --out filename_out.bin --threshold 1.0 --file inputFile.bin\n"
              << "\n"
              << "The command produces a new table (filename_out.bin and filename_out.bin.head) "
                 "that contains all the data points and columns of the inputFile table. In any "
                 "row  of the input table where limits are satisfied, the fields A B and C wil be "
                 "changed with the threshold value 1.0. Other fields will be not changed.\n"
              << "\n"
              << "Note:\n"
              << "--limits A file that has three columns: a valid column name and an interval "
                 "that indicate the  limits.\n"
              << "--field valid columns name list to be reported in the new table that will be "
                 "cut with the threshold. Default all columns will be cutted\n"
              << "--threshold. Value to be used to cut data. Default value is 0.0\n"
              << "--operator Limits on all field listed in --limits option file are combined by "
                 "default with logic AND operator. If this option is given with OR value the "
                 "field limits are combined with logic OR operator \n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
