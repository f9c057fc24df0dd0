/*
 * Copies a subset of the first input table's columns, all rows included, into a new table. The
 * listed names are first turned into a set of column numbers, either the ones to keep or, with
 * delete, the ones to leave out. The set then fixes the header, which is written before any
 * values, and the copy runs one column at a time through a single chunk buffer. The outputs are
 * committed only after the last column is complete.
 */
#include "QSSelectColumnsOp.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "OperationSupport.h"
#include "QSTable.h"
#include "TableListFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsselectcolumnsop: ";

// The input columns to keep, and the listed names that matched, run
// together for the default output name ("NO" first with delete).
struct ColumnChoice {
    // Being a set, it drops repeats and sorts: the output follows the input's column order, not
    // the order of the list.
    std::set<uint32_t> columns;
    std::string nameText;
};

// For columns X, Y, Z and the list "Z X" this keeps 0 and 2 with the text "ZX"; with exclude it
// starts from all three, erases those two, and keeps 1 with the text "NOZX".
ColumnChoice chooseColumns(QSTable& input, const std::string& list, const std::string& role,
                           bool exclude)
{
    ColumnChoice choice;
    if (exclude) {
        choice.nameText = "NO";
        for (uint32_t c = 0; c < input.getNumberOfColumns(); ++c)
            choice.columns.insert(c);
    }
    for (const ListedColumn& column : findListedColumns(input, list, role)) {
        choice.nameText += column.name;
        if (exclude)
            choice.columns.erase(column.id);
        else
            choice.columns.insert(column.id);
    }
    return choice;
}

} // namespace

bool QSSelectColumnsOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    // When both options are present, field wins and list is not looked at.
    const std::string listKey = isParameterPresent("field") ? "field" : "list";
    if (isOptionMissing(*this, listKey)) {
        std::cerr << kPrefix << "No list of fileds is given" << std::endl;
        return false;
    }
    const ColumnChoice choice =
        chooseColumns(*input, getParameterAsString(listKey), "--" + listKey,
                      isParameterPresent("delete"));

    // Only an empty out gives the default name: "unknown" names unknown.bin.
    std::string outName = getParameterAsString("out");
    if (outName.empty()) {
        const std::string locator = input->getLocator();
        // Drops the four characters of an extension: in.bin with the text "XY" becomes
        // in_selcols_XY.bin. The length test keeps the unsigned subtraction from wrapping on a
        // shorter locator.
        const std::string base = locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
        outName = base + "_selcols_" + choice.nameText + ".bin";
    }
    // The suffix comes first, so that the comparison with the inputs sees the final name.
    outName = withBinSuffix(outName);
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;

    const uint64_t rows = input->getNumberOfRows();
    // Just one column is held at a time, so the chunk may use the whole limit without dividing it
    // by the number of columns.
    uint64_t rowsPerChunk = std::min<uint64_t>(rows, static_cast<uint64_t>(getMaxNumberInt()));
    CopyBuffer buffer;
    if (!buffer.allocate(*this, rowsPerChunk))
        return false;

    std::vector<std::string> names;
    for (uint32_t c : choice.columns)
        names.push_back(input->getColName(c));
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), rows, names, input);
    if (!output.writeTable())
        return false;

    // The set iterates in ascending order: output column k is the k-th kept
    // input column.
    uint32_t outColumn = 0;
    for (uint32_t c : choice.columns) {
        // Rows keep their numbers: from serves as the first row in both the input and the output.
        const bool copied = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
            return copyRows(*input, c, from, to, output, outColumn, from, buffer.values());
        });
        if (!copied)
            return false;
        ++outColumn;
    }
    return outputs.commit();
}

void QSSelectColumnsOp::printHelp()
{
    std::cout << "Create e new table using (or exluding) one or more fields of a data table. The "
                 "default case produces output table including only listed fields.\n"
              << "\n"
              << "Usage: QuarnoFilters --op selcolumns --field parameters  [--delete][--out "
                 "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op selcolumns --field X Y --out filename_out.bin "
                 "--file inputFile.bin\n"
              << "Note:\n"
              << "--field Valid columns names of the input table.\n"
              << "--delete  Produce output table excluding only field listed in the --field "
                 "option.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
