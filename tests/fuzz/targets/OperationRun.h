#ifndef QUARNO_FUZZ_OPERATIONRUN_H
#define QUARNO_FUZZ_OPERATIONRUN_H

// Filter operations that read a fuzzed text file (named by an option), run
// on a tiny fixed point table the way the filters program runs them. Each
// input is run twice: with a small chunk budget (memsizelimit, so that the
// selected rows spill to temporary tables) into "out/" and with the
// operation's own budget into "ref/". Checks: a run that succeeds lists
// exactly its output table, which is well formed and holds input rows,
// every column, in input order; a run that fails lists and leaves nothing;
// nothing else appears in the scratch directory; the budget changes
// neither the result nor the table.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ParametersParser.h"
#include "QSTable.h"

namespace quarno {}
using namespace quarno;

namespace fuzz {

// The table "t.bin" in the scratch directory: X, Y, Z on a small lattice
// (with specials, a NaN, infinities, a negative zero and a subnormal among
// them), the row number in "id", and a fifth column of the given name.
struct PointTable {
    std::vector<std::string> names;
    std::vector<std::vector<float>> columns;
};

const uint32_t kIdColumn = 3;

inline PointTable makePointTable(uint64_t rows, const std::string& fifthName, bool specials)
{
    PointTable table;
    table.names = {"X", "Y", "Z", "id", fifthName};
    table.columns.assign(5, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        table.columns[0][r] = static_cast<float>(r % 4) - 1;
        table.columns[1][r] = static_cast<float>((r / 4) % 3);
        table.columns[2][r] = static_cast<float>(r / 12) * 0.5f;
        table.columns[3][r] = static_cast<float>(r);
        table.columns[4][r] = static_cast<float>(r) * 0.25f - 2;
    }
    const auto special = [&](uint64_t r, int c, float value) {
        if (specials && r < rows)
            table.columns[c][r] = value;
    };
    special(5, 0, std::numeric_limits<float>::quiet_NaN());
    special(9, 1, std::numeric_limits<float>::infinity());
    special(14, 2, -std::numeric_limits<float>::infinity());
    special(18, 0, -0.0f);
    special(22, 1, 1e-40f);
    return table;
}

inline std::string tablePath() { return scratchPath("t.bin"); }

inline void writePointTable(PointTable& table)
{
    QSTable out;
    out.setLocator(tablePath());
    out.setType("float");
    out.setEndiannes("little");
    out.setNumberOfRows(table.columns[0].size());
    std::vector<float*> data;
    for (std::size_t c = 0; c < table.names.size(); ++c) {
        out.addCol(table.names[c]);
        data.push_back(table.columns[c].data());
    }
    if (!out.writeTable(data.data()))
        fail("cannot write the fixed input table");
}

// The output table holds input rows (by their id), in increasing order,
// with every column's bits unchanged.
inline void checkInputRows(const std::string& outTable, const PointTable& input, const char* name)
{
    QSTable output(outTable, "", "");
    if (!output.tableExist())
        fail(std::string(name) + " reported success but its output does not open");
    const uint32_t columns = output.getNumberOfColumns();
    if (columns != input.names.size())
        fail(std::string(name) + " wrote " + std::to_string(columns) + " columns");
    for (uint32_t c = 0; c < columns; ++c)
        if (output.getColName(c) != input.names[c])
            fail(std::string(name) + " renamed column " + std::to_string(c));
    const uint64_t rows = output.getNumberOfRows();
    const uint64_t inputRows = input.columns[0].size();
    if (rows > inputRows)
        fail(std::string(name) + " wrote more rows than its input has");
    if (rows == 0)
        return;
    std::vector<std::vector<float>> values(columns, std::vector<float>(rows));
    std::vector<float*> buffers;
    std::vector<uint32_t> ids;
    for (uint32_t c = 0; c < columns; ++c) {
        buffers.push_back(values[c].data());
        ids.push_back(c);
    }
    if (output.getColumn(ids.data(), columns, 0, rows - 1, buffers.data()) !=
        static_cast<int32_t>(rows))
        fail(std::string(name) + " wrote an output that cannot be read back");
    int64_t previous = -1;
    for (uint64_t r = 0; r < rows; ++r) {
        const float id = values[kIdColumn][r];
        if (!(id > static_cast<float>(previous)) || id >= static_cast<float>(inputRows) ||
            id != std::floor(id))
            fail(std::string(name) + " output row " + std::to_string(r) +
                 " is no later input row");
        previous = static_cast<int64_t>(id);
        for (uint32_t c = 0; c < columns; ++c)
            if (std::memcmp(&values[c][r], &input.columns[c][previous], sizeof(float)) != 0)
                fail(std::string(name) + " output row " + std::to_string(r) + " column " +
                     std::to_string(c) + " is not input row " + std::to_string(previous));
    }
}

// One run of the operation into dir (scratch-relative, trailing "/"), with
// its checks; returns whether the operation succeeded.
template <typename Operation>
bool runOperation(ParameterMap parameters, const std::string& dir, const PointTable& input,
                  const char* name)
{
    const std::string outDir = scratchPath(dir);
    parameters["out"] = outDir + "o";
    QSTable table(tablePath(), "", "");
    if (!table.tableExist())
        fail("the fixed input table does not open");
    Operation op;
    op.setParameters(parameters);
    op.addInput(&table);
    const bool done = op.execute();
    const std::vector<std::string> outputs = op.realOutFilename();

    std::string written;
    for (const std::string& file : listFiles(outDir))
        written += " " + file;
    trace(std::string(name) + " returned " + (done ? "true" : "false") + "; " + dir +
          " holds:" + written);
    if (done) {
        if (outputs != std::vector<std::string>{outDir + "o.bin"})
            fail(std::string(name) + " succeeded but does not list exactly its output table");
        checkOutputsAfterSuccess(outDir, name);
        checkInputRows(outDir + "o.bin", input, name);
    } else {
        if (!outputs.empty())
            fail(std::string(name) + " failed but lists " + outputs.front());
        checkNothingLeft(outDir, name);
    }
    std::vector<std::string> scratch = listFiles(scratchDir());
    std::sort(scratch.begin(), scratch.end());
    if (scratch != std::vector<std::string>{"g.txt", "out", "ref", "t.bin", "t.bin.head"})
        fail(std::string(name) + " left a file beside its input");
    return done;
}

// The fixed table (rows from bits 2-3 of option), the fuzzed file as
// "g.txt", then the tuned run (memsizelimit from bits 0-1) and the
// reference run.
template <typename Operation>
void runTunedAndReference(uint8_t option, const std::string& fifthName, bool specials,
                          std::string_view file, const ParameterMap& parameters, const char* name)
{
    static const uint64_t kRows[] = {24, 24, 1, 0};
    // memsizelimit percentages of 250000000 values: about 2 (less than one
    // row of five columns), 10 and 50 values a chunk.
    static const char* const kBudgets[] = {nullptr, "0.000001", "0.0000041", "0.00002"};
    resetScratch();
    PointTable input = makePointTable(kRows[(option >> 2) & 3], fifthName, specials);
    writePointTable(input);
    writeFile(scratchPath("g.txt"), file);

    ParameterMap tunedParameters = parameters;
    if (const char* budget = kBudgets[option & 3])
        tunedParameters["memsizelimit"] = budget;
    const bool tuned = runOperation<Operation>(tunedParameters, "out/", input, name);
    const bool reference = runOperation<Operation>(parameters, "ref/", input, name);
    if (tuned != reference)
        fail(std::string(name) + (tuned ? " succeeded" : " failed") +
             " with a small chunk budget but not with its own");
    if (tuned)
        compareDirectories(scratchPath("out/"), scratchPath("ref/"), name);
}

} // namespace fuzz

#endif
