/*
 * Joins the tables named in a list file into one new table, their rows stacked in list order. The
 * run first opens the listed tables and settles column names and total row count, then picks and
 * checks the output name, and only then creates the output and copies values column by column.
 * That order matters: the output is set up with its full row count before any value is written,
 * and a mismatch among the inputs ends the run before any output exists.
 */
#include "QSAppendOp.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "OperationSupport.h"
#include "QSTable.h"
#include "TableListFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsappendop: ";

// The list file's path: filelist (echoed on standard output as it is), else
// file; "" after the message when neither gives one.
std::string listFileName(const QSTableOp& op)
{
    const bool fromFilelist = op.isParameterPresent("filelist");
    // When both options are present filelist wins, and file is not consulted even if filelist
    // turns out to have no usable value.
    const std::string key = fromFilelist ? "filelist" : "file";
    if (fromFilelist)
        std::cout << op.getParameterAsString("filelist") << std::flush;
    if (isOptionMissing(op, key)) {
        std::cerr << kPrefix << "No file with table list is given" << std::endl;
        return std::string();
    }
    return op.getParameterAsString(key);
}

} // namespace

bool QSAppendOp::execute()
{
    const std::string listPath = listFileName(*this);
    if (listPath.empty())
        return false;
    std::vector<std::string> words;
    if (!readListWords(listPath, words))
        return false;

    // The tables that exist, in list order (one listed twice occurs twice);
    // the first fixes the column count and names.
    std::vector<std::unique_ptr<QSTable>> sources;
    std::vector<QSTable*> inputs;
    std::vector<std::string> names;
    uint32_t columns = 0;
    uint64_t totalRows = 0;
    for (const std::string& word : words) {
        const std::string path = withBinSuffix(word);
        auto table = std::make_unique<QSTable>(path, "", "");
        // A volume only draws a warning here; it still takes part in the append.
        if (table->getIsVolume())
            std::cerr << path << " warning has a geometry" << std::endl;
        if (!table->tableExist())
            continue;
        // Tests for the first table kept, not the first word of the list: if the first listed
        // table does not exist, the second one sets the columns. Later tables must match the count
        // only; their column names are not compared.
        if (sources.empty()) {
            columns = table->getNumberOfColumns();
            for (uint32_t c = 0; c < columns; ++c)
                names.push_back(table->getColName(c));
        } else if (columns > 0 && table->getNumberOfColumns() != columns) {
            std::cerr << kPrefix << "different number of columns in " << path << std::endl;
            return false;
        }
        totalRows += table->getNumberOfRows();
        // The raw pointer is taken before the move, which leaves table null. It stays valid when
        // sources grows, because the vector moves the owning pointers and not the tables
        // themselves.
        inputs.push_back(table.get());
        sources.push_back(std::move(table));
    }

    // Only an empty out gives the default name: "unknown" names unknown.bin.
    std::string outName = getParameterAsString("out");
    if (outName.empty()) {
        // The default name is built from the first table kept, so it needs at least one. With an
        // explicit name the run goes on even without tables, with zero columns and zero rows.
        if (sources.empty()) {
            std::cerr << kPrefix << "None of the tables listed in " << listPath
                      << " exists, and no --out name is given. Operation aborted." << std::endl;
            return false;
        }
        outName = stampedOutputName(sources.front()->getLocator(), "_merge_");
    }
    outName = withBinSuffix(outName);
    // Both checks compare the name with its suffix already added, the one that will be written.
    // They come before the output is created because the inputs are still read during the copy.
    if (outputNamesAnInput(kPrefix, outName, inputs) ||
        outputNamesFile(kPrefix, outName, listPath, "table list file"))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;

    // Volumes are appended as plain rows: the joined rows fill no grid.
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), totalRows, names);
    if (!output.writeTable())
        return false;

    uint64_t rowsPerChunk = std::min<uint64_t>(totalRows, static_cast<uint64_t>(getMaxNumberInt()));
    CopyBuffer buffer;
    if (!buffer.allocate(*this, rowsPerChunk))
        return false;

    // Output column c holds column c of every table, one after the other.
    for (uint32_t c = 0; c < columns; ++c) {
        // Output row at which the current table starts, counted afresh for each column. With
        // tables of 5 and 3 rows it is 0, then 5, so row 2 of the second table lands in output row
        // 7.
        uint64_t outRow = 0;
        for (const auto& table : sources) {
            const bool copied = forEachChunk(
                table->getNumberOfRows(), rowsPerChunk, [&](uint64_t from, uint64_t to) {
                    return copyRows(*table, c, from, to, output, c, outRow + from, buffer.values());
                });
            if (!copied)
                return false;
            outRow += table->getNumberOfRows();
        }
    }
    // Reached only when every column of every table was copied; each earlier failure returns
    // without committing.
    return outputs.commit();
}

void QSAppendOp::printHelp()
{
    std::cout << "Create e new table appending  data from a list of existing tables\n"
              << "Append Filter can append  up to 100 tables with the same number of Columns\n"
              << "\n"
              << "Usage: QuarnoFilters --op append [--out filename_out.bin] [--history] "
                 "[--historyfile filename.xml] [--help] [--file] table_list\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "Example: QuarnoFilters --op append  --out out_table.bin --file table_list.txt\n"
              << "\n"
              << "tab_list.txt is a file that contain a list of a valid table name. The .bin "
                 "extension is automatically added if the listed filename does not contain it\n"
              << "The filter produce a new table (out_table.bin and out_table.bin.head). The "
                 "column name are copied from the first table. An error is given if tables "
                 "contain different number of columns.\n"
              << "Note:\n"
              << "--out Name of the new table. Default name is given.\n"
              << "--file an ascii file with a valid list of tables\n"
              << "--help produce this output " << std::endl;
}

} // namespace quarno
