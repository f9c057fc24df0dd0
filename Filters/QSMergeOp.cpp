/*
 * Copies chosen columns of several tables side by side into one new table. The list file's path
 * and selector pairs are gathered in a map keyed by path, while an OutputShape follows the table
 * that decides the row count. Later steps walk that map in one fixed order, first for the column
 * names and then for the data, so a name and its values meet at the same column number. The list,
 * the output name and the buffer are checked before the header is written; the data follows column
 * by column in chunks, and the commit comes last.
 */
#include "QSMergeOp.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

#include "OperationSupport.h"
#include "QSTable.h"
#include "TableListFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsmergeop: ";

// Table numbers 0 to 100 exist; the output names them one higher.
const int32_t kTableNumbers = 101;

// One table that contributes columns: its number (in order of first
// contribution) and the input columns it gives, in output order.
struct Contribution {
    // Kept apart from the map position, because the two can differ: if the list names b.bin and
    // then a.bin, the columns of a.bin come first in the output but end in _tab_2.
    int32_t number = 0;
    std::unique_ptr<QSTable> table;
    std::vector<uint32_t> columns;
};

// The rows and volume geometry of the output, taken from the table that last
// set its row count.
struct OutputShape {
    uint64_t rows = 0;
    bool isVolume = false;
    uint32_t cells[3] = {0, 0, 0};
    float sizes[3] = {0, 0, 0};

    // Overwrites every field, so a table that is not a volume also clears the geometry left by an
    // earlier one.
    void takeFrom(QSTable& table)
    {
        rows = table.getNumberOfRows();
        isVolume = table.getIsVolume();
        for (int i = 0; i < 3; ++i) {
            cells[i] = isVolume ? table.getCellNumber()[i] : 0;
            sizes[i] = isVolume ? table.getCellSize()[i] : 0;
        }
    }
};

// The list file's path: filelist, else file; "" after the message when
// neither gives one.
std::string listFileName(const QSTableOp& op)
{
    std::string key = "filelist";
    if (!op.isParameterPresent(key)) {
        std::clog << "filelist:  isParameterPresent NOT given" << std::endl;
        key = "file";
    }
    if (isOptionMissing(op, key)) {
        std::cerr << kPrefix << "No file with table list is given" << std::endl;
        return std::string();
    }
    return op.getParameterAsString(key);
}

std::vector<uint32_t> allColumns(QSTable& table)
{
    std::vector<uint32_t> columns(table.getNumberOfColumns());
    for (uint32_t c = 0; c < columns.size(); ++c)
        columns[c] = c;
    return columns;
}

} // namespace

bool QSMergeOp::execute()
{
    const std::string listPath = listFileName(*this);
    if (listPath.empty())
        return false;
    // Only the exact text HUGE selects the largest row count; any other value means the smallest.
    const bool largest = getParameterAsString("size") == "HUGE";
    const float pad = getParameterAsFloat("pad");
    std::vector<std::string> words;
    if (!readListWords(listPath, words))
        return false;

    // Contributing tables by path: the map's byte-wise order of the paths is
    // the output's column order.
    std::map<std::string, Contribution> contributions;
    OutputShape shape;
    int32_t lastNumber = -1;
    // Words are taken in pairs, a path and its selector; a last path without a partner gets an
    // empty selector.
    for (std::size_t w = 0; w < words.size(); w += 2) {
        const std::string path = withBinSuffix(words[w]);
        const std::string selector = w + 1 < words.size() ? words[w + 1] : std::string();
        auto table = std::make_unique<QSTable>(path, "", "");
        // Skipped before the numbering below, so a path without a table uses up no number.
        if (!table->tableExist())
            continue;
        // "*" selects every column; any other selector names one.
        const int32_t id = selector == "*"
                               ? table->getColId(selector)
                               : findListedColumn(*table, selector, "the list file " + listPath);
        const auto known = contributions.find(path);
        if (known != contributions.end()) {
            std::vector<uint32_t>& columns = known->second.columns;
            // A repeated column is dropped, since a second copy would get the same output name.
            if (id >= 0) {
                if (std::find(columns.begin(), columns.end(), static_cast<uint32_t>(id)) ==
                    columns.end())
                    columns.push_back(static_cast<uint32_t>(id));
            } else if (selector == "*") {
                // Replaces the list instead of adding to it: with column 2 chosen earlier from a
                // table of three, the result is 0, 1, 2 and not 2, 0, 1.
                columns = allColumns(*table);
            }
            continue;
        }
        // A new table takes the next number even when it gives nothing.
        ++lastNumber;
        // The path is not stored here, so a later line with the same path counts as a new table
        // and takes another number.
        if (id < 0 && selector != "*")
            continue;
        // Numbers 0 to 100 pass; a contributing table that would get 101 ends the run before any
        // output is set up.
        if (lastNumber >= kTableNumbers) {
            std::cerr << kPrefix << "Too many tables: " << path << " would be table "
                      << lastNumber + 1 << ", at most " << kTableNumbers
                      << " tables can be merged. Operation aborted." << std::endl;
            return false;
        }
        // The first contributing table sets the shape, and the strict comparisons let it keep its
        // geometry on a tie. With 100, 50 and 80 rows the result is 50, or 100 in largest mode.
        if (contributions.empty() || (largest ? table->getNumberOfRows() > shape.rows
                                              : table->getNumberOfRows() < shape.rows))
            shape.takeFrom(*table);
        Contribution& added = contributions[path];
        added.number = lastNumber;
        added.columns =
            id >= 0 ? std::vector<uint32_t>{static_cast<uint32_t>(id)} : allColumns(*table);
        // Moved last, because the shape and the column list above still read through this pointer.
        added.table = std::move(table);
    }
    std::size_t selected = 0;
    for (const auto& entry : contributions)
        selected += entry.second.columns.size();
    // Also covers tables without columns taken by "*". Past this point the map has at least one
    // entry, which the default name below relies on when it uses begin().
    if (selected == 0) {
        std::cerr << kPrefix << "No listed column of an existing table is found in " << listPath
                  << ". Operation aborted." << std::endl;
        return false;
    }

    std::string outName = getParameterAsString("out");
    // The default name is built from the first path in byte order, which need not be the first one
    // in the list.
    if (isOptionMissing(*this, "out"))
        outName = stampedOutputName(contributions.begin()->first, "_merge_");
    outName = withBinSuffix(outName);
    std::vector<QSTable*> inputs;
    for (const auto& entry : contributions)
        inputs.push_back(entry.second.table.get());
    // Checked before the output is set up, since the inputs are still to be read when the output
    // is written.
    if (outputNamesAnInput(kPrefix, outName, inputs) ||
        outputNamesFile(kPrefix, outName, listPath, "table list file"))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;

    uint64_t rowsPerChunk =
        std::min<uint64_t>(shape.rows, static_cast<uint64_t>(getMaxNumberInt()));
    CopyBuffer buffer;
    if (!buffer.allocate(*this, rowsPerChunk))
        return false;

    // Header: column X of table number 0 is named X_tab_1.
    std::vector<std::string> names;
    // This walk must match the data loop below, which finds its target column only by counting.
    for (const auto& entry : contributions)
        for (uint32_t c : entry.second.columns)
            names.push_back(entry.second.table->getColName(c) + "_tab_" +
                            std::to_string(entry.second.number + 1));
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), shape.rows, names);
    // A missing column would shift the numbers of those after it, so that values would land under
    // the wrong names.
    if (output.getNumberOfColumns() != names.size())
        return false;
    if (shape.isVolume) {
        output.setIsVolume(true);
        output.setCellNumber(shape.cells[0], shape.cells[1], shape.cells[2]);
        output.setCellSize(shape.sizes[0], shape.sizes[1], shape.sizes[2]);
    }
    if (!output.writeTable())
        return false;

    // Data: rows a shorter table lacks (largest mode only) get the pad value.
    uint32_t outColumn = 0;
    for (const auto& entry : contributions) {
        QSTable& table = *entry.second.table;
        // In smallest mode this equals shape.rows for each table, so the padding branch is not
        // reached.
        const uint64_t limit = std::min(table.getNumberOfRows(), shape.rows);
        for (uint32_t c : entry.second.columns) {
            // A chunk that reaches past the table's last row stops there; the
            // following chunks start at the limit and are padded.
            for (uint64_t from = 0; from < shape.rows;) {
                // Both ends are inclusive. With 250 output rows, chunks of 100 and a table of 130
                // rows, the ranges are 0-99, 100-129, then 130-229 and 230-249 as padding.
                uint64_t to = std::min(shape.rows - 1, from + rowsPerChunk - 1);
                if (from < limit) {
                    to = std::min(to, limit - 1);
                    if (!copyRows(table, c, from, to, output, outColumn, from, buffer.values()))
                        return false;
                } else {
                    float* values = buffer.values();
                    std::fill(values, values + (to - from + 1), pad);
                    if (output.putColumn(&outColumn, 1, from, to, &values) < 0)
                        return false;
                }
                from = to + 1;
            }
            ++outColumn;
        }
    }
    // Reached only when all columns are complete; the failures above return without committing.
    return outputs.commit();
}

void QSMergeOp::printHelp()
{
    std::cout << "Merge  up to 100 tables\n"
              << "\n"
              << "Usage: QuarnoFilters --op merge  [--size HUGE/SMALLEST] [--pad value]  [--out "
                 "filename_out.bin] [--history] [--historyfile filename.xml] [--help] "
                 "[--filelist] table_param.txt\n"
              << "Example: QuarnoFilters --op merge --out out_table_file.bin --filelist "
                 "table_param.txt\n"
              << "\n"
              << "Note: \n"
              << "--size SMALLEST default option. Produce a new table having the size the "
                 "smallest table\n"
              << "--pad 0 default option. Pad the table rows of smaller table with value if HUGE "
                 "size is used\n"
              << "--out Name of the new table. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "--filelist list of tables and valid column name to be merged. Wildcard * "
                 "meabs all columns.\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
