/*
 * Computes maximum, minimum, average and sum of the chosen columns and, on request, a histogram
 * over bins they share. A run reads its options, fixes the column selection, reserves the output
 * name and the memory, and then passes over the data once for the totals and a second time for the
 * counts. The second pass needs the first, since without a given interval the bins are laid
 * between the extremes it found. In both passes the threads draw blocks from a shared counter and
 * write to places of their own, which one thread merges afterwards. The getters answer only while
 * the success flag is set, which is the last thing a complete run does.
 */
#include "QSStatisticOp.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <new>
#include <set>

#include "ColumnTotals.h"
#include "FileIO.h"
#include "QSTable.h"
#include "RunShares.h"
#include "SharedTableReader.h"
#include "StringUtils.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsstatisticop: ";

// Most memory the threads' copies of the histogram bins may take.
const uint64_t kMaxHistogramCopyBytes = 64u << 20;
// A page of values: the chunk buffer gets that much beyond the threads'
// blocks, so that their parts can start on a page.
const uint64_t kPageValues = 1024;
// Values of the chosen columns that make one more thread worth its start.
const uint64_t kValuesPerThread = uint64_t(1) << 20;

// Appends v in the standard streams' default notation (printf's %g).
void appendGeneral(std::string& text, double v)
{
    // Six significant digits with sign, point and exponent stay far below 64 characters, so the
    // conversion cannot run out of room. to_chars writes no terminating zero; the end pointer it
    // returns marks where the text stops.
    char buffer[64];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    text.append(buffer, end.ptr);
}

void appendUnsigned(std::string& text, uint64_t v)
{
    // The largest 64-bit count has 20 digits, so 24 characters are enough for every value.
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, v);
    text.append(buffer, end.ptr);
}

// true (after one line) when the histogram file would be one of the input
// tables' data files or headers.
bool namesAnInputFile(const std::string& path, const std::vector<QSTable*>& inputs)
{
    if (outputNamesAnInput(kPrefix, path, inputs))
        return true;
    // The path is compared with each header twice: as text, which also works when the header
    // cannot be looked up, and by device and inode, which finds the same file behind a link or
    // another spelling. An output that does not exist yet has no inode, so only the text
    // comparison applies to it.
    struct stat target;
    const bool exists = stat(path.c_str(), &target) == 0;
    for (QSTable* input : inputs) {
        const std::string header = input->getLocator() + ".head";
        struct stat other;
        if (path == header || (exists && stat(header.c_str(), &other) == 0 &&
                               other.st_dev == target.st_dev && other.st_ino == target.st_ino)) {
            std::cerr << kPrefix << "The output " << path << " is the header of the input table "
                      << input->getLocator() << ". Operation aborted." << std::endl;
            return true;
        }
    }
    return false;
}

// Takes the name off the output list again unless released: the name of a
// silent run's histogram, which has no file to remove.
class ListedName {
public:
    ListedName(std::vector<std::string>& names, const std::string& name) : names(names)
    {
        names.push_back(name);
    }
    // pop_back drops whichever name is last, not this one by value. Nothing else may therefore be
    // appended to the list and left there while an unreleased object is alive.
    ~ListedName()
    {
        if (!kept)
            names.pop_back();
    }
    ListedName(const ListedName&) = delete;
    ListedName& operator=(const ListedName&) = delete;
    void keep() { kept = true; }

private:
    std::vector<std::string>& names;
    bool kept = false;
};

} // namespace

bool QSStatisticOp::getRange(uint32_t k, float& max, float& min, float& average, float& sum) const
{
    // The sign of resultCount is tested before the cast: the initial -100 would otherwise turn
    // into a huge unsigned number and let any k pass.
    if (!succeeded || resultCount < 0 || k >= static_cast<uint32_t>(resultCount))
        return false;
    max = maxValues[k];
    min = minValues[k];
    average = averageValues[k];
    sum = sumValues[k];
    return true;
}

uint64_t** QSStatisticOp::getHisto()
{
    // The pointers stay valid until the next execute, which frees the arrays at its start even if
    // that run then fails.
    return succeeded && !histoPointers.empty() ? histoPointers.data() : nullptr;
}

bool QSStatisticOp::allocateArray()
{
    // A negative limit counts as 0. With a limit of 1000000 values the budget is 2000000 and
    // chunkRows is held to 1000000, so the division by columnCount below can only take effect from
    // three columns on; execute asks for one.
    const uint64_t budget = 2 * static_cast<uint64_t>(std::max<int32_t>(0, getMaxNumberInt()));
    chunkRows = std::min(chunkRows, budget / 2);
    if (columnCount > 0 && chunkRows * columnCount > budget)
        chunkRows = budget / columnCount;
    // This call may lower chunkRows, so the reader has to be built with the value left here and
    // not with the one first requested.
    return fArray.allocate(*this, columnCount, chunkRows, BackOffRule::SubtractFirst, 100);
}

bool QSStatisticOp::computeResults(const std::vector<uint32_t>& selection,
                                   ColumnBlockReader& reader)
{
    const uint64_t blocks = reader.blocksPerColumn();
    // Work items number the blocks column by column: with 3 blocks per column, item 7 is block 1
    // of result position 2. When there are no blocks there are no items either, so the division by
    // blocks is never reached.
    const uint64_t items = blocks * selectedCount;
    std::vector<ColumnTotals> blockTotals;
    try {
        // One slot per item, sized before the threads start. Each item is handed out once, so no
        // two threads write the same slot and no lock is needed; the vector must not be resized
        // while they run.
        blockTotals.resize(items);
    } catch (const std::bad_alloc&) {
        std::cerr << kPrefix << "Failed Array allocation. Statistic terminated" << std::endl;
        return false;
    }
    const CountedRange range{hasInterval, low, high};
    std::atomic<uint64_t> next(0);
    runShares(reader.threadCount(), [&](unsigned t) {
        // The atomic increment gives each thread the next free item, so a fast thread simply takes
        // more of them. Checking failed() before each item lets the others stop early once a read
        // has gone wrong.
        for (uint64_t item = next++; item < items && !reader.tableReader().failed(); item = next++) {
            BlockAccumulator block(range);
            if (reader.readBlock(t, selection[item / blocks], item % blocks,
                                   [&](const float* values, uint64_t n) { block.add(values, n); }))
                blockTotals[item] = block.totals();
        }
    });
    if (reader.tableReader().failed())
        return reader.tableReader().reportFailure();
    for (uint32_t k = 0; k < selectedCount; ++k) {
        reader.tableReader().warnIfSwapped();
        // Blocks are added in their order in the column, not in the order they were finished.
        // Floating-point sums depend on that order, so merging inside the threads would make the
        // last digits vary from run to run.
        ColumnTotals totals;
        for (uint64_t b = 0; b < blocks; ++b)
            totals.append(blockTotals[k * blocks + b]);
        // A single column without a counted value fails the whole run, even if other columns have
        // some. The test also keeps the average from being divided by zero.
        if (totals.count == 0) {
            std::cerr << kPrefix << "Invalid range: no data in the specified range" << std::endl;
            return false;
        }
        maxValues[k] = totals.max;
        minValues[k] = totals.min;
        // Sum and average are narrowed to float only here, each from the double total. Dividing
        // the already narrowed sum would add a second rounding to the average.
        sumValues[k] = static_cast<float>(totals.sum);
        averageValues[k] = static_cast<float>(totals.sum / static_cast<double>(totals.count));
    }
    return true;
}

bool QSStatisticOp::countHistogram(const std::vector<uint32_t>& selection,
                                   ColumnBlockReader& reader)
{
    // Common bins: from the interval, or from the overall extremes (an
    // extreme that is not a number yields to one that is).
    const float binsAsFloat = static_cast<float>(bins);
    // With an interval of 10 to 100 and 1000 bins, the start is 10 and the width 0.09. The other
    // branch reads maxValues and minValues, so computeResults must have succeeded first.
    if (hasInterval) {
        histoStart = low;
        histoWidth = (high - low) / binsAsFloat;
    } else {
        float overallMax = maxValues[0], overallMin = minValues[0];
        for (uint32_t k = 1; k < selectedCount; ++k) {
            if (maxValues[k] > overallMax || overallMax != overallMax)
                overallMax = maxValues[k];
            if (overallMin > minValues[k] || overallMin != overallMin)
                overallMin = minValues[k];
        }
        histoStart = overallMin;
        histoWidth = (overallMax - overallMin) / binsAsFloat;
    }

    // Each thread counts into its own copies of the bins, which are then
    // added up: counts do not depend on the order they are made in. Four
    // copies per thread where bins are few, so that runs of values in one
    // bin do not wait on each other's increments; fewer threads where the
    // copies would take much memory, and none beside the result itself
    // when even one copy cannot be had.
    const uint64_t stride = static_cast<uint64_t>(bins) + 1;
    // 64 MiB of 8-byte counts are 8388608 entries. The four copies are given up before threads
    // are, but with at most 4096 entries per copy that takes more than 512 threads. With a million
    // bins there is one copy from the start, and 16 threads are halved to 8, which need 8000008
    // entries.
    const uint64_t maxCopyEntries = kMaxHistogramCopyBytes / sizeof(uint64_t);
    unsigned copies = stride <= 4096 ? 4 : 1;
    unsigned threads = reader.threadCount();
    while (threads > 1 && threads * copies * stride > maxCopyEntries) {
        if (copies > 1)
            copies = 1;
        else
            threads /= 2;
    }
    // As many columns at a time as their copies allow (one pass of the
    // threads over all their blocks), at least one.
    const uint64_t perColumn = copies * stride;
    // For 8 threads and 1000 bins one column takes 4 * 1001 = 4004 entries per thread, 32032 in
    // all, so up to 261 columns are counted in one pass. The lower bound of 1 keeps the column
    // loop below advancing.
    uint32_t group = static_cast<uint32_t>(std::max<uint64_t>(
        1, std::min<uint64_t>(selectedCount, maxCopyEntries / (threads * perColumn))));
    std::vector<uint64_t> partial;
    const std::size_t cap = getAllocationCap();
    if (threads * copies > 1) {
        // A refused request is tried again with half as many columns, which costs more passes but
        // not the threads. The break skips the halving, so group still matches the size of partial
        // afterwards. If even one column is refused, group ends at 0 and the branch below sets it
        // again.
        for (; partial.empty() && group >= 1; group /= 2) {
            const uint64_t entries = threads * group * perColumn;
            if (entries > maxCopyEntries || (cap != 0 && entries * sizeof(uint64_t) > cap))
                continue;
            try {
                partial.resize(entries);
                break;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // This is reached when one thread with one copy was enough from the start, or when no memory
    // for copies could be had. Several threads would lose increments in the shared result, and a
    // result array has room for one copy only, hence both are set to 1.
    if (partial.empty()) {
        // Counted straight into the results, on one thread.
        threads = copies = 1;
        group = selectedCount;
    }

    const CountedRange range{hasInterval, low, high};
    const uint64_t blocks = reader.blocksPerColumn();
    for (uint32_t k0 = 0; k0 < selectedCount; k0 += group) {
        const uint32_t columns = std::min(group, selectedCount - k0);
        const uint64_t items = columns * blocks;
        // The copies are reused for every group of columns, so counts of the previous group have
        // to be cleared or they would be added to the wrong columns.
        std::fill(partial.begin(), partial.end(), 0);
        std::atomic<uint64_t> next(0);
        runShares(threads, [&](unsigned t) {
            for (uint64_t item = next++; item < items && !reader.tableReader().failed();
                 item = next++) {
                const uint32_t k = k0 + static_cast<uint32_t>(item / blocks);
                // The layout is thread, then column within the group, then copy. With group 2 and
                // 4004 entries per column, thread 1 starts its second column at (1 * 2 + 1) * 4004
                // = 12012. The full group is the step even in a shorter last pass, and the merge
                // below has to use the same formula.
                uint64_t* into = partial.empty()
                                     ? histoPointers[k]
                                     : partial.data() + (t * group + (k - k0)) * perColumn;
                reader.readBlock(t, selection[k], item % blocks,
                                 [&](const float* values, uint64_t n) {
                                     countBins(values, n, range, histoStart, histoWidth, bins,
                                               copies, into);
                                 });
            }
        });
        if (reader.tableReader().failed())
            return reader.tableReader().reportFailure();
        for (uint32_t k = k0; k < k0 + columns; ++k) {
            reader.tableReader().warnIfSwapped();
            uint64_t* counts = histoPointers[k];
            // Nothing is merged when the counts went straight into the results. Otherwise the
            // copies are added to arrays that must have started at zero.
            for (unsigned t = 0; !partial.empty() && t < threads; ++t)
                for (unsigned c = 0; c < copies; ++c) {
                    const uint64_t* copy =
                        partial.data() + (t * group + (k - k0)) * perColumn + c * stride;
                    for (uint64_t i = 0; i < stride; ++i)
                        counts[i] += copy[i];
                }
            // A value on the upper bound lies one step past the last bin: from 0 to 10 in 10 bins
            // of width 1, the value 10 is ten widths from the start, while the last bin is number
            // 9. The overflow entry keeps its count after the addition, so summing all bins + 1
            // entries would count those values twice.
            counts[bins - 1] += counts[bins];
        }
    }
    return true;
}

void QSStatisticOp::printResults(QSTable& input, const std::vector<uint32_t>& selection) const
{
    std::string text;
    // Position k gives the results and selection[k] the table column they came from; the two
    // numbers differ as soon as a column is left out.
    for (uint32_t k = 0; k < selectedCount; ++k) {
        text += " Column " + input.getColName(selection[k]) + " :  max=";
        appendGeneral(text, maxValues[k]);
        text += "  min=";
        appendGeneral(text, minValues[k]);
        text += "  average=";
        appendGeneral(text, averageValues[k]);
        text += "  sum=";
        appendGeneral(text, sumValues[k]);
        text += '\n';
    }
    std::cout << text << std::flush;
}

bool QSStatisticOp::writeHistogramFile(const std::string& path, const std::string& writeTo) const
{
    try {
        std::string text;
        // A size estimate that spares most regrowth, not a limit: longer counts merely make the
        // string grow.
        text.reserve(static_cast<std::size_t>(bins) * (16 + 12 * selectedCount));
        for (uint32_t i = 0; i < bins; ++i) {
            appendGeneral(text, static_cast<float>(i) * histoWidth + histoStart);
            for (uint32_t k = 0; k < selectedCount; ++k) {
                text += "  ";
                appendUnsigned(text, histoPointers[k][i]);
            }
            text += '\n';
        }
        if (writeTextFile(writeTo, text))
            return true;
    } catch (const std::bad_alloc&) {
        // Reported below like any other failed write.
    }
    std::cerr << kPrefix << "Cannot write the histogram file " << path << std::endl;
    return false;
}

bool QSStatisticOp::execute()
{
    // The flag goes down before anything is freed, so after any early return below the getters
    // refuse instead of showing results of the previous run.
    succeeded = false;
    histoCounts.clear();
    histoPointers.clear();
    fArray.release();
    resultCount = -100;
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }

    // Options.
    if (isParameterPresent("Api") && !isParameterPresent("histogram"))
        addParameter("histogram", "unknown");
    const bool silent = isParameterPresent("silent") != 0;
    const bool quiet = silent || isParameterPresent("Api");
    const bool histogram = isParameterPresent("histogram") != 0;
    const uint64_t rows = input->getNumberOfRows();
    if (histogram) {
        // Without a count of at least 1 the table size decides: 50000 rows give 500 bins, 300 rows
        // the minimum of 10, and ten million rows the maximum of 10000.
        const int32_t asked = getParameterAsInt("histogram");
        // One bin per hundred rows, from 10 to 10000 bins.
        bins = asked >= 1 ? static_cast<uint32_t>(asked)
                          : static_cast<uint32_t>(std::clamp<uint64_t>(rows / 100, 10, 10000));
        if (asked < 1 && !isOptionMissing(*this, "histogram"))
            std::cerr << "Warning: --histogram " << getParameterAsString("histogram")
                      << " is no bin count above 0; " << bins << " bins are used" << std::endl;
    }
    hasInterval = !isOptionMissing(*this, "range");
    if (hasInterval) {
        const std::vector<float> bounds = getParameterAsFloats("range", 2, 2);
        if (bounds.empty()) {
            std::cerr << kPrefix << "Invalid range " << getParameterAsString("range")
                      << ": two numbers (min max) are needed" << std::endl;
            return false;
        }
        low = bounds[0];
        high = bounds[1];
    }

    // The selection: distinct column indices in ascending order.
    std::set<uint32_t> chosen;
    // When both options are given, field is used and list is ignored. The set sorts the indices
    // and drops repeats: the names Z X X on a table with columns X, Y, Z select indices 0 and 2,
    // so X gets result position 0 and Z position 1.
    if (isParameterPresent("field") || isParameterPresent("list")) {
        const char* key = isParameterPresent("field") ? "field" : "list";
        for (const ListedColumn& column :
             findListedColumns(*input, getParameterAsString(key), std::string("--") + key))
            chosen.insert(column.id);
    } else {
        for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c)
            chosen.insert(c);
    }
    const std::vector<uint32_t> selection(chosen.begin(), chosen.end());
    selectedCount = static_cast<uint32_t>(selection.size());
    resultCount = static_cast<int32_t>(selectedCount);
    if (selectedCount == 0) {
        std::cerr << kPrefix << "Invalid columns name is given" << std::endl;
        return false;
    }
    try {
        maxValues.assign(selectedCount, 0);
        minValues.assign(selectedCount, 0);
        averageValues.assign(selectedCount, 0);
        sumValues.assign(selectedCount, 0);
    } catch (const std::bad_alloc&) {
        std::cerr << kPrefix << "Number of requested bin too high" << std::endl;
        return false;
    }

    // The histogram file's name is listed before the counting starts.
    RunOutputs outputs(outFilenames);
    std::unique_ptr<ListedName> silentName;
    std::string histogramName;
    if (histogram) {
        histogramName = getParameterAsString("out");
        if (histogramName.empty() || histogramName == "unknown") {
            const std::string locator = input->getLocator();
            // The last four characters of the locator make way for the suffix: data/run.bin with
            // field X becomes data/run_statistic_gnuplotfileX.txt. A locator shorter than that
            // contributes nothing. Names given by list do not enter the file name.
            histogramName = (locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "") +
                            "_statistic_gnuplotfile" + getParameterAsString("field") + ".txt";
        }
        // A silent run writes no file, so it needs no comparison with the inputs and no entry
        // among the outputs to be completed; only the name is listed.
        if (silent) {
            silentName = std::make_unique<ListedName>(outFilenames, histogramName);
        } else {
            if (namesAnInputFile(histogramName, tables))
                return false;
            if (!outputs.addFile(histogramName))
                return false;
        }
        const uint64_t entries = static_cast<uint64_t>(bins) + 1;
        const std::size_t cap = getAllocationCap();
        // The arrays must start at zero because the counting only ever adds to them, and they must
        // come from calloc because their deleter calls free. The allocation cap is compared by
        // hand, since calloc knows nothing of it.
        for (uint32_t k = 0; k < selectedCount; ++k) {
            uint64_t* counts = cap != 0 && entries * sizeof(uint64_t) > cap
                                   ? nullptr
                                   : static_cast<uint64_t*>(std::calloc(entries, sizeof(uint64_t)));
            if (!counts) {
                std::cerr << kPrefix << "Number of requested bin too high" << std::endl;
                histoCounts.clear();
                return false;
            }
            histoCounts.emplace_back(counts);
            histoPointers.push_back(counts);
        }
    }

    // A thread for every megavalue of the chosen columns at most: a thread
    // costs as much to start and end as reading a few megabytes, and jobs
    // on threads of one process wait on each other's thread starts and ends.
    // One block per thread is all the chunk buffer needs to hold.
    const unsigned threads = static_cast<unsigned>(std::max<uint64_t>(
        1, std::min<uint64_t>(runSettings.threadCount(), rows * selectedCount / kValuesPerThread)));
    // The thread number above is an upper bound: 300000 rows of 3 columns are less than one
    // megavalue and give 1 thread, ten million rows of 3 columns allow up to 28. A table shorter
    // than the threads' blocks needs no more buffer than its own rows.
    chunkRows = std::min(rows, threads * kStatisticBlockRows + kPageValues);
    // One buffer serves all columns, because the threads read single blocks of one column and keep
    // only totals or counts.
    columnCount = 1;
    if (!allocateArray()) {
        std::cerr << kPrefix << "Failed Array allocation. Statistic terminated" << std::endl;
        histoCounts.clear();
        histoPointers.clear();
        return false;
    }
    const auto fail = [&]() {
        histoCounts.clear();
        histoPointers.clear();
        fArray.release();
        return false;
    };
    SharedTableReader tableReader(*input);
    // The reader works in the memory of fArray, so that buffer must not be released or allocated
    // again before the last pass has ended. Both passes ask the reader for its thread count
    // instead of using the local number.
    ColumnBlockReader reader(tableReader, rows, fArray[0], chunkRows, threads);
    if (!tableReader.isOpen() || !computeResults(selection, reader))
        return fail();
    if (histogram && !countHistogram(selection, reader))
        return fail();
    // The results are printed before the file is written, so a failed write can leave them on the
    // screen although execute returns false.
    if (!quiet)
        printResults(*input, selection);
    // The text goes to the path the outputs object supplies, and only the commit below completes
    // the run's output. Both steps have to succeed before the results are released to callers.
    if (histogram && !silent && !writeHistogramFile(histogramName, outputs.writePath(histogramName)))
        return fail();
    fArray.release();
    if (!outputs.commit())
        return false;
    // From here on nothing can fail, so the name of the silent histogram may stay in the list.
    // Every earlier return takes it off again.
    if (silentName)
        silentName->keep();
    succeeded = true;
    return true;
}

void QSStatisticOp::printHelp()
{
    std::cout << "Produce average, min and max value of field and creates an histogram of fields "
                 "in the input table\n"
              << "\n"
              << "Usage: QuarnoFilters --op statistic [--list columns_name] [--histogram [bin]] "
                 "[--range min max] [--out result.txt] [--history] [--historyfile filename.xml] "
                 "[--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op statistic --list X Y --histogram 1000 --range 10.0 "
                 "100.0  --out result.txt --file inputFile.bin\n"
              << "Note:\n"
              << "--list a valid list of  columns name. Default value all columns.\n"
              << "--histogram Produce histogram ascii file  with given number of bin. If bin "
                 "number is not specified, the default value is fixed to 10% of the total rows of "
                 "the input table.\n"
              << "--range produce the results only inside the specified interval.\n"
              << "--out Output ascii filename with histogram.\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
