/*
 * Gives each point a value read back from a grid that the points themselves have filled. execute()
 * has distribute() write a temporary volume, then walks the input in chunks, lets sample() gather
 * the cells around each point through a VolumeWindow, and writes the values as one column of a new
 * table or of the input. The member grid ties the steps together and is filled in stages: the
 * periodic flag first, origin and spacing from the distribution, cell counts from the finished
 * volume. sample() needs all of them.
 */
#include "QSPointPropertyOp.h"

#include <algorithm>
#include <iostream>

#include "AppendedColumn.h"
#include "GridOptions.h"
#include "GridWindows.h"
#include "OperationSupport.h"
#include "QSPointDistributeOp.h"
#include "QSTable.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSPointPropertyOp: ";
const char* const kDefaultColumn = "__PointProperty_";

// Every property starts here, not at 0: a point that reaches no cell, or
// only empty ones, still gets a positive value.
const float kStartValue = 1.0e-7f;

} // namespace

QSPointPropertyOp::QSPointPropertyOp() = default;
QSPointPropertyOp::~QSPointPropertyOp() = default;

// Neither an origin nor a spacing is passed on, so the distribution derives both from the points
// and they come back through its getters. Without --tsc, --ngp, --avg or --nodensity the volume
// holds cloud-in-cell densities, which is what sample() reads. grid.periodic must be set before
// the call.
bool QSPointPropertyOp::distribute(QSTable& input, const std::string& temporary)
{
    // The distribution reads its own object of the input table; it works
    // within the default budget and writes no history record.
    QSTable points(input.getLocator(), "", "");
    QSPointDistributeOp distribution;
    distribution.addParameter("resolution", getParameterAsString("resolution"));
    distribution.addParameter("cic", "");
    if (grid.periodic)
        distribution.addParameter("periodic", "");
    distribution.addParameter("points", getParameterAsString("points"));
    if (!isOptionMissing(*this, "field"))
        distribution.addParameter("field", getParameterAsString("field"));
    if (!isOptionMissing(*this, "constant"))
        distribution.addParameter("constant", getParameterAsString("constant"));
    distribution.addParameter("out", temporary);
    distribution.setAllocationCap(getAllocationCap());
    distribution.setRunSettings(runSettings);
    distribution.addInput(&points);
    // run(), not execute(): a value the distribution cannot read is its own
    // line, and the missing grid is then reported here.
    distribution.run();
    // The getters succeed only after a committed run, so they double as the success test for
    // run().
    if (!distribution.getOrigin(grid.origin) || !distribution.getSpacing(grid.spacing)) {
        std::cerr << "QSPointPropertyOp: Invalid Origin is given" << std::endl;
        return false;
    }
    return true;
}

// Backs off like the allocation in QSPointDistributeOp, with the property buffer counted among the
// row buffers because it also holds rowsPerChunk values. Both sizes may come out smaller than
// requested, and on failure no buffer stays allocated.
bool QSPointPropertyOp::allocateArray()
{
    const auto lower = [](uint64_t count) {
        return count > 2 * MAX_NUMBER_TO_REDUCE_ROW ? count - MAX_NUMBER_TO_REDUCE_ROW
                                                    : MIN_NUMBER_OF_ROW;
    };
    for (;;) {
        pointBuffers.clear();
        propertyBuffer.reset();
        windowBuffer.reset();
        bool complete = true;
        for (uint32_t b = 0; b < loadedColumnCount && complete; ++b) {
            pointBuffers.push_back(allocateValues(*this, rowsPerChunk));
            complete = pointBuffers.back() != nullptr;
        }
        if (complete) {
            propertyBuffer = allocateValues(*this, rowsPerChunk);
            complete = propertyBuffer != nullptr;
        }
        if (!complete) {
            if (rowsPerChunk <= MIN_NUMBER_OF_ROW)
                break;
            rowsPerChunk = lower(rowsPerChunk);
            continue;
        }
        // The window comes last. If it fails, the row buffers shrink with it to leave more room,
        // and its own minimum decides when to stop.
        windowBuffer = allocateValues(*this, cellsPerWindow);
        if (windowBuffer)
            return true;
        if (cellsPerWindow <= MIN_NUMBER_OF_ROW)
            break;
        cellsPerWindow = lower(cellsPerWindow);
        if (rowsPerChunk > MIN_NUMBER_OF_ROW)
            rowsPerChunk = lower(rowsPerChunk);
    }
    pointBuffers.clear();
    propertyBuffer.reset();
    windowBuffer.reset();
    return false;
}

// Adds up to 8 weighted cell values per point. It returns false only when the window cannot
// deliver a cell; a point that misses the grid is no error and keeps the start value.
bool QSPointPropertyOp::sample(float* const coordinates[3], float* property, uint64_t n,
                               VolumeWindow& window)
{
    // The corners and weights of the deposit: a corner that gave the cell
    // nothing takes nothing back.
    for (uint64_t r = 0; r < n; ++r) {
        float value = kStartValue;
        CicAxis axes[3];
        bool reaches = true;
        // The loop stops at the first axis that misses the grid, leaving later entries of axes
        // unset, so the corner loop has to be skipped as well.
        for (int a = 0; a < 3 && reaches; ++a)
            reaches = cicAxis(gridPosition(coordinates[a][r], grid.origin[a], grid.spacing[a]),
                              grid.cells[a], grid.periodic, axes[a]);
        for (int corner = 0; corner < 8 && reaches; ++corner) {
            if (!cicCornerInside(axes, corner))
                continue;
            // Bits 0, 1 and 2 of corner select the index on x, y and z: corner 5 is binary 101, so
            // it takes index 1 on x and z and index 0 on y.
            const uint64_t cell =
                grid.cellIndex(axes[0].index[corner & 1], axes[1].index[(corner >> 1) & 1],
                               axes[2].index[(corner >> 2) & 1]);
            float cellValue;
            if (!window.value(cell, cellValue))
                return false;
            // Cell values of 4 and 2, reached with weights of 0.5 each, add 3 to the start value.
            value += cellValue * cicWeight(axes, corner);
        }
        property[r] = value;
    }
    return true;
}

// Missing options and unsuitable tables are refused before a temporary file exists. The input is
// not touched until the property buffers are allocated, so an earlier failure leaves it as it was.
bool QSPointPropertyOp::execute()
{
    if (tables.empty() || !tables[0]) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    QSTable& input = *tables[0];
    const std::string stamp = secondsStamp();
    if (input.getIsVolume()) {
        std::cerr << "QSPointPropertyOp: cannot be applied to  volume." << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "resolution")) {
        std::cerr << "QSPointPropertyOp: Invalid resolution is given" << std::endl;
        return false;
    }
    // Set before distribute(), which passes it on, and used again by sample(): deposit and
    // sampling must wrap alike.
    grid.periodic = isParameterPresent("periodic");
    if (isOptionMissing(*this, "points")) {
        std::cerr << "QSPointPropertyOp: Invalid points is given" << std::endl;
        return false;
    }

    const bool append = isParameterPresent("append");
    const bool outGiven = !isOptionMissing(*this, "out");
    const std::string outName =
        append ? input.getLocator()
               : withBinSuffix(outGiven ? getParameterAsString("out")
                                        : stampedOutputName(input.getLocator(),
                                                            "_pointpropertyop_"));
    if (!append && outputNamesAnInput(kPrefix, outName, tables))
        return false;
    if (append && input.getEndiannes() == "big") {
        std::cerr << kPrefix << "The table " << input.getLocator()
                  << " is stored big-endian and cannot be extended in place; swap it to "
                     "little-endian first (--op swap). Operation aborted."
                  << std::endl;
        return false;
    }

    // The temporary volume: its name is reserved exclusively, and it and
    // its header go whatever happens.
    const std::string prefix =
        (outGiven ? getParameterAsString("out") : std::string("./")) + "_tempPDOp.bin_";
    // --out steers the temporary name even with --append: run/a.bin gives the prefix
    // run/a.bin_tempPDOp.bin_, and without --out the prefix points to the current directory.
    const std::string temporary = createTempFile(getDir(prefix), quarno::getName(prefix), stamp);
    if (temporary.empty())
        return false;
    RunOutputs outputs(outFilenames);
    // Registered before distribute() runs, so that a distribution failing halfway is cleaned up
    // too.
    outputs.addTemporary(temporary);
    outputs.addTemporary(temporary + ".head");
    if (!distribute(input, temporary))
        return false;

    // With append the copy carries the existing columns, so the new name is tested against them; a
    // new table starts with none and gets the property as its sole column.
    QSTable output;
    if (append)
        output = input;
    else
        setupOutputTable(output, outName, input.getNumberOfRows(), {});
    const std::string columnName =
        isOptionMissing(*this, "outcol") ? kDefaultColumn : getParameterAsString("outcol");
    if (!output.addCol(columnName)) {
        std::cerr << "Error: Invalid or duplicate column name in existing table: " << columnName
                  << std::endl;
        return false;
    }

    uint32_t coordinates[3];
    // The count needs no test here: the distribution has already refused a --points list that does
    // not yield three columns.
    readPointColumns(input, getParameterAsString("points"), coordinates);

    QSTable volume(temporary, "", "");
    if (!volume.tableExist())
        return false;
    // The last part of grid that sample() needs: the counts turn a cell position into a row of the
    // volume.
    for (int a = 0; a < 3; ++a)
        grid.cells[a] = volume.getCellNumber()[a];
    // The window holds as many cells as the budget allows, whatever the
    // number of rows: the values are the same, and the volume is not read
    // again for every few points.
    const uint64_t budget = static_cast<uint64_t>(std::max(0, getMaxNumberInt()));
    cellsPerWindow = std::max<uint64_t>(1, std::min(volume.getNumberOfRows(), budget));
    rowsPerChunk = std::min(input.getNumberOfRows(), budget);
    // Just the coordinates, since the field values reach the points through the volume. Must be
    // set before allocateArray(), which counts with it.
    loadedColumnCount = 3;
    if (!allocateArray()) {
        std::cerr << "Failed Array allocation. Mathematical Operation terminated" << std::endl;
        return false;
    }

    std::unique_ptr<AppendedColumn> appended;
    QSTable* target = &output;
    uint32_t targetColumn = 0;
    if (append) {
        appended = std::make_unique<AppendedColumn>(input, output);
        // target() and column() are asked for only after begin() has succeeded. A new table needs
        // neither: its property is column 0.
        if (!appended->begin(kPrefix))
            return false;
        target = &appended->target();
        targetColumn = appended->column();
    } else if (!createOutputTable(kPrefix, output, outputs)) {
        return false;
    }

    VolumeWindow window(volume, 0, windowBuffer.get(), cellsPerWindow);
    if (input.getNumberOfRows() > 0 && !window.load(0))
        return false;
    float* chunk[3] = {pointBuffers[0].get(), pointBuffers[1].get(), pointBuffers[2].get()};
    float* property = propertyBuffer.get();
    const bool written =
        forEachChunk(input.getNumberOfRows(), rowsPerChunk, [&](uint64_t from, uint64_t to) {
            if (input.getColumn(coordinates, 3, from, to, chunk) < 0)
                return false;
            if (!sample(chunk, property, to - from + 1, window))
                return false;
            // Both row limits are inclusive, so rows 0 to 999 were sampled as 1000 points.
            // &property serves as an array of one column pointer.
            return target->putColumn(&targetColumn, 1, from, to, &property) >= 0;
        });
    if (!written)
        return false;
    // This path ends without outputs.commit(), so the name is added to outFilenames here, and only
    // once the column is committed.
    if (append) {
        if (!appended->commit())
            return false;
        outFilenames.push_back(outName);
        return true;
    }
    return outputs.commit();
}

void QSPointPropertyOp::printHelp()
{
    std::cout
        << "Create a new table, or a new field of the input table: a temporary volume is made "
           "by cloud-in-cell distribution of a field on a regular mesh, the property of each "
           "point is computed with the same cloud-in-cell algorithm from the cells the point "
           "spreads over, and it is saved in a new table or added to the input table.\n"
        << "\n"
        << "Usage: QuarnoFilters --op pointproperty --resolution nx ny nz --points X Y Z "
           "[--field col_name] [--constant value] [--append] [--out filename_out.bin] "
           "[--outcol col_name] [--periodic] [--history] [--historyfile filename.xml] [--help] "
           "[--file] inputFile.bin\n"
        << "Example: QuarnoFilters --op pointproperty --resolution 16 16 16 --points X Y Z "
           "--field Mass --append --outcol distribute --file inputFile.bin\n"
        << "Note:  \n"
        << "--resolution Number of cells of the mesh along x, y and z.\n"
        << "--points Three column names: the x, y and z coordinates of the points.\n"
        << "--field Columns distributed on the mesh (the property comes from the first).\n"
        << "--constant A constant value for every point, ignored when --field is given. "
           "Default value is 1.0.\n"
        << "--append No new table is created: the new field is added to the input table.\n"
        << "--out Name of the new table (ignored with --append). Default name is the input "
           "name followed by _pointpropertyop_ and the time.\n"
        << "--periodic The box is periodic: points outside the box limits count as inside on "
           "the other side.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << kHelpFile << "\n"
        << "--outcol Name of the new column. Default name is __PointProperty_.\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
