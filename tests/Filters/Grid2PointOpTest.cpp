/*
 * Checks the operation that samples a volume at the positions held in a point table and gives one
 * value per point. Most tests write a small volume and a point table into a scratch directory, run
 * a fresh operation through runGrid2Point and compare the written values with numbers worked out
 * beforehand. Cells often hold 10 plus their index, so a result tells which cell was read. Floats
 * are compared exactly, which makes the order and type of each sum part of what is checked. Later
 * tests cover refusals, appending, small memory budgets, clean-up after a failed read and the
 * history record.
 */
#include "QSGrid2PointDistr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::readValues;
using quarno_test::with;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Column = std::vector<float>;

// The value a point's sum starts from, and the exact result for a point that no cell reaches.
// Float rounding absorbs it next to 12, but it lifts 1.0 by one float step, so expected values add
// it explicitly.
const float kStart = 1.0e-7f;

const RunOnTable<QSGrid2PointDistr> runGrid2Point;

// A volume of nx x ny x nz cells with the given columns (cell i + j nx +
// k nx ny in row order) and cell sizes 1.
void writeVolume(const std::string& path, uint32_t nx, uint32_t ny, uint32_t nz,
                 const Names& names, const std::vector<Column>& columns)
{
    writeTestVolume(path, names, columns, {nx, ny, nz}, {1, 1, 1});
}

// A column holding 10 + the cell index in every cell.
Column indexedCells(uint64_t cells)
{
    // The base of 10 keeps cell 0 apart from a point that received nothing: the first gives about
    // 10, the second only kStart.
    Column values(cells);
    for (uint64_t c = 0; c < cells; ++c)
        values[c] = 10.0f + static_cast<float>(c);
    return values;
}

// A point table of one row, replacing any earlier one of that name.
void writeOnePoint(const std::string& path, float x, float y, float z)
{
    // A table is two files, data and header, so both are removed before the new one is written.
    std::remove(path.c_str());
    std::remove((path + ".head").c_str());
    writeTestTable(path, {"X", "Y", "Z"}, {{x}, {y}, {z}});
}

// With origin 0 and spacing 1 a coordinate is directly a cell position, and the cell volume of 1
// leaves sampled values unscaled.
const ParameterMap kUnitGrid = {{"gridOrigin", "0 0 0"}, {"gridSpacing", "1 1 1"},
                                {"points", "X Y Z"}};

} // namespace

// y and z stay 0, so the cell index is the rounded x and a hit on cell n gives 10 + n.
TEST(QSGrid2PointDistr, NgpTakesTheValueOfTheNearestCell)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 4, 4, 4, {"Rho"}, {indexedCells(64)});
    struct Case {
        float x;
        bool periodic;
        float expected;
    };
    // The half-way point 2.5 goes to the lower cell 2, while 2.51 goes to cell 3. Without
    // periodic, -0.6 and 3.6 round to -1 and 4, outside the cells 0 to 3, and get the start value.
    // With periodic they wrap to cells 3 and 0. The point at 9 is too far out even then: it is not
    // folded back to cell 1, which would give 11.
    const Case cases[] = {
        {2.5f, false, kStart + 12.0f}, {2.51f, false, kStart + 13.0f},
        {-0.6f, false, kStart},        {-0.6f, true, kStart + 13.0f},
        {3.6f, false, kStart},         {3.6f, true, kStart + 10.0f},
        {9.0f, true, kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x) + (c.periodic ? " periodic" : ""));
        writeOnePoint(dir.file("p.bin"), c.x, 0, 0);
        // The volume is named without its ".bin" here, so this test also covers completing the
        // name.
        ParameterMap options = with(kUnitGrid, {{"volume", dir.file("vol")}, {"ngp", ""},
                                                {"out", dir.file("s.bin")}});
        if (c.periodic)
            options["periodic"] = "";
        const OpRun run = runGrid2Point(dir.file("p.bin"), options);
        // Later checks read the output file, so a failed run ends the test here and shows its
        // error text.
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readValues(dir.file("s.bin")), (std::vector<float>{c.expected}));
    }
}

// The expected sums repeat the operation's arithmetic term by term, because the results are
// compared without tolerance. A change to the order in which cells are added, or to the type of
// the running sum, can alter the last bit and fail the test.
TEST(QSGrid2PointDistr, CicAndTscWeighTheCellsAroundThePoint)
{
    ScratchDir dir;
    const Column cells = indexedCells(64);
    writeVolume(dir.file("vol.bin"), 4, 4, 4, {"Rho"}, {cells});
    // Row order with x fastest: cell (1, 2, 3) is 1 + 8 + 48 = 57 and holds 67.
    const auto cell = [&](int i, int j, int k) { return cells[i + 4 * j + 16 * k]; };
    // CIC at (1.25, 2, 0.5): x shares 0.75 / 0.25, z shares 0.5 / 0.5.
    float cic = kStart;
    // The x neighbour changes first, then y, then z. Each term is cell value times weight times
    // the cell volume, which is 1 on the unit grid. The values grow linearly along each axis, so
    // the sum can be checked by hand: 10 + 1.25 + 4 * 2 + 16 * 0.5 = 27.25.
    cic += cell(1, 2, 0) * (0.75f * 1.0f * 0.5f) * 1.0f;
    cic += cell(2, 2, 0) * (0.25f * 1.0f * 0.5f) * 1.0f;
    // y = 2 lies on a node, so the row j = 3 has weight 0; the term stays in the sum to mirror the
    // eight cells of the scheme.
    cic += cell(1, 3, 0) * (0.75f * 0.0f * 0.5f) * 1.0f;
    cic += cell(2, 3, 0) * (0.25f * 0.0f * 0.5f) * 1.0f;
    cic += cell(1, 2, 1) * (0.75f * 1.0f * 0.5f) * 1.0f;
    cic += cell(2, 2, 1) * (0.25f * 1.0f * 0.5f) * 1.0f;
    cic += cell(1, 3, 1) * (0.75f * 0.0f * 0.5f) * 1.0f;
    cic += cell(2, 3, 1) * (0.25f * 0.0f * 0.5f) * 1.0f;
    // TSC on the node (2, 2, 2): 27 cells, the products of 0.125, 0.75, 0.125.
    const double w[3] = {0.125, 0.75, 0.125};
    // Here the terms are computed in double and the sum is rounded to float after each cell,
    // unlike the all-float CIC sum above. The weights of one axis add up to 1 and are symmetric
    // about the node, so the result lies near the node's own value, 10 + 2 + 8 + 32 = 52.
    float tsc = kStart;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c)
                tsc = static_cast<float>(tsc + static_cast<double>(cell(1 + a, 1 + b, 1 + c)) *
                                                   (w[a] * w[b] * w[c]) * 1.0f);
    struct Case {
        const char* scheme;
        Column point;
        float expected;
    };
    // The second case sits on node (1, 2, 3), where the whole weight falls on one cell. Its z is
    // the last node, so the next plane lies outside the volume and must add nothing.
    const Case cases[] = {
        {"cic", {1.25f, 2, 0.5f}, cic},
        {"cic", {1, 2, 3}, kStart + cell(1, 2, 3)},
        {"tsc", {2, 2, 2}, tsc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        writeOnePoint(dir.file("p.bin"), c.point[0], c.point[1], c.point[2]);
        const OpRun run = runGrid2Point(
            dir.file("p.bin"), with(kUnitGrid, {{"volume", dir.file("vol.bin")}, {c.scheme, ""},
                                                {"out", dir.file("s.bin")}}));
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readValues(dir.file("s.bin")), (std::vector<float>{c.expected}));
    }
}

// The nodes along x are 0 to 3. The first point, x = 3.5, shares its weight half and half between
// cell 3 and the place after it; the second, x = 6, is out of reach of the volume.
TEST(QSGrid2PointDistr, CicAtTheLastNodeAndBeyond)
{
    ScratchDir dir;
    const Column cells = indexedCells(64);
    writeVolume(dir.file("vol.bin"), 4, 4, 4, {"Rho"}, {cells});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{3.5f, 6.0f}, {0, 0}, {0, 0}});
    // Half way beyond the last node: only cell 3 (not periodic), or cells 3
    // and 0 of the same row (periodic); a point two cells beyond gets the
    // start value only, with every scheme.
    for (const char* scheme : {"ngp", "cic", "tsc"}) {
        SCOPED_TRACE(scheme);
        OpRun run = runGrid2Point(
            dir.file("p.bin"), with(kUnitGrid, {{"volume", dir.file("vol.bin")}, {scheme, ""},
                                                {"out", dir.file("s.bin")}}));
        ASSERT_TRUE(run.result) << run.streams.err;
        const std::vector<float> values = readValues(dir.file("s.bin"));
        // Checked for all three schemes; the first point's value is checked for CIC only.
        EXPECT_EQ(values[1], kStart);
        if (std::string(scheme) == "cic") {
            EXPECT_EQ(values[0], kStart + cells[3] * 0.5f);
            // No scheme is named in this run and the CIC sum is still expected, so CIC is the
            // default.
            run = runGrid2Point(dir.file("p.bin"),
                                with(kUnitGrid, {{"volume", dir.file("vol.bin")},
                                                 {"periodic", ""}, {"out", dir.file("s.bin")}}));
            ASSERT_TRUE(run.result);
            // Cell 3 gives 13 * 0.5 = 6.5 and the wrapped cell 0 gives 10 * 0.5 = 5, together
            // about 11.5. The brackets keep the order of addition: cell 3 first, then cell 0.
            EXPECT_EQ(readValues(dir.file("s.bin"))[0],
                      (kStart + cells[3] * 0.5f) + cells[0] * 0.5f);
        }
    }
}

// Unless --density is given, the sampled value is multiplied by the cell volume. The columns are
// constant, A = 1 and B = 8, so a result shows which column was read and which volume was applied.
TEST(QSGrid2PointDistr, CellVolumeBoxAndFieldOptions)
{
    ScratchDir dir;
    // A 10 x 20 x 40 volume with box 10: spacings 1, 0.5, 0.25, cell
    // volume 0.125. The second column is sampled by name.
    const uint64_t cells = 10 * 20 * 40;
    // The cell counts differ per axis, so a single box length yields three different spacings.
    writeVolume(dir.file("vol.bin"), 10, 20, 40, {"A", "B"},
                {Column(cells, 1.0f), Column(cells, 8.0f)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0}, {0}, {0}});
    struct Case {
        const char* name;
        ParameterMap options;
        float expected;
        std::string err;
    };
    // With the box, B gives 8 * 0.125 = 1, and with spacing 2 it gives 8 * 8 = 64. A box overrides
    // gridSpacing when both are present; were it the other way round, the second case would give
    // 8. The last case names no field, so column 0 is sampled, and ngp wins over tsc with a
    // notice.
    const Case cases[] = {
        {"box", {{"box", "10"}, {"field", "B"}}, kStart + 8.0f * 0.125f, ""},
        {"box wins over gridSpacing", {{"box", "10"}, {"gridSpacing", "1 1 1"}, {"field", "B"}},
         kStart + 8.0f * 0.125f, ""},
        {"density", {{"box", "10"}, {"field", "B"}, {"density", ""}}, kStart + 8.0f, ""},
        {"an unknown field samples column 0", {{"box", "10"}, {"field", "C"}},
         kStart + 1.0f * 0.125f,
         "Warning: column \"C\" named in --field is not in the table @/vol.bin; it is ignored\n"},
        {"gridSpacing", {{"gridSpacing", "2 2 2"}, {"field", "B"}}, kStart + 8.0f * 8.0f, ""},
        {"ngp after tsc", {{"gridSpacing", "1 1 1"}, {"tsc", ""}, {"ngp", ""}},
         kStart + 1.0f, "Ignored --tsc parameter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's options are laid over the common ones by with(), so a case could also replace
        // a common value.
        const OpRun run = runGrid2Point(
            dir.file("p.bin"), with({{"volume", dir.file("vol.bin")}, {"points", "X Y Z"},
                                     {"gridOrigin", "0 0 0"}, {"out", dir.file("s.bin")}},
                                    c.options));
        ASSERT_TRUE(run.result) << run.streams.err;
        // The "@" in an expected warning stands for the scratch directory, whose path is known
        // only at run time.
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_EQ(readValues(dir.file("s.bin")), (std::vector<float>{c.expected}));
    }
}

// Without box or gridSpacing, the spacing on an axis is the range of its point column divided by
// the number of cells on that axis, and the origin is the column's minimum. Each run sets density,
// since these cells have a volume of 2 that would otherwise double the results.
TEST(QSGrid2PointDistr, DefaultGridComesFromThePointRanges)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 4, 2, 2, {"Rho"}, {indexedCells(16)});
    // Ranges: X 0..8 (spacing 2), Y 10..12 (spacing 1), Z -2..0 (spacing
    // 1). points "Z Y X" makes Z the first axis: the volume's 4 cells along
    // its first axis then span Z's range.
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"},
                   {{0, 8, 4}, {10, 12, 11}, {-2, 0, -1}});
    // Point 2 lies at x = 8, which is position 8 / 2 = 4 and one past the last cell, so a column's
    // maximum falls outside the volume unless periodic is set.
    OpRun run = runGrid2Point(dir.file("p.bin"), {{"volume", dir.file("vol.bin")},
                                                  {"points", "X Y Z"}, {"ngp", ""},
                                                  {"density", ""},
                                                  {"out", dir.file("s.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // (0, 10, -2) is cell 0; (8, 12, 0) lies beyond; (4, 11, -1) is cell
    // (2, 1, 1) = 2 + 4 + 8.
    EXPECT_EQ(readValues(dir.file("s.bin")),
              (std::vector<float>{kStart + 10.0f, kStart, kStart + 24.0f}));

    // Z spans 2 over 4 cells (spacing 0.5); Y 2 over 2; X 8 over 2.
    run = runGrid2Point(dir.file("p.bin"), {{"volume", dir.file("vol.bin")},
                                            {"points", "foo Z Y X"}, {"ngp", ""},
                                            {"density", ""}, {"out", dir.file("s.bin")}});
    // The word "foo" names no column and is passed over, so three valid columns remain. Position z
    // is (-1 + 2) / 0.5 = 2, y is 1 and x is 4 / 4 = 1, which again makes cell 2 + 4 + 8 = 14.
    ASSERT_TRUE(run.result) << run.streams.err;
    // (z, y, x) = (-1, 11, 4): cell (2, 1, 1).
    EXPECT_EQ(readValues(dir.file("s.bin"))[2], kStart + 24.0f);

    // A given origin keeps the span of the column's own range.
    run = runGrid2Point(dir.file("p.bin"), {{"volume", dir.file("vol.bin")},
                                            {"points", "X Y Z"}, {"gridOrigin", "-2 10 -2"},
                                            {"ngp", ""}, {"density", ""},
                                            {"out", dir.file("s.bin")}});
    // Only the origin moves; the x spacing stays (8 - 0) / 4 = 2. The other two origins equal the
    // column minima, so the first point keeps position 0 on y and z.
    ASSERT_TRUE(run.result) << run.streams.err;
    // x = 0 is at position 1 (spacing 2 from -2): cell 1.
    EXPECT_EQ(readValues(dir.file("s.bin"))[0], kStart + 11.0f);
}

// A refused run must return false, report no outputs and leave both the directory listing and the
// point table's bytes as they were. The error text is compared whole, so a message printed twice
// or an extra line fails too.
TEST(QSGrid2PointDistr, RefusalsLeaveNothingBehind)
{
    const std::string g = "QSGrid2Point: ";
    // These carry no line break, because ledRefusal appends the reader's line in brackets and ends
    // the line itself. For "2 3" the result is: No valid input gridSpacing parameter. (Invalid
    // value "2 3" of option --gridSpacing: 3 decimal numbers within the float range separated by
    // blanks are expected)
    const std::string badSpacing = "No valid input gridSpacing parameter.";
    const std::string badOrigin = "No valid input gridOrigin parameter.";
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    // A box of 0 next to gridSpacing is refused and its message appears twice, while a bad box
    // number on its own only falls back to the ranges, as BoxNotAboveZeroAloneFallsBackToTheRanges
    // shows. The column Flat holds 3 in both rows, so its range, and with it the spacing on z, is
    // 0.
    const Case cases[] = {
        {"no volume", {{"volume", "unknown"}}, "QSGrid2Point: invalid  volume option.\n"},
        {"a missing volume", {{"volume", "none"}},
         "Invalid table header none.bin\nNot existing Volume table is given\n"},
        {"not a volume", {{"volume", "p.bin"}}, "No valid input Volume table is given\n"},
        {"two point columns", {{"points", "X Y"}},
         g + "Invalid columns in --points argument is given\n"},
        {"a zero spacing", {{"gridSpacing", "1 0 1"}}, "No valid input gridSpacing parameter.\n"},
        {"gridSpacing unknown", {{"gridSpacing", "unknown"}},
         "No valid input gridSpacing parameter. Operation aborted\n"},
        {"two spacings", {{"gridSpacing", "2 3"}},
         ledRefusal(badSpacing, numberListRefusal("gridSpacing", "2 3", "3", false))},
        {"a spacing word", {{"gridSpacing", "1 one 1"}},
         ledRefusal(badSpacing, numberListRefusal("gridSpacing", "1 one 1", "3", false))},
        {"box 0 with gridSpacing", {{"box", "0"}, {"gridSpacing", "1 1 1"}},
         "No valid input box parameter.\nNo valid input box parameter.\n"},
        {"a box word", {{"box", "wide"}},
         "No valid input box parameter. (Invalid value \"wide\" of option --box: a decimal "
         "number within the float range is expected)\n"},
        {"two origin numbers", {{"gridOrigin", "1 2"}},
         ledRefusal(badOrigin, numberListRefusal("gridOrigin", "1 2", "3", false))},
        {"four origin numbers", {{"gridOrigin", "1 2 3 4"}},
         ledRefusal(badOrigin, numberListRefusal("gridOrigin", "1 2 3 4", "3", false))},
        {"points on one plane", {{"points", "X Y Flat"}},
         g + "The grid spacing along z is 0: the points span no finite distance on that axis. "
             "Give --gridSpacing or --box. Operation aborted.\n"},
        {"outcol already a column with append", {{"append", ""}, {"outcol", "Y"}},
         "Invalid duplicate column name Y in table.\n"
         "Error: Invalid or duplicate column name in existing table: Y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
        writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "Flat"},
                       {{0, 1}, {0, 1}, {0, 1}, {3, 3}});
        // Taken after the inputs are written, so a difference later can only come from the run.
        const Names before = dir.entries();
        const std::string header = readFile(dir.file("p.bin.head"));
        const std::string data = readFile(dir.file("p.bin"));
        ParameterMap options = with({{"volume", dir.file("vol.bin")}, {"points", "X Y Z"},
                                     {"out", dir.file("s.bin")}},
                                    c.options);
        std::string err = c.err;
        // These two names are files in the scratch directory and need its path, which the table
        // cannot hold. "unknown" must stay as it is, since it stands for an option that was not
        // given.
        if (options["volume"] == "none" || options["volume"] == "p.bin") {
            options["volume"] = dir.file(options["volume"]);
            const std::size_t at = err.find("none.bin");
            // The 8 characters of "none.bin" in the expected text become the full path. The
            // message names the file with its ending although the option says just "none".
            if (at != std::string::npos)
                err.replace(at, 8, dir.file("none.bin"));
        }
        const OpRun run = runGrid2Point(dir.file("p.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), before);
        // The outcol case asks for append, where the point table itself would be changed, so its
        // header and data are compared as well as the file names.
        EXPECT_EQ(readFile(dir.file("p.bin.head")), header);
        EXPECT_EQ(readFile(dir.file("p.bin")), data);
    }
}

// The ranges 0..2 over 2 cells give spacing 1. The first point falls on cell 0, and the second, at
// position 2 on each axis, lies past the last node 1 and keeps the start value. The bad box is
// reported once and the run goes on.
TEST(QSGrid2PointDistr, BoxNotAboveZeroAloneFallsBackToTheRanges)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 2}, {0, 2}, {0, 2}});
    const OpRun run = runGrid2Point(
        dir.file("p.bin"), {{"volume", dir.file("vol.bin")}, {"points", "X Y Z"}, {"box", "-1"},
                            {"ngp", ""}, {"density", ""}, {"out", dir.file("s.bin")}});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "No valid input box parameter.\n");
    EXPECT_EQ(readValues(dir.file("s.bin")), (std::vector<float>{kStart + 10.0f, kStart}));
}

TEST(QSGrid2PointDistr, AppendAddsTheColumnToThePointTable)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {1, 0}, {0, 1}});
    // Read before the run, as the operation changes this file in place.
    const std::string data = readFile(dir.file("p.bin"));
    const OpRun run = runGrid2Point(
        dir.file("p.bin"), with(kUnitGrid, {{"volume", dir.file("vol.bin")}, {"ngp", ""},
                                            {"append", ""}, {"out", dir.file("ignored.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.outputs, Names{dir.file("p.bin")});
    // The header gains one column, 3 to 4, while the row count stays 2. Without --outcol the new
    // column is called __Grid2Point_.
    EXPECT_EQ(readFile(dir.file("p.bin.head")),
              "float\n4\n2\nlittle\nX\nY\nZ\n__Grid2Point_\n");
    // Columns are stored one after the other, so appending leaves the old bytes alone and adds 4
    // bytes per row at the end. Point (0, 1, 0) reads cell 2 and point (1, 0, 1) reads cell 1 + 4
    // = 5.
    EXPECT_EQ(readFile(dir.file("p.bin")),
              data + floatBytes({kStart + 12.0f, kStart + 15.0f}));
    // With append the result goes into the point table, and --out is not used.
    EXPECT_FALSE(fileExists(dir.file("ignored.bin")));
}

TEST(QSGrid2PointDistr, AppendToABigEndianTableIsRefused)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0}, {0}, {0}});
    // Only the header is changed to say big. The data need no swapping, because the coordinates
    // are 0, whose four bytes read the same in either order.
    quarno_test::writeFile(dir.file("p.bin.head"), "float\n3\n1\nbig\nX\nY\nZ\n");
    const OpRun run = runGrid2Point(
        dir.file("p.bin"),
        with(kUnitGrid, {{"volume", dir.file("vol.bin")}, {"append", ""}}));
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("QSGrid2Point: The table " + dir.file("p.bin") +
                                   " is stored big-endian"),
              std::string::npos)
        << run.streams.err;
    EXPECT_EQ(readFile(dir.file("p.bin.head")), "float\n3\n1\nbig\nX\nY\nZ\n");
    // Three columns of one 4-byte value make 12 bytes; any other size means the refused run has
    // touched the data.
    EXPECT_EQ(readFile(dir.file("p.bin")).size(), 12u);
}

// The runs are compared with each other, not with worked-out values. Equal bytes require that a
// point's cells are added in the same order however the work is cut up, since a float sum depends
// on its order.
TEST(QSGrid2PointDistr, SmallWindowsAndChunksGiveTheSameValues)
{
    // 20000 points over a 16^3 volume: a budget of 2500 values (windows of
    // 2500 of the 4096 cells, chunks of 625 rows), and a cap that backs the
    // allocation off to the floor of 10000 rows, write the same bytes as one
    // window.
    ScratchDir dir;
    // The fixed seed makes each run of the test draw the same sequence.
    std::mt19937 generator(5);
    // The box covers 0 to 16, so positions from -2 to 18 include points beyond either edge, where
    // wrapping and the start value come into play.
    std::uniform_real_distribution<float> position(-2.0f, 18.0f), value(-5.0f, 5.0f);
    Column cells(4096), x(20000), y(20000), z(20000);
    for (float& v : cells)
        v = value(generator);
    for (uint64_t i = 0; i < x.size(); ++i) {
        x[i] = position(generator);
        y[i] = position(generator);
        z[i] = position(generator);
    }
    writeVolume(dir.file("vol.bin"), 16, 16, 16, {"Rho"}, {cells});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {x, y, z});
    for (const char* scheme : {"ngp", "cic", "tsc"}) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (periodic ? " periodic" : ""));
            ParameterMap options = {{"volume", dir.file("vol.bin")}, {"points", "X Y Z"},
                                    {"gridOrigin", "0 0 0"}, {"box", "16"}, {scheme, ""}};
            if (periodic)
                options["periodic"] = "";
            // The reference run, with neither a memory limit nor an allocation cap set by the
            // test.
            OpRun run =
                runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("a.bin")}}));
            ASSERT_TRUE(run.result) << run.streams.err;
            run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("b.bin")},
                                                                  {"memsizelimit", "0.001"}}));
            ASSERT_TRUE(run.result);
            EXPECT_EQ(readFile(dir.file("b.bin")), readFile(dir.file("a.bin")));
            // No buffer above 48000 bytes: points back off to 10000 rows,
            // the window (4096 cells) fits.
            run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("c.bin")}}),
                                48000);
            ASSERT_TRUE(run.result) << run.streams.err;
            EXPECT_EQ(readFile(dir.file("c.bin")), readFile(dir.file("a.bin")));
        }
    }
    // A window that must move: a 100-value budget gives windows of 100 of
    // the 4096 cells.
    const ParameterMap options = {{"volume", dir.file("vol.bin")}, {"points", "X Y Z"},
                                  {"gridOrigin", "0 0 0"}, {"box", "16"}};
    // The loop ended with periodic TSC values in a.bin, so the reference is written anew for the
    // default scheme without periodic.
    OpRun run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("a.bin")}}));
    // A neighbour in z is 16 * 16 = 256 cells away, more than a window of 100 holds, so even a
    // single point needs cells from more than one window.
    run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("d.bin")},
                                                          {"memsizelimit", "0.00004"}}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("d.bin")), readFile(dir.file("a.bin")));
    // Buffers that cannot be had even at 10000 rows end the run.
    run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("e.bin")}}), 30000);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "Failed Array allocation. QSGrid2Point aborted\n");
    EXPECT_FALSE(fileExists(dir.file("e.bin")));
}

// The steps build on one directory: first the output names, then refused names, and last the
// failures, which need a damaged volume and therefore come at the end.
TEST(QSGrid2PointDistr, OutputNamesAndFailureCleanup)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {0, 1}, {0, 1}});
    const ParameterMap options = with(kUnitGrid, {{"volume", dir.file("vol.bin")}});
    // "res" is completed to res.bin, and the value "unknown" for outcol counts as not given, so
    // the default column name appears.
    OpRun run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("res")},
                                                                {"outcol", "unknown"}}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.outputs, Names{dir.file("res.bin")});
    EXPECT_EQ(readFile(dir.file("res.bin.head")), "float\n1\n2\nlittle\n__Grid2Point_\n");
    run = runGrid2Point(dir.file("p.bin"), options);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.outputs.size(), 1u);
    // Without --out the name is made from the point table's path, the operation's name and twelve
    // digits, so only its pattern can be checked.
    EXPECT_TRUE(std::regex_match(run.outputs[0],
                                 std::regex(dir.file("p") + "_qsgrid2point_[0-9]{12}\\.bin")));
    // Outputs naming an input are refused.
    for (const char* name : {"p", "vol.bin"}) {
        // "p" has no ending but still means p.bin, the point table, so the comparison with the
        // inputs must use the completed name. "vol.bin" names the volume directly.
        run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file(name)}}));
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find("QSGrid2Point: The output "), std::string::npos);
    }
    // A read failure after the header: the partial table goes.
    const Names before = dir.entries();
    // The header still promises 8 cells, which is 32 bytes, but 8 bytes remain. The volume can
    // therefore be opened, and the run fails later, when the cells are read.
    ASSERT_EQ(truncate(dir.file("vol.bin").c_str(), 8), 0);
    run = runGrid2Point(dir.file("p.bin"), with(options, {{"out", dir.file("t.bin")}}));
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), before);
    // With append the point table keeps its length and header.
    const std::string data = readFile(dir.file("p.bin"));
    // Appending works on an input in place, so clean-up here means putting the table back to its
    // old length and header, not removing a file.
    run = runGrid2Point(dir.file("p.bin"), with(options, {{"append", ""}}));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(readFile(dir.file("p.bin")), data);
    EXPECT_EQ(readFile(dir.file("p.bin.head")), "float\n3\n2\nlittle\nX\nY\nZ\n");
    EXPECT_EQ(dir.entries(), before);
}

// Calls the setters directly, without parameters or tables.
TEST(QSGrid2PointDistr, DirectGridSettingsRefuseSpacingsNotAboveZero)
{
    QSGrid2PointDistr op;
    EXPECT_TRUE(op.setOrigin(-1, 0, 1));
    const Streams accepted = captureStreams([&] { EXPECT_TRUE(op.setSpacing(1, 2, 3)); });
    EXPECT_EQ(accepted.err, "");
    // One bad value on any axis is enough. NaN is neither above nor below zero, so a check for
    // values of zero or less would let it pass; the test has to be that the value is above zero.
    for (const auto& spacing : {std::vector<float>{0, 1, 1}, std::vector<float>{1, -2, 1},
                                std::vector<float>{1, 1, std::nanf("")}}) {
        const Streams refused =
            captureStreams([&] { EXPECT_FALSE(op.setSpacing(spacing[0], spacing[1], spacing[2])); });
        // The message is matched letter by letter, including the spelling of the name in it.
        EXPECT_EQ(refused.err, "QSGrdid2Point. Invalid grid spacing.\n");
    }
}

TEST(QSGrid2PointDistr, HelpText)
{
    const Streams streams = captureStreams([] {
        QSGrid2PointDistr op;
        op.printHelp();
    });
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op grid2point "), std::string::npos);
    // An option has to start a line and be followed by a blank, so "--historyfile" does not count
    // as the entry for "--history".
    for (const char* option : {"--points", "--field", "--density", "--append", "--out",
                               "--outcol", "--tsc", "--ngp", "--volume", "--gridOrigin",
                               "--gridSpacing", "--box", "--periodic", "--history",
                               "--historyfile", "--file", "--help"})
        EXPECT_NE(streams.out.find("\n" + std::string(option) + " "), std::string::npos)
            << option;
}

// Runs the program itself, where the words X, Y and Z arrive as separate arguments and are joined
// into one value for --points. The relative names vol, s and p.bin are taken from the scratch
// directory.
TEST(QSGrid2PointDistrProgram, HistoryRecordsTheTable)
{
    ScratchDir dir;
    writeVolume(dir.file("vol.bin"), 2, 2, 2, {"Rho"}, {indexedCells(8)});
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {0, 1}, {0, 1}});
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "grid2point", "--volume", "vol", "--points", "X", "Y", "Z", "--ngp",
         "--gridOrigin", "0", "0", "0", "--box", "2", "--density", "--out", "s", "--history",
         "--historyfile", "h.xml", "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Box 2 over 2 cells gives spacing 1, so the points fall on cell 0 and on cell 1 + 2 + 4 = 7.
    EXPECT_EQ(readValues(dir.file("s.bin")), (std::vector<float>{kStart + 10.0f, kStart + 17.0f}));
    const std::string history = readFile(dir.file("h.xml"));
    // The record names the table as it was written, s.bin, not the "s" given to --out.
    EXPECT_NE(history.find("<output value=\"s.bin\" />"), std::string::npos) << history;

    // The same operation without --volume: it is refused, and its record must not name an output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "grid2point", "--points", "X", "Y", "Z", "--history", "--historyfile", "f.xml",
         "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "QSGrid2Point: invalid  volume option.\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
