#include "QSStatisticOp.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <new>
#include <set>

#include "FileIO.h"
#include "QSTable.h"
#include "StringUtils.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsstatisticop: ";

// The running results of one column: double sums in four lanes (so the
// additions do not wait on each other), a 64-bit count, and the extremes,
// which start at the first counted value and, once a number has been seen,
// are numbers.
struct ColumnTotals {
    double sum = 0;
    uint64_t count = 0;
    float max = 0, min = 0;
    bool started = false;   // a value has been counted
    bool hasNumber = false; // ... and one of them was a number
};

// The values of one chunk that lie inside [low, high] (all of them without
// an interval) added to the totals. A value that is not a number passes the
// interval test and enters sum and count, but never replaces an extreme that
// is a number.
void addValues(const float* values, uint64_t n, bool interval, float low, float high,
               ColumnTotals& totals)
{
    uint64_t i = 0;
    double partial = 0;
    // Until the first number: the extremes follow the first counted value.
    for (; i < n && !totals.hasNumber; ++i) {
        const float v = values[i];
        if (interval && (v > high || low > v))
            continue;
        partial += v;
        ++totals.count;
        if (v == v) {
            totals.max = totals.min = v;
            totals.hasNumber = true;
        } else if (!totals.started) {
            totals.max = totals.min = v;
        }
        totals.started = true;
    }
    if (i == n) {
        totals.sum += partial;
        return;
    }
    float max = totals.max, min = totals.min;
    if (interval) {
        uint64_t counted = 0;
        for (; i < n; ++i) {
            const float v = values[i];
            if (v > high || low > v)
                continue;
            max = v > max ? v : max;
            min = min > v ? v : min;
            partial += v;
            ++counted;
        }
        totals.count += counted;
    } else {
        // Four independent lanes; a lane that starts at a number stays one.
        totals.count += n - i;
        double s[4] = {partial, 0, 0, 0};
        float hi[4] = {max, max, max, max}, lo[4] = {min, min, min, min};
        for (; i + 4 <= n; i += 4) {
            for (int l = 0; l < 4; ++l) {
                const float v = values[i + l];
                s[l] += v;
                hi[l] = v > hi[l] ? v : hi[l];
                lo[l] = lo[l] > v ? v : lo[l];
            }
        }
        for (; i < n; ++i) {
            const float v = values[i];
            s[0] += v;
            hi[0] = v > hi[0] ? v : hi[0];
            lo[0] = lo[0] > v ? v : lo[0];
        }
        partial = (s[0] + s[1]) + (s[2] + s[3]);
        for (int l = 0; l < 4; ++l) {
            max = hi[l] > max ? hi[l] : max;
            min = min > lo[l] ? lo[l] : min;
        }
    }
    totals.sum += partial;
    totals.max = max;
    totals.min = min;
}

// The bin of v: (v - start) / width truncated, 0 for a width of 0, for a
// value that is not a number and for one below start, the overflow entry
// (bins) for anything at or above it, infinities included.
inline uint32_t binIndex(float v, float start, float width, uint32_t bins)
{
    if (width == 0)
        return 0;
    const float q = (v - start) / width;
    if (!(q >= 0.0f))
        return 0;
    if (!(q < 2147483648.0f))
        return bins;
    return std::min(static_cast<uint32_t>(static_cast<int32_t>(q)), bins);
}

// Appends v in the standard streams' default notation (printf's %g).
void appendGeneral(std::string& text, double v)
{
    char buffer[64];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    text.append(buffer, end.ptr);
}

void appendUnsigned(std::string& text, uint64_t v)
{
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
    return succeeded && !histoPointers.empty() ? histoPointers.data() : nullptr;
}

bool QSStatisticOp::allocateArray()
{
    const uint64_t budget = 2 * static_cast<uint64_t>(std::max<int32_t>(0, getMaxNumberInt()));
    chunkRows = std::min(chunkRows, budget / 2);
    if (columnCount > 0 && chunkRows * columnCount > budget)
        chunkRows = budget / columnCount;
    return fArray.allocate(*this, columnCount, chunkRows, BackOffRule::SubtractFirst, 100);
}

bool QSStatisticOp::computeResults(QSTable& input, const std::vector<uint32_t>& selection)
{
    const uint64_t rows = input.getNumberOfRows();
    float* buffer = fArray[0];
    for (uint32_t k = 0; k < selectedCount; ++k) {
        ColumnTotals totals;
        uint32_t column = selection[k];
        const bool read = forEachChunk(rows, chunkRows, [&](uint64_t from, uint64_t to) {
            if (input.getColumn(&column, 1, from, to, &buffer) < 0)
                return false;
            addValues(buffer, to - from + 1, hasInterval, low, high, totals);
            return true;
        });
        if (!read)
            return false;
        if (totals.count == 0) {
            std::cerr << kPrefix << "Invalid range: no data in the specified range" << std::endl;
            return false;
        }
        maxValues[k] = totals.max;
        minValues[k] = totals.min;
        sumValues[k] = static_cast<float>(totals.sum);
        averageValues[k] = static_cast<float>(totals.sum / static_cast<double>(totals.count));
    }
    return true;
}

bool QSStatisticOp::countHistogram(QSTable& input, const std::vector<uint32_t>& selection)
{
    // Common bins: from the interval, or from the overall extremes (an
    // extreme that is not a number yields to one that is).
    const float binsAsFloat = static_cast<float>(bins);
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

    const uint64_t rows = input.getNumberOfRows();
    float* buffer = fArray[0];
    for (uint32_t k = 0; k < selectedCount; ++k) {
        uint64_t* counts = histoPointers[k];
        uint32_t column = selection[k];
        const bool read = forEachChunk(rows, chunkRows, [&](uint64_t from, uint64_t to) {
            if (input.getColumn(&column, 1, from, to, &buffer) < 0)
                return false;
            const uint64_t n = to - from + 1;
            for (uint64_t i = 0; i < n; ++i) {
                const float v = buffer[i];
                if (hasInterval && (v > high || low > v))
                    continue;
                ++counts[binIndex(v, histoStart, histoWidth, bins)];
            }
            return true;
        });
        if (!read)
            return false;
        counts[bins - 1] += counts[bins];
    }
    return true;
}

void QSStatisticOp::printResults(QSTable& input, const std::vector<uint32_t>& selection) const
{
    std::string text;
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
            histogramName = (locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "") +
                            "_statistic_gnuplotfile" + getParameterAsString("field") + ".txt";
        }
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

    chunkRows = rows;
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
    if (!computeResults(*input, selection))
        return fail();
    if (histogram && !countHistogram(*input, selection))
        return fail();
    if (!quiet)
        printResults(*input, selection);
    if (histogram && !silent && !writeHistogramFile(histogramName, outputs.writePath(histogramName)))
        return fail();
    fArray.release();
    if (!outputs.commit())
        return false;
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
