/*
 * Reconstructs, for each event, an incoming and an outgoing straight track from four plane
 * crossings, finds their point of closest approach and scattering angle, and gathers the angles in
 * a voxel grid. execute fixes the grid from the options, then allocates the buffers, since their
 * size depends on the voxel count, and reads the whole input at once. One pass over the events
 * fills the point columns and the voxel sums together; a second pass turns the sums into the
 * volume columns. Both tables are written before the single commit.
 */
#include "QSZeltraOp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iostream>
#include <new>
#include <string>

#include "Line.h"
#include "OperationSupport.h"
#include "QSTable.h"
#include "Vector.h"
#include "VolumeWords.h"
#include "Voxel.h"

namespace quarno {

namespace {

const char* const kPrefix = "QSZeltraOp: ";

// The order must match the row array that execute fills for each recorded event, since names and
// values are paired by position only.
const char* const kPointColumns[] = {"id_Ev", "X", "Y", "Z", "theta", "thetasqr", "energy"};
// The order must match the indices 0 to 6 under which execute stores the voxel statistics.
const char* const kVolumeColumns[] = {"sumTheta",       "ThetaAvg", "sumThetaQuadro",
                                      "ThetaQuadroAvg", "sigma",    "error",
                                      "nPoints"};

// The scattering grid: extents in cm along x, y, z, centred on the origin,
// cut into cubic voxels of edge dimvox; cells[a] whole voxels per axis from
// -extent/2 (an extent that is no multiple of dimvox loses its remainder).
struct Grid {
    int32_t extent[3] = {600, 300, 300};
    int32_t dimvox = 10;
    // Stays zero until execute has read the extents and dimvox; voxelIndexOf rejects every point
    // before that.
    int64_t cells[3] = {0, 0, 0};
};

// The name of one output: the option's value, or the input's name with the
// tag and the time.
std::string outputName(const QSTableOp& op, const std::string& key, const std::string& locator,
                       const std::string& tag)
{
    return isOptionMissing(op, key) ? stampedOutputName(locator, tag)
                                    : withBinSuffix(op.getParameterAsString(key));
}

// Up to three extents, whole numbers; the axes not given keep their
// defaults. An option without a value, negative extents, and integers beyond
// the 32-bit range are refused.
bool readResolution(const QSTableOp& op, int32_t extent[3])
{
    if (!op.isParameterPresent("resolution"))
        return true;
    const std::string badResolution = std::string(kPrefix) + "Invalid resolution is given";
    const std::vector<int64_t> values =
        op.getParameterAsIntegers("resolution", 1, 3, badResolution);
    // The range is tested on the 64-bit values, before the copy narrows them to 32 bits. Zero is
    // accepted and gives an axis without voxels.
    bool valid = !values.empty();
    for (std::size_t axis = 0; axis < values.size() && valid; ++axis)
        valid = values[axis] >= 0 && values[axis] <= std::numeric_limits<int32_t>::max();
    if (!valid) {
        std::cerr << badResolution << std::endl;
        return false;
    }
    // Overwrites only as many axes as were given: 400 200 leaves the extents at 400, 200 and the
    // default 300.
    std::copy(values.begin(), values.end(), extent);
    return true;
}

// Row index of the voxel holding point, when each axis index lies inside
// its own range; a point outside the grid along any axis has none, even when
// its linear index would fall inside.
bool voxelIndexOf(const Vector& point, const Grid& grid, int64_t& index)
{
    const float coordinate[3] = {point.x, point.y, point.z};
    int64_t axisIndex[3];
    for (int a = 0; a < 3; ++a) {
        // Moves the origin from the centre of the grid to its lower corner, so that layers count
        // up from zero.
        const float shifted = coordinate[a] + static_cast<float>(grid.extent[a] / 2);
        // floor, not a cast, because a cast rounds toward zero: a point half a voxel below the
        // grid would land in layer 0 instead of -1 and be accepted.
        const float layer = std::floor(shifted / static_cast<float>(grid.dimvox));
        // The lower face belongs to the grid and the upper one does not: with extent 600 and
        // dimvox 10, -300 falls in layer 0 and 300 in layer 60, which is refused. The negated form
        // also refuses NaN, and the test precedes the integer conversion, which is undefined for
        // values out of range.
        if (!(layer >= 0 && layer < static_cast<float>(grid.cells[a])))
            return false;
        axisIndex[a] = static_cast<int64_t>(layer);
    }
    // x runs fastest, then y, then z. In the default grid of 60 × 30 × 30 voxels the origin has
    // axis indices 30, 15, 15 and so index 30 + 60 · (15 + 30 · 15) = 27930.
    index = axisIndex[0] + grid.cells[0] * (axisIndex[1] + grid.cells[1] * axisIndex[2]);
    return true;
}

} // namespace

// Builds the array of column pointers that the table calls take. The result points into the
// caller's vector, so both that vector and the buffers must outlive its use, and the vector must
// not be changed meanwhile.
float** QSZeltraOp::pointersOf(Buffers& buffers, std::vector<float*>& pointers)
{
    pointers.clear();
    for (auto& buffer : buffers)
        pointers.push_back(buffer.get());
    return pointers.data();
}

// Replaces the buffers of an earlier call and stops at the first one that cannot be had.
// voxelCount must be set beforehand. The point columns get one value per input row, enough even
// when every event falls inside the grid.
bool QSZeltraOp::allocateArray()
{
    inputColumns.clear();
    pointColumns.clear();
    volumeColumns.clear();
    const uint64_t rows = tables.empty() ? 0 : tables[0]->getNumberOfRows();
    const auto fill = [&](Buffers& buffers, uint32_t count, uint64_t values) {
        for (uint32_t c = 0; c < count; ++c) {
            buffers.push_back(allocateValues(*this, values));
            if (!buffers.back())
                return false;
        }
        return true;
    };
    return fill(inputColumns, inputColumnCount, rows) && fill(pointColumns, pointColumnCount, rows) &&
           fill(volumeColumns, volumeColumnCount, static_cast<uint64_t>(voxelCount));
}

bool QSZeltraOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }

    // Options.
    const std::string pointsName =
        outputName(*this, "outpoints", input->getLocator(), "_pocapointsop_");
    const std::string volumeName = outputName(*this, "outvol", input->getLocator(), "_pocavolop_");
    if (pointsName == volumeName) {
        std::cerr << "outpoints and outvol are the same file. it is impossible to continue"
                  << std::endl;
        return false;
    }
    if (outputNamesAnInput(kPrefix, pointsName, tables) ||
        outputNamesAnInput(kPrefix, volumeName, tables))
        return false;
    Grid grid;
    if (!readResolution(*this, grid.extent))
        return false;
    if (isParameterPresent("dimvox"))
        grid.dimvox = getParameterAsInt("dimvox");
    // Held in 64 bits, so that innerDist + 2 * trackPlaneDist cannot overflow for any 32-bit
    // option values.
    const int64_t trackPlaneDist =
        isParameterPresent("trackplanedist") ? getParameterAsInt("trackplanedist") : 100;
    const int64_t innerDist = isParameterPresent("innerdist") ? getParameterAsInt("innerdist") : 300;
    // Has to precede the division that yields the cells per axis.
    if (grid.dimvox <= 0) {
        std::cerr << kPrefix << "Invalid dimvox is given" << std::endl;
        return false;
    }
    // Whole voxels only: 600 / 10 gives 60, while 605 / 10 also gives 60. An extent smaller than
    // dimvox gives none.
    for (int a = 0; a < 3; ++a)
        grid.cells[a] = grid.extent[a] / grid.dimvox;
    // Each factor can come close to 2^31, so the product of three may exceed 64 bits; it is
    // compared with the limit before being narrowed.
    const unsigned __int128 cellCount =
        static_cast<unsigned __int128>(grid.cells[0]) * grid.cells[1] * grid.cells[2];
    // The volume is written in one request.
    if (cellCount > QSTable::kMaxRowsPerRequest) {
        std::cerr << kPrefix << "Invalid resolution is given" << std::endl;
        return false;
    }
    voxelCount = static_cast<int32_t>(cellCount);
    if (input->getNumberOfColumns() < inputColumnCount) {
        std::cerr << kPrefix << "The input table must have the 10 columns of the zeltra importer"
                  << std::endl;
        return false;
    }
    // The whole input is read in one request.
    const uint64_t rows = input->getNumberOfRows();
    if (rows > QSTable::kMaxRowsPerRequest) {
        std::cerr << kPrefix << "The input table has more than " << QSTable::kMaxRowsPerRequest
                  << " rows" << std::endl;
        return false;
    }
    inputRowCount = static_cast<uint32_t>(rows);

    std::vector<Voxel> voxels;
    const std::size_t cap = getAllocationCap();
    // The voxel records are not among the buffers of allocateArray, so the allocation cap is
    // applied to them separately; a cap of 0 means no limit.
    bool allocated = allocateArray() &&
                     (cap == 0 || static_cast<uint64_t>(voxelCount) * sizeof(Voxel) <= cap);
    if (allocated) {
        try {
            voxels.resize(static_cast<std::size_t>(voxelCount));
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!allocated) {
        std::cerr << kPrefix << "Failed buffer allocation. Operation aborted" << std::endl;
        return false;
    }

    // Plane heights: the inner planes at ±(innerdist - 1)/2, the outer ones
    // trackplanedist further out.
    const float z1 = static_cast<float>((innerDist + 2 * trackPlaneDist - 1) / 2.0);
    const float z2 = static_cast<float>((innerDist - 1) / 2.0);
    const float z3 = static_cast<float>(-(innerDist - 1) / 2.0);
    const float z4 = static_cast<float>(-(innerDist + 2 * trackPlaneDist - 1) / 2.0);

    std::vector<float*> in;
    float** columns = pointersOf(inputColumns, in);
    // An empty input skips the read, as inputRowCount - 1 would wrap round to the largest unsigned
    // value. The run still goes on and writes both tables.
    if (inputRowCount > 0) {
        uint32_t ids[10];
        for (uint32_t c = 0; c < inputColumnCount; ++c)
            ids[c] = c;
        if (input->getColumn(ids, inputColumnCount, 0, inputRowCount - 1, columns) !=
            static_cast<int32_t>(inputRowCount))
            return false;
    }

    // Each event: its tracks, their closest approach and angle, its voxel.
    std::vector<float*> pointPointers;
    float** points = pointersOf(pointColumns, pointPointers);
    // Counts the events kept and is also the next free row of the point columns, which therefore
    // fill without gaps.
    uint64_t recorded = 0;
    uint64_t parallel = 0;
    for (uint32_t r = 0; r < inputRowCount; ++r) {
        const float event = static_cast<float>(truncateToInt32(columns[0][r]));
        const float energy = columns[9][r];
        // Columns 1 to 8 hold x and y pairs for the planes from z1 down to z4, between the event
        // number in column 0 and the energy in column 9. Both lines take their points in that same
        // order, so with positive distances both run downward.
        const Line incoming(Vector(columns[1][r], columns[2][r], z1),
                            Vector(columns[3][r], columns[4][r], z2));
        const Line outgoing(Vector(columns[5][r], columns[6][r], z3),
                            Vector(columns[7][r], columns[8][r], z4));
        // Parallel pairs are only counted for the closing report; they go on through the same
        // steps, and the count includes events that the grid test later drops.
        if (incoming.isParallel(&outgoing))
            ++parallel;
        const Vector poca = incoming.poca(&outgoing);
        const double theta = incoming.scatteringAngle(&outgoing);
        const double thetaSquared = std::pow(theta, 2);
        int64_t index = 0;
        // An event outside the grid appears in neither table, so the points table and the voxel
        // sums cover the same events.
        if (!voxelIndexOf(poca, grid, index))
            continue;
        const float row[7] = {event,
                              poca.x,
                              poca.y,
                              poca.z,
                              static_cast<float>(theta),
                              static_cast<float>(thetaSquared),
                              energy};
        for (uint32_t c = 0; c < pointColumnCount; ++c)
            points[c][recorded] = row[c];
        ++recorded;
        // The sums take theta in double precision; only the values stored for output are narrowed
        // to float.
        Voxel& voxel = voxels[static_cast<std::size_t>(index)];
        ++voxel.count;
        voxel.memTheta(theta);
        voxel.addTheta(theta);
        voxel.addThetaQuadro(thetaSquared);
    }

    // Per-voxel statistics, in row order.
    std::vector<float*> volumePointers;
    float** volume = pointersOf(volumeColumns, volumePointers);
    // The setters take no arguments and work from what the event loop left in the voxel, so this
    // pass must follow it. Voxel v becomes row v, which keeps the x-fastest order of voxelIndexOf.
    for (int32_t v = 0; v < voxelCount; ++v) {
        Voxel& voxel = voxels[static_cast<std::size_t>(v)];
        voxel.setThetaM();
        voxel.setThetaQuadroM();
        voxel.setSigma();
        voxel.setError();
        volume[0][v] = static_cast<float>(voxel.getSumTheta());
        volume[1][v] = static_cast<float>(voxel.getThetaM());
        volume[2][v] = static_cast<float>(voxel.getSumThetaQuadro());
        volume[3][v] = static_cast<float>(voxel.getThetaQuadroM());
        volume[4][v] = static_cast<float>(voxel.getSigma());
        volume[5][v] = static_cast<float>(voxel.getError());
        volume[6][v] = static_cast<float>(voxel.count);
    }

    // Outputs, the volume listed first.
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(volumeName))
        return false;
    if (!outputs.addTable(pointsName))
        return false;
    QSTable pointsTable;
    // The row count is recorded, not inputRowCount: the buffers hold values only up to there.
    setupOutputTable(pointsTable, outputs.writePath(pointsName), recorded,
                     std::vector<std::string>(std::begin(kPointColumns), std::end(kPointColumns)));
    if (!pointsTable.writeTable(points))
        return false;
    QSTable volumeTable;
    setupOutputTable(volumeTable, outputs.writePath(volumeName), static_cast<uint64_t>(voxelCount),
                     std::vector<std::string>(std::begin(kVolumeColumns), std::end(kVolumeColumns)));
    volumeTable.setIsVolume(true);
    // The three counts multiply to voxelCount, the row count given above: 60 × 30 × 30 makes 54000
    // rows.
    volumeTable.setCellNumber(static_cast<uint32_t>(grid.cells[0]),
                              static_cast<uint32_t>(grid.cells[1]),
                              static_cast<uint32_t>(grid.cells[2]));
    // Equal sizes, as the voxels are cubes; the edge length dimvox is not passed on here.
    volumeTable.setCellSize(1, 1, 1);
    if (!volumeTable.writeTable(volume))
        return false;

    std::cout << "\n\n***************\n"
              << "Results for a disctance between planes (up-down): "
              << innerDist + 2 * trackPlaneDist << " cm.\n"
              << "Parallel tracks: " << parallel << ".\n"
              << "Run completed.\n";
    std::cout.flush();
    // Reached only when both tables have been written, so a failure in either one returns without
    // a commit.
    return outputs.commit();
}

void QSZeltraOp::printHelp()
{
    std::cout
        << "Produce a table of the points of closest approach (poca) of the muon tracks with their "
           "scattering angles, and a volume with the scattering angle statistics of each voxel.\n"
        << "The input table must be the 10 columns output of the zeltra importer: event number, "
           "the x and y coordinates (cm) of the crossing points on the four planes, energy.\n"
        << "Usage: QuarnoFilters --op poca [--resolution x_res y_res z_res] [--dimvox voxel_size] "
           "[--trackplanedist distance] [--innerdist distance]  [--outpoints points.bin] "
           "[--outvol vol.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
           "inputFile.bin\n"
        << "Example: QuarnoFilters --op poca --resolution 600 300 300 --dimvox 10 --file "
           "inputFile.bin\n"
        << "Note:\n"
        << "--resolution Extents (cm) of the volume along x, y and z. Default values 600 300 300\n"
        << "--dimvox Edge (cm) of the cubic voxel. Default value 10\n"
        << "--trackplanedist Distance (cm) between the two upper planes and between the two lower "
           "planes. Default value 100\n"
        << "--innerdist Distance (cm) between the two inner planes. Default value 300\n"
        << "--outpoints Output table of the poca points. Default name is given.\n"
        << "--outvol Output volume of the scattering statistics. Default name is given.\n"
        << kHelpHistory << "\n"
        << kHelpHistoryFile << "\n"
        << kHelpFile << "\n"
        << kHelpHelp << std::endl;
}

} // namespace quarno
