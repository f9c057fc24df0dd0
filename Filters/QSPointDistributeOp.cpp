/*
 * Turns rows of points into grid cells: execute() takes the options, creates the volume table,
 * lets deposit() add the shares of the points through a CellWindow, and commits the result. In
 * readOptions() later steps lean on earlier ones: the resolution and value columns size the
 * buffers, the buffers serve the scan of computeModelBounds(), and that scan supplies whatever
 * part of origin and spacing no option gave. The member grid carries this geometry to the deposit
 * and, after a committed run, to getOrigin() and getSpacing().
 */
#include "QSPointDistributeOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "GridOptions.h"
#include "GridWindows.h"
#include "LargePages.h"
#include "OperationSupport.h"
#include "PointDeposit.h"
#include "QSTable.h"
#include "SharedTableReader.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSPointDistributeOp: ";
const char* const kAllocationFailed =
    "Failed Array allocation. qspointdistribute Operation terminated";
const char* const kAxisNames[3] = {"x", "y", "z"};

// Rows per chunk at most: a larger chunk only costs memory and page faults,
// since the deposit takes a chunk in batches of this size anyway.
const uint64_t kMaxChunkRows = 1u << 20;
// Pages of this size back the large buffers where the system grants them.

// Far beyond any grid that fits on a disk, and low enough that cell and
// byte offsets stay well within 64 bits.
const uint64_t kMaxCells = 1ULL << 40;

} // namespace

QSPointDistributeOp::QSPointDistributeOp() = default;
QSPointDistributeOp::~QSPointDistributeOp() = default;

// Leaves out untouched and returns false unless the last execute() ran to its end, so a caller can
// use the result as a test of success.
bool QSPointDistributeOp::getOrigin(float out[3]) const
{
    if (!geometryReady)
        return false;
    std::copy(grid.origin, grid.origin + 3, out);
    return true;
}

bool QSPointDistributeOp::getSpacing(float out[3]) const
{
    if (!geometryReady)
        return false;
    std::copy(grid.spacing, grid.spacing + 3, out);
    return true;
}

bool QSPointDistributeOp::setOrigin()
{
    return readGridOrigin(*this, grid.origin);
}

// Divides one box length by the cell count of each axis, so resolution must be final before the
// call: a box of 100 with 50, 50 and 25 cells gives spacings of 2, 2 and 4.
bool QSPointDistributeOp::setSpacing()
{
    const char* const badBox = "No valid input box parameter.";
    const float box = getParameterAsFloat("box", badBox);
    if (!(box > 0)) {
        std::cerr << badBox << std::endl;
        return false;
    }
    for (int a = 0; a < 3; ++a)
        grid.spacing[a] = box / static_cast<float>(resolution[a]);
    return true;
}

// Raises both flags before the values are checked, which holds because readOptions() ends the run
// on a false result. spacingFromOption later makes execute() store the spacing itself instead of
// ratios to x.
bool QSPointDistributeOp::readGridSpacing()
{
    spacingFromOption = true;
    spacingGiven = true;
    const char* const badSpacing =
        "Invalid gridSpacing values .Pointdistribute Operation terminated";
    const std::vector<float> spacing = readGridSpacingValues(*this, badSpacing);
    if (spacing.empty()) {
        std::cerr << kPrefix
                  << "--gridSpacing needs three numbers (x y z), each above 0. Operation aborted."
                  << std::endl;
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

// Returns null for a request beyond the cap just as for a refused one, so allocateArray() backs
// off the same way. The cap bounds one buffer, not their sum, and 0 means no cap. FreeValues
// releases the memory with std::free.
QSPointDistributeOp::Values QSPointDistributeOp::allocateLarge(const QSTableOp& op,
                                                               uint64_t count)
{
    const std::size_t cap = op.getAllocationCap();
    // The division comes first so that the byte product is computed only for counts where it
    // cannot wrap; a wrapped product could slip under the cap.
    if (count > SIZE_MAX / sizeof(float) || (cap != 0 && count * sizeof(float) > cap))
        return nullptr;
    return Values(static_cast<float*>(allocateOnLargePages(static_cast<std::size_t>(count), sizeof(float))));
}

// On success chunkRows and windowCells hold the sizes really obtained, and the rest of the run
// must use these. The loaded columns share the budget: with 4 columns and a budget of 2000000
// values, a chunk of 1000000 rows is first cut to 500000.
bool QSPointDistributeOp::allocateArray(int outputColumns)
{
    const uint64_t budget = static_cast<uint64_t>(std::max(0, getMaxNumberInt()));
    if (chunkRows * loadedColumns > budget)
        chunkRows = budget / loadedColumns;
    // Failed counts fall by the back-off step; one of 100 or less ends it.
    const auto lower = [](uint64_t count) {
        // A count of 250000 falls to 150000 and then straight to 100. Counts under 100 would be
        // raised by this, so the code below tests against MIN_NUMBER_OF_ROW first.
        return count > 2 * MAX_NUMBER_TO_REDUCE_ROW ? count - MAX_NUMBER_TO_REDUCE_ROW
                                                    : MIN_NUMBER_OF_ROW;
    };
    for (;;) {
        inputBuffers.clear();
        windowBuffers.clear();
        bool complete = true;
        for (uint32_t b = 0; b < loadedColumns && complete; ++b) {
            inputBuffers.push_back(allocateLarge(*this, chunkRows));
            complete = inputBuffers.back() != nullptr;
        }
        if (!complete) {
            inputBuffers.clear();
            if (chunkRows <= MIN_NUMBER_OF_ROW)
                return false;
            chunkRows = lower(chunkRows);
            continue;
        }
        for (int k = 0; k < outputColumns && complete; ++k) {
            windowBuffers.push_back(allocateLarge(*this, windowCells));
            complete = windowBuffers.back() != nullptr;
        }
        if (complete)
            return true;
        // The input buffers fit but the window did not: both counts shrink, since a smaller chunk
        // leaves more room for the window. Here the window alone decides when to give up; a chunk
        // at its minimum just stays there.
        inputBuffers.clear();
        windowBuffers.clear();
        if (windowCells <= MIN_NUMBER_OF_ROW)
            return false;
        windowCells = lower(windowCells);
        if (chunkRows > MIN_NUMBER_OF_ROW)
            chunkRows = lower(chunkRows);
    }
}

// Finds the finite minimum and maximum of each coordinate in one pass over the table. It reads
// into the first three input buffers, so allocateArray() must have succeeded; a failed read
// returns false with the grid unchanged.
bool QSPointDistributeOp::computeModelBounds(QSTable& input)
{
    // Coordinates that are not finite lie outside every grid: they do not
    // stretch it.
    bool seen[3] = {false, false, false};
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    float* columns[3] = {inputBuffers[0].get(), inputBuffers[1].get(), inputBuffers[2].get()};
    const bool read =
        forEachChunk(input.getNumberOfRows(), chunkRows, [&](uint64_t from, uint64_t to) {
            if (input.getColumn(pointColumns, 3, from, to, columns) < 0)
                return false;
            for (int a = 0; a < 3; ++a) {
                for (uint64_t r = 0; r <= to - from; ++r) {
                    const float v = columns[a][r];
                    if (!std::isfinite(v))
                        continue;
                    // The first finite value sets both limits. Starting from the initial zeros
                    // instead would stretch points lying between 5 and 9 down to 0.
                    if (!seen[a]) {
                        low[a] = high[a] = v;
                        seen[a] = true;
                    }
                    low[a] = v < low[a] ? v : low[a];
                    high[a] = v > high[a] ? v : high[a];
                }
            }
            return true;
        });
    if (!read)
        return false;
    for (int a = 0; a < 3; ++a) {
        modelBounds[2 * a] = low[a];
        modelBounds[2 * a + 1] = high[a];
        // Without a single finite coordinate there is no extent to measure:
        // the grid then starts at 0 with cells of 1.
        if (!originGiven)
            grid.origin[a] = seen[a] ? low[a] : 0.0f;
        // Measured from grid.origin, which is final by now whether given or just derived. With 50
        // cells and a largest coordinate of 110, a derived origin of 10 gives a spacing of 2, a
        // given origin of 0 gives 2.2.
        if (!spacingGiven)
            grid.spacing[a] =
                seen[a] ? static_cast<float>((modelBounds[2 * a + 1] - grid.origin[a]) /
                                             static_cast<double>(resolution[a]))
                        : 1.0f;
    }
    return true;
}

// Last test of the spacing, whatever its source. A derived spacing is 0 when the finite
// coordinates of an axis are equal, and negative when a given origin lies beyond the largest one;
// later divisions need a positive value.
bool QSPointDistributeOp::checkSpacing() const
{
    for (int a = 0; a < 3; ++a) {
        if (grid.spacing[a] > 0 && std::isfinite(grid.spacing[a]))
            continue;
        std::cerr << kPrefix << "The grid spacing along " << kAxisNames[a] << " is "
                  << grid.spacing[a]
                  << ": the points do not extend beyond the grid origin on that axis. Give "
                     "--gridSpacing or --box. Operation aborted."
                  << std::endl;
        return false;
    }
    return true;
}

bool QSPointDistributeOp::readOptions(QSTable& input)
{
    averageMode = isParameterPresent("avg");
    grid.periodic = isParameterPresent("periodic");

    if (readPointColumns(input, getParameterAsString("points"), pointColumns) < 3) {
        std::cerr << "QSPointDistributeOp: Invalid columns in --points argument is given"
                  << std::endl;
        return false;
    }

    // The tests run from weakest to strongest: --ngp overrides --tsc, and --avg overrides both,
    // because counts and averages are formed with one cell per point.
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
    if (averageMode) {
        useNgp = true;
        useCic = useTsc = false;
    }

    const char* const badResolution = "QSPointDistributeOp: Invalid resolution is given";
    // The product is formed in 128 bits because three 32-bit counts can exceed 64: 4194304 cells
    // on each axis make 2^66, which would wrap to 0 and pass the limit.
    if (!readCellCounts(*this, "resolution", badResolution, resolution) ||
        static_cast<unsigned __int128>(resolution[0]) * resolution[1] * resolution[2] >
            kMaxCells) {
        std::cerr << badResolution << std::endl;
        return false;
    }
    for (int a = 0; a < 3; ++a)
        grid.cells[a] = resolution[a];

    valueColumns.clear();
    // Constant mode keeps a single id of -1, so valueColumns.size() still yields one output
    // column; it must not be used as a column number.
    if (isOptionMissing(*this, "field")) {
        constantMode = true;
        valueColumns.push_back(-1);
        if (isParameterPresent("constant"))
            constantValue = getParameterAsFloat("constant");
    } else {
        for (const std::string& word : splitWords(getParameterAsString("field"))) {
            const int32_t id = findListedColumn(input, word, "--field");
            if (id >= 0) {
                if (std::find(valueColumns.begin(), valueColumns.end(), id) !=
                    valueColumns.end()) {
                    std::cerr << kPrefix << "The column " << word
                              << " is given twice in --field. Operation aborted." << std::endl;
                    return false;
                }
                valueColumns.push_back(id);
            }
            // Average mode looks at the first word alone, even when that word gave no column, in
            // which case the empty list is refused below.
            if (averageMode)
                break;
        }
        if (valueColumns.empty()) {
            std::cerr << "Pointdistribute. Invalid field is given" << std::endl;
            return false;
        }
    }

    loadedColumns = 3 + (constantMode ? 0 : static_cast<uint32_t>(valueColumns.size()));
    const uint64_t budget = static_cast<uint64_t>(std::max(0, getMaxNumberInt()));
    chunkRows = std::min<uint64_t>(std::min<uint64_t>(input.getNumberOfRows(), budget),
                                   kMaxChunkRows);
    windowCells = std::max<uint64_t>(1, std::min<uint64_t>(grid.cellCount(), budget));
    const int outputColumns = averageMode ? 3 : static_cast<int>(valueColumns.size());
    if (!allocateArray(outputColumns)) {
        std::cerr << kAllocationFailed << std::endl;
        return false;
    }

    if (isParameterPresent("gridOrigin"))
        originGiven = setOrigin();
    if (isParameterPresent("box"))
        spacingGiven = setSpacing();
    if (isParameterPresent("gridSpacing") && !spacingGiven && !readGridSpacing())
        return false;
    if (!(originGiven && spacingGiven) && !computeModelBounds(input))
        return false;
    return checkSpacing();
}

// The order has to match the window buffers. A field Mass in average mode gives NumberOfElements,
// MassSum and MassAvg; in constant mode the base is a fixed word because valueColumns[0] is then
// -1.
std::vector<std::string> QSPointDistributeOp::outputColumnNames(QSTable& input) const
{
    std::vector<std::string> names;
    if (averageMode) {
        const std::string base = constantMode ? "Constant" : input.getColName(valueColumns[0]);
        return {"NumberOfElements", base + "Sum", base + "Avg"};
    }
    if (constantMode)
        return {"Constant"};
    for (int32_t id : valueColumns)
        names.push_back(input.getColName(static_cast<uint32_t>(id)));
    return names;
}

// PointDeposit decides through startStream() whether it takes the whole table as a stream;
// otherwise the rows go through inputBuffers chunk by chunk. Shares may still sit in the window
// when this returns, so the caller has to flush it.
bool QSPointDistributeOp::deposit(QSTable& input, CellWindow& window, float cellVolume)
{
    // columnIds and row run in parallel, coordinates first and then the values. The -1 of constant
    // mode is left out; cast to unsigned it would be a huge column number.
    std::vector<uint32_t> columnIds(pointColumns, pointColumns + 3);
    if (!constantMode)
        for (int32_t id : valueColumns)
            columnIds.push_back(static_cast<uint32_t>(id));
    std::vector<float*> row;
    for (const auto& buffer : inputBuffers)
        row.push_back(buffer.get());
    const Assignment scheme = useNgp ? Assignment::Ngp : useTsc ? Assignment::Tsc : Assignment::Cic;
    const unsigned threads = runSettings.threadCount();
    PointDeposit shares(grid, scheme, averageMode, constantMode, constantValue, cellVolume,
                        threads);
    SharedTableReader reader(input);
    if (!reader.isOpen())
        return false;
    const uint64_t rows = input.getNumberOfRows();
    if (shares.startStream(window, rows)) {
        // The deposit reads the rows itself, part by part; the chunk
        // buffers stay untouched.
        const auto read = [&](uint64_t first, uint64_t count, float* const into[3]) {
            for (int a = 0; a < 3; ++a)
                if (!reader.read(columnIds[a], first, count, into[a]))
                    return false;
            return true;
        };
        if (shares.addStream(rows, window, read, [&] { reader.warnIfSwapped(); }))
            return true;
        return reader.failed() ? reader.reportFailure() : false;
    }
    return forEachChunk(input.getNumberOfRows(), chunkRows, [&](uint64_t from, uint64_t to) {
        // first counts from the start of the chunk on both sides: with from = 1000 and first =
        // 200, table row 1200 lands at index 200 of each buffer.
        const auto load = [&](uint64_t first, uint64_t count) {
            for (uint32_t c = 0; c < loadedColumns; ++c)
                if (!reader.read(columnIds[c], from + first, count, row[c] + first))
                    return false;
            return true;
        };
        const auto loaded = [&] {
            if (from == 0)
                reader.warnIfSwapped();
        };
        if (shares.addChunk(row.data(), row.data() + 3, to - from + 1, window, load, loaded))
            return true;
        return reader.failed() ? reader.reportFailure() : false;
    });
}

// The volume is created only after the options hold, the commit follows the last flush, and
// geometryReady follows the commit, so the getters never describe a volume that was left
// incomplete.
bool QSPointDistributeOp::execute()
{
    // A second run on the same object that fails must not hand out the geometry of the first.
    geometryReady = false;
    if (tables.empty() || !tables[0]) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    QSTable& input = *tables[0];
    if (!readOptions(input))
        return false;

    const std::string name = withBinSuffix(
        isOptionMissing(*this, "out") ? stampedOutputName(input.getLocator(), "_pointdistribute_")
                                      : getParameterAsString("out"));
    if (outputNamesAnInput(kPrefix, name, tables))
        return false;

    // The volume: its zeros come from sizing the data file, then the window
    // collects the shares and is written back whenever it moves and at the end.
    const uint64_t cells = grid.cellCount();
    QSTable volume;
    setupOutputTable(volume, name, cells, outputColumnNames(input));
    volume.setIsVolume(true);
    volume.setCellNumber(resolution[0], resolution[1], resolution[2]);
    // Without --gridSpacing the cell size is stored relative to the x axis: spacings of 2, 4 and 1
    // become 1, 2 and 0.5. checkSpacing() has ruled out a zero divisor.
    if (spacingFromOption)
        volume.setCellSize(grid.spacing[0], grid.spacing[1], grid.spacing[2]);
    else
        volume.setCellSize(1.0f, grid.spacing[1] / grid.spacing[0],
                           grid.spacing[2] / grid.spacing[0]);
    RunOutputs outputs(outFilenames);
    if (!createOutputTable(kPrefix, volume, outputs))
        return false;

    std::vector<float*> columns;
    for (const auto& buffer : windowBuffers) {
        // The fresh buffers have to agree with the zeros on disk, because shares are added to what
        // the window holds.
        std::fill(buffer.get(), buffer.get() + windowCells, 0.0f);
        columns.push_back(buffer.get());
    }
    CellWindow window(volume, cells, windowCells, columns);
    // A factor of 1 leaves the values undivided. Otherwise spacings of 2, 2 and 2 give a volume of
    // 8, and a mass of 16 falling in one cell is stored as a density of 2.
    const float cellVolume = isParameterPresent("nodensity") || averageMode
                                 ? 1.0f
                                 : grid.spacing[0] * grid.spacing[1] * grid.spacing[2];
    if (!deposit(input, window, cellVolume) || !window.flush())
        return false;
    if (!outputs.commit())
        return false;
    geometryReady = true;
    return true;
}

void QSPointDistributeOp::printHelp()
{
    std::cout
        << "Create a volume table from the chosen fields of a point table, distributed on a "
           "regular mesh with the NGP, CIC (default) or TSC algorithm.\n"
        << "\n"
        << "Usage: QuarnoFilters --op pointdistribute --resolution nx ny nz --points X Y Z "
           "[--field col1 ... colN] [--constant value] [--nodensity] [--avg] [--out "
           "filename_out.bin] [--tsc] [--ngp] [--gridOrigin x0 y0 z0] [--gridSpacing dx dy dz] "
           "[--box length] [--periodic] [--history] [--historyfile filename.xml] [--help] "
           "[--file] inputFile.bin\n"
        << "Example: QuarnoFilters --op pointdistribute --resolution 16 16 16 --points X Y Z "
           "--field Mass Temperature --out volume.bin --file inputFile.bin\n"
        << "Note:\n"
        << "--resolution Number of cells of the mesh along x, y and z (each at least 1).\n"
        << "--points Three column names: the x, y and z coordinates of the points.\n"
        << "--field Column names of the values distributed on the mesh. Without it every "
           "point carries a constant value.\n"
        << "--constant Value of every point when no field is given. Default value is 1.0.\n"
        << "--nodensity The values are not divided by the cell volume.\n"
        << "--avg The first field is averaged per cell with the NGP algorithm: the volume "
           "holds the number of points, the sum and the average of the field.\n"
        << "--out Name of the new volume table. Default name is the input name followed by "
           "_pointdistribute_ and the time.\n"
        << "--tsc Use the TSC algorithm.\n"
        << "--ngp Use the NGP algorithm (it wins over --tsc).\n"
        << "--gridOrigin Position of the first cell node along x, y and z. Default is the "
           "minimum of each coordinate.\n"
        << "--gridSpacing Cell size along x, y and z, each above 0. Default is the extent of "
           "the points divided by the number of cells.\n"
        << "--box Length of the box: the cell size is length / cells on every axis (it wins "
           "over --gridSpacing).\n"
        << "--periodic The box is periodic: shares beyond one side come back on the other "
           "side.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << kHelpFile << "\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
