/*
 * Marks each row of a point table by whether it falls within a sphere. execute goes over the
 * coordinate columns twice in chunks: readRanges first collects their smallest and largest values
 * for reportRanges, which only informs and warns, and a second pass computes the distances and
 * writes the result column. Both passes use the same three buffers. The output is set up between
 * them, once the options have been read, and is committed after the last chunk is written.
 */
#include "QSIncludeOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "InPlaceColumns.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsincludeop: ";
const char* const kDefaultOut = "QSIncludeOp.bin";
const char* const kDefaultColumn = "IncludeOp";

// Smallest and largest value of one column; NaN values take no part.
struct ColumnRange {
    // While this is false, min and max are mere defaults and must not be taken for measured
    // values.
    bool found = false;
    float min = 0;
    float max = 0;

    // Meant to be called once per chunk: the range carries over from call to call, so the chunk
    // size has no influence on the result.
    void add(const float* values, uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i) {
            const float v = values[i];
            if (std::isnan(v))
                continue;
            // The first number sets both ends. Comparing with the defaults instead would pull 0
            // into a range such as 5 to 9.
            if (!found) {
                min = max = v;
                found = true;
            } else {
                min = std::min(min, v);
                max = std::max(max, v);
            }
        }
    }
};

// The ranges of the three coordinate columns, read chunk by chunk into the
// run's buffers. false when the store failed (it has said why).
bool readRanges(QSTable& input, const uint32_t* columns, uint64_t rowsPerChunk, float** buffers,
                ColumnRange* ranges)
{
    // The bounds of a chunk are inclusive, so rows 0 to 99 give a count of 100.
    return forEachChunk(input.getNumberOfRows(), rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (input.getColumn(columns, 3, from, to, buffers) < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            ranges[k].add(buffers[k], to - from + 1);
        return true;
    });
}

// The range lines on the log stream and the warnings; a coordinate without
// a range (no rows, or only NaN values) is left out of both.
void reportRanges(const ColumnRange* ranges, const float* center, float radius)
{
    for (int k = 0; k < 3; ++k)
        if (ranges[k].found)
            std::clog << ranges[k].min << " " << ranges[k].max << std::endl;
    bool apart = false;
    for (int k = 0; k < 3; ++k) {
        if (!ranges[k].found)
            continue;
        const float min = ranges[k].min, max = ranges[k].max;
        // A centre lying exactly on an end of the range counts as inside it and draws no warning.
        if (center[k] > max || min > center[k])
            std::cerr << "Warning: Coordinate " << k << " =" << center[k]
                      << " outside the domain range:" << min << "  " << max << std::endl;
        // Compares the extent of the sphere with the range on one axis; a gap on a single axis is
        // enough to keep them apart. With centre 0 and radius 5, a range of 6 to 10 is apart
        // because 6 > 5, while 5 to 10 is not.
        if (center[k] - radius > max || min > center[k] + radius)
            apart = true;
    }
    if (apart)
        std::cerr << "Warning: the domain is outside the sphere." << std::endl;
}

} // namespace

bool QSIncludeOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    if (input->getIsVolume()) {
        std::cerr << "The operation include is not applied for volumes." << std::endl;
        return false;
    }
    // The default coordinates are columns 0, 1 and 2, which must exist. The test applies with
    // --field as well, even if that repeats a name.
    if (input->getNumberOfColumns() < 3) {
        std::cerr << "The table must contain 3 o more columns." << std::endl;
        return false;
    }

    // Coordinate columns: words that name no column are skipped.
    uint32_t fields[3] = {0, 1, 2};
    if (isParameterPresent("field")) {
        int found = 0;
        // The first three columns found are used and further ones ignored; the break also keeps
        // found within the array. If Q is no column, the list X Q Y Z gives X, Y and Z.
        for (const ListedColumn& column :
             findListedColumns(*input, getParameterAsString("field"), "--field")) {
            if (found == 3)
                break;
            fields[found++] = column.id;
        }
        if (found < 3) {
            std::cerr << "Invalid field parameter." << std::endl;
            return false;
        }
    }
    // Only a warning: the run goes on, and the repeated column is compared with two centre
    // coordinates. The defaults all differ, so this can happen only with --field.
    if (fields[0] == fields[1] || fields[0] == fields[2] || fields[1] == fields[2])
        std::cerr << "Warning: duplicate field names: " << getParameterAsString("field")
                  << std::endl;

    if (!isParameterPresent("center")) {
        std::cerr << "Missing center parameter." << std::endl;
        return false;
    }
    float center[3] = {0, 0, 0};
    const char* const badCenter = "Invalid center parameter.";
    // Exactly three values are asked for, which lets the copy below fill center without running
    // past its end. An empty result stands for a list that could not be used.
    const std::vector<float> centerValues = getParameterAsFloats("center", 3, 3, badCenter);
    if (centerValues.empty()) {
        std::cerr << badCenter << std::endl;
        return false;
    }
    std::copy(centerValues.begin(), centerValues.end(), center);
    if (!isParameterPresent("radius")) {
        std::cerr << "Missing radius parameter." << std::endl;
        return false;
    }
    // Distances are never below 0 and the comparison is strict, so a radius of 0 or less gives the
    // out-value to every row.
    const float radius = getParameterAsFloat("radius");

    // Allocation: rule T, floor 100; the budget is not divided by the three
    // buffers.
    const uint64_t rows = input->getNumberOfRows();
    uint64_t rowsPerChunk = std::min<uint64_t>(rows, static_cast<uint64_t>(getMaxNumberInt()));
    ChunkBuffers buffers;
    if (!buffers.allocate(*this, 3, rowsPerChunk, BackOffRule::TestFirst, MIN_NUMBER_OF_ROW)) {
        std::cerr << "Invalid memory allocation." << std::endl;
        return false;
    }
    float* columns[3] = {buffers[0], buffers[1], buffers[2]};

    ColumnRange ranges[3];
    // The ranges are read before the output is set up, so a failing read ends the run before a new
    // table is created.
    if (!readRanges(*input, fields, rowsPerChunk, columns, ranges))
        return false;
    reportRanges(ranges, center, radius);

    const float outValue = isParameterPresent("outvalue") ? getParameterAsFloat("outvalue") : 0.0f;
    const float inValue = isParameterPresent("invalue") ? getParameterAsFloat("invalue") : 1.0f;
    // The word unknown is treated as if no column name had been given.
    const std::string outColumnName =
        !isParameterPresent("outcol") || getParameterAsString("outcol") == "unknown"
            ? std::string(kDefaultColumn)
            : getParameterAsString("outcol");
    const std::string outName =
        isOptionMissing(*this, "out") ? std::string(kDefaultOut) : getParameterAsString("out");

    const bool append = isParameterPresent("append");
    // RunOutputs is given this local list instead of outFilenames, because the name to report is
    // chosen separately at the end.
    std::vector<std::string> created;
    RunOutputs outputs(created);
    QSTable newTable;
    std::unique_ptr<InPlaceColumns> inPlace;
    QSTable* target = &newTable;
    if (append) {
        // The column is added to a copy, so a refused name leaves the column list of the input as
        // it was.
        QSTable widened = *input;
        if (!widened.addCol(outColumnName)) {
            std::cerr << "Duplicate outcol parameter" << std::endl;
            return false;
        }
        inPlace = std::make_unique<InPlaceColumns>(*input, widened);
        if (!inPlace->begin(kPrefix))
            return false;
        target = &inPlace->target();
    } else {
        setupOutputTable(newTable, outName, rows, {});
        if (!newTable.addCol(outColumnName))
            return false;
        // The name is compared with the inputs first, because creating the table over one of them
        // would destroy rows still to be read.
        if (outputNamesAnInput(kPrefix, newTable.getLocator(), tables) ||
            !createOutputTable(kPrefix, newTable, outputs))
            return false;
    }

    // The new column is the last one in both cases: index 0 in a new table, index 5 when an input
    // of five columns was widened.
    const uint32_t targetColumn = target->getNumberOfColumns() - 1;
    const bool written = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (input->getColumn(fields, 3, from, to, columns) < 0)
            return false;
        // The x buffer also takes the results, which saves a fourth buffer. This works because
        // x[j] is read for dx before it is overwritten, and no later row needs it.
        float* x = columns[0];
        const float* y = columns[1];
        const float* z = columns[2];
        // to is inclusive, so a chunk with to equal to from still handles one row.
        for (uint64_t j = 0; j <= to - from; ++j) {
            // With centre 0 0 0 and radius 5, the row 3 4 0 has d2 = 25 and d = 5 and gets the
            // out-value, while 3 3 0 has d of about 4.24 and gets the in-value. A NaN coordinate
            // makes d NaN, the comparison false, and the row counts as outside.
            const float dx = center[0] - x[j], dy = center[1] - y[j], dz = center[2] - z[j];
            const float d2 = dx * dx + dy * dy + dz * dz;
            const float d = static_cast<float>(std::sqrt(static_cast<double>(d2)));
            // Strict: a row on the sphere is outside.
            x[j] = d < radius ? inValue : outValue;
        }
        return target->putColumn(&targetColumn, 1, from, to, &x) >= 0;
    });
    if (!written)
        return false;
    // The commit has to succeed before the name is recorded; in this branch the name is that of
    // the input table itself, since no new file was made.
    if (append) {
        if (!inPlace->commit())
            return false;
        outFilenames.push_back(input->getLocator());
        return true;
    }
    if (!outputs.commit())
        return false;
    // The name as given, also when the table was written with ".bin" appended.
    outFilenames.push_back(outName);
    return true;
}

// The default names and values are written out again in this text, so it has to follow when the
// constants or fallbacks above change.
void QSIncludeOp::printHelp()
{
    std::cout << "Create a new table, or a new field of the input table: points inside the "
                 "sphere given with center and radius get the invalue, the others the outvalue.\n"
              << "\n"
              << "Usage: QuarnoFilters --op include --center x y z --radius r [--field X Y Z] "
                 "[--append] [--history] [--historyfile filename.xml] [--out filename_out.bin] "
                 "[--outcol col_name] [--outvalue value] [--invalue value] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op include --center 0 0 0 --radius 10 --field X Y Z "
                 "--outcol Inside --file inputFile.bin\n"
              << "Note:\n"
              << "--center Coordinates of the sphere center.\n"
              << "--radius Radius of the sphere.\n"
              << "--field Three valid column names. Default: the first three columns.\n"
              << "--append No new table is created: the new field is added to the input table.\n"
              << "--out Name of the new table (ignored with --append). Default name is "
                 "QSIncludeOp.bin.\n"
              << "--outcol Column name of the new field. Default name is IncludeOp.\n"
              << "--outvalue Value of the points outside the sphere. Default value is 0.\n"
              << "--invalue Value of the points inside the sphere. Default value is 1.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
