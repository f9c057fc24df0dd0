/*
 * Copies the rows of a table that lie inside a sphere or a cube into a new table, in input order.
 * The geometry file is parsed first, and its three columns and coordinates then drive one of the
 * inside tests for each row read. Accepted rows collect in output buffers, and a full block moves
 * to a temporary table when one more row arrives. At the end the result comes straight from memory
 * or is joined from the temporary tables and the remainder. The commit is the last step, reached
 * only when all earlier ones succeeded.
 */
#include "QSSphereOp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "OperationSupport.h"
#include "QSTable.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsextractionop: ";

enum class Region { None, Sphere, CentredBox, CornerBox };

// What the geometry file holds: the region, its size, and per named column
// its index and coordinate, in file order.
struct Geometry {
    // Stays None when the file holds no mode word, which execute refuses.
    Region region = Region::None;
    float size = 0;
    // columns[i] belongs to values[i]; both grow together, so checking the length of one covers
    // the other. Duplicates are kept: a column named twice takes two of the three places.
    std::vector<int32_t> columns;
    std::vector<float> values;
};

// Word pairs, key then value, to the end of the file; a key without a value
// reads 0. false after one message when the file cannot be read.
bool readGeometryFile(const std::string& path, QSTable& input, Geometry& geometry)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Cannot open geometry file" << path << std::endl;
        return false;
    }
    std::string key;
    // A word that is neither a mode nor a column is dropped together with its value. With several
    // mode words the last one sets region and size. The pairs X 25, Y 25, Z 25, RADIUS 5 leave
    // three column indices, the values 25, 25, 25, region Sphere and size 5.
    while (file >> key) {
        std::string value;
        file >> value;
        // atof gives 0 for text that is not a number, so such a value is taken as 0 without a
        // message.
        const float number = static_cast<float>(std::atof(value.c_str()));
        if (key == "RADIUS" || key == "BOX" || key == "CORNER") {
            geometry.region = key == "RADIUS" ? Region::Sphere
                              : key == "BOX"  ? Region::CentredBox
                                              : Region::CornerBox;
            geometry.size = number;
        }
        // A key that is a mode word and a column name counts as both.
        const int32_t id = input.getColId(key);
        if (id >= 0) {
            geometry.columns.push_back(id);
            geometry.values.push_back(number);
        }
    }
    // The loop stops in the same way at the end of the file and on a read error; bad() tells the
    // two apart.
    if (file.bad()) {
        std::cerr << "Cannot read geometry file" << path << std::endl;
        return false;
    }
    return true;
}

// The boundary tests are written so that a NaN coordinate is outside the
// sphere but inside either box: no comparison with NaN is true.
bool insideSphere(const float* x, const float* c, float radius)
{
    // The surface belongs to the sphere. With centre (25, 25, 25) and radius 5, the point (28, 29,
    // 25) gives 9 + 16 + 0 = 25, whose root 5 passes.
    const float d2 = (x[0] - c[0]) * (x[0] - c[0]) + (x[1] - c[1]) * (x[1] - c[1]) +
                     (x[2] - c[2]) * (x[2] - c[2]);
    return static_cast<float>(std::sqrt(static_cast<double>(d2))) <= radius;
}

bool insideCentredBox(const float* x, const float* c, float halfSide)
{
    // Both faces are included: a centre of 25 with half side 5 accepts 20 to 30 on each axis. One
    // failing axis is enough to reject the point.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(static_cast<double>(x[k] - c[k])) > static_cast<double>(halfSide))
            return false;
    return true;
}

bool insideCornerBox(const float* x, const float* c, float side)
{
    // The cube runs from the corner upwards, both ends included: corner 0 and side 10 accept 0 and
    // 10 but reject -0.5 and 10.5.
    for (int k = 0; k < 3; ++k) {
        const float offset = x[k] - c[k];
        if (offset > side || static_cast<double>(offset) < 0)
            return false;
    }
    return true;
}

} // namespace

bool QSSphereOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    const std::string stamp = secondsStamp();
    if (input->getIsVolume()) {
        std::cerr << "qsextractionop: operation not allowed: a volume is selected" << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "geometry")) {
        std::cerr << "qssextractionop: No file with sphere geometry is given" << std::endl;
        return false;
    }
    Geometry geometry;
    if (!readGeometryFile(getParameterAsString("geometry"), *input, geometry))
        return false;
    if (geometry.region == Region::None) {
        std::cerr << "qssextractionop: Invalid Extraction mode. Only CORNER, BOX, RADIUS are "
                     "allowed"
                  << std::endl;
        return false;
    }
    // Not three coordinates: refused without a message.
    if (geometry.values.size() != 3)
        return false;

    // Allocation: an input and an output buffer per column, rule T, floor
    // 100; the budget covers the input buffers.
    const uint64_t rows = input->getNumberOfRows();
    const uint32_t columnCount = input->getNumberOfColumns();
    // The budget counts values, not rows. With 1000000 rows, 4 columns and a budget of 2000000,
    // the first bound leaves 1000000 rows, which would need 4000000 values, so the chunk shrinks
    // to 500000 rows.
    const uint64_t budget = static_cast<uint64_t>(getMaxNumberInt());
    uint64_t rowsPerChunk = std::min(rows, budget);
    if (rowsPerChunk * columnCount > budget)
        rowsPerChunk = budget / columnCount;
    // The selected rows are held in blocks of rowsPerChunk: a budget below
    // one row still holds one.
    if (rows > 0 && rowsPerChunk == 0)
        rowsPerChunk = 1;
    // From here on rowsPerChunk is both the read step and the capacity of an output block, and
    // later the row count of every spilled table, so it must stay fixed after the allocation.
    ChunkBuffers buffers;
    if (!buffers.allocate(*this, 2 * static_cast<std::size_t>(columnCount), rowsPerChunk,
                          BackOffRule::TestFirst, MIN_NUMBER_OF_ROW)) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }
    // One array of pointers serves both halves: the first columnCount buffers receive the input,
    // the rest gather the selected rows.
    float** inputBuffers = buffers.data();
    float** outputBuffers = buffers.data() + columnCount;

    std::string outName = isOptionMissing(*this, "out") ? stampedOutputName(input->getLocator(),
                                                                            "_extract_")
                                                        : getParameterAsString("out");
    outName = withBinSuffix(outName);
    // The name is compared after the suffix is settled and before anything is written, so that the
    // run cannot replace a table or the geometry file it reads.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        outputNamesFile(kPrefix, outName, getParameterAsString("geometry"), "geometry file"))
        return false;
    const std::string outDir = getDir(outName);
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;

    std::vector<std::string> names;
    std::vector<uint32_t> columnList;
    for (uint32_t c = 0; c < columnCount; ++c) {
        names.push_back(input->getColName(c));
        columnList.push_back(c);
    }
    // The row count is set to 0 for now because it is known only after the whole input has been
    // tested.
    QSTable output;
    setupOutputTable(output, outputs.writePath(outName), 0, names);

    // Spills: full blocks of rowsPerChunk selected rows, each in a temporary
    // table of an exclusive, unpredictable name beside the output.
    std::vector<std::string> spills;
    uint64_t selectedCount = 0;
    // Needs at least one gathered row, since selectedCount - 1 would wrap at 0. The file is
    // registered with outputs before data go into it, so a failed write leaves no file that
    // outputs does not know of. Resetting selectedCount makes the output buffers free for the next
    // block.
    const auto spill = [&]() {
        const std::string path = createTempFile(
            outDir, "Extract_temp___", stamp + "_" + std::to_string(spills.size()) + ".bin");
        if (path.empty())
            return false;
        outputs.addTemporary(path);
        spills.push_back(path);
        QSTable block;
        setupOutputTable(block, path, selectedCount, names);
        if (block.putColumn(columnList.data(), columnCount, 0, selectedCount - 1,
                            outputBuffers) < 0)
            return false;
        selectedCount = 0;
        return true;
    };

    const int32_t* axes = geometry.columns.data();
    const float* centre = geometry.values.data();
    const bool selected = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (input->getColumn(columnList.data(), columnCount, from, to, inputBuffers) < 0)
            return false;
        // Both chunk bounds are inclusive, hence the <=.
        for (uint64_t r = 0; r <= to - from; ++r) {
            // The column indices can serve as buffer indices because columnList asks for all
            // columns in table order.
            const float x[3] = {inputBuffers[axes[0]][r], inputBuffers[axes[1]][r],
                                inputBuffers[axes[2]][r]};
            const bool inside =
                geometry.region == Region::Sphere       ? insideSphere(x, centre, geometry.size)
                : geometry.region == Region::CentredBox ? insideCentredBox(x, centre, geometry.size)
                                                        : insideCornerBox(x, centre, geometry.size);
            if (!inside)
                continue;
            // Spilling waits for a row that no longer fits. With blocks of 100, exactly 100
            // selected rows stay in memory, while 250 give two spills and a remainder of 50.
            if (selectedCount == rowsPerChunk && !spill())
                return false;
            for (uint32_t c = 0; c < columnCount; ++c)
                outputBuffers[c][selectedCount] = inputBuffers[c][r];
            ++selectedCount;
        }
        return true;
    });
    if (!selected)
        return false;

    // Also taken when no row was selected; the output then has zero rows.
    if (spills.empty()) {
        output.setNumberOfRows(selectedCount);
        if (!output.writeTable(outputBuffers))
            return false;
        return outputs.commit();
    }

    // The final count is set before the table is written without data; the row ranges are filled
    // in afterwards. Two spills of 100 rows and a remainder of 50 give 250.
    output.setNumberOfRows(rowsPerChunk * spills.size() + selectedCount);
    if (!output.writeTable())
        return false;
    uint64_t outRow = 0;
    // Spills are read back in the order they were made, which keeps the input order. The input
    // buffers carry the copy because the output buffers still hold the last, unspilled rows.
    for (const std::string& path : spills) {
        QSTable block;
        setupOutputTable(block, path, rowsPerChunk, names);
        if (block.getColumn(columnList.data(), columnCount, 0, rowsPerChunk - 1, inputBuffers) < 0 ||
            output.putColumn(columnList.data(), columnCount, outRow, outRow + rowsPerChunk - 1,
                             inputBuffers) < 0)
            return false;
        // Removed as soon as it is copied, so that the temporary tables do not all remain on disk
        // until the end.
        std::remove(path.c_str());
        outRow += rowsPerChunk;
    }
    if (selectedCount > 0 && output.putColumn(columnList.data(), columnCount, outRow,
                                              outRow + selectedCount - 1, outputBuffers) < 0)
        return false;
    return outputs.commit();
}

// The format described here is the one readGeometryFile parses. There, pairs may come in any order
// and line breaks count as ordinary white space.
void QSSphereOp::printHelp()
{
    std::cout << "Create a new table from an input table with the points of a sub-box or of a "
                 "sphere. Not allowed on volumes.\n"
              << "\n"
              << "Usage: QuarnoFilters --op extraction --geometry filename.txt [--out "
                 "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op extraction --geometry sphere.txt --out "
                 "filename_out.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--geometry A text file with three valid column names, each followed by a "
                 "value, and a fourth entry giving the mode:\n"
              << "   RADIUS value: a sphere whose centre the column values give, with the given "
                 "radius;\n"
              << "   BOX value: a rectangular region whose centre the column values give, with "
                 "the given half side;\n"
              << "   CORNER value: a rectangular region whose lower corner the column values "
                 "give, with the given side.\n"
              << "   Sphere example:      X 25.0  Y 25.0  Z 25.0  RADIUS 5.0\n"
              << "   Box example:         X 25.0  Y 25.0  Z 25.0  BOX 5.0\n"
              << "   Corner example:      X 0.0   Y 0.0   Z 0.0   CORNER 10.0\n"
              << "   (one name and value per line in the file)\n"
              << "--out Name of the new table. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
