/*
 * Cuts a rectangular block of cells out of a volume and writes it as a smaller volume. execute()
 * checks the block against the grid, picks the columns, sizes the chunks and runs copyBlock()
 * inside the output-writing step. Input is read in whole XY planes, and only the cells inside the
 * block are moved to the output buffers, so the input and output chunk sizes differ but are tied
 * by the number of planes. planeSize, blockPlaneSize, rowsPerChunk and loadedColumnCount must be
 * set before allocateArray(), whose final sizes copyBlock() relies on.
 */
#include "QSExtractSubVolumeOp.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "QSTable.h"
#include "VolumeWords.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsextractsubvolumeop: ";

const char* const kBadStart = "the startingcell parameter has not valid values names";
const char* const kBadExtent = "the resolution parameter has not valid values";

// The option's three whole numbers; false when it holds no value (other
// counts and words that are no whole numbers are refused by the reader,
// leading with the option's own refusal line).
bool readThreeIntegers(const QSTableOp& op, const std::string& key, const char* refusal,
                       int64_t values[3])
{
    // The same count is passed as minimum and maximum, so a result that is not empty fills values
    // exactly. On false, values is left untouched and must not be used.
    const std::vector<int64_t> read =
        op.getParameterAsIntegers(key, 3, 3, std::string(kPrefix) + refusal);
    std::copy(read.begin(), read.end(), values);
    return !read.empty();
}

} // namespace

bool QSExtractSubVolumeOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    uint32_t cells[3];
    if (!readVolumeCells(kPrefix, *input, cells))
        return false;

    // The block: its first cell, then its cell counts, checked axis by axis.
    int64_t start[3], extent[3];
    // A missing option ends the test early, so the reader is called only when the option is there.
    if (isOptionMissing(*this, "startingcell") ||
        !readThreeIntegers(*this, "startingcell", kBadStart, start)) {
        std::cerr << kPrefix << kBadStart << std::endl;
        return false;
    }
    // The first cell must lie inside the grid even for an empty block: with 64 cells on an axis, 0
    // to 63 are accepted.
    for (int axis = 0; axis < 3; ++axis) {
        if (start[axis] < 0 || start[axis] >= static_cast<int64_t>(cells[axis])) {
            std::cerr << kPrefix << kBadStart << std::endl;
            return false;
        }
    }
    if (isOptionMissing(*this, "resolution")) {
        std::cerr << kPrefix << "the resolution parameter has not valid values names" << std::endl;
        return false;
    }
    bool validExtent = readThreeIntegers(*this, "resolution", kBadExtent, extent);
    // The loop stops at the first bad axis. With 64 cells and a start of 60, an extent of 4 just
    // fits and 5 is refused; an extent of 0 is allowed and gives a volume with no rows.
    for (int axis = 0; axis < 3 && validExtent; ++axis)
        validExtent = extent[axis] >= 0 && start[axis] + extent[axis] <= cells[axis];
    if (!validExtent) {
        std::cerr << kPrefix << kBadExtent << std::endl;
        return false;
    }

    if (!readFieldColumns(*this, kPrefix, *input, selectedColumns))
        return false;
    loadedColumnCount = static_cast<uint32_t>(selectedColumns.size());

    const uint64_t resultRows = static_cast<uint64_t>(extent[0]) * static_cast<uint64_t>(extent[1]) *
                                static_cast<uint64_t>(extent[2]);
    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_extractsubvolume_")
                                    : withBinSuffix(getParameterAsString("out"));
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;

    // Chunks of whole XY planes, no more than the block's planes.
    planeSize = static_cast<uint64_t>(cells[0]) * cells[1];
    blockPlaneSize = static_cast<uint64_t>(extent[0]) * static_cast<uint64_t>(extent[1]);
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    // The last limit keeps the buffers from exceeding the planes the block spans. The full
    // planeSize is used because planes are read whole, even where the block is narrow in x and y.
    rowsPerChunk = std::min({input->getNumberOfRows(), budget,
                             static_cast<uint64_t>(extent[2]) * planeSize});
    // An empty block needs no buffers, so it cannot fail here.
    if (resultRows > 0 && !allocateArray()) {
        std::cout << kPrefix << "allocation failed" << std::endl;
        return false;
    }

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    std::vector<std::string> names;
    for (uint32_t c : selectedColumns)
        names.push_back(input->getColName(c));
    // The input's cell sizes with the block's cell counts.
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), resultRows, names, input);
    // The narrowing casts lose nothing, since each extent was checked against a 32-bit cell count.
    output.setCellNumber(static_cast<uint32_t>(extent[0]), static_cast<uint32_t>(extent[1]),
                         static_cast<uint32_t>(extent[2]));
    // copyBlock() is skipped for an empty block because its buffers were never allocated.
    if (!writeTableDataFirst(kPrefix, output, [&] {
            return resultRows == 0 || copyBlock(*input, output, cells, start, extent);
        }))
        return false;
    return outputs.commit();
}

bool QSExtractSubVolumeOp::allocateArray()
{
    // Both values are divisors further down.
    if (loadedColumnCount == 0 || planeSize == 0)
        return false;
    // Take a 64x64x64 volume, 3 columns, a budget of 300000 and a 16x16x64 block: 262144 rows are
    // lowered to 100000, which hold 24 whole planes of 4096 cells. The output buffers then need 24
    // * 256 = 6144 rows.
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    if (rowsPerChunk * loadedColumnCount > budget)
        rowsPerChunk = budget / loadedColumnCount;
    // A chunk must hold a whole plane: a smaller budget is raised to one
    // plane rather than failing a valid volume.
    rowsPerChunk = std::max(rowsPerChunk, planeSize);
    // Lowering stops at one full plane, or at MIN_NUMBER_OF_ROW when a plane is smaller than that.
    const uint64_t floor = std::max<uint64_t>(MIN_NUMBER_OF_ROW, planeSize);
    for (;;) {
        // Output buffers from an earlier call are given back first, so their memory is free for
        // the new input request.
        outputBuffers.release();
        // The size tried is also passed as the lowest size allowed, so the buffers cannot shrink
        // on their own. The output size is derived from the input size, and both have to be
        // lowered together by this loop.
        uint64_t tried = rowsPerChunk;
        if (inputBuffers.allocate(*this, loadedColumnCount, tried, BackOffRule::TestFirst, tried)) {
            // The block's cells of a chunk: its planes times the block's plane.
            outputRowsPerChunk = (rowsPerChunk / planeSize) * blockPlaneSize;
            uint64_t outputTried = outputRowsPerChunk;
            if (outputBuffers.allocate(*this, loadedColumnCount, outputTried, BackOffRule::TestFirst,
                                       outputTried))
                return true;
            // The input buffers are useless without matching output buffers, and keeping them
            // would leave less memory for the next attempt.
            inputBuffers.release();
        }
        // The floor is the last size tried.
        if (rowsPerChunk == floor)
            return false;
        rowsPerChunk = rowsPerChunk < floor
                           ? floor
                           : std::max(floor, lowerRowsPerChunk(rowsPerChunk, BackOffRule::TestFirst,
                                                               MIN_NUMBER_OF_ROW));
    }
}

// Walks the block's planes in ascending z and packs the block's part of each x row end to end,
// which gives the x-fastest order of the new grid. It is called only when the block has cells.
bool QSExtractSubVolumeOp::copyBlock(QSTable& input, QSTable& output, const uint32_t cells[3],
                                     const int64_t start[3], const int64_t extent[3])
{
    const uint64_t nx = cells[0];
    const uint64_t rows = input.getNumberOfRows();
    const uint64_t rx = static_cast<uint64_t>(extent[0]);
    std::vector<uint32_t> outIds(loadedColumnCount);
    // The chosen columns are renumbered from 0 in the output: input columns 2 and 5 become 0 and
    // 1.
    for (uint32_t c = 0; c < loadedColumnCount; ++c)
        outIds[c] = c;

    // Planes below the block are skipped without being read: with planes of 4096 cells and a start
    // of 8 in z, reading begins at row 32768.
    uint64_t first = static_cast<uint64_t>(start[2]) * planeSize;
    uint64_t planesLeft = static_cast<uint64_t>(extent[2]);
    uint64_t outRow = 0;
    while (planesLeft > 0) {
        // The division drops any part of a plane. With 100000 rows per chunk and planes of 4096, a
        // block of 64 planes is read as 24, 24 and 16.
        const uint64_t planes = std::min(planesLeft, rowsPerChunk / planeSize);
        // Zero planes would keep the loop from ever ending, and the second test catches a table
        // with fewer rows than its cell counts imply.
        if (planes == 0 || first + planes * planeSize > rows) {
            std::cerr << kPrefix << "Internal error or wrong table data" << std::endl;
            return false;
        }
        const uint64_t chunkRows = planes * planeSize;
        if (input.getColumn(selectedColumns.data(), loadedColumnCount, first, first + chunkRows - 1,
                            inputBuffers.data()) != static_cast<int32_t>(chunkRows))
            return false;

        // The block's rows of each plane, x fastest.
        uint64_t kept = 0;
        for (uint64_t p = 0; p < planes; ++p) {
            for (int64_t j = start[1]; j < start[1] + extent[1]; ++j) {
                // The offset counts from the chunk's first plane, not from the table's first row.
                // In a 64x64 plane with an x start of 8, p = 1 and j = 9 give 4096 + 576 + 8 =
                // 4680.
                const uint64_t offset = p * planeSize + static_cast<uint64_t>(j) * nx +
                                        static_cast<uint64_t>(start[0]);
                // Cells along x are adjacent in the table, so one copy of rx values moves a whole
                // row of the block.
                for (uint32_t c = 0; c < loadedColumnCount; ++c)
                    std::memcpy(outputBuffers[c] + kept, inputBuffers[c] + offset,
                                rx * sizeof(float));
                kept += rx;
            }
        }
        // The last row passed is outRow + kept - 1, which needs at least one kept row.
        if (kept > 0) {
            if (output.putColumn(outIds.data(), loadedColumnCount, outRow, outRow + kept - 1,
                                 outputBuffers.data()) != static_cast<int32_t>(kept))
                return false;
            outRow += kept;
        }
        // The input moves on by full planes, while outRow moved on only by the block's cells.
        first += chunkRows;
        planesLeft -= planes;
    }
    return true;
}

void QSExtractSubVolumeOp::printHelp()
{
    std::cout << "Produce a table which represent a subvolume from the original volume\n"
              << "\n"
              << "Usage: QuarnoFilters --op extractsubvolume --startingcell sx sy sz --resolution "
                 "rx ry rz [--field columns_list] [--out filename_out.bin] [--history] "
                 "[--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op extractsubvolume --startingcell 8 8 8 --resolution "
                 "16 16 16 --field rho --out filename_out.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--startingcell The first cell (three cell numbers) of the subvolume to extract. "
                 "0 0 0 is the first cell of the grid.\n"
              << "--resolution The number of cells of the new grid along the three axes.\n"
              << "--field Valid columns names of the input table to be reported in the new "
                 "volume. Default all columns.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << " The table must be a volume.\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
