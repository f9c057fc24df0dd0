/*
 * Computes the length of a three-component vector for each row and stores it as a new column,
 * either in a new table or appended to the input. execute resolves the three field names, picks
 * the target through ResultColumn, and sizes the chunk buffers from the row count. Each chunk is
 * then read, reduced in place into the first buffer and written from there. Once the chunks have
 * started, a failure goes through restore before the run ends.
 */
#include "QSModuleOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "QSTable.h"
#include "ResultColumn.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSModuleOp: ";

// values[0][r] = sqrt(a^2 + b^2 + c^2) of the three buffers at row r, summed
// as (a^2 + b^2) + c^2 in double precision.
void computeModulus(float* const* values, uint64_t rows)
{
    // Both an input and the result: each row's value is read before it is overwritten, which saves
    // a fourth buffer. The row 3, 4, 12 gives 9 + 16 + 144 = 169 and stores 13.
    float* a = values[0];
    const float* b = values[1];
    const float* c = values[2];
    for (uint64_t r = 0; r < rows; ++r) {
        // Widened before squaring, because the square of a large float such as 1e30 does not fit
        // in a float but does in a double.
        const double x = a[r], y = b[r], z = c[r];
        a[r] = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    }
}

} // namespace

bool QSModuleOp::allocateArray()
{
    // The clamp keeps a negative limit from turning into a huge unsigned number. With a limit of
    // 900, 2000 rows and a columnCount of 3, the budget is 1800 values; 900 rows would need 2700,
    // so the chunk drops to 600 rows.
    const uint64_t budget = 2 * static_cast<uint64_t>(std::max<int32_t>(0, getMaxNumberInt()));
    rowsPerChunk = std::min(rowCount, budget / 2);
    if (rowsPerChunk * columnCount > budget)
        rowsPerChunk = budget / columnCount;
    return buffers.allocate(*this, columnCount, rowsPerChunk, BackOffRule::SubtractFirst,
                            MIN_NUMBER_OF_ROW);
}

bool QSModuleOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "field")) {
        std::cerr << kPrefix << "No list of fileds is given" << std::endl;
        return false;
    }
    // Three names, a, b and c; more are ignored, fewer end the run silently.
    std::istringstream words(getParameterAsString("field"));
    uint32_t columnIds[3];
    for (uint32_t& id : columnIds) {
        std::string name;
        if (!(words >> name))
            return false;
        const int32_t found = input->getColId(name);
        if (found < 0) {
            std::cerr << "Invalid filed name" << name << std::endl;
            return false;
        }
        id = static_cast<uint32_t>(found);
    }

    const bool append = isParameterPresent("append") != 0;
    const std::string outcol = getParameterAsString("outcol");
    // The word "unknown" counts as no name given, here and for the output file below.
    const std::string columnName =
        !isParameterPresent("outcol") || outcol == "unknown" ? std::string("ModuleOp") : outcol;
    const std::string out = getParameterAsString("out");
    // The store completes a name without ".bin"; the file it writes is listed.
    const std::string outName =
        withBinSuffix(!isParameterPresent("out") || out == "unknown" ? "QSModuleOp.bin" : out);

    ResultColumn result;
    RunOutputs outputs(outFilenames);
    if (append) {
        if (!result.targetAppend(kPrefix, *input))
            return false;
    } else {
        // Tested only for a new table; append mode does not use the output name at all.
        if (outputNamesAnInput(kPrefix, outName, tables))
            return false;
        if (!outputs.addTable(outName))
            return false;
        result.targetNewTable(outputs.writePath(outName), *input);
    }
    if (!result.addColumn(columnName))
        return false;

    // Must be set before allocateArray, which takes its chunk size from this member.
    rowCount = input->getNumberOfRows();
    if (!allocateArray()) {
        std::cerr << "Invalid allocation" << std::endl;
        return false;
    }
    if (!result.writeNewHeader(kPrefix))
        return false;
    float** values = buffers.data();
    const bool written = forEachChunk(rowCount, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (input->getColumn(columnIds, columnCount, from, to, values) < 0)
            return false;
        // Both chunk ends are inclusive, hence the + 1. The call destroys the first field's values
        // in the buffer, which is harmless because the next chunk reads them afresh.
        computeModulus(values, to - from + 1);
        return result.write(from, to, values[0]);
    });
    // finish runs only after all chunks were written; if either part fails, the target is restored
    // before returning.
    if (!written || !result.finish(kPrefix, *input)) {
        result.restore(kPrefix);
        return false;
    }
    if (!outputs.commit())
        return false;
    // Append mode registers no table with outputs, so the changed table is listed here, and only
    // after the commit succeeded.
    if (append)
        outFilenames.push_back(result.locator());
    return true;
}

void QSModuleOp::printHelp()
{
    std::cout << "Creates e new table (or a new field) computing the module of three fields of "
                 "the input data table\n"
              << "\n"
              << "Usage: QuarnoFilters --op module --field parameters [--append] [--outcol "
                 "colname] [--out filename_out.bin][--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op module --field Vx Vy Vz  --outcol Module --append "
                 "--file inputFile.bin\n"
              << "Note: A New field is produced Vx, Vy and Vz sqrt(Vx^2+Vy^2+Vz^2) . Default "
                 "options: a new table with only the new field is produced \n"
              << "      --field Three valid fields to compute the module\n"
              << "      --outcol. Column name of the new field\n"
              << "      --append. No new table will be cretaed. The original table will have "
                 "the new field \n"
              << "      --out. Name of the new table. Ignored if --append is specified.\n"
              << "      " << kHelpHistory << "\n"
              << "        " << kHelpHistoryFile << "\n"
              << "      --help produce this output " << std::endl;
}

} // namespace quarno
