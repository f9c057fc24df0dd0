#include "QSShowTableOp.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <sstream>
#include <vector>

#include "QSTable.h"
#include "TextFormat.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsshowtableop: ";

// Largest chunk in rows: formatting, not reading, sets the pace, and a chunk
// that stays in cache costs no more than a huge one.
const uint64_t kShowChunkRows = 65536;

// The printed columns and their names run together (for the default name).
struct PrintedColumns {
    std::vector<uint32_t> columns;
    std::string nameText;
};

PrintedColumns choosePrintedColumns(const QSTableOp& op, QSTable& input)
{
    PrintedColumns printed;
    const std::string field = op.getParameterAsString("field");
    if (field.empty() || field == "unknown") {
        for (uint32_t c = 0; c < input.getNumberOfColumns(); ++c)
            printed.columns.push_back(c);
        return printed;
    }
    for (const ListedColumn& column : findListedColumns(input, field, "--field")) {
        printed.columns.push_back(column.id);
        printed.nameText += column.name;
    }
    return printed;
}

// First row and row count to print; false after the message when rangerows
// is refused. numrows wins over rangerows; a count beyond the table is
// lowered to the rows it has.
bool chooseRows(const QSTableOp& op, uint64_t tableRows, uint64_t& first, uint64_t& count)
{
    const int32_t numrows = op.getParameterAsInt("numrows");
    if (numrows != 0) {
        // A negative value, taken as a 64-bit unsigned number, asks for more
        // rows than any table has: every row.
        first = 0;
        count = std::min(static_cast<uint64_t>(static_cast<int64_t>(numrows)), tableRows);
        return true;
    }
    const std::string range = op.getParameterAsString("rangerows");
    if (range.empty()) {
        first = 0;
        count = tableRows;
        return true;
    }
    // Two whole numbers (other counts and words are refused by the reader);
    // negative rows give no range to print.
    const std::vector<int64_t> bounds = op.getParameterAsIntegers(
        "rangerows", 2, 2, std::string(kPrefix) + "Invalid rangerows parameters");
    uint64_t last = 0;
    bool valid = !bounds.empty() && bounds[0] >= 0 && bounds[1] >= 0 && tableRows > 0;
    if (valid) {
        first = static_cast<uint64_t>(bounds[0]);
        last = static_cast<uint64_t>(bounds[1]);
    }
    if (valid) {
        last = std::min(last, tableRows - 1);
        valid = last >= first;
    }
    if (!valid) {
        std::cerr << kPrefix << "Invalid rangerows parameters" << std::endl;
        return false;
    }
    count = last - first + 1;
    return true;
}

} // namespace

bool QSShowTableOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    int32_t width = getParameterAsInt("width");
    if (width < 1)
        width = 10;
    int32_t precision = getParameterAsInt("precision");
    if (precision < 1)
        precision = 8;
    const PrintedColumns printed = choosePrintedColumns(*this, *input);

    // Only an empty out gives the default name; "unknown" names a file.
    std::string outName = getParameterAsString("out");
    if (outName.empty()) {
        const std::string locator = input->getLocator();
        const std::string base = locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
        outName = base + "_showtable_" + printed.nameText + ".ascii";
    }
    uint64_t first = 0, count = 0;
    if (!chooseRows(*this, input->getNumberOfRows(), first, count))
        return false;
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;

    // Chunk size: the rows to print, the budget (twice over for the share of
    // the printed columns) and the cache-sized working chunk.
    columnCount = static_cast<uint32_t>(printed.columns.size());
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    chunkRows = std::min({count, budget, kShowChunkRows});
    if (chunkRows * columnCount > 2 * budget)
        chunkRows = 2 * budget / columnCount;
    if (count > 0)
        chunkRows = std::max<uint64_t>(chunkRows, 1);
    if (!fArray.allocate(*this, columnCount, chunkRows, BackOffRule::SubtractFirst, 100)) {
        std::cerr << "Failed Array allocation. Showtable Operation terminated" << std::endl;
        return false;
    }

    RunOutputs outputs(outFilenames);
    if (!outputs.addFile(outName))
        return false;
    BufferedFileWriter text;
    if (!text.create(outputs.writePath(outName))) {
        std::cerr << kPrefix << "Cannot create output file " << outName << std::endl;
        return false;
    }
    const uint64_t fieldWidth = static_cast<uint64_t>(width);
    for (uint32_t c : printed.columns) {
        text.appendPadded(input->getColName(c), fieldWidth);
        text.append(' ');
    }
    text.append('\n');

    const bool printedRows = forEachChunk(count, chunkRows, [&](uint64_t from, uint64_t to) {
        const uint64_t rows = to - from + 1;
        if (columnCount > 0 &&
            input->getColumn(printed.columns.data(), columnCount, first + from, first + to,
                             fArray.data()) != static_cast<int32_t>(rows))
            return false;
        for (uint64_t r = 0; r < rows; ++r) {
            for (uint32_t i = 0; i < columnCount; ++i) {
                text.appendGeneral(fArray[i][r], precision, fieldWidth);
                text.append(' ');
            }
            text.append('\n');
        }
        return true;
    });
    if (!printedRows)
        return false;
    if (!text.close()) {
        std::cerr << kPrefix << "Cannot write output file " << outName << std::endl;
        return false;
    }
    return outputs.commit();
}

void QSShowTableOp::printHelp()
{
    std::cout << "Produce an ASCII table with selected field of the first number of rows as "
                 "specified in the --numrows parameter \n"
              << "\n"
              << "Usage: QuarnoFilters --op showtable [--field column_name] [--numrows "
                 "num_of_rows] [--rangerows fromRow toRow] [--width format_width] [--precision "
                 "format_precision] [--out filename_out.txt] [--history] [--historyfile "
                 "filename.xml] [--help] [--file] inputFile.bin\n"
              << "\n"
              << "Example: QuarnoFilters --op showtable --field X Y Z --numrows 100  --out "
                 "filename_out.txt --file inputFile.bin\n"
              << "Note: \n"
              << "--field Valid columns names. Default value ALL columns will be reported.\n"
              << "--numrows number of first Rows in the Ascii output file. Default value is equal "
                 "to the number of Rows of the input table.\n"
              << "--rangerows Rows range of the inputFile that will be reported in the ascii "
                 "output file. First row is 0 . Default range is equal to the all rows of the "
                 "input table. It is ignored if numrows is specified.\n"
              << "--width field width in the Ascii output file. Default value is given.\n"
              << "--precision field precision in the Ascii output file. Default value is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "--out Output ascii filename. Default name is given.\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
