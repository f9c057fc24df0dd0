/*
 * Measures the mean and standard deviation of the selected columns and writes a new table of the
 * rows whose selected values all lie within a given number of sigmas of their means, or all
 * outside. The execute method reads the input in up to four passes, for means, sigmas, the count
 * of passing rows and the copy, through one set of chunk buffers. The column and row counts must
 * be known before allocateArray sizes those buffers. After that, rowPasses judges a row from the
 * chunk in memory together with the finished means and sigmas, so it has no meaning before the
 * second pass is done.
 */
#include "QSSigmaContoursOp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>

#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSSigmaContoursOp:: ";
const char* const kStars = "***************************************************************";
const uint64_t kFloorRows = 10000;

// The words of a field list. A text that ends in white space yields one
// empty word at its end, which then resolves to no column.
std::vector<std::string> fieldWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    // The end of the stream is noticed only once a read has run into it. "F1 F2" therefore gives
    // two words, while an empty text still goes round once and gives one empty word.
    while (!in.eof()) {
        std::string word;
        in >> word;
        words.push_back(word);
    }
    return words;
}

// rowList entries (up to rows of them), or null when the request is refused
// by the system or by the operation's cap.
std::unique_ptr<uint64_t[]> allocateRowList(const QSTableOp& op, uint64_t rows)
{
    // A cap of 0 means no cap. With a cap of 80000 bytes, 10000 rows of 8 bytes still pass and
    // 10001 are refused.
    const std::size_t cap = op.getAllocationCap();
    if (cap != 0 && rows * sizeof(uint64_t) > cap)
        return nullptr;
    return std::unique_ptr<uint64_t[]>(new (std::nothrow) uint64_t[std::max<uint64_t>(rows, 1)]);
}

// Moves the listed rows of values to its front, in order (rows[i] >= i, so
// nothing is overwritten before it is moved).
void compactRows(float* values, const uint64_t* rows, uint64_t count)
{
    // For rows 1 and 3, slot 0 takes value 1 and slot 1 takes value 3; what lies after the first
    // count slots is left over and no longer meaningful.
    for (uint64_t i = 0; i < count; ++i)
        values[i] = values[rows[i]];
}

} // namespace

// Sets chunkRows and obtains the value buffers and rowList to match, or returns false when even
// kFloorRows rows are refused. It depends on selectedCount, storedCount and rowCount being set.
bool QSSigmaContoursOp::allocateArray()
{
    // Selected and stored columns take turns in the same buffers, so the larger of the two counts
    // is enough.
    const std::size_t bufferCount = std::max(selectedCount, storedCount);
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(0, getMaxNumberInt()));
    chunkRows = std::min(rowCount, budget);
    // The budget is a number of values over all buffers, not rows. A budget of 1000000 with 4
    // buffers and 5000000 rows starts at 1000000 rows and is cut to 250000.
    if (bufferCount > 0 && chunkRows * bufferCount > budget)
        chunkRows = budget / bufferCount;
    for (;;) {
        fArray.clear();
        fPointers.clear();
        rowList = allocateRowList(*this, chunkRows);
        bool granted = rowList != nullptr;
        for (std::size_t b = 0; b < bufferCount && granted; ++b) {
            fArray.push_back(allocateValues(*this, chunkRows));
            granted = fArray.back() != nullptr;
        }
        if (granted) {
            // The raw pointers are gathered only after every buffer was granted. They mirror
            // fArray, which owns the memory, and have the array form that getColumn takes.
            for (const auto& buffer : fArray)
                fPointers.push_back(buffer.get());
            return true;
        }
        // Whatever was granted before the refusal is given back first, so that the next try can
        // use that memory.
        fArray.clear();
        rowList.reset();
        // A refusal at exactly kFloorRows is the one way out without buffers. A size below it is
        // moved to that value for the next try, and a larger one is lowered in steps.
        if (chunkRows == kFloorRows)
            return false;
        chunkRows = chunkRows < kFloorRows
                        ? kFloorRows
                        : lowerRowsPerChunk(chunkRows, BackOffRule::SubtractFirst, kFloorRows);
    }
}

// Judges row r of the current chunk, counted from the chunk's start, and needs the selected
// columns in the first selectedCount buffers. Every selected column must agree: with exclude set,
// a row that is outside in one column but inside in another is dropped, so the two modes together
// do not cover all the rows.
bool QSSigmaContoursOp::rowPasses(uint64_t r) const
{
    for (uint32_t j = 0; j < selectedCount; ++j) {
        const float d = fPointers[j][r] - means[j];
        const float width = nOfSigma * sigmas[j];
        // Both comparisons are strict, so the edge belongs to the band. With mean 10, sigma 2 and
        // 1.5 sigmas the width is 3: 7 and 13 are inside, 13.5 is outside.
        const bool outside = d > width || -nOfSigma * sigmas[j] > d;
        // A value that is not a number, or a sigma that is not one, makes
        // both comparisons false: inside the band.
        if (outside != outsideBand)
            return false;
    }
    return true;
}

bool QSSigmaContoursOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }

    // Options.
    nOfSigma = 1.0f;
    if (!isParameterPresent("nsigma")) {
        std::cout << "No nsigma value is given...using default value (1 sigma)" << std::endl;
    } else {
        // Leaving the option out means 1 sigma, but naming it without a value is an error.
        if (isOptionMissing(*this, "nsigma")) {
            std::cerr << kPrefix << "No sigma value is given" << std::endl;
            return false;
        }
        const std::string badSigma =
            std::string(kPrefix) + "Negative or zero nsigma given...insert positive values!";
        const float value = getParameterAsFloat("nsigma", badSigma);
        // Written as a negation so that a value that is not a number is refused too; a plain test
        // for value <= 0 would let it through.
        if (!(value > 0)) {
            std::cerr << badSigma << std::endl;
            return false;
        }
        nOfSigma = value;
    }
    outsideBand = isParameterPresent("exclude") != 0;
    // This widens what is stored, not what is tested: the rows are still judged by the selected
    // columns alone.
    const bool allColumns = isParameterPresent("allcolumns") != 0;

    // Selection, in the order given (a name may come twice).
    std::vector<std::string> selectedNames;
    std::vector<uint32_t> selectedIds;
    if (isParameterPresent("field")) {
        if (isOptionMissing(*this, "field")) {
            std::cerr << kPrefix << "No field is given" << std::endl;
            return false;
        }
        for (const std::string& word : fieldWords(getParameterAsString("field"))) {
            // An unknown name is reported and skipped, and the run goes on with the others. Only a
            // selection left with no column at all ends it, further down.
            const int32_t id = input->getColId(word);
            if (id < 0) {
                std::cerr << "Invalid field name" << word << std::endl;
                continue;
            }
            selectedNames.push_back(word);
            selectedIds.push_back(static_cast<uint32_t>(id));
        }
    } else {
        for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c) {
            selectedNames.push_back(input->getColName(c));
            selectedIds.push_back(c);
        }
    }
    selectedCount = static_cast<uint32_t>(selectedIds.size());
    if (selectedCount == 0) {
        std::cerr << "No valid field names are given" << std::endl;
        return false;
    }
    for (uint32_t j = 0; j < selectedCount; ++j)
        std::cout << "COL NAME= " << selectedNames[j] << " ==> Id=" << selectedIds[j] << "\n";
    std::cout << std::flush;

    // Output name and columns. A column selected twice is tested twice but
    // stored once: a table cannot hold two columns of one name.
    const std::string out = getParameterAsString("out");
    // The default is a fixed name that does not depend on the input, unlike one built from the
    // table's locator.
    const std::string outName = withBinSuffix(
        !isParameterPresent("out") || out == "unknown" ? "QSSigmaContoursOp.bin" : out);
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;

    std::vector<std::string> storedNames;
    std::vector<uint32_t> storedIds;       // input columns to copy
    std::vector<uint32_t> storedPositions; // without allcolumns: their chunk buffers
    if (allColumns) {
        for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c) {
            storedNames.push_back(input->getColName(c));
            storedIds.push_back(c);
        }
    } else {
        for (uint32_t j = 0; j < selectedCount; ++j) {
            // For ids 0, 0 and 1, the second 0 is skipped: storedIds becomes 0, 1 and
            // storedPositions becomes 0, 2, the buffers where those columns first appear.
            if (std::find(storedIds.begin(), storedIds.end(), selectedIds[j]) != storedIds.end())
                continue;
            storedNames.push_back(selectedNames[j]);
            storedIds.push_back(selectedIds[j]);
            storedPositions.push_back(j);
        }
    }
    storedCount = static_cast<uint32_t>(storedIds.size());

    rowCount = input->getNumberOfRows();
    std::cout << kStars << "\n"
              << "*******     PARAMETERS                  ***********************\n"
              << kStars << "\n"
              << "Number of sigma ==> " << nOfSigma << "\n"
              << "Number of selected columns ==> " << selectedCount << "\n";
    for (uint32_t j = 0; j < selectedCount; ++j)
        std::cout << "                      col Id " << selectedIds[j] << " ==> "
                  << selectedNames[j] << "\n";
    std::cout << "Number of stored columns ==> " << storedCount << "\n"
              << "New table stored in file ==> " << outName << "\n"
              << kStars << std::endl;

    // All three counts that size the buffers are final by now; changing one later would make the
    // buffers too few or the chunks wrong.
    if (!allocateArray()) {
        std::cerr << "Invalid allocation" << std::endl;
        return false;
    }

    // Reads the selected columns chunk by chunk into the first buffers and
    // hands each chunk's row count (and first row) to visit.
    const auto forEachSelectedChunk = [&](const std::function<bool(uint64_t, uint64_t)>& visit) {
        return forEachChunk(rowCount, chunkRows, [&](uint64_t from, uint64_t to) {
            // Buffer j receives selected column j, so a column selected twice fills two buffers.
            if (input->getColumn(selectedIds.data(), selectedCount, from, to, fPointers.data()) < 0)
                return false;
            return visit(from, to - from + 1);
        });
    };

    // Means and sigmas: double sums, float32 results.
    std::vector<double> sums(selectedCount, 0.0), meansExact(selectedCount, 0.0);
    std::cout << "*** Calculate mean ***" << std::endl;
    if (!forEachSelectedChunk([&](uint64_t, uint64_t rows) {
            for (uint32_t j = 0; j < selectedCount; ++j) {
                const float* values = fPointers[j];
                // Each chunk gets its own subtotal in double, which is then added to the column's
                // running sum.
                double sum = 0;
                for (uint64_t r = 0; r < rows; ++r)
                    sum += values[r];
                sums[j] += sum;
            }
            return true;
        }))
        return false;
    means.assign(selectedCount, 0.0f);
    for (uint32_t j = 0; j < selectedCount; ++j) {
        meansExact[j] = sums[j] / static_cast<double>(rowCount);
        means[j] = static_cast<float>(meansExact[j]);
        // The same sums collect the squared deviations in the next pass, so the totals of the
        // first must not remain in them.
        sums[j] = 0;
    }
    std::cout << "*** Calculate sigma ***" << std::endl;
    if (!forEachSelectedChunk([&](uint64_t, uint64_t rows) {
            for (uint32_t j = 0; j < selectedCount; ++j) {
                const float* values = fPointers[j];
                // The deviations are taken from the mean in double, not from the float32 copy in
                // means, so rounding that copy does not affect sigma. The copy is what rowPasses
                // compares against.
                const double mean = meansExact[j];
                double sum = 0;
                for (uint64_t r = 0; r < rows; ++r) {
                    const double d = values[r] - mean;
                    sum += d * d;
                }
                sums[j] += sum;
            }
            return true;
        }))
        return false;
    // The sample standard deviation; one row gives 0 / 0, not a number.
    sigmas.assign(selectedCount, 0.0f);
    // Values 2, 4 and 6 have mean 4 and squared deviations adding up to 8; divided by 3 - 1 that
    // is 4, so sigma is 2. For a table of one row the resulting sigma puts the row inside the
    // band, so it is kept by default and dropped with exclude.
    for (uint32_t j = 0; j < selectedCount; ++j)
        sigmas[j] = static_cast<float>(std::sqrt(sums[j] / (static_cast<double>(rowCount) - 1)));

    // Formatted apart and written at once: std::cout's precision is shared
    // with every other run of the process, on other threads too.
    std::ostringstream summary;
    // Nine significant digits are enough to tell any two float32 values apart.
    summary.precision(9);
    summary << "\n";
    for (uint32_t j = 0; j < selectedCount; ++j)
        summary << "variable " << selectedNames[j] << " MEAN= " << means[j]
                << "  SIGMA=" << sigmas[j] << "\n";
    summary << "\n";
    std::cout << summary.str();

    // Counting pass.
    std::cout << "*** Selecting events ***" << std::endl;
    // The count has to be known before the output table is set up, which is why the selection is
    // run once without storing anything.
    uint64_t passing = 0;
    if (!forEachSelectedChunk([&](uint64_t, uint64_t rows) {
            for (uint64_t r = 0; r < rows; ++r)
                passing += rowPasses(r) ? 1 : 0;
            return true;
        }))
        return false;
    std::cout << "Number of selected events ==> " << passing << std::endl;
    // No passing row is a success, not an error: the run ends here without setting up or writing a
    // table.
    if (passing == 0) {
        return outputs.commit();
    }

    // Copying pass: the passing rows of each chunk, compacted in memory and
    // written as one block per chunk.
    std::cout << "*** Storing events in new table ***" << std::endl;
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), passing, storedNames);
    // The table is written before the first putColumn, which then fills in its rows block by
    // block.
    if (!output.writeTable())
        return false;
    // Columns are numbered anew in the output: input columns 4 and 7 become 0 and 1.
    std::vector<uint32_t> outIds(storedCount);
    for (uint32_t c = 0; c < storedCount; ++c)
        outIds[c] = c;
    std::vector<float*> storedBuffers(storedCount);
    uint64_t written = 0;
    // Applies rowPasses again with the same means and sigmas, so it finds the rows that were
    // counted as long as the input has not changed in between.
    const bool copied = forEachSelectedChunk([&](uint64_t from, uint64_t rows) {
        uint64_t kept = 0;
        // The positions must all be noted before the read below, which may replace the very values
        // that rowPasses looks at.
        for (uint64_t r = 0; r < rows; ++r)
            if (rowPasses(r))
                rowList[kept++] = r;
        if (kept == 0)
            return true;
        if (allColumns) {
            // Reads the same span of rows again, now with every column, over the selected columns
            // in the shared buffers. The positions in rowList still hold, because the span has not
            // changed.
            if (input->getColumn(storedIds.data(), storedCount, from, from + rows - 1,
                                 fPointers.data()) < 0)
                return false;
            for (uint32_t c = 0; c < storedCount; ++c)
                storedBuffers[c] = fPointers[c];
        } else {
            // The stored columns are already in memory here, so no second read is needed;
            // storedPositions picks one buffer for each.
            for (uint32_t c = 0; c < storedCount; ++c)
                storedBuffers[c] = fPointers[storedPositions[c]];
        }
        // When every row is kept, the values are already in place. Otherwise each buffer must be
        // compacted exactly once, since a second round would pick from values that have already
        // moved; storedBuffers holds no buffer twice, which ensures this.
        if (kept < rows)
            for (float* values : storedBuffers)
                compactRows(values, rowList.get(), kept);
        // The last row is included: with 500 rows written and 20 kept, this fills rows 500 to 519.
        // The return for kept equal to 0 above keeps the span from being empty.
        if (output.putColumn(outIds.data(), storedCount, written, written + kept - 1,
                             storedBuffers.data()) < 0)
            return false;
        written += kept;
        return true;
    });
    if (!copied)
        return false;
    // The buffers are members and would otherwise stay allocated as long as the operation object
    // lives. The pointers into them are cleared at the same time so that none is left dangling.
    fArray.clear();
    fPointers.clear();
    rowList.reset();
    return outputs.commit();
}

void QSSigmaContoursOp::printHelp()
{
    std::cout << "Create a new data table, where selected columns have values within (or outside) "
                 "N sigma contours. NOTE: this filter can be executed only for columns that have "
                 "a Gaussian distribution\n"
              << "\n"
              << "Usage: QuarnoFilters --op sigmacontours [--nsigma nOfSigma] [--field "
                 "column_list] [--allcolumns] [--out filename_out.bin] [--history] [--historyfile "
                 "filename.xml] [--help] [--file] filename.bin\n"
              << "Example: QuarnoFilters --op sigmacontours --nsigma 2 --field F1 F2 F5 "
                 "--allcolumns --out ncontours.bin --file example.bin\n"
              << "Note: A New table is produced. The command produce a new table where the "
                 "columns F1, F2 and F5 have (all of them) values included in 2 sigma contours.\n"
              << "      --nsigma. Number of sigma used in the variable selection. Default: 1 "
                 "sigma countour \n"
              << "      --field. Selected column variables that must have  values within N sigma "
                 "contours, or outside  N sigma contours if --exclude option is given. Default "
                 "value: all the columns in the table\n"
              << "      --exclude. The output table reports fields outside of N sigma contours.\n"
              << "      --allcolumns. All columns of the original tables are stored in the new "
                 "table. But only the corresponding rows for the --field selected columns are "
                 "reported\n"
              << "      --out. Name of the new table.  Default name is given.\n"
              << "      " << kHelpHistory << "\n"
              << "      " << kHelpHistoryFile << "\n"
              << "      --file. Input filename\n"
              << "      --help produce this output " << std::endl;
}

} // namespace quarno
