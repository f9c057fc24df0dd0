/*
 * Tests the operation that spreads the points of a table over a regular grid and writes the volume
 * to a binary file with a text header. A typical test writes a small table into a scratch
 * directory, runs the operation through runDistribute and compares the files, messages and
 * geometry it left. Expected cells come from hand-worked numbers, from addCicPoint, which applies
 * the CIC rules point by point, or from a second run with other memory limits. Several comparisons
 * are exact to the bit, so the order in which shares are added is part of what is tested. The last
 * test goes through the filter program itself.
 */
#include "QSPointDistributeOp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "RunSettings.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::readValues;
using quarno_test::with;
using quarno_test::writeTestTable;
using quarno_test::writeBigEndianTable;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Column = std::vector<float>;

// What one run leaves behind, copied out so that it can be checked after the operation is gone.
// The geometry flag tells whether origin and spacing were filled in; while it is false the two
// arrays mean nothing.
struct DistributeRun {
    bool result = false;
    Streams streams;
    Names outputs;
    bool geometry = false;
    float origin[3] = {0, 0, 0};
    float spacing[3] = {0, 0, 0};
};

// Runs the operation once on the table at tablePath with stdout and stderr captured. A zero for
// allocationCap or threads stands for the defaults of the operation: the cap is passed on as 0,
// and for zero threads no run settings are given at all.
DistributeRun runDistribute(const std::string& tablePath, const ParameterMap& parameters,
                            std::size_t allocationCap = 0, unsigned threads = 0)
{
    QSTable table(tablePath, "", "");
    EXPECT_TRUE(table.tableExist()) << tablePath;
    DistributeRun run;
    run.streams = captureStreams([&] {
        // The operation lives only inside the lambda, so its result, output names and geometry
        // have to be copied into run before the lambda ends.
        QSPointDistributeOp op;
        op.setParameters(parameters);
        op.addInput(&table);
        op.setAllocationCap(allocationCap);
        if (threads > 0) {
            RunSettings settings;
            settings.threads = threads;
            op.setRunSettings(settings);
        }
        run.result = op.run();
        run.outputs = op.realOutFilename();
        // Both getters must succeed for geometry to be true. If getOrigin refuses, getSpacing is
        // not called and the spacing stays at its zeros.
        run.geometry = op.getOrigin(run.origin) && op.getSpacing(run.spacing);
    });
    return run;
}

// The CIC shares of one axis, as the assignment rules give them: the lower
// node gets 1 - f (in double, stored as float), the upper node f.
struct AxisShares {
    // The upper node is not stored, because it is lower + 1; share[0] belongs to the lower node
    // and share[1] to the upper one, so a corner bit can serve as the index.
    int64_t lower;
    float share[2];
};

AxisShares cicShares(float p)
{
    // Rounding goes down for negative positions too, which a plain cast to an integer would not
    // do. For p = 2.25 the lower node is 2 with shares 0.75 and 0.25; for p = -0.25 it is -1 with
    // shares 0.25 and 0.75. The position must be finite and fit into 64 bits for the cast below to
    // be defined.
    const float below = std::floor(p);
    const float f = p - below;
    return {static_cast<int64_t>(below), {static_cast<float>(1.0 - f), f}};
}

// Adds one point's CIC shares (value / cellVolume) to a volume of n^3 cells
// by the rules, without wrap or (periodic) with nodes one period out
// brought back: the reference the operation must match.
void addCicPoint(std::vector<float>& volume, int64_t n, const float p[3], float value,
                 float cellVolume, bool periodic = false)
{
    const AxisShares axes[3] = {cicShares(p[0]), cicShares(p[1]), cicShares(p[2])};
    // The three bits of corner choose the lower or upper node on x, y and z. Corner 5, binary 101,
    // takes the upper node on x, the lower on y and the upper on z.
    for (int corner = 0; corner < 8; ++corner) {
        int64_t index[3];
        float w[3];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            const int bit = (corner >> a) & 1;
            index[a] = axes[a].lower + bit;
            // Only nodes at most one period away are wrapped. With n = 4, node -1 becomes (-1 + 4)
            // % 4 = 3 and node 4 becomes 0, while node 8 stays as it is and is dropped below. The
            // lower bound also keeps the left side of % from being negative.
            if (periodic && index[a] >= -n && index[a] < 2 * n)
                index[a] = (index[a] + n) % n;
            w[a] = axes[a].share[bit];
            inside = inside && index[a] >= 0 && index[a] < n;
        }
        // x runs fastest, then y, then z. The grouping of the products and the division at the end
        // are part of the reference: with floats another grouping can round differently, and the
        // callers compare without a tolerance.
        if (inside)
            volume[index[0] + index[1] * n + index[2] * n * n] += (w[0] * w[1] * w[2] * value) /
                                                                   cellVolume;
    }
}

// With origin 0 and spacing 1 a coordinate is its own grid position and the cell volume is 1, so
// expected cells can be read straight off the input. Where a test lays its own options over these
// with with(), the later map wins, as the gridSpacing case of the constant mode test shows.
const ParameterMap kUnitGrid = {{"gridOrigin", "0 0 0"}, {"gridSpacing", "1 1 1"}};

// n random points spread over [low, high) on every axis, with a mass column.
void writeRandomPoints(const std::string& path, uint64_t n, float low, float high,
                       uint32_t seed, bool sortedByZ = false)
{
    // The given seed makes the points repeatable, so two runs in a test, or a run and its
    // reference, see the same table.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> position(low, high), mass(0.5f, 2.0f);
    Column x(n), y(n), z(n), m(n);
    for (uint64_t i = 0; i < n; ++i) {
        x[i] = position(generator);
        y[i] = position(generator);
        // Sorted points rise evenly with the row number and stay below high: for n = 4 over [0, 8)
        // the z values are 0, 2, 4 and 6. Consecutive rows then lie in the same or neighbouring z
        // layers, so a window moving along z can follow them.
        z[i] = sortedByZ ? low + (high - low) * static_cast<float>(i) / static_cast<float>(n)
                         : position(generator);
        m[i] = mass(generator);
    }
    writeTestTable(path, {"X", "Y", "Z", "Mass"}, {x, y, z, m});
}

} // namespace

// Pins down the rounding and the reach of the wrap for the nearest node scheme. y and z are 0 on
// axes of one cell, so x alone decides where the point goes.
TEST(QSPointDistributeOp, NgpCellOfOnePointAlongX)
{
    // Grid of 10 x 1 x 1 cells, origin 0, spacing 1: half-way goes to the
    // lower node; beyond the last half cell a point is dropped unless the
    // periodic wrap brings it back.
    struct Case {
        float x;
        bool periodic;
        int cell; // -1: dropped
    };
    // A position is first rounded to a node, then tested against the grid. 9.6 goes to node 10,
    // which is outside, or cell 0 in periodic mode. The wrap covers one period to each side: 19.4
    // gives node 19 and so cell 9, but 20.0 gives node 20 and -10.6 gives node -11, and both are
    // dropped even in periodic mode.
    const Case cases[] = {
        {2.5f, false, 2},  {2.51f, false, 3}, {-0.4f, false, 0}, {-0.6f, false, -1},
        {9.5f, false, 9},  {9.6f, false, -1}, {10.0f, false, -1}, {10.0f, true, 0},
        {9.6f, true, 0},   {-0.6f, true, 9},  {-10.6f, true, -1}, {19.4f, true, 9},
        {20.0f, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x) + (c.periodic ? " periodic" : ""));
        ScratchDir dir;
        writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{c.x}, {0.0f}, {0.0f}});
        ParameterMap options = with(kUnitGrid, {{"resolution", "10 1 1"}, {"points", "X Y Z"},
                                                {"ngp", ""}, {"nodensity", ""},
                                                {"out", dir.file("v.bin")}});
        if (c.periodic)
            options["periodic"] = "";
        const DistributeRun run = runDistribute(dir.file("p.bin"), options);
        // A fatal check, because after a failed run there is no volume to read. It leaves the
        // whole test, so the cases after the failing one are not run.
        ASSERT_TRUE(run.result) << run.streams.err;
        std::vector<float> expected(10, 0.0f);
        if (c.cell >= 0)
            expected[c.cell] = 1.0f;
        EXPECT_EQ(readValues(dir.file("v.bin")), expected);
    }
}

TEST(QSPointDistributeOp, CicSharesFollowTheWeightsOfEachCorner)
{
    // Grid positions in a 4^3 grid, origin 0, spacing 1; the mass is 2 and
    // the cell volume 1, so every cell holds 2 x its weight.
    struct Case {
        const char* name;
        float p[3];
        bool periodic;
        // Cells that are not listed must be exactly 0, since the expected volume starts from zeros
        // and is compared as a whole.
        std::vector<std::pair<int, float>> cells; // cell index, expected value
    };
    // In the first row f is 0.25, so cell 0 gets 2 x 0.75 = 1.5 and cell 1 gets 0.5. At 3.5 half
    // of the mass belongs to node 4, which is lost without the wrap and goes to cell 0 with it. At
    // -0.25 the lower node is -1 with share 0.25: it wraps to cell 3 and gets 0.5, while cell 0
    // gets 1.5. The offset 4 + 16 stands for y = 1 and z = 1.
    const Case cases[] = {
        {"a quarter along x", {0.25f, 0, 0}, false, {{0, 1.5f}, {1, 0.5f}}},
        {"on a node", {1, 2, 3}, false, {{1 + 2 * 4 + 3 * 16, 2.0f}}},
        {"half beyond the last node", {3.5f, 0, 0}, false, {{3, 1.0f}}},
        {"half beyond the last node, periodic", {3.5f, 0, 0}, true, {{3, 1.0f}, {0, 1.0f}}},
        {"below the first node, periodic", {-0.25f, 1, 1}, true,
         {{3 + 4 + 16, 0.5f}, {0 + 4 + 16, 1.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "M"},
                       {{c.p[0]}, {c.p[1]}, {c.p[2]}, {2.0f}});
        ParameterMap options = with(kUnitGrid, {{"resolution", "4 4 4"}, {"points", "X Y Z"},
                                                {"field", "M"}, {"out", dir.file("v.bin")}});
        if (c.periodic)
            options["periodic"] = "";
        const DistributeRun run = runDistribute(dir.file("p.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        std::vector<float> expected(64, 0.0f);
        for (const auto& cell : c.cells)
            expected[cell.first] = cell.second;
        EXPECT_EQ(readValues(dir.file("v.bin")), expected);
    }
}

TEST(QSPointDistributeOp, CicOfScatteredPointsMatchesTheRulesBitForBit)
{
    // Several points, several value columns, negative values, a cell volume
    // that is not 1: every cell is the float sum of its shares in row order.
    ScratchDir dir;
    const Column x = {0.3f, 1.7f, 2.2f, 0.9f, 2.95f}, y = {0.1f, 2.4f, 1.05f, 1.9f, 0.5f},
                 z = {1.6f, 0.2f, 2.7f, 1.1f, 0.05f};
    const Column m = {1.5f, -2.0f, 3.25f, 0.7f, -0.1f}, t = {100, 250, -30, 12, 8};
    // Coordinates in units of 0.5: grid positions are twice the values.
    Column xs, ys, zs;
    // Scaling by 0.5 here and dividing by 0.5 below are exact in binary floats, so the grid
    // positions come back unchanged. The points keep their fractional parts, and one such as x =
    // 2.95 loses its upper share at node 3, outside the 3 cells.
    for (std::size_t i = 0; i < x.size(); ++i) {
        xs.push_back(x[i] * 0.5f);
        ys.push_back(y[i] * 0.5f);
        zs.push_back(z[i] * 0.5f);
    }
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "Mass", "T"}, {xs, ys, zs, m, t});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"), {{"resolution", "3 3 3"}, {"points", "X Y Z"}, {"field", "Mass T"},
                            {"gridOrigin", "0 0 0"}, {"gridSpacing", "0.5 0.5 0.5"},
                            {"out", dir.file("v.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    std::vector<float> mass(27, 0.0f), temperature(27, 0.0f);
    const float cellVolume = 0.5f * 0.5f * 0.5f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float p[3] = {xs[i] / 0.5f, ys[i] / 0.5f, zs[i] / 0.5f};
        // The points are added in row order, one after the other, because a float sum depends on
        // its order and the result is compared exactly.
        addCicPoint(mass, 3, p, m[i], cellVolume);
        addCicPoint(temperature, 3, p, t[i], cellVolume);
    }
    // The file holds one complete volume after another, in the order of the names in --field: the
    // 27 cells of Mass, then the 27 cells of T.
    std::vector<float> expected = mass;
    expected.insert(expected.end(), temperature.begin(), temperature.end());
    EXPECT_EQ(readValues(dir.file("v.bin")), expected);
    // The header lists the value type, the number of volumes, the cell count with the grid counts
    // and cell sizes, the byte order, and then one name for each volume.
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n2\n27 3 3 3 0.5 0.5 0.5\nlittle\nMass\nT\n");
}

TEST(QSPointDistributeOp, TscWeightsOfAPointOnANode)
{
    // p = 2 on every axis of a 6^3 grid: per axis 0.125, 0.75, 0.125 for
    // cells 1, 2, 3 and nothing for cell 4.
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{2.0f}, {2.0f}, {2.0f}});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"), with(kUnitGrid, {{"resolution", "6 6 6"}, {"points", "X Y Z"},
                                            {"tsc", ""}, {"nodensity", ""},
                                            {"out", dir.file("v.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    const std::vector<float> volume = readValues(dir.file("v.bin"));
    // Turns three cell indices into a place in the flat volume, x fastest: the strides are 1, 6
    // and 36 for a 6^3 grid.
    const auto at = [&](int i, int j, int k) { return volume[i + 6 * j + 36 * k]; };
    // The weight of a cell is the product of its three axis weights: 0.75 x 0.75 x 0.75 = 0.421875
    // in the middle, 0.75 x 0.75 x 0.125 = 0.0703125 one step along an axis, and 0.125 cubed =
    // 0.001953125 at a corner. These numbers are exact in binary, so plain equality holds.
    EXPECT_EQ(at(2, 2, 2), 0.421875f);
    EXPECT_EQ(at(1, 2, 2), 0.0703125f);
    EXPECT_EQ(at(2, 3, 2), 0.0703125f);
    EXPECT_EQ(at(2, 2, 1), 0.0703125f);
    EXPECT_EQ(at(1, 1, 1), 0.001953125f);
    EXPECT_EQ(at(4, 2, 2), 0.0f);
    double sum = 0;
    for (float v : volume)
        sum += v;
    // The axis weights add up to 0.125 + 0.75 + 0.125 = 1, so the 27 cells together hold the one
    // point, and no part of it falls outside the grid.
    EXPECT_DOUBLE_EQ(sum, 1.0);
}

TEST(QSPointDistributeOp, TotalsOfEverySchemeArePreservedInAPeriodicBox)
{
    ScratchDir dir;
    // Points in [0, 8) with a box of 8 and 8 cells give a spacing and a cell volume of 1, so the
    // cells hold plain mass. The wrap brings back shares that would leave the grid near its edges,
    // which is why nothing may be lost.
    writeRandomPoints(dir.file("p.bin"), 3000, 0.0f, 8.0f, 11);
    for (const char* scheme : {"ngp", "cic", "tsc"}) {
        SCOPED_TRACE(scheme);
        const DistributeRun run = runDistribute(
            dir.file("p.bin"), {{"resolution", "8 8 8"}, {"points", "X Y Z"}, {"field", "Mass"},
                                {scheme, ""}, {"periodic", ""}, {"box", "8"},
                                {"gridOrigin", "0 0 0"}, {"out", dir.file("v.bin")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        QSTable points(dir.file("p.bin"), "", "");
        std::vector<float> mass(3000);
        // Column 3 is Mass. The call must report all 3000 rows, or the expected total below would
        // be built from an incomplete column.
        ASSERT_EQ(points.getColumn(3, mass.data(), 0, -1), 3000);
        double expected = 0, total = 0;
        for (float v : mass)
            expected += v;
        for (float v : readValues(dir.file("v.bin")))
            total += v;
        // The totals are added in double, but each cell was summed and stored as float. The check
        // therefore allows a relative error of 1e-5 instead of asking for equality.
        EXPECT_NEAR(total, expected, expected * 1e-5);
    }
}

TEST(QSPointDistributeOp, AveragingCountsSumsAndAveragesPerCell)
{
    ScratchDir dir;
    // Two points in cell 0, one in cell 3; NGP is forced (tsc is ignored
    // without a message) and only the first field name counts.
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "Mass", "T"},
                   {{0.1f, 0.2f, 3.0f}, {0, 0, 0}, {0, 0, 0}, {1, 3, 5}, {7, 7, 7}});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"),
        with(kUnitGrid, {{"resolution", "4 1 1"}, {"points", "X Y Z"}, {"field", "Mass T"},
                         {"avg", ""}, {"tsc", ""}, {"out", dir.file("v.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    // Averaging drops --tsc silently, whereas --ngp together with --tsc prints a message, as a
    // later test checks.
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n3\n4 4 1 1 1 1 1\nlittle\nNumberOfElements\nMassSum\nMassAvg\n");
    // Three volumes of four cells follow each other. The counts are 2, 0, 0, 1; the sums 1 + 3 = 4
    // and 5; the averages 4 / 2 = 2 and 5 / 1 = 5. Cells without points have an average of 0 and
    // not the result of a division by zero.
    EXPECT_EQ(readValues(dir.file("v.bin")),
              (std::vector<float>{2, 0, 0, 1, 4, 0, 0, 5, 2, 0, 0, 5}));
}

TEST(QSPointDistributeOp, ConstantModeCountsPointsOrCarriesTheConstant)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"},
                   {{0.1f, 0.2f, 1.0f, 1.2f, 1.4f}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    struct Case {
        const char* name;
        ParameterMap options;
        std::vector<float> expected;
    };
    // Two points go to cell 0 and three to cell 1, since 1.2 and 1.4 both round to node 1. In the
    // second case a point adds 2.5 / 0.5 = 5, which gives 10 and 15. The word unknown as the field
    // counts as no field at all, the same word the option parser stores for an option without a
    // value.
    const Case cases[] = {
        {"counts", {{"nodensity", ""}}, {2, 3}},
        {"constant 2.5 over a cell volume of 0.5", {{"constant", "2.5"}, {"gridSpacing", "1 0.5 1"}},
         {10, 15}},
        {"field unknown is constant mode", {{"field", "unknown"}, {"nodensity", ""}}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap options = with(kUnitGrid, {{"resolution", "2 1 1"}, {"points", "X Y Z"},
                                                {"ngp", ""}, {"out", dir.file("v.bin")}});
        // The options of the case go on top, so the gridSpacing of the second case replaces the
        // unit spacing of kUnitGrid.
        options = with(options, c.options);
        const DistributeRun run = runDistribute(dir.file("p.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readValues(dir.file("v.bin")), c.expected);
        // The line breaks around the name make sure that the volume is called exactly Constant and
        // not something that merely contains the word.
        EXPECT_NE(readFile(dir.file("v.bin.head")).find("\nConstant\n"), std::string::npos);
    }
}

TEST(QSPointDistributeOp, DefaultGeometryAndTheGeometryGetters)
{
    ScratchDir dir;
    // Coordinates from 0 to 10 on every axis, resolution 10: origin 0 and
    // spacing 1; with NGP 9.5 is in cell 9, 9.6 and 10 lie outside, and
    // periodic mode brings 10 back to cell 0.
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"},
                   {{0, 9.5f, 9.6f, 10}, {0, 0, 0, 10}, {0, 0, 0, 10}});
    const ParameterMap options = {{"resolution", "10 10 10"}, {"points", "X Y Z"}, {"ngp", ""},
                                  {"nodensity", ""}, {"out", dir.file("v.bin")}};
    DistributeRun run = runDistribute(dir.file("p.bin"), options);
    ASSERT_TRUE(run.result) << run.streams.err;
    ASSERT_TRUE(run.geometry);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(run.origin[a], 0.0f);
        EXPECT_EQ(run.spacing[a], 1.0f);
    }
    std::vector<float> volume = readValues(dir.file("v.bin"));
    // The point at the origin is in cell 0 and the one at 9.5 in cell 9. The sum of 2 shows that
    // the other two points went nowhere else in the 1000 cells.
    EXPECT_EQ(volume[0], 1.0f);
    EXPECT_EQ(volume[9], 1.0f);
    EXPECT_EQ(std::accumulate(volume.begin(), volume.end(), 0.0f), 2.0f);
    // The header's cell sizes are relative to dx without --gridSpacing.
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n1\n1000 10 10 10 1 1 1\nlittle\nConstant\n");

    run = runDistribute(dir.file("p.bin"), with(options, {{"periodic", ""}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    volume = readValues(dir.file("v.bin"));
    // Both 9.6 and 10 round to node 10, which wraps to cell 0. For the last row this happens on y
    // and z as well, so cell 0 now holds three points and the sum reaches 4.
    EXPECT_EQ(volume[0], 3.0f);
    EXPECT_EQ(volume[9], 1.0f);
    EXPECT_EQ(std::accumulate(volume.begin(), volume.end(), 0.0f), 4.0f);

    // A given origin: the default spacing spans from it to the largest
    // coordinate.
    run = runDistribute(dir.file("p.bin"), with(options, {{"gridOrigin", "-10 -10 -10"}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.origin[0], -10.0f);
    // The largest coordinate is 10 and the origin -10, so the 10 cells share a length of 20.
    EXPECT_EQ(run.spacing[0], 2.0f);

    // Before a run, and after a failed one, there is no geometry.
    QSPointDistributeOp fresh;
    float out[3];
    EXPECT_FALSE(fresh.getOrigin(out));
    EXPECT_FALSE(fresh.getSpacing(out));
    // A count of 0 is refused. The run uses a new operation, so this shows that a refused run
    // offers no geometry, not that an earlier one would be cleared.
    run = runDistribute(dir.file("p.bin"), with(options, {{"resolution", "0 10 10"}}));
    EXPECT_FALSE(run.result);
    EXPECT_FALSE(run.geometry);
}

TEST(QSPointDistributeOp, BoxAndGridSpacingSetTheSpacingAndTheHeader)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{1, 3}, {1, 3}, {1, 3}});
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
        float spacing[3];
        std::string sizes; // cell sizes in the header
    };
    // The box is divided by the cell count: 100 / 50 = 2. A box of 0 only prints a message, after
    // which --gridSpacing is used or, without it, the extent of the points: (3 - 1) / 50 = 0.04.
    // The header repeats the given numbers when --gridSpacing decides, but gives sizes relative to
    // the first axis otherwise, hence 1 1 1 for a spacing of 2.
    const Case cases[] = {
        {"box", {{"box", "100"}}, "", {2, 2, 2}, "1 1 1"},
        {"box wins over gridSpacing", {{"box", "100"}, {"gridSpacing", "1 2 3"}}, "", {2, 2, 2},
         "1 1 1"},
        {"gridSpacing", {{"gridSpacing", "2 2 4"}}, "", {2, 2, 4}, "2 2 4"},
        {"box 0 falls back to gridSpacing", {{"box", "0"}, {"gridSpacing", "2 2 4"}},
         "No valid input box parameter.\n", {2, 2, 4}, "2 2 4"},
        {"box 0 falls back to the points", {{"box", "0"}},
         "No valid input box parameter.\n", {0.04f, 0.04f, 0.04f}, "1 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DistributeRun run = runDistribute(
            dir.file("p.bin"), with({{"resolution", "50 50 50"}, {"points", "X Y Z"},
                                     {"out", dir.file("v.bin")}},
                                    c.options));
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, c.err);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(run.spacing[a], c.spacing[a]) << a;
        EXPECT_EQ(readFile(dir.file("v.bin.head")),
                  "float\n1\n125000 50 50 50 " + c.sizes + "\nlittle\nConstant\n");
    }
}

// Each case must fail with exactly the expected text, name no output and leave the directory as it
// was. The options of a case are laid over a set that is valid for the table, so only the changed
// option can cause the refusal.
TEST(QSPointDistributeOp, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    const std::string pd = "QSPointDistributeOp: ";
    // Starts with the closing quote, because the cases put the opening of the warning and the
    // column name in front of it. The @ stands for the scratch directory, which is not known until
    // the case runs; expandDir fills it in.
    const std::string noColumn = "\" named in --field is not in the table @/p.bin; it is ignored\n";
    const std::string badCounts = pd + "Invalid resolution is given";
    const std::string badOrigin = "No valid input gridOrigin parameter.";
    const std::string badSpacing = "Invalid gridSpacing values .Pointdistribute Operation terminated";
    // The two spacing refusals come from the points. Flat is 7 on both rows, so its extent and
    // spacing are 0. With the origin at 50 and the largest z at 1, the spacing is (1 - 50) / 10 =
    // -4.9. The grid of 2000000 cells per axis would have 8e18 cells; that still fits into a
    // signed 64-bit number, yet it must be refused. A word for --box ends the run, unlike the 0 in
    // the test above, which only falls back.
    const Case cases[] = {
        {"two points columns", {{"points", "X Y"}},
         pd + "Invalid columns in --points argument is given\n"},
        {"no points", {{"points", "unknown"}},
         pd + "Invalid columns in --points argument is given\n"},
        {"two counts", {{"resolution", "16 16"}},
         ledRefusal(badCounts, numberListRefusal("resolution", "16 16", "3", true))},
        {"four counts", {{"resolution", "16 16 16 16"}},
         ledRefusal(badCounts, numberListRefusal("resolution", "16 16 16 16", "3", true))},
        {"a count that is no whole number", {{"resolution", "16 16.5 16"}},
         ledRefusal(badCounts, numberListRefusal("resolution", "16 16.5 16", "3", true))},
        {"a zero count", {{"resolution", "0 16 16"}}, pd + "Invalid resolution is given\n"},
        {"a negative count", {{"resolution", "-4 16 16"}}, pd + "Invalid resolution is given\n"},
        {"a count beyond 32 bits", {{"resolution", "4294967296 1 1"}},
         pd + "Invalid resolution is given\n"},
        {"a grid too large", {{"resolution", "2000000 2000000 2000000"}},
         pd + "Invalid resolution is given\n"},
        {"no field column", {{"field", "Foo Bar"}},
         "Warning: column \"Foo" + noColumn + "Warning: column \"Bar" + noColumn +
             "Pointdistribute. Invalid field is given\n"},
        {"avg reads the first field name only", {{"field", "Foo Mass"}, {"avg", ""}},
         "Warning: column \"Foo" + noColumn + "Pointdistribute. Invalid field is given\n"},
        {"a field twice", {{"field", "Mass T Mass"}},
         pd + "The column Mass is given twice in --field. Operation aborted.\n"},
        {"two origin numbers", {{"gridOrigin", "1 2"}},
         ledRefusal(badOrigin, numberListRefusal("gridOrigin", "1 2", "3", false))},
        {"an origin word", {{"gridOrigin", "1 two 3"}},
         ledRefusal(badOrigin, numberListRefusal("gridOrigin", "1 two 3", "3", false))},
        {"a zero spacing", {{"gridSpacing", "1 0 1"}},
         "Invalid gridSpacing values .Pointdistribute Operation terminated\n"},
        {"a spacing word", {{"gridSpacing", "1 one 1"}},
         ledRefusal(badSpacing, numberListRefusal("gridSpacing", "1 one 1", "3", false))},
        {"two spacings", {{"gridSpacing", "2 3"}},
         ledRefusal(badSpacing, numberListRefusal("gridSpacing", "2 3", "3", false))},
        {"a box word", {{"box", "wide"}},
         "No valid input box parameter. (Invalid value \"wide\" of option --box: a decimal "
         "number within the float range is expected)\n"},
        {"points on one plane", {{"points", "X Y Flat"}},
         pd + "The grid spacing along z is 0: the points do not extend beyond the grid origin "
              "on that axis. Give --gridSpacing or --box. Operation aborted.\n"},
        {"an origin above the points", {{"gridOrigin", "0 0 50"}},
         pd + "The grid spacing along z is -4.9: the points do not extend beyond the grid origin "
              "on that axis. Give --gridSpacing or --box. Operation aborted.\n"},
        {"out names the input", {{"out", "p"}},
         "QSPointDistributeOp: The output p.bin is the input table p.bin. Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "Mass", "T", "Flat"},
                       {{0, 1}, {0, 2}, {0, 1}, {1, 1}, {2, 2}, {7, 7}});
        // The listing is taken after the table is written and before the run, so a volume, header
        // or temporary file left by the operation would show up in the comparison at the end.
        const Names before = dir.entries();
        ParameterMap options = with({{"resolution", "10 10 10"}, {"points", "X Y Z"},
                                     {"out", dir.file("v.bin")}},
                                    c.options);
        // The table of cases cannot hold the real path, so p is a marker that is replaced here.
        // The operation adds .bin to it and thereby arrives at its own input table.
        if (options["out"] == "p")
            options["out"] = dir.file("p");
        DistributeRun run = runDistribute(dir.file("p.bin"), options);
        std::string err = quarno_test::expandDir(c.err, dir.path());
        // For the case where output and input are the same, the text in the table serves only to
        // recognise it; the message is rebuilt here with the full paths. The other cases keep the
        // text that expandDir returned.
        const std::size_t at = err.find("p.bin is the input table p.bin");
        if (at != std::string::npos)
            err = pd + "The output " + dir.file("p.bin") + " is the input table " +
                  dir.file("p.bin") + ". Operation aborted.\n";
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST(QSPointDistributeOp, NgpWithTscUsesNgpAfterAMessage)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{1.4f}, {0}, {0}});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"), with(kUnitGrid, {{"resolution", "3 1 1"}, {"points", "X Y Z"},
                                            {"ngp", ""}, {"tsc", ""}, {"nodensity", ""},
                                            {"out", dir.file("v.bin")}}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "Ignored --tsc parameter\n");
    // 1.4 is rounded to node 1, which gets the whole point. TSC would have spread it over three
    // cells, so the volume shows which scheme was used and not just that the message appeared.
    EXPECT_EQ(readValues(dir.file("v.bin")), (std::vector<float>{0, 1, 0}));
}

TEST(QSPointDistributeOp, PointsSkipNamesThatAreNoColumnsAndTakeTheirOrder)
{
    ScratchDir dir;
    // "Z foo Y X": Z is the first axis.
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0}, {0}, {2}});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"), with(kUnitGrid, {{"resolution", "3 1 1"}, {"points", "Z foo Y X"},
                                            {"ngp", ""}, {"nodensity", ""},
                                            {"out", dir.file("v.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    // The value 2 of column Z decides the cell on the first axis. Taken in table order, the point
    // would have x = 0 and land in cell 0.
    EXPECT_EQ(readValues(dir.file("v.bin")), (std::vector<float>{0, 0, 1}));
}

TEST(QSPointDistributeOp, PositionsThatAreNoNumbersOrFarAwayAreOutside)
{
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is finite but beyond the range of a signed 32-bit integer, and 1e30 is beyond 64 bits
    // too, so a position must be tested before it is turned into a cell index. The last value is
    // the only usable one. With y and z at 1.5 its shares stay inside the 4 cells of each axis for
    // all three schemes, so the sum is 1 with and without the wrap.
    const Column x = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 1.0f};
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"},
                   {x, Column(x.size(), 1.5f), Column(x.size(), 1.5f)});
    for (const char* scheme : {"ngp", "cic", "tsc"}) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (periodic ? " periodic" : ""));
            ParameterMap options =
                with(kUnitGrid, {{"resolution", "4 4 4"}, {"points", "X Y Z"}, {scheme, ""},
                                 {"nodensity", ""}, {"out", dir.file("v.bin")}});
            if (periodic)
                options["periodic"] = "";
            const DistributeRun run = runDistribute(dir.file("p.bin"), options);
            ASSERT_TRUE(run.result) << run.streams.err;
            // Only the point at x = 1 is deposited, wholly inside the grid.
            const std::vector<float> volume = readValues(dir.file("v.bin"));
            EXPECT_FLOAT_EQ(std::accumulate(volume.begin(), volume.end(), 0.0f), 1.0f);
        }
    }
    // Bounds ignore coordinates that are not finite.
    const DistributeRun run = runDistribute(
        dir.file("p.bin"), {{"resolution", "4 1 1"}, {"points", "X Y Z"}, {"box", "1"},
                            {"out", dir.file("v.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // The smallest finite x is -1e30. The row with minus infinity must not become the origin, and
    // neither must the one that is not a number.
    EXPECT_EQ(run.origin[0], -1e30f);
}

// Without points there are no bounds to derive a grid from, so origin 0 and spacing 1 stand in.
// This differs from a table whose points lie on one plane, which is refused.
TEST(QSPointDistributeOp, AnEmptyTableGivesAVolumeOfZeros)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{}, {}, {}});
    const DistributeRun run = runDistribute(
        dir.file("p.bin"),
        {{"resolution", "2 2 2"}, {"points", "X Y Z"}, {"out", dir.file("v.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readValues(dir.file("v.bin")), std::vector<float>(8, 0.0f));
    ASSERT_TRUE(run.geometry);
    EXPECT_EQ(run.origin[0], 0.0f);
    EXPECT_EQ(run.spacing[0], 1.0f);
}

TEST(QSPointDistributeOp, MovingWindowsAndSmallChunksGiveTheSameVolume)
{
    // A budget of 100 values: windows of 100 of the 512 cells, chunks of 20
    // rows (5 columns loaded); and an allocation cap that makes the buffers
    // back off. Every scheme must write the same bytes as with one window.
    ScratchDir dir;
    // The points reach one unit beyond the box of 8 on each side, so the runs also meet points
    // that are dropped or wrapped, both inside a window and across its edges.
    writeRandomPoints(dir.file("p.bin"), 600, -1.0f, 9.0f, 7);
    // The name of the scheme is used directly as an option key with an empty value, avg included,
    // which is a mode of its own and not a weighting scheme.
    for (const char* scheme : {"ngp", "cic", "tsc", "avg"}) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (periodic ? " periodic" : ""));
            ParameterMap options = {{"resolution", "8 8 8"}, {"points", "X Y Z"},
                                    {"field", "Mass X"}, {scheme, ""}, {"box", "8"},
                                    {"gridOrigin", "0 0 0"}};
            if (periodic)
                options["periodic"] = "";
            // The reference run, without a memory limit or an allocation cap; the two runs after
            // it must produce the same file.
            DistributeRun run = runDistribute(dir.file("p.bin"),
                                              with(options, {{"out", dir.file("whole.bin")}}));
            ASSERT_TRUE(run.result) << run.streams.err;
            run = runDistribute(dir.file("p.bin"), with(options, {{"out", dir.file("small.bin")},
                                                                  {"memsizelimit", "0.00004"}}));
            ASSERT_TRUE(run.result);
            // For TSC the run with small windows must also report single particles on stderr, and
            // must still write the right volume. For the other schemes the test makes no statement
            // about messages.
            if (std::string(scheme) == "tsc") {
                EXPECT_NE(run.streams.err.find("Particle "), std::string::npos);
            }
            // The files are compared byte by byte. Each cell has to receive its shares in the same
            // order however the cells and rows are divided, since another order could change the
            // last bits of a sum.
            EXPECT_EQ(readFile(dir.file("small.bin")), readFile(dir.file("whole.bin")));
            // 1000 bytes: no buffer of more than 250 values.
            run = runDistribute(dir.file("p.bin"), with(options, {{"out", dir.file("cap.bin")}}),
                                1000);
            ASSERT_TRUE(run.result) << run.streams.err;
            EXPECT_EQ(readFile(dir.file("cap.bin")), readFile(dir.file("whole.bin")));
        }
    }
}

TEST(QSPointDistributeOp, LargeGridsFilledBandByBandMatchThePlainPass)
{
    // 64^3 cells and 70000 points: with the whole grid in memory and chunks
    // of all rows the deposit goes band by band (in threads). Five value
    // columns and a budget of 500000 values keep the whole grid in the
    // window but cut the chunks to 62500 rows, which go in plain row order.
    // Averaging loads fewer columns: there a window of 100000 cells moving
    // over points sorted along z gives the plain pass.
    ScratchDir dir;
    // The points are sorted along z for the averaging run with a limited window, and they reach
    // half a cell beyond the grid so that its edges are covered as well.
    writeRandomPoints(dir.file("p.bin"), 70000, -0.5f, 64.5f, 3, true);
    QSTable points(dir.file("p.bin"), "", "");
    // The random columns are read back from the table, so that the second table repeats the stored
    // values and adds one column to them.
    std::vector<Column> columns(4, Column(70000));
    for (uint32_t c = 0; c < 4; ++c)
        ASSERT_EQ(points.getColumn(static_cast<int32_t>(c), columns[c].data(), 0, -1), 70000);
    // The fifth value column. Together with the three coordinates it makes eight loaded columns,
    // and 500000 / 8 = 62500 rows is less than the 70000 of the table. This is what cuts the run
    // into two chunks, of 62500 and 7500 rows.
    Column twice(70000);
    for (std::size_t i = 0; i < twice.size(); ++i)
        twice[i] = 2 * columns[3][i];
    columns.push_back(twice);
    writeTestTable(dir.file("q.bin"), {"X", "Y", "Z", "Mass", "Twice"}, columns);
    for (const char* scheme : {"ngp", "cic", "tsc", "avg"}) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (periodic ? " periodic" : ""));
            const bool averaging = std::string(scheme) == "avg";
            ParameterMap options = {{"resolution", "64 64 64"}, {"points", "X Y Z"},
                                    {"field", "Mass X Y Z Twice"}, {scheme, ""},
                                    {"gridOrigin", "0 0 0"}, {"box", "64"}};
            if (periodic)
                options["periodic"] = "";
            DistributeRun run = runDistribute(dir.file("q.bin"),
                                              with(options, {{"out", dir.file("bands.bin")}}));
            ASSERT_TRUE(run.result) << run.streams.err;
            // The limit depends on the mode. Averaging loads the coordinates and one field, so
            // 500000 values would hold 125000 rows, more than the table has, and the run would not
            // be cut into chunks. The smaller limit shrinks the window to 100000 of the 262144
            // cells instead.
            run = runDistribute(dir.file("q.bin"),
                                with(options, {{"out", dir.file("plain.bin")},
                                               {"memsizelimit", averaging ? "0.04" : "0.2"}}));
            ASSERT_TRUE(run.result);
            // In these runs the window holds the whole grid, so no particle may be reported.
            if (!averaging) {
                EXPECT_EQ(run.streams.err.find("Particle"), std::string::npos);
            }
            EXPECT_EQ(readFile(dir.file("bands.bin")), readFile(dir.file("plain.bin")));
        }
    }
}

TEST(QSPointDistributeOp, CicBandsMatchTheRulesWhateverTheThreads)
{
    // 70003 points (not a multiple of four), some beyond the grid, on 64^3
    // cells: the band fill on one, three and eight threads must give every
    // cell the float sum of its shares in row order, for the constant, for
    // one value column and for two, with a cell volume that is a power of
    // two or not, periodic or not.
    ScratchDir dir;
    const uint64_t rows = 70003;
    writeRandomPoints(dir.file("p.bin"), rows, -1.5f, 65.5f, 11);
    QSTable points(dir.file("p.bin"), "", "");
    // All four columns are read back because the reference needs the coordinates as well as the
    // mass. getColumn returns a signed count, hence the cast of the row number in the comparison.
    std::vector<Column> columns(4, Column(rows));
    for (uint32_t c = 0; c < 4; ++c)
        ASSERT_EQ(points.getColumn(static_cast<int32_t>(c), columns[c].data(), 0, -1),
                  static_cast<int32_t>(rows));
    struct Case {
        const char* name;
        ParameterMap options;
        // One expected volume is built for each entry, in this order, and it must match the order
        // of the names in --field.
        std::vector<int> values; // columns of the table, -1 for the constant
        float constant;
        float spacing[3];
    };
    // The constant of the two field cases is not read, since their value columns are not negative.
    // Dividing by a cell volume of 0.5 is exact in binary floats, while 0.75 makes the division
    // round, so both kinds are covered.
    const Case cases[] = {
        {"constant", {{"gridSpacing", "1 1 1"}}, {-1}, 1.0f, {1, 1, 1}},
        {"constant 2.5, cells of 0.75", {{"gridSpacing", "1 1 0.75"}, {"constant", "2.5"}},
         {-1}, 2.5f, {1, 1, 0.75f}},
        {"one field", {{"gridSpacing", "1 0.5 1"}, {"field", "Mass"}}, {3}, 0, {1, 0.5f, 1}},
        {"two fields", {{"gridSpacing", "1 1 0.75"}, {"field", "Mass X"}}, {3, 0}, 0,
         {1, 1, 0.75f}},
    };
    const int64_t n = 64;
    for (const Case& c : cases) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (periodic ? " periodic" : ""));
            const float cellVolume = c.spacing[0] * c.spacing[1] * c.spacing[2];
            std::vector<float> expected;
            for (int column : c.values) {
                std::vector<float> volume(n * n * n, 0.0f);
                // The reference walks the rows once from first to last on a single thread. The
                // threads of the operation may divide the work, but each cell must end up with its
                // shares added in this same order.
                for (uint64_t r = 0; r < rows; ++r) {
                    // The grid origin is 0 in these cases, so the position is just the coordinate
                    // divided by the spacing.
                    const float p[3] = {columns[0][r] / c.spacing[0], columns[1][r] / c.spacing[1],
                                        columns[2][r] / c.spacing[2]};
                    addCicPoint(volume, n, p, column < 0 ? c.constant : columns[column][r],
                                cellVolume, periodic);
                }
                expected.insert(expected.end(), volume.begin(), volume.end());
            }
            ParameterMap options = with(c.options, {{"resolution", "64 64 64"},
                                                    {"points", "X Y Z"},
                                                    {"gridOrigin", "0 0 0"},
                                                    {"out", dir.file("v.bin")}});
            if (periodic)
                options["periodic"] = "";
            for (unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(threads);
                const DistributeRun run = runDistribute(dir.file("p.bin"), options, 0, threads);
                ASSERT_TRUE(run.result) << run.streams.err;
                EXPECT_EQ(run.streams.err, "");
                // An exact comparison of 262144 floats, or twice as many for two fields. A
                // tolerance would hide shares that were added in a different order.
                EXPECT_TRUE(readValues(dir.file("v.bin")) == expected);
            }
        }
    }
}

TEST(QSPointDistributeOp, BackOffGivesUpBelowOneHundred)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 500, 0.0f, 4.0f, 1);
    // A cap of 200 bytes leaves room for 50 floats, below the 100 at which the operation stops
    // trying smaller buffers. The cap of 1000 bytes in the window test allows 250, so that run
    // gets through.
    const DistributeRun run = runDistribute(
        dir.file("p.bin"),
        {{"resolution", "4 4 4"}, {"points", "X Y Z"}, {"out", dir.file("v.bin")}}, 200);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "Failed Array allocation. qspointdistribute Operation terminated\n");
    EXPECT_FALSE(fileExists(dir.file("v.bin")));
}

TEST(QSPointDistributeOp, AFailedReadRemovesThePartialVolume)
{
    // The data file ends in the middle of the Z column: of a small table
    // read in chunks, and of one whose points the deposit reads itself, in
    // parts on several threads (constant values, the whole 64^3 grid held).
    struct Case {
        uint64_t rows;
        const char* resolution;
    };
    for (const Case& c : {Case{100, "4 4 4"}, Case{70000, "64 64 64"}}) {
        SCOPED_TRACE(c.rows);
        ScratchDir dir;
        writeRandomPoints(dir.file("p.bin"), c.rows, 0.0f, 4.0f, 1);
        // Columns are stored one after the other with 4 bytes for a value. X and Y stay complete
        // and 40 bytes, or 10 values, of Z remain. For 100 rows the file is cut to 840 bytes and
        // holds values 0 to 209.
        ASSERT_EQ(truncate(dir.file("p.bin").c_str(), static_cast<off_t>(c.rows * 4 * 2 + 40)),
                  0);
        const DistributeRun run = runDistribute(
            dir.file("p.bin"), {{"resolution", c.resolution}, {"points", "X Y Z"}, {"box", "4"},
                                {"gridOrigin", "0 0 0"}, {"out", dir.file("v.bin")}});
        EXPECT_FALSE(run.result);
        // The first value that cannot be read is named by its place in the whole file: 210 for 100
        // rows and 140010 for 70000. The same text, printed once, is expected from the chunked
        // read and from the read on several threads.
        EXPECT_EQ(run.streams.err,
                  "Cannot read binary file " + dir.file("p.bin") + ": data ends before value " +
                      std::to_string(c.rows * 2 + 10) + "\n");
        EXPECT_TRUE(run.outputs.empty());
        // The volume that was begun must be gone, and no header may have been written for it; only
        // the input table and its header remain.
        EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head"}));
    }
}

TEST(QSPointDistributeOp, BigEndianPointsGiveTheSameVolumeAfterOneWarning)
{
    // Constant values on the whole 64^3 grid: the deposit reads the points
    // itself, on several threads, swapping their bytes.
    ScratchDir dir;
    const uint64_t rows = 70000;
    writeRandomPoints(dir.file("p.bin"), rows, -0.5f, 64.5f, 5);
    // The second table is made from the values as stored in the first, so the two differ in byte
    // order and not in content.
    QSTable points(dir.file("p.bin"), "", "");
    std::vector<Column> columns(4, Column(rows));
    for (uint32_t c = 0; c < 4; ++c)
        ASSERT_EQ(points.getColumn(static_cast<int32_t>(c), columns[c].data(), 0, -1),
                  static_cast<int32_t>(rows));
    writeBigEndianTable(dir.file("b.bin"), {"X", "Y", "Z", "Mass"}, columns);
    const ParameterMap options = {{"resolution", "64 64 64"}, {"points", "X Y Z"},
                                  {"box", "64"}, {"gridOrigin", "0 0 0"}};
    DistributeRun run =
        runDistribute(dir.file("p.bin"), with(options, {{"out", dir.file("l.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    run = runDistribute(dir.file("b.bin"), with(options, {{"out", dir.file("b_out.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    // Exact equality allows one warning for the whole run, even though several threads read and
    // swap parts of the table.
    EXPECT_EQ(run.streams.err,
              "Warning: endianism swap executed on table " + dir.file("b.bin") + "\n");
    // Equal bytes show that the swapped points are the same floats and also that the volume is
    // written in the same byte order, whatever the order of the input.
    EXPECT_EQ(readFile(dir.file("b_out.bin")), readFile(dir.file("l.bin")));
}

TEST(QSPointDistributeOp, OutputNames)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {0, 1}, {0, 1}});
    const ParameterMap options = {{"resolution", "2 2 2"}, {"points", "X Y Z"}};
    // A name without ".bin" gets it; an old file of the name is replaced.
    quarno_test::writeFile(dir.file("result.bin"), std::string(1000, 'x'));
    DistributeRun run = runDistribute(dir.file("p.bin"),
                                      with(options, {{"out", dir.file("result")}}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.outputs, Names{dir.file("result.bin")});
    // 2 x 2 x 2 cells of 4 bytes make 32. Anything left of the old file with its 1000 bytes would
    // make the new one longer.
    EXPECT_EQ(readFile(dir.file("result.bin")).size(), 32u);
    EXPECT_TRUE(fileExists(dir.file("result.bin.head")));
    // Without out (or with the word unknown): the stamped default name.
    for (const ParameterMap& extra : {ParameterMap{}, ParameterMap{{"out", "unknown"}}}) {
        run = runDistribute(dir.file("p.bin"), with(options, extra));
        ASSERT_TRUE(run.result);
        ASSERT_EQ(run.outputs.size(), 1u);
        // The default name is built from the path of the input table without its .bin, the name of
        // the operation and a stamp of 12 digits. Only the form of the stamp can be checked,
        // because it changes from run to run.
        EXPECT_TRUE(std::regex_match(run.outputs[0],
                                     std::regex(dir.file("p") + "_pointdistribute_[0-9]{12}\\.bin")))
            << run.outputs[0];
        EXPECT_TRUE(fileExists(run.outputs[0] + ".head"));
    }
}

TEST(QSPointDistributeOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSPointDistributeOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out.substr(0, streams.out.find('\n')),
              "Create a volume table from the chosen fields of a point table, distributed on a "
              "regular mesh with the NGP, CIC (default) or TSC algorithm.");
    // The line break in front and the blank behind pin an option to the start of a help line and
    // to its full name. Without the blank, --history would already be satisfied by the line of
    // --historyfile.
    for (const char* option : {"--resolution", "--points", "--field", "--constant", "--nodensity",
                               "--avg", "--out", "--tsc", "--ngp", "--gridOrigin",
                               "--gridSpacing", "--box", "--periodic", "--history",
                               "--historyfile", "--file", "--help"})
        EXPECT_NE(streams.out.find("\n" + std::string(option) + " "), std::string::npos)
            << option;
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op pointdistribute "), std::string::npos);
    EXPECT_NE(streams.out.find("\nExample: QuarnoFilters --op pointdistribute "),
              std::string::npos);
}

TEST(QSPointDistributeOpProgram, HistoryRecordsTheVolume)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {0, 1}, {0, 1}});
    // The numbers and column names are passed as separate words, so this run also covers their
    // joining into one value by the option parser. File names are relative because the program is
    // started in the scratch directory.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "pointdistribute", "--resolution", "2", "2", "2", "--points", "X", "Y", "Z",
         "--out", "v", "--history", "--historyfile", "h.xml", "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The points span 0 to 1 over 2 cells, a spacing of 0.5, but the header shows 1 1 1 because
    // the sizes are relative to the first axis when no --gridSpacing is given.
    EXPECT_EQ(readFile(dir.file("v.bin.head")), "float\n1\n8 2 2 2 1 1 1\nlittle\nConstant\n");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"v.bin\" />"), std::string::npos) << history;

    // The refused run gets a history file of its own. In h.xml the output recorded by the
    // successful run could be mistaken for one of this run.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "pointdistribute", "--resolution", "2", "2", "--points", "X", "Y", "Z",
         "--history", "--historyfile", "f.xml", "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, ledRefusal("QSPointDistributeOp: Invalid resolution is given",
                                      numberListRefusal("resolution", "2 2", "3", true)));
    // A run that wrote no volume must not claim one in its history.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
