/*
 * Creates the tables that lie in even steps between a start and an end table. selectColumns puts
 * the columns to work on into colList, columnRanges measures the ranges that stepOf needs for
 * --periodic, and allocateArray sizes three buffers per column, for start, end and result values.
 * execute checks all output names against the inputs, creates the tables, and then reads the
 * inputs chunk by chunk, writing the rows of each output table from the same chunk. The list of
 * table names is written after the data, and the commit comes last.
 */
#include "QSInterpolateOp.h"

#include <cmath>
#include <iostream>
#include <set>

#include "FileIO.h"
#include "GridOptions.h"
#include "QSStatisticOp.h"
#include "QSTable.h"
#include "StringUtils.h"

namespace quarno {

namespace {

const char* const kPrefix = "Interpolate: ";
const char* const kNotSameColumns =
    "Error: Tables does not contain the same columns or the tables are not in the same order.";

// The number of an output table: seven digits for 0 to 9999999, zeros put
// before the minus sign of a negative number, larger numbers in full.
std::string tableNumber(int64_t n)
{
    // 42 becomes 0000042 and -3 becomes 000000-3, because a negative number falls into the first
    // case. From 1000000 on the number already has seven digits and gets no padding.
    std::string padding;
    if (n < 10)
        padding = "000000";
    else if (n < 100)
        padding = "00000";
    else if (n < 1000)
        padding = "0000";
    else if (n < 10000)
        padding = "000";
    else if (n < 100000)
        padding = "00";
    else if (n < 1000000)
        padding = "0";
    return padding + std::to_string(n);
}

} // namespace

// Fills colList with column indexes that are valid for both tables, so one list serves to read
// either of them. The set sorts the indexes and removes repeats: if X is column 0 and Z is column
// 2, the list Z X X gives 0, 2.
bool QSInterpolateOp::selectColumns(QSTable& start, QSTable& end)
{
    std::set<uint32_t> selected;
    // --field wins when both options are given; key also supplies the option name for the warning
    // below.
    const char* key = isParameterPresent("field") ? "field"
                      : isParameterPresent("list") ? "list"
                                                   : nullptr;
    if (key) {
        // A name of neither table is passed over with a warning; one that
        // the tables hold at different places (or only one of them holds)
        // is refused.
        for (const std::string& name : splitWords(getParameterAsString(key))) {
            // A name missing from both tables gives the same negative id twice and passes this
            // comparison; it is then sorted out by the sign of inStart.
            const int32_t inStart = start.getColId(name);
            if (inStart != end.getColId(name)) {
                std::cerr << kNotSameColumns << std::endl;
                return false;
            }
            if (inStart >= 0)
                selected.insert(static_cast<uint32_t>(inStart));
            else
                findListedColumn(start, name, std::string("--") + key);
        }
    } else {
        // Every column of the start table, named alike in the end table;
        // columns of the end table beyond those are ignored.
        for (uint32_t i = 0; i < start.getNumberOfColumns(); ++i) {
            if (start.getColName(i) != end.getColName(i)) {
                std::cerr << kNotSameColumns << std::endl;
                return false;
            }
            selected.insert(i);
        }
    }
    // Ascending order is relied on later: columnRanges matches its results to colList by position,
    // and the output tables get their columns in this order, not in the order typed.
    colList.assign(selected.begin(), selected.end());
    loadedColumnCount = static_cast<uint32_t>(colList.size());
    if (loadedColumnCount == 0) {
        std::cerr << kPrefix
                  << "No column to interpolate: no given name is a column of both tables. "
                     "Operation aborted."
                  << std::endl;
        return false;
    }
    return true;
}

// Measures each selected column over both tables together and stores half the width, the limit
// beyond which stepOf goes the other way round. execute must have sized the three range vectors
// before, because they are filled by index.
bool QSInterpolateOp::columnRanges(QSTable& start, QSTable& end)
{
    // The ranges of the selected columns over both tables: the statistics
    // report them in ascending column order, the order of colList.
    std::string list;
    // The names of the start table serve for both runs, since selectColumns accepted only columns
    // that have the same name and place in both.
    for (uint32_t column : colList)
        list += start.getColName(column) + " ";
    QSStatisticOp ofStart, ofEnd;
    // Two separate objects are used because the results of both runs are still needed together in
    // the loop below.
    QSStatisticOp* runs[2] = {&ofStart, &ofEnd};
    QSTable* inputs[2] = {&start, &end};
    for (int t = 0; t < 2; ++t) {
        runs[t]->addParameter("list", list);
        runs[t]->addParameter("silent", "");
        runs[t]->setAllocationCap(getAllocationCap());
        runs[t]->addInput(inputs[t]);
        if (!runs[t]->execute()) {
            std::cerr << kPrefix << "Cannot compute the ranges of the columns. Operation aborted."
                      << std::endl;
            return false;
        }
    }
    for (uint32_t k = 0; k < loadedColumnCount; ++k) {
        float max[2], min[2], average, sum;
        if (!ofStart.getRange(k, max[0], min[0], average, sum) ||
            !ofEnd.getRange(k, max[1], min[1], average, sum)) {
            std::cerr << kPrefix << "Cannot compute the ranges of the columns. Operation aborted."
                      << std::endl;
            return false;
        }
        // If a column runs from -5 to 80 at the start and from 0 to 100 at the end, its range is
        // -5 to 100 and its half range 52.5.
        rangeMin[k] = min[0] < min[1] ? min[0] : min[1];
        rangeMax[k] = max[0] > max[1] ? max[0] : max[1];
        halfRange[k] = (rangeMax[k] - rangeMin[k]) / 2;
    }
    return true;
}

bool QSInterpolateOp::allocateArray()
{
    // Three buffers per column; the limit is twice the quotient on purpose.
    const uint32_t budget = static_cast<uint32_t>(std::max(0, getMaxNumberInt()));
    // The division comes first and drops the remainder: a budget of 1000 with 3 columns gives 1000
    // / 9 = 111, hence at most 222 rows in each of the nine buffers. selectColumns has refused an
    // empty list, so the divisor is not 0.
    const uint64_t limit = 2 * static_cast<uint64_t>(budget / (3 * loadedColumnCount));
    if (rowsPerChunk > limit)
        rowsPerChunk = limit;
    return buffers.allocate(*this, 3 * static_cast<std::size_t>(loadedColumnCount), rowsPerChunk,
                            BackOffRule::SubtractFirst, MIN_NUMBER_OF_ROW);
}

// Returns the signed way from a to b in column k. Without --periodic that is simply b - a; with
// it, the way across the ends of the range is taken when the direct one is longer than half the
// range.
float QSInterpolateOp::stepOf(float a, float b, uint32_t k) const
{
    const float distance = std::fabs(b - a);
    // For a range of 0 to 100, going from 90 to 10 is 80 directly, so the result is 10 + 10 = 20,
    // upwards across the end; from 10 to 90 it is -20. A distance of exactly 50 still goes
    // directly.
    if (periodic && distance > halfRange[k]) {
        // The way round: out at one end of the range, in at the other.
        if (b >= a)
            return -((a - rangeMin[k]) + (rangeMax[k] - b));
        return (b - rangeMin[k]) + (rangeMax[k] - a);
    }
    return b >= a ? distance : -distance;
}

bool QSInterpolateOp::execute()
{
    // Interval of the way from start to end that is divided into the steps.
    float from = 0.0f, to = 1.0f;
    const char* const badInterval = "Interpolate: Invalid range in interval option";
    const bool interval = isParameterPresent("interval");
    // The bounds are cut to 0 and 1 before they are compared: -0.5 and 2 become the full way,
    // while a lone 1.2 leaves from above to and is refused.
    if (interval) {
        // From alone keeps to at 1.0.
        const std::vector<float> bounds = getParameterAsFloats("interval", 1, 2, badInterval);
        if (!bounds.empty())
            from = bounds[0];
        if (bounds.size() > 1)
            to = bounds[1];
        if (from < 0.0f)
            from = 0.0f;
        if (to > 1.0f)
            to = 1.0f;
    }
    // Negated so that a NaN bound is refused as well as equal or reversed ones.
    if (!(from < to)) {
        std::cerr << badInterval << std::endl;
        return false;
    }

    if (isOptionMissing(*this, "infiles")) {
        std::cerr << "qsinterpolateop: No input files are given" << std::endl;
        return false;
    }
    // Only the first two names are used; further ones are ignored.
    const std::vector<std::string> names = splitWords(getParameterAsString("infiles"));
    if (names.size() < 2) {
        std::cerr << "Error: the interpolate operation requires two tables" << std::endl;
        return false;
    }
    // numbin counts steps, not tables: 4 steps have 3 points between the ends. A count of 0 or
    // less is replaced by 10.
    int32_t numbin = getParameterAsInt("numbin");
    if (numbin <= 0)
        numbin = 10;

    QSTable start(withBinSuffix(names[0]), "", "");
    QSTable end(withBinSuffix(names[1]), "", "");
    if (!start.tableExist() || !end.tableExist() || start.getNumberOfRows() == 0 ||
        end.getNumberOfRows() == 0) {
        std::cerr << "Error: Tables do not exist or contains zero rows." << std::endl;
        return false;
    }
    // Rows are paired by their position in the two tables, so the counts have to agree.
    if (start.getNumberOfRows() != end.getNumberOfRows()) {
        std::cerr << "Error: Tables does not contain the same number of rows." << std::endl;
        return false;
    }
    if (!selectColumns(start, end))
        return false;

    // The vectors take their size from loadedColumnCount, which selectColumns has just set, and
    // must be ready before columnRanges writes into them. Without --periodic they stay at 0 and
    // are not consulted.
    periodic = isParameterPresent("periodic");
    rowsPerChunk = start.getNumberOfRows();
    rangeMin.assign(loadedColumnCount, 0.0f);
    rangeMax.assign(loadedColumnCount, 0.0f);
    halfRange.assign(loadedColumnCount, 0.0f);

    // The option ends the run in any case; looking up the column only adds a second message.
    if (!isOptionMissing(*this, "index")) {
        std::cerr << "Interpolate: index option is not available" << std::endl;
        if (start.getColId(getParameterAsString("index")) < 0)
            std::cerr << "Invalid index column name" << std::endl;
        return false;
    }
    if (periodic && !columnRanges(start, end))
        return false;
    if (!allocateArray()) {
        std::cerr << "Failed allocateArray. Interpolate terminated" << std::endl;
        return false;
    }

    // Names of the tables and of the list file, all checked before the
    // first file is made.
    std::string outputRoot = getParameterAsString("out");
    if (isOptionMissing(*this, "out")) {
        // The last four characters, the .bin of the locator, are cut off. The number is joined
        // with one more underscore, so frame1.bin leads to frame1_interpolate__0000001.bin.
        const std::string locator = start.getLocator();
        outputRoot = locator.substr(0, locator.size() >= 4 ? locator.size() - 4 : 0) +
                     "_interpolate_";
    } else if (outputRoot.find(".bin") != std::string::npos) {
        outputRoot.erase(outputRoot.size() - 4);
    }
    // The subtraction is done in 64 bits, so even the smallest int cannot overflow. --start 5
    // gives offset 4, and the first table is number 5.
    const int64_t offset = isParameterPresent("start") ? getParameterAsInt("start") - 1LL : 0;
    std::vector<std::string> tableNames;
    std::string listing;
    // With numbin 4, t runs over 0, 1 and 2 and gives three names; with numbin 1 there is no name
    // at all and the list stays empty.
    for (int64_t t = 0; t + 1 < numbin; ++t) {
        tableNames.push_back(outputRoot + "_" + tableNumber(offset + t + 1) + ".bin");
        listing += tableNames.back() + "\n";
    }
    const std::string listFile =
        getDir(outputRoot) + "QSInterpolatefilelist_" + secondsStamp() + ".txt";
    std::vector<QSTable*> inputs = {&start, &end};
    // All names are compared with both inputs before a file is created, so a clash on the last
    // table does not leave earlier ones begun.
    for (const std::string& name : tableNames)
        if (outputNamesAnInput("qsinterpolateop: ", name, inputs))
            return false;
    if (outputNamesAnInput("qsinterpolateop: ", listFile, inputs))
        return false;

    RunOutputs outputs(outFilenames);
    if (!outputs.addSideFile(listFile))
        return false;
    std::vector<std::string> columnNames;
    for (uint32_t column : colList)
        columnNames.push_back(start.getColName(column));
    // The vector gets its full size at once, so the tables do not move in memory while they are
    // created and filled. Entry t - 1 belongs to step t.
    std::vector<QSTable> tableInterpolate(tableNames.size());
    for (std::size_t t = 0; t < tableNames.size(); ++t) {
        QSTable& table = tableInterpolate[t];
        setupOutputTable(table, tableNames[t], start.getNumberOfRows(), columnNames, &start);
        if (!createOutputTable("qsinterpolateop: ", table, outputs))
            return false;
    }

    const uint32_t k = loadedColumnCount;
    // The buffers form three blocks of k pointers: with k = 3, entries 0 to 2 hold start values, 3
    // to 5 end values and 6 to 8 results.
    float** startValues = buffers.data();
    float** endValues = buffers.data() + k;
    float** results = buffers.data() + 2 * k;
    // An output table holds only the selected columns, numbered from 0, whereas the inputs are
    // read by colList: input columns 0 and 2 become output columns 0 and 1.
    std::vector<uint32_t> outColumns(k);
    for (uint32_t c = 0; c < k; ++c)
        outColumns[c] = c;
    const float bins = static_cast<float>(numbin);
    // The chunk loop is the outer one, so each part of the inputs is read once and serves all the
    // tables.
    const bool written =
        forEachChunk(start.getNumberOfRows(), rowsPerChunk, [&](uint64_t first, uint64_t last) {
            if (start.getColumn(colList.data(), k, first, last, startValues) < 0 ||
                end.getColumn(colList.data(), k, first, last, endValues) < 0)
                return false;
            const uint64_t n = last - first + 1;
            if (interval) {
                // Both ends of each pair move in by their part of the step.
                for (uint32_t c = 0; c < k; ++c) {
                    for (uint64_t r = 0; r < n; ++r) {
                        // The step is taken before either end moves, as both shifts are parts of
                        // the full way. From 0 to 100 with interval 0.25 to 0.75, s is 100, the
                        // start becomes 25 and the end 100 - 100 * 0.25 = 75; the loop below then
                        // divides the remaining 50.
                        const float s = stepOf(startValues[c][r], endValues[c][r], c);
                        startValues[c][r] = startValues[c][r] + s * from;
                        endValues[c][r] = static_cast<float>(
                            endValues[c][r] - static_cast<double>(s) * (1.0 - to));
                    }
                }
            }
            // Step 0 would be the start and step numbin the end, so neither is written. From 0 to
            // 100 with numbin 4 the tables get 25, 50 and 75.
            for (std::size_t t = 1; t <= tableNames.size(); ++t) {
                const float step = static_cast<float>(t);
                for (uint32_t c = 0; c < k; ++c) {
                    for (uint64_t r = 0; r < n; ++r) {
                        const float a = startValues[c][r];
                        const float s = stepOf(a, endValues[c][r], c);
                        float value = a + s / bins * step;
                        // With a range of 0 to 100, going from 90 to 10 in 4 steps gives 95, 100
                        // and 105. The last one is folded to 0 + (105 - 100) = 5, while 100 lies
                        // on the edge and stays.
                        if (periodic) {
                            // Folded once: a value further out stays out.
                            if (value > rangeMax[c])
                                value = rangeMin[c] + (value - rangeMax[c]);
                            if (value < rangeMin[c])
                                value = rangeMax[c] - (rangeMin[c] - value);
                        }
                        results[c][r] = value;
                    }
                }
                if (tableInterpolate[t - 1].putColumn(outColumns.data(), k, first, last,
                                                      results) < 0)
                    return false;
            }
            return true;
        });
    if (!written)
        return false;
    // The data go to the path that outputs supplies for the list file, while messages show its
    // final name. The list is written only after all tables have received their rows.
    if (!writeTextFile(outputs.writePath(listFile), listing)) {
        std::cerr << "qsinterpolateop: Cannot write the list file " << listFile << std::endl;
        return false;
    }
    return outputs.commit();
}

// The default of 10 steps and the _interpolate_ suffix are repeated here as text and have to be
// kept in line with execute.
void QSInterpolateOp::printHelp()
{
    std::cout
        << "Interpolate on a linear scale two tables with the same structure (same rows and "
           "same columns in the same order).\n"
        << "\n"
        << "Usage: QuarnoFilters --op interpolate --infiles start.bin end.bin [--field col1 ... "
           "colN] [--numbin n] [--periodic] [--interval from to] [--start number] [--out "
           "root_name] [--history] [--historyfile filename.xml] [--help]\n"
        << "Example: QuarnoFilters --op interpolate --infiles frame1.bin frame2.bin --field X "
           "Y Z --numbin 10 --out frames\n"
        << "Note:\n"
        << "--field Columns to interpolate, present in both tables. Default is all the "
           "columns.\n"
        << "--numbin Number of steps from the start to the end table. Default value is 10: "
           "numbin - 1 tables are created.\n"
        << "--periodic Each value takes the shorter way round the range of its column.\n"
        << "--interval Part of the way from start (0.0) to end (1.0) divided into the steps. "
           "Default is 0.0 1.0; a from below 0.0 counts as 0.0, a to above 1.0 as 1.0; equal "
           "bounds are refused.\n"
        << "--index Not available.\n"
        << "--start Number of the first table created. Default value is 1.\n"
        << "--out Root of the names of the tables created. Default is the start table name "
           "followed by _interpolate_.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << "--infiles The start table and the end table.\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
