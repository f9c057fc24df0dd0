/*
 * Turns three chosen columns of the first input table, read as x, y and z, into spherical polar
 * coordinates, chunk by chunk. The run first resolves the column names and allocates the buffers,
 * then prepares a target: a new table, or the input widened by three columns. One loop serves both
 * targets: it reads a chunk into three buffers, converts it in place and writes the same buffers
 * out. The run succeeds only when the matching commit, of the in-place columns or of the new
 * table, does.
 */
#include "QSPolarOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "InPlaceColumns.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qspolarop: ";
const char* const kDefaultOut = "QSPolarOp.bin";
const char* const kDefaultNames[3] = {"rho", "theta", "phi"};

// The budget of the chunk buffers is shared as if five buffers of one chunk
// each were held (the three columns and two work copies), although the
// computation runs in place in three.
const uint64_t kBudgetBuffers = 5;

// The three output column names; false after the message when fewer than
// three are given.
bool readOutputNames(const QSTableOp& op, std::vector<std::string>& names)
{
    names.assign(kDefaultNames, kDefaultNames + 3);
    if (!op.isParameterPresent("outcol")) {
        std::cerr << "No output columns specified, default names = rho, theta, phi" << std::endl;
        return true;
    }
    std::istringstream words(op.getParameterAsString("outcol"));
    // Words beyond the third are not read; fewer than three end the run.
    for (std::string& name : names) {
        std::string word;
        if (!(words >> word)) {
            std::cerr << "Invalid number of output column names parameters" << std::endl;
            return false;
        }
        // The word "unknown" keeps the default of its position: "R unknown P" gives R, theta, P.
        if (word == "unknown")
            std::cerr << "Invalid columns name, default name are rho, theta, phi" << std::endl;
        else
            name = word;
    }
    return true;
}

// x, y, z in buffers 0, 1, 2 become rho, theta, phi in place. phi comes from
// the one-argument arc tangent on purpose: it lies in [-pi/2, pi/2] and does
// not tell the quadrant.
void toPolar(float* x, float* y, float* z, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        // The three results are computed before any is stored, because the buffers that hold x, y
        // and z also receive them. For (3, 4, 0) rho is 5, theta is acos(0), about 1.571, and phi
        // is atan(4/3), about 0.927; (-3, -4, 0) gives the same three values.
        const float phi = static_cast<float>(std::atan(static_cast<double>(y[i] / x[i])));
        const float squares = (x[i] * x[i] + y[i] * y[i]) + z[i] * z[i];
        const float rho = static_cast<float>(std::sqrt(static_cast<double>(squares)));
        const float theta = static_cast<float>(std::acos(static_cast<double>(z[i] / rho)));
        x[i] = rho;
        y[i] = theta;
        z[i] = phi;
    }
}

} // namespace

bool QSPolarOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    if (!isParameterPresent("field")) {
        std::cerr << "No field given" << std::endl;
        return false;
    }
    uint32_t inColumns[3];
    std::istringstream fieldWords(getParameterAsString("field"));
    // The order of the words decides the roles: first x, then y, then z. A negative id means that
    // the name matched no column.
    for (uint32_t& column : inColumns) {
        std::string name;
        if (!(fieldWords >> name)) {
            std::cerr << "Invalid field parameters" << std::endl;
            return false;
        }
        const int32_t id = input->getColId(name);
        if (id < 0) {
            std::cerr << "Wrong field " << name << std::endl;
            return false;
        }
        column = static_cast<uint32_t>(id);
    }

    // Allocation: rule S, floor 100, five buffers' worth of twice the budget.
    const uint64_t rows = input->getNumberOfRows();
    const uint64_t maxValues = static_cast<uint64_t>(getMaxNumberInt());
    const uint64_t budget = 2 * maxValues;
    // With maxValues 1000 the budget is 2000: 5000 rows are first cut to 1000, and since 5 * 1000
    // exceeds 2000 the chunk becomes 2000 / 5 = 400 rows. A table of 300 rows needs 1500 and stays
    // whole.
    uint64_t rowsPerChunk = std::min(rows, maxValues);
    if (rowsPerChunk * kBudgetBuffers > budget)
        rowsPerChunk = budget / kBudgetBuffers;
    ChunkBuffers buffers;
    if (!buffers.allocate(*this, 3, rowsPerChunk, BackOffRule::SubtractFirst, MIN_NUMBER_OF_ROW)) {
        std::cerr << "Invalid allocation" << std::endl;
        return false;
    }

    std::vector<std::string> outNames;
    if (!readOutputNames(*this, outNames))
        return false;

    const bool append = isParameterPresent("append");
    // RunOutputs gets this local list, so outFilenames receives a name only at the end of a
    // successful run that made a new table.
    std::vector<std::string> created;
    RunOutputs outputs(created);
    QSTable newTable;
    std::unique_ptr<InPlaceColumns> inPlace;
    // The loop below writes through this pointer, whichever branch set it. The in-place object is
    // declared out here because it must outlive the branch that creates it.
    QSTable* target = &newTable;
    uint32_t outColumns[3] = {0, 1, 2};
    std::string outName;
    if (append) {
        // The columns are added to a copy, so that the input still describes the old layout when
        // both go to InPlaceColumns.
        QSTable widened = *input;
        std::clog << widened.getNumberOfColumns() << std::endl;
        for (uint32_t k = 0; k < 3; ++k) {
            if (!widened.addCol(outNames[k]))
                return false;
            std::clog << widened.getNumberOfColumns() << std::endl;
            // Taken after each addition, so the last index is the new column's: an input of 4
            // columns gives 4, 5 and 6.
            outColumns[k] = widened.getNumberOfColumns() - 1;
        }
        inPlace = std::make_unique<InPlaceColumns>(*input, widened);
        if (!inPlace->begin(kPrefix))
            return false;
        target = &inPlace->target();
    } else {
        if (!isParameterPresent("out") || getParameterAsString("out").empty()) {
            std::cerr << "No output table specified, default name = QSPolarOp.bin" << std::endl;
            outName = kDefaultOut;
        } else if (getParameterAsString("out") == "unknown") {
            std::cerr << "Invalid table name, default name = QSPolarOp.bin" << std::endl;
            outName = kDefaultOut;
        } else {
            outName = getParameterAsString("out");
        }
        setupOutputTable(newTable, outName, rows, {}, input);
        for (const std::string& name : outNames)
            if (!newTable.addCol(name))
                return false;
        // The name is compared with the inputs before the table is created, since the input's rows
        // are still to be read.
        if (outputNamesAnInput(kPrefix, newTable.getLocator(), tables) ||
            !createOutputTable(kPrefix, newTable, outputs))
            return false;
    }

    float* columns[3] = {buffers[0], buffers[1], buffers[2]};
    const bool written = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (input->getColumn(inColumns, 3, from, to, columns) < 0)
            return false;
        // The bound to is inclusive, hence the + 1: rows 0 to 399 are 400 values.
        toPolar(columns[0], columns[1], columns[2], to - from + 1);
        return target->putColumn(outColumns, 3, from, to, columns) >= 0;
    });
    if (!written)
        return false;
    if (append)
        return inPlace->commit();
    if (!outputs.commit())
        return false;
    // The name as given, also when the table was written with ".bin" appended.
    outFilenames.push_back(outName);
    return true;
}

void QSPolarOp::printHelp()
{
    std::cout << "Create three new fields from the spherical polar transformation of three "
                 "existing fields.\n"
              << "\n"
              << "Usage: QuarnoFilters --op cartesian2polar --field X Y Z [--append] [--outcol "
                 "rho theta phi] [--out filename_out.bin] [--history] [--historyfile "
                 "filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op cartesian2polar --field X Y Z --outcol R Theta Phi "
                 "--out polar.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--field Three valid column names: the cartesian coordinates x, y and z.\n"
              << "--outcol Three column names of the new fields. Default names are rho, theta, "
                 "phi.\n"
              << "--append No new table is created: the new fields are added to the input "
                 "table.\n"
              << "--out Name of the new table (ignored with --append). Default name is "
                 "QSPolarOp.bin.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
