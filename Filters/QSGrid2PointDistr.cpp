/*
 * Gives each point of a table a value gathered from the volume cells around it. execute reads the
 * options, takes the cell counts from the volume, settles origin and spacing, allocates memory,
 * and then works chunk by chunk: read three coordinate columns, sample, write one result column.
 * The member grid ties the steps together: the cell counts must be in it before setSpacing or
 * rangesFromPoints divides by them, and the spacing must be final before the cell volume is
 * computed. allocateArray fixes the chunk and window sizes that the loop then uses.
 */
#include "QSGrid2PointDistr.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

#include "AppendedColumn.h"
#include "GridOptions.h"
#include "GridWindows.h"
#include "OperationSupport.h"
#include "QSStatisticOp.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSGrid2Point: ";
const char* const kDefaultColumn = "__Grid2Point_";
const char* const kAxisNames[3] = {"x", "y", "z"};

// Every value starts here, not at 0: a point that reaches no cell, or only
// empty ones, still gets a positive value.
const float kStartValue = 1.0e-7f;

} // namespace

QSGrid2PointDistr::QSGrid2PointDistr() = default;
QSGrid2PointDistr::~QSGrid2PointDistr() = default;

bool QSGrid2PointDistr::setOrigin(float x, float y, float z)
{
    grid.origin[0] = x;
    grid.origin[1] = y;
    grid.origin[2] = z;
    return true;
}

// Nothing is stored unless all three values pass, so a refused call leaves the earlier spacing in
// force.
bool QSGrid2PointDistr::setSpacing(float x, float y, float z)
{
    // The comparisons are negated so that NaN, for which x > 0 is false, is refused together with
    // 0 and negative values.
    if (!(x > 0) || !(y > 0) || !(z > 0)) {
        std::cerr << "QSGrdid2Point. Invalid grid spacing." << std::endl;
        return false;
    }
    grid.spacing[0] = x;
    grid.spacing[1] = y;
    grid.spacing[2] = z;
    return true;
}

bool QSGrid2PointDistr::setOrigin()
{
    return readGridOrigin(*this, grid.origin);
}

// Takes the spacing from --box or, without that option, from --gridSpacing. With neither it
// returns true and leaves the spacing as it was, so true alone does not mean that a value was
// read.
bool QSGrid2PointDistr::setSpacing()
{
    if (isParameterPresent("box")) {
        const char* const badBox = "No valid input box parameter.";
        const float box = getParameterAsFloat("box", badBox);
        if (!(box > 0)) {
            std::cerr << badBox << std::endl;
            return false;
        }
        for (int a = 0; a < 3; ++a) {
            if (grid.cells[a] == 0) {
                std::cerr << "No valid grid cell number." << std::endl;
                return false;
            }
            // One length serves all three axes, but the cell size can differ: a box of 100 over
            // 50, 50 and 25 cells gives spacings 2, 2 and 4.
            grid.spacing[a] = box / static_cast<float>(grid.cells[a]);
        }
        return true;
    }
    if (!isParameterPresent("gridSpacing"))
        return true;
    const char* const badSpacing = "No valid input gridSpacing parameter.";
    const std::vector<float> spacing = readGridSpacingValues(*this, badSpacing);
    // An empty list means that the values could not be read. The loop below indexes entries 0 to
    // 2, so this check has to come first.
    if (spacing.empty()) {
        std::cerr << "No valid input gridSpacing parameter. Operation aborted" << std::endl;
        return false;
    }
    for (std::size_t a = 0; a < 3; ++a) {
        if (!(spacing[a] > 0)) {
            std::cerr << badSpacing << std::endl;
            return false;
        }
        grid.spacing[a] = spacing[a];
    }
    return true;
}

// Brings rowsPerChunk and windowCells down to sizes that can really be allocated. On success both
// members hold the sizes of the buffers, and the caller must use them from then on instead of the
// sizes it asked for.
bool QSGrid2PointDistr::allocateArray()
{
    // A negative limit counts as a budget of 0; cast directly it would turn into a huge unsigned
    // number. The chunk size was already held to this budget, so its product with the four buffers
    // cannot overflow 64 bits.
    const uint64_t budget = static_cast<uint64_t>(std::max(0, getMaxNumberInt()));
    // The window is not divided: it may take the whole budget by itself.
    if (rowsPerChunk * bufferCount > budget)
        rowsPerChunk = budget / bufferCount;
    // One back-off step: 25000 becomes 15000, then 10000. The inner min keeps the unsigned
    // subtraction from wrapping round when the count is below the reduction.
    const auto lower = [](uint64_t count) {
        return std::max(count - std::min(count, MAX_NUMBER_TO_REDUCE_ROW), MIN_NUMBER_OF_ROW);
    };
    // Repeats until the four point buffers and the window fit side by side. Each round first
    // releases what the last one obtained, so that the smaller request does not compete with the
    // larger one for memory.
    for (;;) {
        pointBuffers.clear();
        volumeWindow.reset();
        bool complete = true;
        for (uint32_t b = 0; b < bufferCount && complete; ++b) {
            pointBuffers.push_back(allocateValues(*this, rowsPerChunk));
            complete = pointBuffers.back() != nullptr;
        }
        if (!complete) {
            pointBuffers.clear();
            // At or below the floor, lower would return 10000 again or even raise the count, so
            // without this exit the loop would not end.
            if (rowsPerChunk <= MIN_NUMBER_OF_ROW)
                return false;
            rowsPerChunk = lower(rowsPerChunk);
            continue;
        }
        volumeWindow = allocateValues(*this, windowCells);
        if (volumeWindow) {
            std::fill(pointBuffers[3].get(), pointBuffers[3].get() + rowsPerChunk, 0.0f);
            return true;
        }
        // When only the window fails, the point buffers are given up too and both sizes go down,
        // since shorter chunks leave more room for the window.
        pointBuffers.clear();
        // The window size alone decides when to give up here; the chunk may already be at its
        // floor while the window still shrinks.
        if (windowCells <= MIN_NUMBER_OF_ROW)
            return false;
        windowCells = lower(windowCells);
        if (rowsPerChunk > MIN_NUMBER_OF_ROW)
            rowsPerChunk = lower(rowsPerChunk);
    }
}

// Fills in what the user left open: the origin from the smallest coordinates, the spacing from the
// range of each column, both measured by a nested QSStatisticOp run. The final check covers all
// three axes, whether their values were measured or given.
bool QSGrid2PointDistr::rangesFromPoints(QSTable& points, const uint32_t columns[3],
                                         bool originSet, bool spacingSet)
{
    // The statistics report their columns in ascending index order, each
    // column once: the place of a coordinate column in that order is the
    // result to ask for.
    const std::set<uint32_t> distinct(columns, columns + 3);
    std::string list;
    for (uint32_t column : distinct)
        list += points.getColName(column) + " ";
    QSStatisticOp statistics;
    statistics.addParameter("list", list);
    statistics.addParameter("silent", "");
    // The nested run gets the same allocation cap, so it stays within the memory limit set for
    // this operation.
    statistics.setAllocationCap(getAllocationCap());
    statistics.addInput(&points);
    if (!statistics.execute()) {
        std::cerr << kPrefix << "Cannot compute the ranges of the coordinate columns. Operation "
                                "aborted."
                  << std::endl;
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        // With coordinate columns 5, 2 and 7 the set holds 2, 5, 7, so x asks for place 1, y for 0
        // and z for 2. A column used for two axes has a single place, which both axes find.
        const uint32_t k =
            static_cast<uint32_t>(std::distance(distinct.begin(), distinct.find(columns[a])));
        float max = 0, min = 0, average = 0, sum = 0;
        if (!statistics.getRange(k, max, min, average, sum)) {
            std::cerr << kPrefix << "Cannot compute the ranges of the coordinate columns. "
                                    "Operation aborted."
                      << std::endl;
            return false;
        }
        // Coordinates from -16 to 48 over 32 cells give origin -16 and spacing 64 / 32 = 2.
        if (!originSet)
            grid.origin[a] = min;
        // The span is the column's own range even when the origin is given.
        if (!spacingSet)
            grid.spacing[a] = (max - min) / static_cast<float>(grid.cells[a]);
        // A column whose values are all equal gives spacing 0 and is refused by the first test,
        // which also catches NaN; an infinite range is caught by the second.
        if (!(grid.spacing[a] > 0) || !std::isfinite(grid.spacing[a]) ||
            !std::isfinite(grid.origin[a])) {
            std::cerr << kPrefix << "The grid spacing along " << kAxisNames[a] << " is "
                      << grid.spacing[a] << ": the points span no finite distance on that "
                      << "axis. Give --gridSpacing or --box. Operation aborted." << std::endl;
            return false;
        }
    }
    return true;
}

// Computes result[r] for n points already in memory. NGP is tested first, then CIC, and TSC is
// what remains. Cell values are fetched through window; when a fetch fails, the method returns
// false at once and the rest of result stays unfilled.
bool QSGrid2PointDistr::sample(const float* x, const float* y, const float* z, float* result,
                               uint64_t n, VolumeWindow& window, float cellVolume)
{
    const float* coordinates[3] = {x, y, z};
    for (uint64_t r = 0; r < n; ++r) {
        float value = kStartValue;
        float cellValue = 0;
        if (useNgp) {
            // The loop stops at the first axis that lies outside, leaving later entries unset;
            // index is read only when all three axes were inside.
            int64_t index[3];
            bool inside = true;
            for (int a = 0; a < 3 && inside; ++a)
                inside = ngpAxis(gridPosition(coordinates[a][r], grid.origin[a], grid.spacing[a]),
                                 grid.cells[a], grid.periodic, index[a]);
            if (inside) {
                if (!window.value(grid.cellIndex(index[0], index[1], index[2]), cellValue))
                    return false;
                // A cell value of 3 with a cell volume of 8 adds 24, beside which the start value
                // vanishes in float rounding.
                value += cellValue * cellVolume;
            }
        } else if (useCic) {
            CicAxis axes[3];
            bool reaches = true;
            for (int a = 0; a < 3 && reaches; ++a)
                reaches = cicAxis(gridPosition(coordinates[a][r], grid.origin[a], grid.spacing[a]),
                                  grid.cells[a], grid.periodic, axes[a]);
            // The three bits of corner pick the first or second cell on x, y and z: corner 5,
            // binary 101, takes index[1] on x, index[0] on y and index[1] on z.
            for (int corner = 0; corner < 8 && reaches; ++corner) {
                // The share of a corner outside the grid is dropped, not spread over the others,
                // so a point near an open edge gets a smaller sum.
                if (!cicCornerInside(axes, corner))
                    continue;
                const float weight = cicWeight(axes, corner);
                const uint64_t cell = grid.cellIndex(axes[0].index[corner & 1],
                                                     axes[1].index[(corner >> 1) & 1],
                                                     axes[2].index[(corner >> 2) & 1]);
                if (!window.value(cell, cellValue))
                    return false;
                value += cellValue * weight * cellVolume;
            }
        } else {
            TscAxis axes[3];
            bool reaches = true;
            for (int a = 0; a < 3 && reaches; ++a) {
                float c = coordinates[a][r];
                // TSC folds a periodic coordinate into the box before the grid position is taken;
                // the other two methods pass the raw coordinate and leave the folding to their
                // axis functions.
                if (grid.periodic)
                    c = wrapCoordinate(c, grid.origin[a], grid.spacing[a], grid.cells[a]);
                reaches = tscAxis(gridPosition(c, grid.origin[a], grid.spacing[a]), grid.cells[a],
                                  grid.periodic, axes[a]);
            }
            // Up to four cells per axis make 64 combinations, and the weight of each is the
            // product of its three axis weights.
            for (int i = 0; i < 4 && reaches; ++i) {
                for (int j = 0; j < 4; ++j) {
                    for (int k = 0; k < 4; ++k) {
                        const double weight =
                            axes[0].weight[i] * axes[1].weight[j] * axes[2].weight[k];
                        // Skipping zero weights also saves reads: fetching a cell that adds
                        // nothing could make the window move for no gain.
                        if (weight == 0 || !axes[0].inside[i] || !axes[1].inside[j] ||
                            !axes[2].inside[k])
                            continue;
                        const uint64_t cell =
                            grid.cellIndex(axes[0].index[i], axes[1].index[j], axes[2].index[k]);
                        if (!window.value(cell, cellValue))
                            return false;
                        // The product is formed in double, but the running sum is rounded to float
                        // after each cell, so the order of the loops can show in the last digits.
                        value = static_cast<float>(value + static_cast<double>(cellValue) *
                                                               weight * cellVolume);
                    }
                }
            }
        }
        result[r] = value;
    }
    return true;
}

bool QSGrid2PointDistr::execute()
{
    if (tables.empty() || !tables[0]) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    QSTable& points = *tables[0];
    grid.periodic = isParameterPresent("periodic");
    bool originSet = false, spacingSet = false;

    if (isOptionMissing(*this, "volume")) {
        std::cerr << "QSGrid2Point: invalid  volume option." << std::endl;
        return false;
    }
    QSTable volume(withBinSuffix(getParameterAsString("volume")), "", "");
    if (!volume.tableExist()) {
        std::cerr << "Not existing Volume table is given" << std::endl;
        return false;
    }
    if (!volume.getIsVolume()) {
        std::cerr << "No valid input Volume table is given" << std::endl;
        return false;
    }
    const uint32_t* counts = volume.getCellNumber();
    if (counts[0] == 0 || counts[1] == 0 || counts[2] == 0) {
        std::cerr << "No valid grid cell number." << std::endl;
        return false;
    }
    // Copied before the grid options are read, because setSpacing divides the box length by these
    // counts.
    for (int a = 0; a < 3; ++a)
        grid.cells[a] = counts[a];

    // When the option cannot be read, originSet stays false and rangesFromPoints later supplies
    // the smallest coordinates.
    if (isParameterPresent("gridOrigin"))
        originSet = setOrigin();
    // setSpacing looks at --box first whenever it is given, so a box that is
    // not above 0 fails the second call too.
    if (isParameterPresent("box"))
        spacingSet = setSpacing();
    // Reached when --box is absent or was refused. Unlike in the call above, a failure here ends
    // the run.
    if (isParameterPresent("gridSpacing") && !spacingSet) {
        if (!setSpacing())
            return false;
        spacingSet = true;
    }

    // At most one method stays switched on: --tsc turns CIC off, and --ngp, looked at afterwards,
    // overrides both.
    if (isParameterPresent("tsc")) {
        useTsc = true;
        useCic = useNgp = false;
    }
    if (isParameterPresent("ngp")) {
        if (useTsc)
            std::cerr << "Ignored --tsc parameter" << std::endl;
        useNgp = true;
        useCic = useTsc = false;
    }

    const bool append = isParameterPresent("append");
    // With --append the result belongs to the point table's own file, so --out is not consulted.
    const std::string outName =
        append ? points.getLocator()
               : withBinSuffix(isOptionMissing(*this, "out")
                                   ? stampedOutputName(points.getLocator(), "_qsgrid2point_")
                                   : getParameterAsString("out"));
    QSTable output;
    // The column is added to a copy. points keeps its present column list, which is the one the
    // coordinate reads go by.
    if (append) {
        output = points;
    } else {
        setupOutputTable(output, outName, points.getNumberOfRows(), {});
    }
    const std::string columnName =
        isOptionMissing(*this, "outcol") ? kDefaultColumn : getParameterAsString("outcol");
    if (!output.addCol(columnName)) {
        std::cerr << "Error: Invalid or duplicate column name in existing table: " << columnName
                  << std::endl;
        return false;
    }

    uint32_t fieldColumn = 0;
    // A name that the volume does not have yields a negative id and falls back to column 0, the
    // same as leaving the option out.
    if (!isOptionMissing(*this, "field")) {
        const int32_t id = findListedColumn(volume, getParameterAsString("field"), "--field");
        fieldColumn = id >= 0 ? static_cast<uint32_t>(id) : 0;
    }

    uint32_t coordinates[3];
    if (readPointColumns(points, getParameterAsString("points"), coordinates) < 3) {
        std::cerr << "QSGrid2Point: Invalid columns in --points argument is given" << std::endl;
        return false;
    }
    bufferCount = 4;
    pointRows = points.getNumberOfRows();
    volumeRows = volume.getNumberOfRows();

    const uint64_t budget = static_cast<uint64_t>(std::max(0, getMaxNumberInt()));
    // Both sizes start from the whole budget. With a budget of 1000000 and larger tables,
    // allocateArray cuts the chunk to 250000 rows for its four buffers and first tries the window
    // at 1000000 cells.
    rowsPerChunk = std::min(pointRows, budget);
    // At least one cell is requested, since sampling cannot work through an empty window.
    windowCells = std::max<uint64_t>(1, std::min(volumeRows, budget));
    if (!allocateArray()) {
        std::cerr << "Failed Array allocation. QSGrid2Point aborted" << std::endl;
        return false;
    }

    // Without points there is nothing to sample and no range to measure.
    if ((!originSet || !spacingSet) && pointRows > 0 &&
        !rangesFromPoints(points, coordinates, originSet, spacingSet))
        return false;

    // Writing starts here: every refusal lies before this point.
    std::vector<QSTable*> inputs = {&points, &volume};
    RunOutputs outputs(outFilenames);
    std::unique_ptr<AppendedColumn> appended;
    QSTable* target = &output;
    uint32_t targetColumn = 0;
    // AppendedColumn names the table to write to and the place of the column in it. A new table
    // has just the one column, so there targetColumn stays 0.
    if (append) {
        appended = std::make_unique<AppendedColumn>(points, output);
        if (!appended->begin(kPrefix))
            return false;
        target = &appended->target();
        targetColumn = appended->column();
    } else {
        // The name is compared with both inputs before the file is created; creating it over an
        // input would destroy data still to be read.
        if (outputNamesAnInput(kPrefix, outName, inputs) ||
            !createOutputTable(kPrefix, output, outputs))
            return false;
    }

    VolumeWindow window(volume, fieldColumn, volumeWindow.get(), windowCells);
    if (!window.load(0))
        return false;
    // With --density the result is the plain weighted sum of cell values. Otherwise spacings 2, 2
    // and 2 give a factor of 8, taken from the final spacing, measured or given.
    const float cellVolume = isParameterPresent("density")
                                 ? 1.0f
                                 : grid.spacing[0] * grid.spacing[1] * grid.spacing[2];
    float* chunk[3] = {pointBuffers[0].get(), pointBuffers[1].get(), pointBuffers[2].get()};
    float* result = pointBuffers[3].get();
    // Both bounds are inclusive, hence the + 1 in the call of sample: rows 0 to 9999 are 10000
    // points. Returning false from the function makes the whole loop report failure.
    const bool written = forEachChunk(pointRows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (points.getColumn(coordinates, 3, from, to, chunk) < 0)
            return false;
        if (!sample(chunk[0], chunk[1], chunk[2], result, to - from + 1, window, cellVolume))
            return false;
        return target->putColumn(&targetColumn, 1, from, to, &result) >= 0;
    });
    if (!written)
        return false;
    // In this branch no file was created through outputs, so the name is recorded by hand, and
    // only once the commit has succeeded.
    if (append) {
        if (!appended->commit())
            return false;
        outFilenames.push_back(outName);
        return true;
    }
    return outputs.commit();
}

// The default column name and the file name suffix are repeated here as plain text; a change to
// them in the code above has to be made here too.
void QSGrid2PointDistr::printHelp()
{
    std::cout
        << "Create a new table, or a new field of the input table, holding for each point a "
           "value computed with the CIC (default), NGP or TSC algorithm from the volume cells "
           "over which the point is spread: cell value x weight x cellVolume.\n"
        << "\n"
        << "Usage: QuarnoFilters --op grid2point --points X Y Z --volume volume.bin [--field "
           "col_name] [--density] [--append] [--out filename_out.bin] [--outcol col_name] "
           "[--tsc] [--ngp] [--gridOrigin x0 y0 z0] [--gridSpacing dx dy dz] [--box length] "
           "[--periodic] [--history] [--historyfile filename.xml] [--help] [--file] "
           "inputFile.bin\n"
        << "Example: QuarnoFilters --op grid2point --points X Y Z --volume density.bin --field "
           "Mass --outcol MassAtPoint --append --file inputFile.bin\n"
        << "Note:\n"
        << "--points Three column names: the x, y and z coordinates of the points.\n"
        << "--field Column of the volume to sample. Default is the first column.\n"
        << "--density The cellVolume is taken as 1.\n"
        << "--append No new table is created: the new field is added to the input table.\n"
        << "--out Name of the new table (ignored with --append). Default name is the input "
           "name followed by _qsgrid2point_ and the time.\n"
        << "--outcol Name of the new column. Default name is __Grid2Point_.\n"
        << "--tsc Use the TSC algorithm.\n"
        << "--ngp Use the NGP algorithm (it wins over --tsc).\n"
        << "--volume The volume table to sample.\n"
        << "--gridOrigin Position of the first cell node along x, y and z. Default is the "
           "minimum of each coordinate.\n"
        << "--gridSpacing Cell size along x, y and z, each above 0 (ignored when --box is "
           "given). Default is the range of each coordinate divided by the number of cells.\n"
        << "--box Length of the box: the cell size is length / cells on every axis.\n"
        << "--periodic The box is periodic: points outside the grid come back in on the other "
           "side.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << "--file  Input table filename: the table with the points.\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
