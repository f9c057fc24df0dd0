/*
 * Splits one table into several numbered ones, by row order, by the values of a column or by slabs
 * of a volume. execute checks the options, fixes the number of tables and the root of their names
 * in members, and hands over to one of three splitters. The row splitter copies data itself, while
 * the other two run a selection or a sub-volume extraction once per table. All of them register
 * their tables in one shared RunOutputs, which is committed after the last table succeeds. The
 * members must be set before a splitter runs, since the splitters read them without checking
 * again.
 */
#include "QSSplitTableOp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>

#include "QSExtractSubVolumeOp.h"
#include "QSSelectFieldOp.h"
#include "QSStatisticOp.h"
#include "QSTable.h"
#include "TempFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qssplittableop: ";

// A limits-file bound with enough digits to read back as the same float32.
std::string boundText(bool unlimited, float value)
{
    // An open bound is written as a word and its value is ignored, so callers may pass any number
    // with it.
    if (unlimited)
        return "unlimited";
    // The longest results, such as -1.17549435e-38, take 15 characters, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Removes the file when the scope ends, whatever happened.
class RemovedAtExit {
public:
    explicit RemovedAtExit(std::string path) : path(std::move(path)) {}
    ~RemovedAtExit() { std::remove(path.c_str()); }
    // A copy would delete the file when it went out of scope, while the original still needs it.
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;

private:
    std::string path;
};

} // namespace

// Indices start at 0: the root run gives run_split_0.bin for the first table.
std::string QSSplitTableOp::tableName(int32_t index) const
{
    return outRoot + "_split_" + std::to_string(index) + ".bin";
}

bool QSSplitTableOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }

    // The mode and its option.
    const bool volume = input->getIsVolume();
    // The kind of table decides first: a volume needs volumesplit and ignores field. A plain table
    // is split by values if field is given and by row order otherwise.
    if (volume && !isParameterPresent("volumesplit")) {
        std::cerr << "Operation aborted. A valid volumesplit must be given." << std::endl;
        return false;
    }
    const bool fieldMode = !volume && isParameterPresent("field");
    if (fieldMode) {
        fieldName = getParameterAsString("field");
        // The name is looked up here so that a wrong one is refused before any statistics are
        // computed.
        fieldColumn = input->getColId(fieldName);
        if (fieldColumn < 0) {
            std::cerr << "Operation Aborted. Invalid field name " << fieldName << std::endl;
            return false;
        }
    }
    if (volume) {
        volumeSplit = getParameterAsInt("volumesplit",
                                        "Operation Aborted. Invalid volumesplit option" +
                                            getParameterAsString("volumesplit"));
        // Directions are counted from 1 for the user; splitVolume subtracts 1 to index the cell
        // counts.
        if (volumeSplit < 1 || volumeSplit > 3) {
            std::cerr << "Operation Aborted. Invalid volumesplit option" << volumeSplit << std::endl;
            return false;
        }
    }

    // The number of tables, given or derived from the size of the data file.
    const bool huge = isParameterPresent("hugesplit") != 0;
    // A member, so a count left by an earlier run must be cleared. The 0 also marks that no option
    // has given a usable number, which the check further down refuses.
    tableCount = 0;
    // An explicit number wins; maxsizetable is not even read when both are given.
    if (isParameterPresent("numoftables")) {
        tableCount = getParameterAsInt("numoftables",
                                       "An invalid number of tables is given: " +
                                           getParameterAsString("numoftables") +
                                           " .It must be given more than 1 tables.");
        if (tableCount < 2) {
            std::cerr << "An invalid number of tables is given: " << tableCount
                      << " .It must be given more than 1 tables." << std::endl;
            return false;
        }
        if (tableCount > 100 && !huge) {
            std::cerr << "An high  number of splitted tables is given: " << tableCount
                      << " .It must be forced with --hugesplit parameter." << std::endl;
            return false;
        }
    } else if (isParameterPresent("maxsizetable")) {
        const float maxSize =
            getParameterAsFloat("maxsizetable", "Invalid parameters. Operation aborted");
        if (maxSize < 0) {
            std::cerr << "An invalid maxsizetable parameter is given: " << maxSize
                      << " .It must be given more than 0 MBytes." << std::endl;
            return false;
        }
        // A size of 0 would divide by zero. It is skipped here, leaves the count at 0 and ends in
        // the general refusal below.
        if (maxSize > 0) {
            struct stat data;
            if (stat(input->getLocator().c_str(), &data) != 0) {
                std::cerr << "Cannot open binary file" << input->getLocator() << std::endl;
                return false;
            }
            // The shift keeps whole mebibytes only. A file of 1050 with a maximum of 100 gives a
            // share of 10.5, rounded up to 11 tables. A file under one mebibyte gives 0 and is
            // refused below.
            const uint64_t mebibytes = static_cast<uint64_t>(data.st_size) >> 20;
            const float share = static_cast<float>(mebibytes) / maxSize;
            const double count = std::ceil(static_cast<double>(share));
            // Converting a double beyond the int32 range is undefined, so a huge count, or an
            // infinite one from a tiny maximum, is held at the largest int32.
            tableCount = count >= static_cast<double>(std::numeric_limits<int32_t>::max())
                             ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(count);
            if (tableCount > 100 && !huge) {
                std::cerr << "An high  number of splitted tables will occurr: " << tableCount
                          << " .It must be forced with --hugesplit parameter." << std::endl;
                return false;
            }
        }
    }
    // Catches every way to end up without a real split: neither option given, a maximum of 0, or a
    // file that already fits into one table.
    if (tableCount < 2) {
        std::cerr << "Invalid parameters. Operation aborted" << std::endl;
        return false;
    }

    // Nothing to split, and no more tables than rows (or planes).
    inputRows = input->getNumberOfRows();
    columnCount = input->getNumberOfColumns();
    if (volume) {
        // All three directions are checked, not just the split one, since an empty direction means
        // that the volume has no cells at all.
        const uint32_t* cells = input->getCellNumber();
        for (int axis = 0; axis < 3; ++axis) {
            if (cells[axis] == 0) {
                std::cerr << "Operation aborted. The input volume has no cells along direction "
                          << axis + 1 << std::endl;
                return false;
            }
        }
        const uint32_t planes = cells[volumeSplit - 1];
        // Lowering the count guarantees at least one plane per slab. As the test for two tables is
        // already past, a volume with a single plane here goes on with one table.
        if (planes < static_cast<uint32_t>(tableCount)) {
            std::cerr << "Warning. Requested number of tables " << tableCount
                      << " is greather than the cell in the requested split direction "
                      << volumeSplit << " The number of tables will be " << planes << std::endl;
            tableCount = static_cast<int32_t>(planes);
        }
    } else {
        // Refusing an empty table keeps the count from being lowered to 0, which would then be a
        // divisor. After this block each table has at least one row to take.
        if (inputRows == 0) {
            std::cerr << "Operation aborted. The input table " << input->getLocator()
                      << " has no rows." << std::endl;
            return false;
        }
        if (inputRows < static_cast<uint64_t>(tableCount)) {
            std::cerr << "Warning. Requested number of tables " << tableCount
                      << " is greather than the rows of the table. The number of tables will be "
                      << inputRows << std::endl;
            tableCount = static_cast<int32_t>(inputRows);
        }
    }
    // Enough for the largest share in the split by row order: 10 rows in 3 tables give 4, and the
    // shares are 4, 3 and 3. allocatefArray may lower it.
    chunkRows = inputRows / static_cast<uint64_t>(tableCount) + 1;

    // By default the last four characters of the input's name are cut off, so data.bin yields the
    // root data. A locator shorter than that leaves the root empty.
    if (isOptionMissing(*this, "out")) {
        const std::string locator = input->getLocator();
        outRoot = locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
    } else {
        outRoot = getParameterAsString("out");
        if (outRoot.find(".bin") != std::string::npos)
            outRoot = outRoot.substr(0, outRoot.size() - 4);
    }
    // All names are tested before the first table is written, so a clash with an input cannot
    // surface halfway through. This needs the final tableCount and outRoot.
    for (int32_t i = 0; i < tableCount; ++i)
        if (outputNamesAnInput(kPrefix, tableName(i), tables))
            return false;

    // One RunOutputs covers the whole split. If any table fails, the function returns without a
    // commit, even if earlier tables were complete.
    RunOutputs outputs(outFilenames);
    const bool split = volume      ? splitVolume(*input, outputs)
                       : fieldMode ? splitPoints(*input, outputs)
                                   : fastTableSplit(*input, outputs);
    if (!split)
        return false;
    return outputs.commit();
}

// A negative limit counts as a budget of 0. A chunk of 1000001 rows in 10 columns exceeds a budget
// of 5000000 values and is cut to 500000 rows. Tables are then copied in several passes.
bool QSSplitTableOp::allocatefArray()
{
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    if (columnCount > 0 && chunkRows * columnCount > budget)
        chunkRows = budget / columnCount;
    return fArray.allocate(*this, columnCount, chunkRows, BackOffRule::TestFirst,
                           MIN_NUMBER_OF_ROW);
}

bool QSSplitTableOp::fastTableSplit(QSTable& input, RunOutputs& outputs)
{
    if (!allocatefArray()) {
        std::cerr << "Not space available. Operation aborted" << std::endl;
        return false;
    }
    std::vector<uint32_t> colList(columnCount);
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columnCount; ++c) {
        colList[c] = c;
        names.push_back(input.getColName(c));
    }
    const uint64_t tables = static_cast<uint64_t>(tableCount);
    // At least one row per pass: with a step of 0 the copy loop would never advance.
    const uint64_t step = std::max<uint64_t>(chunkRows, 1);
    uint64_t next = 0; // next input row
    // The input is consumed once, front to back. With 10 rows and 3 tables, the tables receive
    // rows 0 to 3, 4 to 6 and 7 to 9.
    for (uint64_t i = 0; i < tables; ++i) {
        // The first rows mod tables tables take one row more.
        const uint64_t rows = inputRows / tables + (i < inputRows % tables ? 1 : 0);
        const std::string name = tableName(static_cast<int32_t>(i));
        if (!outputs.addTable(name))
            return false;
        QSTable output;
        setupOutputTable(output, outputs.writePath(name), rows, names);
        // Run by writeTableDataFirst while the table is being written. It moves next, which
        // carries over to the following table, so it has to run once per table. done counts within
        // the output table, next within the input.
        const auto copyRows = [&] {
            for (uint64_t done = 0; done < rows && columnCount > 0;) {
                const uint64_t take = std::min(step, rows - done);
                // Both calls are held to the exact number of rows, so a short read or write fails
                // the split as an error does.
                if (input.getColumn(colList.data(), columnCount, next, next + take - 1,
                                    fArray.data()) != static_cast<int32_t>(take) ||
                    output.putColumn(colList.data(), columnCount, done, done + take - 1,
                                     fArray.data()) != static_cast<int32_t>(take))
                    return false;
                done += take;
                next += take;
            }
            // Without columns the loop above does not run, so next is advanced here to keep its
            // place.
            if (columnCount == 0)
                next += rows;
            return true;
        };
        if (!writeTableDataFirst(kPrefix, output, copyRows))
            return false;
    }
    return true;
}

bool QSSplitTableOp::splitPoints(QSTable& input, RunOutputs& outputs)
{
    const uint64_t tables = static_cast<uint64_t>(tableCount);
    // The inner cuts: the upper bound of every sub-table but the last.
    std::vector<float> uppers;
    float maximum = 0;
    {
        // The inner block ends the statistics run before the selections start. Only the cuts and
        // the maximum outlive it, so the histogram pointer must not be used after it.
        QSStatisticOp statistic;
        statistic.addParameter("list", fieldName);
        statistic.addParameter("silent", "");
        statistic.addParameter("histogram", std::to_string(kSplitBins));
        statistic.setAllocationCap(getAllocationCap());
        statistic.addInput(&input);
        float minimum = 0, average = 0, sum = 0;
        uint64_t** histograms = nullptr;
        // The order matters: the range and the histogram are results of execute, and the short
        // circuit keeps them from being requested after a failure. The bin count is compared
        // because the loop below indexes by kSplitBins.
        if (!statistic.execute() || !statistic.getRange(0, maximum, minimum, average, sum) ||
            !(histograms = statistic.getHisto()) || statistic.getHistoBins() != kSplitBins) {
            std::cerr << "Invalid statisticop. Operation aborted" << std::endl;
            return false;
        }
        // Rows that no bound can place would fall into no sub-table.
        if (!std::isfinite(maximum) || !std::isfinite(minimum)) {
            std::cerr << "Operation Aborted. The field " << fieldName
                      << " holds infinite values or no numbers" << std::endl;
            return false;
        }
        // Tested after the infinities, because adding opposite infinities also gives NaN and would
        // be reported as the wrong cause.
        if (std::isnan(sum)) {
            std::cerr << "Operation Aborted. The field " << fieldName << " holds NaN values"
                      << std::endl;
            return false;
        }

        // Equal counts: the k-th cut lies in the bin where the running count
        // reaches k·target, placed by the share of that bin still needed.
        // The bins are those of the histogram (a float32 width); the cut
        // position is carried in double precision, since float32 steps of
        // one bin width vanish against large values (columns above a
        // million would get no cut at all).
        uint64_t* h = histograms[0];
        // At least 1, since execute allows no more tables than rows. The division rounds down: 10
        // rows in 3 tables give 3.
        const uint64_t target = inputRows / tables;
        const float bins = static_cast<float>(kSplitBins);
        // The difference of two finite floats can overflow, for example 3e38 - (-3e38). Dividing
        // each one by the bin count first keeps the width finite. If all values are equal, the
        // width is 0 and every cut falls on that value.
        float binWidth = (maximum - minimum) / bins;
        if (!std::isfinite(binWidth))
            binWidth = maximum / bins - minimum / bins;
        const double width = binWidth;
        double rangeHigh = minimum;
        uint64_t acc = 0, before = 0;
        // The condition includes kSplitBins itself, so the histogram must hold one count more than
        // that. The loop ends early once all inner cuts exist.
        for (uint32_t bin = 0; bin <= kSplitBins && uppers.size() + 1 < tables; ++bin) {
            acc += h[bin];
            while (acc >= target && uppers.size() + 1 < tables) {
                // before is always below target here, so need is at least 1. h[bin] cannot be 0
                // either, because reaching target from before takes rows of this bin, and the
                // division is therefore defined.
                const uint64_t need = target - before;
                rangeHigh += width * (static_cast<double>(need) / static_cast<double>(h[bin]));
                h[bin] -= need;
                // Rounding could carry a cut past the largest value, so it is capped there. As the
                // position never moves back, the cuts come out in ascending order, possibly with
                // equal neighbours.
                uppers.push_back(std::min(static_cast<float>(rangeHigh), maximum));
                // A bin with many rows can serve several cuts: the rows left in it start the next
                // count, and the inner loop tests them against target again.
                acc = h[bin];
                before = 0;
            }
            if (acc < target) {
                rangeHigh += width;
                before = acc;
            }
        }
        // Fills up any cuts not reached, so that every sub-table but the last finds its upper
        // bound in the list.
        while (uppers.size() + 1 < tables)
            uppers.push_back(maximum);
    }

    // Sub-table k takes (upper k-1, upper k]: the first opens downwards, the
    // last upwards, so every row falls into exactly one of them.
    for (tableIndex = 0; tableIndex < tableCount; ++tableIndex) {
        // tableIndex is a member because writeTable takes the output name from it.
        const bool first = tableIndex == 0;
        const bool last = tableIndex == tableCount - 1;
        const float infinity = std::numeric_limits<float>::infinity();
        // The next larger float keeps a value equal to a cut out of the upper table: after a cut
        // at 10 the next range starts near 10.000001. Two equal cuts give a lower bound above the
        // upper one, which is an empty range. The zeros are placeholders for open ends.
        float low = first ? 0 : std::nextafter(uppers[tableIndex - 1], infinity);
        float high = last ? 0 : uppers[tableIndex];
        bool highUnlimited = last;
        if (!first && std::isinf(low)) {
            // Above the largest float: an empty range.
            low = FLT_MAX;
            high = -FLT_MAX;
            // The upper end must be closed too. Left open, the range would take in rows equal to
            // the largest float, which the previous sub-table already holds.
            highUnlimited = false;
        }
        if (!writeTable(input, outputs, first, low, highUnlimited, high))
            return false;
    }
    return true;
}

// Passes the range to the selection through a temporary limits file of one line. For a field X
// with no lower bound and an upper bound of 2.5 the line reads: X unlimited 2.5.
bool QSSplitTableOp::writeTable(QSTable& input, RunOutputs& outputs, bool lowUnlimited, float low,
                                bool highUnlimited, float high)
{
    const std::string limitsPath = createTempFile("", "__QSsplitop_lim" + timeStamp(), "");
    if (limitsPath.empty())
        return false;
    // Declared before the file is filled, so every return below removes it, whether the selection
    // succeeds or not.
    const RemovedAtExit removeLimits(limitsPath);
    {
        std::ofstream limits(limitsPath, std::ios::trunc);
        limits << fieldName << " " << boundText(lowUnlimited, low) << " "
               << boundText(highUnlimited, high) << "\n";
        // Closed before the selection opens the file, so the line has left the stream's buffer.
        // Testing the stream afterwards also catches an error that shows up only on that flush.
        limits.close();
        if (!limits) {
            std::cerr << kPrefix << "Cannot write the limits file " << limitsPath << std::endl;
            return false;
        }
    }
    const std::string name = tableName(tableIndex);
    if (!outputs.addTable(name))
        return false;
    QSSelectFieldOp select;
    select.addInput(&input);
    // The selection writes where this run keeps the table until every
    // table of the split is complete.
    select.addParameter("out", outputs.writePath(name));
    select.addParameter("limits", limitsPath);
    // The selection is an operation of its own, so the allocation cap of this one has to be handed
    // on.
    select.setAllocationCap(getAllocationCap());
    return select.execute();
}

bool QSSplitTableOp::splitVolume(QSTable& input, RunOutputs& outputs)
{
    const uint32_t* cells = input.getCellNumber();
    const int axis = volumeSplit - 1;
    const uint32_t planes = cells[axis];
    // Never 0, because execute lowers the table count to the number of planes.
    const uint32_t step = planes / static_cast<uint32_t>(tableCount);
    uint32_t extent[3] = {cells[0], cells[1], cells[2]};
    uint32_t start = 0;
    // With 10 planes and 3 tables the step is 3: the slabs start at 0, 3 and 6 and hold 3, 3 and 4
    // planes. The other two directions keep their full extent.
    for (int32_t i = 0; i < tableCount; ++i) {
        // The last slab takes every remaining plane.
        extent[axis] = i == tableCount - 1 ? planes - start : step;
        uint32_t first[3] = {0, 0, 0};
        first[axis] = start;
        // The extraction takes its options as text, three numbers separated by spaces. The second
        // slab along direction 3 of a 64 x 64 x 10 volume in 3 tables starts at 0 0 3 with the
        // resolution 64 64 3.
        const std::string startingCell = std::to_string(first[0]) + " " +
                                         std::to_string(first[1]) + " " + std::to_string(first[2]);
        const std::string resolution = std::to_string(extent[0]) + " " +
                                       std::to_string(extent[1]) + " " + std::to_string(extent[2]);
        const std::string name = tableName(i);
        if (!outputs.addTable(name))
            return false;
        QSExtractSubVolumeOp extraction;
        extraction.addParameter("startingcell", startingCell);
        extraction.addParameter("resolution", resolution);
        extraction.addParameter("out", outputs.writePath(name));
        extraction.setAllocationCap(getAllocationCap());
        extraction.addInput(&input);
        if (!extraction.execute()) {
            std::cerr << "Invalid execution subvolume. Operation Aborted" << std::endl;
            return false;
        }
        start += step;
    }
    return true;
}

void QSSplitTableOp::printHelp()
{
    std::cout
        << "Split an existing table into two or more tables, using a field that will be used to "
           "divide the table.\n"
        << "\n"
        << "Usage: QuarnoFilters --op splittable [--field column] [--volumesplit direction]  "
           "[--numoftables numberOfTable] [--maxsizetable MaxMbyteSize] [--hugesplit] [--out "
           "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
           "inputFile.bin\n"
        << "Example: QuarnoFilters --op splittable --field X --numoftables 10  --out "
           "filename_out --file inputFile.bin\n"
        << "\n"
        << "This command will compute the X range (e.g range 0-100) and will produce 10 tables "
           "where the X range will be: 0-10, 10-20 ,20-30 and so on.\n"
        << "\n"
        << "Note:\n"
        << "--filed A valid column name along which the table will be split. Must be given to "
           "split a table.\n"
        << "--volumesplit Direction (1,2 or3) along which the volume will be split. Must be "
           "given to split a volume\n"
        << "--numoftables gives the number of tables in which the input table will be split. It "
           "must be greater than 1.\n"
        << "--maxsizetable indicates the maximum size of the split table. Quarno Filter will "
           "compute how many tables will be created. This option is ignored if  --numoftable "
           "option is given. \n"
        << "--hugesplit. Must be given to force the generation of more than 100 tables from the "
           "input table, avoiding errors.\n"
        << "--out Output prefix root table filename. A suffix _split_#.bin is added to each "
           "generated table,  to this prefix. Default name is given.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << kHelpFile << "\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
