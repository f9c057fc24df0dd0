/*
 * Coarsening runs in stages: a resolution is chosen, it becomes a list of planes to drop per axis,
 * and the input is streamed in chunks of whole XY planes while the remaining cells are gathered
 * into the output. execute() drives this and fills selectedColumns first, because the resolution
 * rule, the buffer sizes and the copy depend on it. When the rule decides against coarsening,
 * selectColumnsOnly() hands the same columns to a QSSelectColumnsOp, whose result becomes the
 * result of the run. The chunk sizes live in members that execute() sets and allocateArray() may
 * change, so the copy must read them after the allocation.
 */
#include "QSCoarseVolumeOp.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "QSSelectColumnsOp.h"
#include "QSTable.h"
#include "VolumeWords.h"

namespace quarno {

namespace {

const char* const kPrefix = "qscoarsevolumeop: ";

// A cell count computed in float32, truncated toward zero and kept inside
// the 64-bit range; a value that is not a number counts as 0.
int64_t truncatedCount(double value)
{
    // NaN is the one value that differs from itself. It must be caught here, since converting it
    // to an integer is undefined.
    if (value != value)
        return 0;
    // Stays below 2^63, about 9.22e18, because casting a double beyond the int64_t range is
    // undefined.
    const double limit = 9.0e18;
    return static_cast<int64_t>(std::max(-limit, std::min(limit, value)));
}

// The planes to drop along an axis of n cells so that about target remain:
// the planes just below k·n/(r+1), k = 1..r, r = n - target, computed in
// float32. A target of 0 or less drops every plane, a target of n or more
// none.
std::vector<uint32_t> dropListOf(uint32_t n, int64_t target)
{
    std::vector<uint32_t> drop;
    if (target >= static_cast<int64_t>(n))
        return drop;
    if (target <= 0) {
        for (uint32_t plane = 0; plane < n; ++plane)
            drop.push_back(plane);
        return drop;
    }
    const int64_t r = static_cast<int64_t>(n) - target;
    // With n = 10 and target = 7, r is 3 and the spacing is 10 / 4 = 2.5. The positions 2.5, 5 and
    // 7.5 drop planes 2, 5 and 7, which leaves 0, 1, 3, 4, 6, 8 and 9.
    const float spacing = static_cast<float>(n) / static_cast<float>(r + 1);
    for (int64_t m = 0; m < r; ++m) {
        const float offset = spacing * static_cast<float>(m);
        const float position = spacing + offset;
        const int64_t candidate = truncatedCount(position);
        // Float rounding on a long axis can push the last position up to n, which is no plane of
        // the axis.
        if (candidate < 0 || candidate >= static_cast<int64_t>(n))
            continue;
        // Rounding can also map two neighbouring positions to the same plane. Keeping the list
        // ascending and free of repeats is what keptIndices() and the Z walk in copyKeptCells()
        // rely on. It also means that the list can be shorter than r.
        if (drop.empty() || static_cast<uint32_t>(candidate) != drop.back())
            drop.push_back(static_cast<uint32_t>(candidate));
    }
    return drop;
}

// The indices 0..n-1 that are not in the ascending list drop.
std::vector<uint32_t> keptIndices(uint32_t n, const std::vector<uint32_t>& drop)
{
    std::vector<uint32_t> kept;
    std::size_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // A single cursor is enough because drop is ascending without repeats. A repeated entry
        // would hold the cursor at an index already passed, and every later plane to drop would be
        // kept.
        if (next < drop.size() && drop[next] == i)
            ++next;
        else
            kept.push_back(i);
    }
    return kept;
}

} // namespace

// Fills target in a way that counts only when the result is Coarsen; for the other results the
// caller ignores it. Expects selectedColumns to be filled, as the size rule multiplies and divides
// by its length. The proportions ry and rz are relative to the x axis, so one edge length a stands
// for the box a by a·ry by a·rz.
QSCoarseVolumeOp::Target QSCoarseVolumeOp::chooseTarget(QSTable& input, const uint32_t cellCounts[3],
                                                        int64_t target[3])
{
    const float nx = static_cast<float>(cellCounts[0]);
    const float ny = static_cast<float>(cellCounts[1]);
    const float nz = static_cast<float>(cellCounts[2]);
    const uint32_t columnCount = static_cast<uint32_t>(selectedColumns.size());
    const float ry = ny / nx;
    const float rz = nz / nx;
    Target decision = Target::Coarsen;
    bool sizeRule = true;
    if (!isOptionMissing(*this, "perc")) {
        sizeRule = false;
        float percent = getParameterAsFloat("perc");
        if (percent > 95.0f)
            percent = 95.0f;
        // Written as a negated comparison so that NaN also ends up at 0.01.
        if (!(percent >= 0.01f))
            percent = 0.01f;
        // Everything from 95 upwards was clamped to exactly 95, so such a request copies the
        // columns at full resolution.
        if (percent >= 95.0f) {
            decision = Target::CopyColumns;
        } else {
            // The largest cube edge a with a³ below the wanted cell count,
            // scaled by the proportions of the volume.
            const float fraction = percent / 100;
            // Dividing by ry·rz turns the wanted number of cells into the cube of the x edge. For
            // 100 x 200 x 50 cells and 10 percent, ry is 2, rz is 0.5 and wanted is 100000. The
            // search settles on a = 46, as 47³ = 103823 is too many and 46³ = 97336 fits, and the
            // target becomes 46 x 92 x 23.
            const float wanted = (((nx * ny) * nz) * fraction) / ((1 * ry) * rz);
            int64_t a = static_cast<int64_t>(nx);
            // Edges above cbrt(wanted) + 1 have cubes far above it: start there.
            const double start = std::cbrt(static_cast<double>(wanted)) + 2;
            if (start < static_cast<double>(a))
                a = static_cast<int64_t>(start);
            for (; a >= 1; --a) {
                // The edge can be as large as a 32-bit cell count, whose cube needs up to 96 bits.
                const unsigned __int128 cube = static_cast<unsigned __int128>(a) * a * a;
                if (static_cast<float>(cube) < wanted)
                    break;
            }
            // An x edge of one cell is refused. A 10 x 10 x 10 volume at 0.5 percent wants 5
            // cells, and 2³ = 8 is already too many, so a ends at 1.
            if (a < 2) {
                std::cerr << kPrefix << "the requested percentage value is too low" << std::endl;
                return Target::Refused;
            }
            const float edge = static_cast<float>(a);
            target[0] = a;
            target[1] = truncatedCount(edge * ry);
            target[2] = truncatedCount(edge * rz);
        }
    } else if (!isOptionMissing(*this, "newres")) {
        // Fewer than three counts leave the choice to the size rule; words
        // that are no whole numbers, or more than three, refuse the run.
        const std::vector<int64_t> values = getParameterAsIntegers("newres", 1, 3);
        bool valid = values.size() == 3;
        for (std::size_t axis = 0; axis < values.size() && valid; ++axis)
            valid = values[axis] >= std::numeric_limits<int32_t>::min() &&
                    values[axis] <= std::numeric_limits<int32_t>::max();
        // sizeRule is still true on this path, so after the message the size rule below makes the
        // decision.
        if (!valid) {
            std::cerr << kPrefix << "newres parameter contain invalid values. The parameter is ignored."
                      << std::endl;
        } else {
            sizeRule = false;
            const float counts[3] = {nx, ny, nz};
            for (int axis = 0; axis < 3; ++axis) {
                target[axis] = values[axis];
                if (static_cast<float>(values[axis]) > counts[axis])
                    target[axis] = cellCounts[axis];
                // One axis that keeps all its cells, or all but one, is enough to choose the plain
                // copy. For 100 cells per axis, a request of 50 50 99 does not coarsen.
                if (static_cast<float>(target[axis]) >= counts[axis] - 1.0f)
                    decision = Target::CopyColumns;
            }
        }
    }
    if (sizeRule) {
        const uint64_t bytes = 4ULL * columnCount * input.getNumberOfRows();
        // Tables up to 95 percent of MAX_NUMBER_OF_BYTES, counting 4 bytes per value of the
        // selected columns only, are copied at full resolution.
        if (static_cast<double>(bytes) <= 0.95 * MAX_NUMBER_OF_BYTES) {
            decision = Target::CopyColumns;
        } else {
            // The cube edge whose proportioned volume of all columns fills
            // MAX_NUMBER_OF_BYTES.
            const double cells = static_cast<double>(MAX_NUMBER_OF_BYTES / 4);
            // The byte limit holds 16777216 values. For a 512³ volume and two columns that leaves
            // 8388608 cells, whose cube root is about 203.2, so each axis gets the target 203.
            const double edge =
                std::floor(std::cbrt(cells / (static_cast<double>(columnCount) * ry * rz)));
            const float a = static_cast<float>(edge);
            target[0] = truncatedCount(a);
            target[1] = truncatedCount(a * ry);
            target[2] = truncatedCount(a * rz);
        }
    }
    return decision;
}

bool QSCoarseVolumeOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    uint32_t cellCounts[3];
    if (!readVolumeCells(kPrefix, *input, cellCounts))
        return false;

    // Has to come before chooseTarget(), which needs the number of selected columns.
    if (!readFieldColumns(*this, kPrefix, *input, selectedColumns))
        return false;
    int64_t target[3] = {0, 0, 0};
    const Target decision = chooseTarget(*input, cellCounts, target);
    if (decision == Target::Refused)
        return false;
    if (decision == Target::CopyColumns)
        return selectColumnsOnly();

    // Planes to drop and the result's cell counts.
    loadedColumnCount = static_cast<uint32_t>(selectedColumns.size());
    std::vector<uint32_t> dropList[3];
    uint32_t resultCells[3];
    for (int axis = 0; axis < 3; ++axis) {
        dropList[axis] = dropListOf(cellCounts[axis], target[axis]);
        planesToDrop[axis] = static_cast<int64_t>(dropList[axis].size());
        // Taken from the list actually built and not from the target, because the two can differ
        // after rounding. The header's cell counts and resultRows must match the cells that
        // copyKeptCells() writes.
        resultCells[axis] = cellCounts[axis] - static_cast<uint32_t>(dropList[axis].size());
    }
    const uint64_t resultRows =
        static_cast<uint64_t>(resultCells[0]) * resultCells[1] * resultCells[2];

    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_coarsevolume_")
                                    : withBinSuffix(getParameterAsString("out"));
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;

    // A negative limit becomes 0 here; converted directly to uint64_t it would turn into a huge
    // budget.
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    rowsPerChunk = std::min(input->getNumberOfRows(), budget);
    outputRowsPerChunk = std::min(resultRows, budget);
    if (!allocateArray()) {
        std::cout << kPrefix << "allocation failed" << std::endl;
        return false;
    }

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    std::vector<std::string> names;
    for (uint32_t c : selectedColumns)
        names.push_back(input->getColName(c));
    // The input's cell sizes with the coarser cell counts.
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), resultRows, names, input);
    output.setCellNumber(resultCells[0], resultCells[1], resultCells[2]);
    if (!writeTableDataFirst(kPrefix, output,
                             [&] { return copyKeptCells(*input, output, dropList, cellCounts); }))
        return false;
    return outputs.commit();
}

// Relies on the row order x fastest, then y, then z: cell (x, y, z) is row z·planeSize + y·nx + x.
// In a 4 x 3 x 2 volume, cell (1, 2, 1) is row 12 + 8 + 1 = 21. Kept rows leave in the same order,
// so the output is again a volume in that layout.
bool QSCoarseVolumeOp::copyKeptCells(QSTable& input, QSTable& output,
                                     const std::vector<uint32_t> dropList[3],
                                     const uint32_t cells[3])
{
    const uint64_t nx = cells[0];
    const uint64_t planeSize = nx * cells[1];
    const uint64_t rows = input.getNumberOfRows();
    const std::vector<uint32_t> keptX = keptIndices(cells[0], dropList[0]);
    const std::vector<uint32_t> keptY = keptIndices(cells[1], dropList[1]);
    const std::vector<uint32_t>& dropZ = dropList[2];
    std::vector<uint32_t> outIds(loadedColumnCount);
    for (uint32_t c = 0; c < loadedColumnCount; ++c)
        outIds[c] = c;

    // These three run on across chunks: plane is the Z index in the whole volume, whereas p below
    // restarts with each chunk.
    std::size_t nextDropZ = 0;
    uint64_t plane = 0;
    uint64_t outRow = 0;
    // Whole XY planes per chunk, so that no plane or row straddles a chunk.
    for (uint64_t first = 0; first < rows;) {
        const uint64_t planes = std::min(rows - first, rowsPerChunk) / planeSize;
        // Reached when the buffers cannot hold one whole plane, or when the table's rows do not
        // divide into whole planes. Without this exit first would never advance.
        if (planes == 0) {
            std::cerr << "qscoarsevolume: Internal error or wrong table data" << std::endl;
            return false;
        }
        const uint64_t chunkRows = planes * planeSize;
        if (input.getColumn(selectedColumns.data(), loadedColumnCount, first,
                            first + chunkRows - 1, inputBuffers.data()) !=
            static_cast<int32_t>(chunkRows))
            return false;

        uint64_t kept = 0;
        for (uint64_t p = 0; p < planes; ++p, ++plane) {
            if (nextDropZ < dropZ.size() && dropZ[nextDropZ] == plane) {
                ++nextDropZ;
                continue;
            }
            for (uint32_t y : keptY) {
                const uint64_t rowStart = p * planeSize + y * nx;
                for (uint32_t c = 0; c < loadedColumnCount; ++c) {
                    const float* from = inputBuffers[c] + rowStart;
                    float* to = outputBuffers[c] + kept;
                    // Gathers one X row. All columns write at the same offset kept, which
                    // therefore moves on only after the column loop.
                    for (std::size_t q = 0; q < keptX.size(); ++q)
                        to[q] = from[keptX[q]];
                }
                kept += keptX.size();
            }
        }
        // A chunk whose planes were all dropped has nothing to write, and outRow + kept - 1 would
        // lie before outRow.
        if (kept > 0) {
            if (output.putColumn(outIds.data(), loadedColumnCount, outRow, outRow + kept - 1,
                                 outputBuffers.data()) != static_cast<int32_t>(kept))
                return false;
            outRow += kept;
        }
        first += chunkRows;
    }
    return true;
}

// Needs loadedColumnCount, rowsPerChunk and outputRowsPerChunk set by execute(). Input and output
// buffers are obtained as a pair: if the output side fails, the input side is released and both
// are tried again with a smaller chunk.
bool QSCoarseVolumeOp::allocateArray()
{
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    if (loadedColumnCount == 0)
        return false;
    // The budget counts values over all columns. With a budget of 1000000 and 3 columns a chunk
    // gets 333333 rows.
    if (rowsPerChunk * loadedColumnCount > budget)
        rowsPerChunk = budget / loadedColumnCount;
    // The kept cells of a chunk never outnumber its rows or the result's
    // cells, so the output buffers need no more than the smaller of both.
    const uint64_t resultCells = outputRowsPerChunk;
    for (;;) {
        outputBuffers.release();
        if (!inputBuffers.allocate(*this, loadedColumnCount, rowsPerChunk, BackOffRule::TestFirst,
                                   MIN_NUMBER_OF_ROW))
            return false;
        outputRowsPerChunk = std::min(resultCells, rowsPerChunk);
        if (outputBuffers.allocate(*this, loadedColumnCount, outputRowsPerChunk,
                                   BackOffRule::TestFirst, outputRowsPerChunk))
            return true;
        inputBuffers.release();
        if (rowsPerChunk == MIN_NUMBER_OF_ROW)
            return false;
        // A chunk below the minimum, as a small table gives, is set to the minimum. The check
        // above then ends the loop if that size fails too.
        rowsPerChunk = rowsPerChunk < MIN_NUMBER_OF_ROW
                           ? MIN_NUMBER_OF_ROW
                           : lowerRowsPerChunk(rowsPerChunk, BackOffRule::TestFirst,
                                               MIN_NUMBER_OF_ROW);
    }
}

bool QSCoarseVolumeOp::selectColumnsOnly()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "table filename is not given" << std::endl;
        return false;
    }
    std::string list;
    for (uint32_t c : selectedColumns)
        list += " " + input->getColName(c);
    QSSelectColumnsOp select;
    select.addParameter("list", list);
    // Without out the option is not passed on, so the selection picks its own default name.
    if (!isOptionMissing(*this, "out"))
        select.addParameter("out", getParameterAsString("out"));
    if (isParameterPresent("memsizelimit"))
        select.addParameter("memsizelimit", getParameterAsString("memsizelimit"));
    select.setAllocationCap(getAllocationCap());
    select.addInput(input);
    const bool copied = select.execute();
    // Runs whether or not the selection succeeded, so all names it reports are listed here as
    // well.
    for (const std::string& name : select.realOutFilename())
        outFilenames.push_back(name);
    return copied;
}

void QSCoarseVolumeOp::printHelp()
{
    std::cout << "Produce a coarsed subvolume with plane extraction from the original volume \n"
              << "\n"
              << "Usage: QuarnoFilters --op coarsevolume [--perc percentage] [--newres nx ny nz] "
                 "[--field columns_list] [--out filename_out.bin] [--history] [--historyfile "
                 "filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op coarsevolume --perc 10 --field rho T --out "
                 "filename_out.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--file  Input table filename. The table must be a volume.\n"
              << "--perc Percentage of the original volume to be produced. When this option and "
                 "--newres are not given a default value is computed.\n"
              << "--newres New resolution of the volume (three cell numbers). No default value. "
                 "Ignored when --perc is given.\n"
              << "--field Valid columns names of the input table to be reported in the new "
                 "volume. Default all columns.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << std::endl;
}

} // namespace quarno
