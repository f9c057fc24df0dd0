/*
 * Draws a random sample of rows from selected columns of several tables with equal row counts and
 * writes it as one new table, plus a text file that maps each contributing table to its number.
 * Control runs from the list file through readList, which opens the tables and fixes the columns
 * and the sample size, to allocatefArray and then to sampleColumn once per column. That order is
 * required: the allocation needs the final sizes, and the sampling needs the chunk length set by
 * the allocation. Output names are compared with the inputs before an output is set up, and both
 * outputs are committed together at the end.
 */
#include "QSVisualOp.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "FileIO.h"
#include "QSTable.h"
#include "RandomGenerator.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSVisualOp: ";
// Exceeding this size only prints a warning; the run goes on with the size requested.
const uint32_t kLargestSize = 8000000;
const char* const kDefaultOut = "visualTable.bin";

// The list file's path: filelist, else file; "" after the message when the
// chosen option gives none.
std::string listFileName(const QSTableOp& op)
{
    // The presence of filelist decides, not its value: a filelist given without a path is reported
    // as missing even when file holds one.
    const std::string key = op.isParameterPresent("filelist") ? "filelist" : "file";
    if (isOptionMissing(op, key)) {
        std::cerr << kPrefix << "no file with table list is given" << std::endl;
        return std::string();
    }
    return op.getParameterAsString(key);
}

} // namespace

QSVisualOp::QSVisualOp() = default;
QSVisualOp::~QSVisualOp() = default;

bool QSVisualOp::execute()
{
    const std::string listPath = listFileName(*this);
    if (listPath.empty())
        return false;
    std::ifstream listFile(listPath);
    if (!listFile) {
        std::cerr << kPrefix << "cannot open table list file" << listPath << std::endl;
        return false;
    }
    // Without the option sampleSize keeps the value it already has. The refusal text is built
    // beforehand, because the getter needs it if the word is not a number.
    if (!isOptionMissing(*this, "size"))
        sampleSize = static_cast<uint32_t>(getParameterAsInt(
            "size", std::string(kPrefix) + "invalid size " + getParameterAsString("size")));
    // Tests the size as requested. readList can lower it later to the row count, and that case is
    // covered by the test of inputRows below.
    if (sampleSize == 0) {
        std::cerr << kPrefix << "invalid size " << sampleSize << std::endl;
        return false;
    }
    if (sampleSize > kLargestSize)
        std::cerr << "Visual Operation. Visualization could fail. Lower the size of "
                     "visualization to "
                  << kLargestSize << std::endl;
    if (!readList(listFile, listPath))
        return false;

    // Counts columns over every table slot, including unused ones, whose lists are empty.
    uint32_t selected = 0;
    for (int k = 0; k < kTableNumbers; ++k)
        selected += static_cast<uint32_t>(columnLists[k].size());
    if (selected == 0) {
        std::cerr << kPrefix << "no listed column of an existing table is found in " << listPath
                  << ". Operation aborted." << std::endl;
        return false;
    }
    // With no rows the sample size and the chunk length would be 0 too, and sampleColumn divides
    // by both of them and by inputRows.
    if (inputRows == 0) {
        std::cerr << kPrefix << "the listed tables have no rows. Operation aborted." << std::endl;
        return false;
    }
    // The arrays number at least three: one selected column gives three arrays, two of them filled
    // with zeros, while five give five.
    outColumnCount = std::max<uint32_t>(selected, 3);

    std::string outName = getParameterAsString("out");
    if (isOptionMissing(*this, "out"))
        outName = kDefaultOut;
    // The store writes the data file with ".bin" appended when the name
    // holds none: that is the file to replace.
    const std::string dataFile = withBinSuffix(outName);
    // Built from the name as given, without the added suffix: "a" leads to the data file "a.bin"
    // and the side file "a_visualWeb".
    const std::string sideFile = outName + "_visualWeb";
    // Borrowed pointers for the comparison; openTables keeps ownership.
    std::vector<QSTable*> inputs;
    for (const auto& entry : openTables)
        inputs.push_back(entry.second.get());
    // Both outputs are held against every input table and the list file, since writing over one of
    // them would destroy data the run still reads.
    if (outputNamesAnInput(kPrefix, dataFile, inputs) ||
        outputNamesAnInput(kPrefix, sideFile, inputs) ||
        outputNamesFile(kPrefix, dataFile, listPath, "table list file") ||
        outputNamesFile(kPrefix, sideFile, listPath, "table list file"))
        return false;

    if (!allocatefArray()) {
        std::cerr << "Visual Op: Failed fArray allocation" << std::endl;
        return false;
    }
    // The columns beyond the selected ones are the zero "NONE" columns.
    for (uint32_t c = selected; c < outColumnCount; ++c)
        std::fill(outArrays[c].get(), outArrays[c].get() + sampleSize, 0.0f);

    // Writing goes to the paths given by writePath, and commit() comes after both files are
    // complete. Each failure return in between leaves the outputs uncommitted.
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(dataFile) || !outputs.addSideFile(sideFile))
        return false;

    // Sampling, in the output's column order.
    int64_t rowsDrawn = 0;
    uint32_t outColumn = 0;
    // The names further down are gathered by the same walk over tableNumbers, and each column list
    // grows in step with its name list. This is what puts every name over its own data, so the two
    // loops must keep the same order.
    for (const auto& entry : tableNumbers) {
        QSTable& table = *openTables[entry.first];
        for (uint32_t column : columnLists[entry.second]) {
            // The last count stands for all columns: it depends on inputRows, sampleSize and
            // chunkRows, which are the same for each call.
            rowsDrawn = sampleColumn(table, column, outColumn++);
            if (rowsDrawn < 0)
                return false;
        }
    }

    // Header and data. A second "NONE" is refused by the store as a
    // duplicate name, so one selected column gives two columns.
    std::vector<std::string> names;
    for (const auto& entry : tableNumbers)
        for (const std::string& name : columnNames[entry.second])
            names.push_back(name);
    QSTable output;
    // The row count is what was really drawn, which can be less than sampleSize when whole chunks
    // are skipped.
    setupOutputTable(output, outputs.writePath(dataFile), static_cast<uint64_t>(rowsDrawn), names);
    // Computed once before the loop, so adding columns does not change the number of attempts: two
    // columns in the table give one attempt, three or more give none.
    const uint32_t none = 3 - std::min<uint32_t>(3, output.getNumberOfColumns());
    for (uint32_t i = 0; i < none; ++i)
        output.addCol("NONE");
    std::vector<float*> data;
    for (const auto& array : outArrays)
        data.push_back(array.get());
    if (!output.writeTable(data.data()))
        return false;

    // Side file: each contributing table as listed, and its number.
    std::string side;
    // One line per table, the path and its number separated by a blank. A table that contributed
    // no column on its first mention and was not named again has no line here.
    for (const auto& entry : tableNumbers)
        side += entry.first + " " + std::to_string(entry.second) + "\n";
    if (!writeTextFile(outputs.writePath(sideFile), side)) {
        std::cerr << kPrefix << "cannot write " << sideFile << std::endl;
        return false;
    }
    if (!outputs.commit())
        return false;
    // The output is reported by the name it was given.
    std::replace(outFilenames.begin(), outFilenames.end(), dataFile, outName);
    return true;
}

// Reads the list as pairs of table path and column selector, and fills tableNumbers, openTables,
// columnLists and columnNames together. It returns false for a read error, unequal row counts or
// too many tables; an absent table or column is skipped.
bool QSVisualOp::readList(std::istream& list, const std::string& listPath)
{
    std::vector<std::string> words;
    std::string word;
    // Pairs are formed by word position, not by line, so line breaks carry no meaning and a path
    // cannot contain blanks.
    while (list >> word)
        words.push_back(word);
    // The loop also ends at the normal end of the file, which sets other state bits; bad() singles
    // out a real read error.
    if (list.bad()) {
        std::cerr << kPrefix << "cannot read table list file" << listPath << std::endl;
        return false;
    }

    int32_t lastNumber = -1;
    // Running on across tables keeps the output names distinct: a column x taken from two tables
    // can become x_visual_1 and x_visual_2.
    int32_t k = 1; // numbers the output names, across all tables
    for (std::size_t w = 0; w < words.size(); w += 2) {
        const std::string& path = words[w];
        // A path left without a partner at the end of the list gets an empty selector, which is
        // looked up like any other column name.
        const std::string selector = w + 1 < words.size() ? words[w + 1] : std::string();
        auto table = std::make_unique<QSTable>(path, "", "");
        // A table that does not exist takes no number and has no part in the row count comparison.
        if (!table->tableExist())
            continue;
        // "*" selects every column; any other selector names one.
        const int32_t id = selector == "*"
                               ? table->getColId(selector)
                               : findListedColumn(*table, selector, "the list file " + listPath);
        // A path seen before extends its own entry, so a table listed on several lines keeps one
        // number. The copy just opened serves for the lookup and is then dropped.
        const auto known = tableNumbers.find(path);
        if (known != tableNumbers.end()) {
            std::vector<uint32_t>& columns = columnLists[known->second];
            std::vector<std::string>& names = columnNames[known->second];
            if (id >= 0) {
                // A column already selected is passed over, and k does not advance for it.
                if (std::find(columns.begin(), columns.end(), static_cast<uint32_t>(id)) ==
                    columns.end()) {
                    columns.push_back(static_cast<uint32_t>(id));
                    names.push_back(selector + "_visual_" + std::to_string(k++));
                }
            } else if (selector == "*") {
                // The wildcard replaces earlier single choices so that no column comes twice. The
                // counter is not wound back: for columns a and b, "b" followed by "*" leaves
                // a_visual_2 and b_visual_3.
                columns.clear();
                names.clear();
                for (uint32_t c = 0; c < table->getNumberOfColumns(); ++c) {
                    columns.push_back(c);
                    names.push_back(table->getColName(c) + "_visual_" + std::to_string(k++));
                }
            }
            continue;
        }

        // A new table takes the next number even when it gives no column.
        const int32_t number = ++lastNumber;
        // The first existing table sets the row count the others must match, and caps the sample:
        // a size of 1000 with 400 rows becomes 400. This holds even if its selector names no
        // column.
        if (number == 0) {
            inputRows = table->getNumberOfRows();
            if (inputRows < sampleSize)
                sampleSize = static_cast<uint32_t>(inputRows);
        } else if (table->getNumberOfRows() != inputRows) {
            std::cerr << "Visual Operation cannot be executed: different value of rows in tables"
                      << std::endl;
            return false;
        }
        // Must come before number is used as an index, since columnLists and columnNames have
        // kTableNumbers slots.
        if (number >= kTableNumbers) {
            std::cerr << kPrefix << "too many tables: " << path << " would be table "
                      << number + 1 << ", at most " << kTableNumbers
                      << " tables can be used. Operation aborted." << std::endl;
            return false;
        }
        // The number is used up but the path is not recorded, so a later pair with the same path
        // is treated as a new table.
        if (id < 0 && selector != "*")
            continue;
        tableNumbers[path] = number;
        if (id >= 0) {
            columnLists[number].push_back(static_cast<uint32_t>(id));
            columnNames[number].push_back(selector + "_visual_" + std::to_string(k++));
        } else {
            for (uint32_t c = 0; c < table->getNumberOfColumns(); ++c) {
                columnLists[number].push_back(c);
                columnNames[number].push_back(table->getColName(c) + "_visual_" +
                                              std::to_string(k++));
            }
        }
        // The move comes last because the column names above are still read through table. The
        // table stays open here for sampleColumn.
        openTables[path] = std::move(table);
    }
    return true;
}

// Gets one array of sampleSize values per output column and one chunk buffer. The caller must have
// set outColumnCount, and readList must have settled sampleSize and inputRows. On failure the
// arrays already obtained are released.
bool QSVisualOp::allocatefArray()
{
    // The output arrays have no smaller fallback: the sample is held whole.
    outArrays.clear();
    for (uint32_t c = 0; c < outColumnCount; ++c) {
        outArrays.push_back(allocateValues(*this, sampleSize));
        if (!outArrays.back()) {
            outArrays.clear();
            return false;
        }
    }
    // One buffer column is enough, as sampleColumn reads a single column at a time. A chunk is
    // never planned longer than the table.
    chunkRows = std::min<uint64_t>(static_cast<uint64_t>(getMaxNumberInt()), inputRows);
    if (!chunkBuffer.allocate(*this, 1, chunkRows, BackOffRule::TestFirst, 100)) {
        outArrays.clear();
        return false;
    }
    return true;
}

// Fills one output array with values from one table column, chunk by chunk, and returns how many
// were drawn, or -1 when a read fails.
int64_t QSVisualOp::sampleColumn(QSTable& table, uint32_t column, uint32_t outColumn)
{
    // Only every skipPeriod-th chunk is read (every chunk for 0), starting
    // with chunk number skipPeriod.
    const uint64_t skipPeriod = (inputRows / sampleSize) / chunkRows;
    float* sample = outArrays[outColumn].get();
    float* chunk = chunkBuffer[0];
    // Started afresh with the same seed for each column, so every column picks the same row
    // numbers and the values in one output row belong together. Sharing a generator between
    // columns would break that.
    RandomGenerator generator(0);
    uint64_t drawn = 0;
    uint64_t countdown = skipPeriod;
    for (uint64_t from = 0; from < inputRows && drawn < sampleSize;) {
        // Both ends are inclusive, and the last chunk is cut at the final row.
        const uint64_t to = std::min(from + chunkRows - 1, inputRows - 1);
        const uint64_t length = to - from + 1;
        if (countdown == 0) {
            const int32_t read = table.getColumn(&column, 1, from, to, &chunk);
            if (read < 0)
                return -1;
            // A short read counts as a failure, since the rest of the buffer would hold values
            // from elsewhere.
            if (static_cast<uint64_t>(read) != length) {
                std::cerr << "Cannot read rows " << from << " to " << to << " of table "
                          << table.getLocator() << std::endl;
                return -1;
            }
            // One row per stratum. The offset is computed in single precision,
            // as it always was, so a seed draws the same rows; it can round
            // up to the stride itself and take the next stratum's first row.
            int32_t strata = static_cast<int32_t>((length * sampleSize) / inputRows);
            // A chunk whose share rounds down to nothing still gives one row; 100 rows of 1000000
            // with a sample of 1000 have a share of 0. It also keeps the division below from
            // dividing by zero.
            if (strata == 0)
                strata = 1;
            // Rounded down, so rows left over at the end of the chunk lie beyond the last stratum.
            const int32_t stride = static_cast<int32_t>(length / static_cast<uint64_t>(strata));
            for (int32_t s = 0; s < strata && drawn < sampleSize; ++s) {
                const int32_t r = generator.next();
                const float scaled = static_cast<float>(stride) * static_cast<float>(r);
                // Scales r to the stride: with a stride of 100 and r = 1073741824 the offset is
                // 50, and in stratum 3 that is row 350 of the chunk.
                const int32_t offset = static_cast<int32_t>(scaled / 2147483648.0f);
                uint64_t row = static_cast<uint64_t>(offset) + static_cast<uint64_t>(stride) * s;
                // Needed for the last stratum: in a chunk of 1000 rows with stride 100, an offset
                // rounded up to 100 would give row 1000, one past the end.
                if (row >= length)
                    row = length - 1;
                sample[drawn++] = chunk[row];
            }
            // Reset before the decrement below, which counts the chunk just read, so the next read
            // comes exactly skipPeriod chunks later. For a period of 0 the counter stays at 0 and
            // no chunk is passed over.
            countdown = skipPeriod;
        }
        from = to + 1;
        if (countdown > 0)
            --countdown;
    }
    return static_cast<int64_t>(drawn);
}

void QSVisualOp::printHelp()
{
    std::cout << "Create an eventually randomized new table from  one or more input tables. All "
                 "the input table must have the same number of rows. The new table can be used "
                 "with QuarnoViewer. Cannot be applied to volume tables.\n"
              << "\n"
              << "Usage: QuarnoFilters --op visual  [--size number_of_elemnts] [--out "
                 "filename_out.bin] [--history] [--historyfile filename.xml] [--help] "
                 "[--filelist] tab_selection_file.txt\n"
              << "Example: QuarnoFilters --op visual --out filename_out.bin --filelist "
                 "tab_selection_file.txt\n"
              << "Note:\n"
              << "--size. Number of max rows in output table. Default is the minimum between "
                 "8000000 of rows and the rows of  input tables. Input table must have the same "
                 "number of rows.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "--filelist  Input text file with a list of tables and columns.\n"
              << "--help produce this output." << std::endl;
}

} // namespace quarno
