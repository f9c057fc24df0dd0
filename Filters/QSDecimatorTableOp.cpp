/*
 * Thins a table by keeping the first row of every group of step rows, counted afresh from the
 * start of each chunk. execute() derives step from skip, or from perc when skip is missing, and
 * allocatefArray() then fixes the chunk size and, from it, the number of output rows. The loop
 * alternates between reading a chunk, letting subset() pick its rows and writing them. Since the
 * row count depends on the final chunk size, the output table can only be started after the
 * allocation.
 */
#include "QSDecimatorTableOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "QSRandomizerTableOp.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsdecimartorableop: ";

// The step must fit a signed 32-bit integer, so skip stops one below.
const int32_t kLargestSkip = std::numeric_limits<int32_t>::max() - 1;

// The skip from the obsolete percentage: floor(100 / perc) - 1. false after
// one message when no finite skip of a 32-bit step gives the percentage.
bool skipFromPerc(float perc, int32_t& skip)
{
    // A negative percentage is treated as 0 and so refused below, which also keeps the division
    // away from zero.
    if (perc < 0.0f)
        perc = 0.0f;
    if (perc > 95.0f) {
        std::cerr << "Forced perc=95.0" << std::endl;
        perc = 95.0f;
    }
    if (perc == 0.0f) {
        std::cerr << kPrefix << "perc 0 keeps no row. Operation aborted." << std::endl;
        return false;
    }
    const double quotient = std::floor(100.0 / static_cast<double>(perc));
    // Tested while the value is still a double, since casting one that is too large for int32_t is
    // undefined.
    if (quotient - 1.0 > kLargestSkip) {
        std::cerr << kPrefix << "perc " << perc << " is too small: it would skip more than "
                  << kLargestSkip << " rows. Operation aborted." << std::endl;
        return false;
    }
    // A percentage of 10 gives 10 - 1 = 9 skipped rows. For 30, 100 / 30 is rounded down to 3, so
    // 2 rows are skipped and about 33 percent are kept.
    skip = static_cast<int32_t>(quotient) - 1;
    return true;
}

} // namespace

bool QSDecimatorTableOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    const bool obsolete = isOptionMissing(*this, "skip");
    if (obsolete) {
        if (isOptionMissing(*this, "perc")) {
            std::cerr << kPrefix << "No skip value is given" << std::endl;
            return false;
        }
        std::cerr << "Obsolete option perc used" << std::endl;
    }
    const std::vector<uint32_t> columns =
        chooseSampleColumns(*input, getParameterAsString("list"), "--list");

    int32_t skip = 0;
    if (obsolete) {
        if (!skipFromPerc(getParameterAsFloat("perc"), skip))
            return false;
    } else {
        skip = getParameterAsInt("skip");
        if (skip > kLargestSkip) {
            std::cerr << kPrefix << "skip " << getParameterAsString("skip")
                      << " is too large: at most " << kLargestSkip
                      << " rows can be skipped. Operation aborted." << std::endl;
            return false;
        }
    }
    // A skip below 1 counts as 1, so the step is at least 2. A perc of 80 gives skip 0 and still
    // keeps only every second row.
    step = static_cast<uint64_t>(std::max(skip, 1)) + 1;

    const std::string outName = sampleOutputName(*this, *input);
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;

    inputRows = input->getNumberOfRows();
    chunkRows = inputRows;
    if (!allocatefArray(static_cast<uint32_t>(columns.size()))) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    QSTable output;
    // targetRows was set at the end of allocatefArray(); starting the table earlier would give it
    // a wrong row count.
    if (!startSampleTable(output, outputs.writePath(outName), targetRows, *input, columns))
        return false;

    // Without columns the header says it all.
    std::vector<uint32_t> outputColumns(columns.size());
    for (uint32_t j = 0; j < outputColumns.size(); ++j)
        outputColumns[j] = j;
    for (uint64_t f = 0; f < inputRows && rowsWritten < targetRows && !columns.empty();) {
        const uint64_t l = std::min(inputRows - 1, f + chunkRows - 1);
        if (!readSampleChunk(*input, columns, f, l, fArray.data()))
            return false;
        // subset() advances rowsWritten, so the old value is needed as the first output row of
        // this chunk.
        const uint64_t outFirst = rowsWritten;
        subset(f, l);
        if (rowsWritten > outFirst &&
            !writeSampleRows(output, outputColumns, outFirst, rowsWritten - 1, keptRows.data()))
            return false;
        f = l + 1;
    }
    return outputs.commit();
}

// Lowers chunkRows until the input buffers and the buffers for the kept rows both fit, or gives up
// when the latter still fail at 100 rows.
bool QSDecimatorTableOp::allocatefArray(uint32_t columns)
{
    const uint64_t budget = static_cast<uint64_t>(getMaxNumberInt());
    chunkRows = std::min(chunkRows, budget);
    if (columns > 0 && chunkRows * columns > budget)
        chunkRows = budget / columns;
    // Each lowering of the input chunk shrinks the kept-row buffers with it.
    for (;;) {
        if (!fArray.allocate(*this, columns, chunkRows, BackOffRule::TestFirst, 100))
            return false;
        // Never less than the rows a full chunk keeps: 100 rows with step 6 keep 17, and 100 / 6 +
        // 1 is 17.
        outputBufferRows = chunkRows / step + 1;
        uint64_t keptSize = outputBufferRows;
        if (keptRows.allocate(*this, columns, keptSize, BackOffRule::TestFirst, keptSize))
            break;
        fArray.release();
        if (chunkRows == 100)
            return false;
        chunkRows = lowerRowsPerChunk(chunkRows, BackOffRule::TestFirst, 100);
    }
    // Must follow the loop, because each change of chunkRows can change the total.
    computeDecimatedPoints();
    return true;
}

void QSDecimatorTableOp::computeDecimatedPoints()
{
    // Every chunk of c rows keeps ceil(c / step) of them.
    if (inputRows == 0 || chunkRows == 0) {
        targetRows = 0;
        return;
    }
    const uint64_t fullChunks = inputRows / chunkRows;
    const uint64_t rest = inputRows - fullChunks * chunkRows;
    // With 250 rows, chunks of 100 and step 6, the two full chunks keep 17 rows each and the
    // remaining 50 keep 9, in total 43. One pass over all 250 rows would keep 42.
    targetRows = fullChunks * ((chunkRows + step - 1) / step) + (rest + step - 1) / step;
}

void QSDecimatorTableOp::subset(uint64_t first, uint64_t last)
{
    const uint64_t length = last - first + 1;
    // Rounds up with the same formula as computeDecimatedPoints(), so the sum over the chunks
    // meets targetRows. A chunk of 14 rows with step 6 keeps 3, at positions 0, 6 and 12, and the
    // last position always lies inside the chunk.
    keptInChunk = (length + step - 1) / step;
    for (std::size_t c = 0; c < fArray.size(); ++c) {
        const float* in = fArray[c];
        float* out = keptRows[c];
        for (uint64_t j = 0, x = 0; j < keptInChunk; ++j, x += step)
            out[j] = in[x];
    }
    // The cap keeps the row range written by execute() within the row count given to the output
    // table.
    rowsWritten = std::min(rowsWritten + keptInChunk, targetRows);
}

void QSDecimatorTableOp::printHelp()
{
    std::cout << "Create a decimator subset from the original data table.\n"
              << "\n"
              << "Usage: QuarnoFilters --op decimator --skip step [--list parameters] [--iseed "
                 "iseed] [--out filename_out.bin]  [--history] [--historyfile filename.xml] "
                 "[--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op decimator --skip 5 --iseed 1 --out "
                 "filename_out.bin --file inputFile.bin\n"
              << "Note: \n"
              << "--skip An integer that represent the number of elements to skip\n"
              << "--perc OBSOLETE: Percentage (from 0.0 to 50.0) of the input file obtained in "
                 "the output file.\n"
              << "--list Valid columns names of the input table. Default: all columns are "
                 "included\n"
              << "--iseed Specify the seed for the random generation. Default value 0.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
