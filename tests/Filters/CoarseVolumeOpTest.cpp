/*
 * Runs the volume coarsening operation on generated tables and compares the files it writes, byte
 * for byte, with results computed here by a simpler route. On the usual path writeVolume puts a
 * table into a scratch directory, runCoarse runs the operation on it, keptPlanes turns target
 * counts into plane indices, and coarseBytes and coarseHeader build the expected files from those
 * indices. Cell values come from a formula in row and column, so expected data can be computed
 * without reading the input back. Inside the case loops a fresh ScratchDir is made for each case,
 * so no files carry over.
 */
#include "QSCoarseVolumeOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::numberListRefusal;
using quarno_test::readFile;
using quarno_test::volumeHeader;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using Planes = std::vector<uint32_t>;

// Cell counts of a volume along x, y and z. Table rows map to cells with x running fastest, so
// cell (i, j, k) is row i + j·nx + k·nx·ny.
struct Shape {
    uint32_t nx, ny, nz;
    // Widening nx first makes the whole product 64-bit; three uint32_t factors multiplied as they
    // are would wrap modulo 2^32.
    uint64_t cells() const { return static_cast<uint64_t>(nx) * ny * nz; }
};

// Column c of row r: r·(c + 1) with alternating sign, exact in float32.
float volumeValue(uint64_t r, uint32_t c)
{
    // Row 5 gives 5, -10, 15 and -20 in columns 0 to 3, so swapped columns or shifted rows change
    // the bytes. The largest magnitude used here is 262143 · 4 = 1048572, below 2^24, up to which
    // float32 holds whole numbers exactly. Row 0 is -0 in the odd columns, which has other bytes
    // than +0.
    return static_cast<float>(c % 2 ? -1.0 : 1.0) * static_cast<float>(r) * static_cast<float>(c + 1);
}

Columns volumeColumns(const Shape& shape, uint32_t columns)
{
    Columns values(columns, std::vector<float>(shape.cells()));
    for (uint32_t c = 0; c < columns; ++c)
        for (uint64_t r = 0; r < shape.cells(); ++r)
            values[c][r] = volumeValue(r, c);
    return values;
}

// Writes a volume table of little-endian floats through QSTable. The columns come by value because
// the table is given non-const float pointers, and the copy supplies them without touching the
// caller's data. The default cell sizes match the default text in coarseHeader, so change both
// together.
void writeVolume(const std::string& path, const Shape& shape, const Names& names, Columns columns,
                 float dx = 0.5f, float dy = 1.5f, float dz = 2)
{
    QSTable volume;
    volume.setLocator(path);
    volume.setType("float");
    volume.setEndiannes("little");
    // The row count comes from the shape and not from the vectors. Names and columns must
    // therefore agree in number, and each column needs at least shape.cells() values.
    volume.setNumberOfRows(shape.cells());
    volume.setIsVolume(true);
    volume.setCellNumber(shape.nx, shape.ny, shape.nz);
    volume.setCellSize(dx, dy, dz);
    for (const std::string& name : names)
        volume.addCol(name);
    std::vector<float*> data;
    for (auto& column : columns)
        data.push_back(column.data());
    // A failed ASSERT returns from this function alone; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(volume.writeTable(data.data())) << path;
}

// The planes kept along an axis of n cells for a target count, by the even
// spread: drop the planes just below k·n/(r+1), k = 1..r (float32 steps).
Planes keptPlanes(uint32_t n, int64_t target)
{
    // Starts with nothing dropped, so a target equal to n or above it keeps the whole axis.
    std::vector<bool> dropped(n, false);
    // The target is signed because newres may hold values below 0; zero and anything below it
    // empty the axis.
    if (target <= 0)
        dropped.assign(n, true);
    else if (target < n) {
        // r planes have to go. With 1 <= target < n the spacing n/(r+1) is at least 1, so the
        // steps fall on different planes and plane 0 stays. The last step, n·r/(r+1), is below n
        // and so inside the vector.
        const int64_t r = n - target;
        // For n = 10 and target 6, r is 4 and the spacing is 10/5 = 2, which drops planes 2, 4, 6
        // and 8. The float type matters: in double, a step close to a whole number could truncate
        // to another plane.
        const float spacing = static_cast<float>(n) / static_cast<float>(r + 1);
        for (int64_t m = 0; m < r; ++m)
            dropped[static_cast<uint32_t>(spacing + spacing * static_cast<float>(m))] = true;
    }
    Planes kept;
    for (uint32_t i = 0; i < n; ++i)
        if (!dropped[i])
            kept.push_back(i);
    return kept;
}

// The data file of the coarse volume: input cells at the kept indices,
// z, then y, then x, for each listed input column.
std::string coarseBytes(const Shape& shape, const Planes kept[3], const std::vector<uint32_t>& columns)
{
    // Columns follow one another whole, in the order of the list, so {3, 0} puts all of column 3
    // before column 0.
    std::string bytes;
    for (uint32_t c : columns) {
        std::vector<float> values;
        // Kept indices refer to the input grid: in a 10 x 7 x 4 volume the cell (1, 3, 3) is row 1
        // + 3·10 + 3·70 = 241. An empty list on one axis leaves values empty, which is the
        // expected data when that axis loses all its planes.
        for (uint32_t k : kept[2])
            for (uint32_t j : kept[1])
                for (uint32_t i : kept[0])
                    values.push_back(volumeValue(i + static_cast<uint64_t>(j) * shape.nx +
                                                     static_cast<uint64_t>(k) * shape.nx * shape.ny,
                                                 c));
        bytes += floatBytes(values);
    }
    return bytes;
}

// The header of the coarse volume of the kept planes.
std::string coarseHeader(const Names& names, const Planes kept[3], const char* sizes = "0.5 1.5 2")
{
    // The cell counts are the lengths of the kept lists, so an emptied axis puts a 0 into the
    // header. The sizes are the literal text expected there, not numbers to be formatted.
    return volumeHeader(names, {kept[0].size(), kept[1].size(), kept[2].size()}, sizes);
}

// Large data files: report the sizes and the first differing byte only.
void expectSameBytes(const std::string& actual, const std::string& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    // The four-iterator form stops at the end of the shorter string, so unequal lengths cause no
    // read past the end. When one string is a prefix of the other, the reported byte is the length
    // of the shorter one.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    EXPECT_TRUE(mismatch.first == actual.end() && mismatch.second == expected.end())
        << "first difference at byte " << (mismatch.first - actual.begin());
}

// Callable that takes a table path and a map of options and returns the result, the captured
// streams and the list of outputs. The allocation test passes a third argument, a memory cap in
// bytes.
const RunOnTable<QSCoarseVolumeOp> runCoarse;

const Names kNames = {"X", "Y", "Z", "Temperature"};

} // namespace

TEST(QSCoarseVolumeOp, TargetRulesDropEvenlySpreadPlanes)
{
    struct Case {
        const char* name;
        Shape shape;
        ParameterMap options;
        int64_t target[3];
        // Empty in each case of this test: a successful coarsening must print nothing.
        std::string err;
    };
    const Case cases[] = {
        {"perc 10 of a cube", {64, 64, 64}, {{"perc", "10"}}, {29, 29, 29}, ""},
        // 32³ is not strictly below the wanted 32768 cells.
        {"perc 12.5", {64, 64, 64}, {{"perc", "12.5"}}, {31, 31, 31}, ""},
        {"perc keeps the proportions", {64, 32, 16}, {{"perc", "10"}}, {29, 14, 7}, ""},
        {"perc 0 is taken as 0.01", {64, 64, 64}, {{"perc", "0"}}, {2, 2, 2}, ""},
        {"newres is not read beside perc", {64, 32, 16}, {{"perc", "10"}, {"newres", "3 3 3"}},
         {29, 14, 7}, ""},
        {"newres", {10, 10, 10}, {{"newres", "6 6 6"}}, {6, 6, 6}, ""},
        {"newres on unequal axes", {7, 10, 12}, {{"newres", "3 6 2"}}, {3, 6, 2}, ""},
        {"newres 0 drops every plane", {10, 10, 10}, {{"newres", "0 8 8"}}, {0, 8, 8}, ""},
        {"newres below 0 drops every plane", {10, 10, 10}, {{"newres", "4 -3 8"}}, {4, -3, 8}, ""},
        {"one cell thick along y", {64, 1, 64}, {{"perc", "10"}}, {29, 0, 29}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), c.shape, kNames, volumeColumns(c.shape, 4));
        ParameterMap options = c.options;
        options["out"] = dir.file("o");
        // Temperature before X reverses the table order, so the columns {3, 0} expected below show
        // that the output follows the field option.
        options["field"] = "Temperature X";
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        // Without a result there are no files to compare, so the test ends here and the remaining
        // cases are not run.
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        const Planes kept[3] = {keptPlanes(c.shape.nx, c.target[0]), keptPlanes(c.shape.ny, c.target[1]),
                                keptPlanes(c.shape.nz, c.target[2])};
        EXPECT_EQ(readFile(dir.file("o.bin.head")), coarseHeader({"Temperature", "X"}, kept));
        // In the cases with an emptied axis the expected data is zero bytes long, while the header
        // still lists the counts of the other axes.
        expectSameBytes(readFile(dir.file("o.bin")), coarseBytes(c.shape, kept, {3, 0}));
        // The exact listing also catches temporary files left in the directory.
        EXPECT_EQ(dir.entries(), (Names{"o.bin", "o.bin.head", "t.bin", "t.bin.head"}));
    }
}

// Uses lists written out by hand, so that keptPlanes is tested itself and not just compared with
// the operation.
TEST(QSCoarseVolumeOp, PlaneSelectionExamples)
{
    // n = 10 to 6 keeps 0 1 3 5 7 9; n = 7 to 3 keeps 0 3 6.
    EXPECT_EQ(keptPlanes(10, 6), (Planes{0, 1, 3, 5, 7, 9}));
    // Here r is 4 and the spacing 7/5 = 1.4; the steps 1.4, 2.8, 4.2 and 5.6 drop planes 1, 2, 4
    // and 5.
    EXPECT_EQ(keptPlanes(7, 3), (Planes{0, 3, 6}));
    ScratchDir dir;
    // Three different lengths make a mix-up of axes visible.
    const Shape shape{10, 7, 4};
    writeVolume(dir.file("t.bin"), shape, {"A"}, volumeColumns(shape, 1));
    const OpRun run = runCoarse(dir.file("t.bin"), {{"newres", "6 3 2"}, {"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // Along z, 4 to 2 gives the spacing 4/3 and the steps 1.33 and 2.67, which drop planes 1 and
    // 2.
    const Planes kept[3] = {{0, 1, 3, 5, 7, 9}, {0, 3, 6}, {0, 3}};
    expectSameBytes(readFile(dir.file("o.bin")), coarseBytes(shape, kept, {0}));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), coarseHeader({"A"}, kept));
}

// When no coarsening is due, a whole copy of the chosen columns is still written. One axis is
// enough to cause this: newres 63 20 20 on 64³ copies everything although y and z ask for 20. The
// size rule case holds 100000 rows · 4 columns · 4 bytes = 1.6 million bytes, far below 0.95 · 64
// MiB.
TEST(QSCoarseVolumeOp, NoCoarseningCopiesTheColumnsThroughTheColumnSelection)
{
    struct Case {
        const char* name;
        Shape shape;
        ParameterMap options;
        // Filled only for the two newres values, which bring a warning and still succeed. Four
        // values are refused outright, as the refusal test shows.
        std::string err;
    };
    const Case cases[] = {
        {"perc above 95", {64, 64, 64}, {{"perc", "120"}}, ""},
        {"newres one plane short of an axis", {64, 64, 64}, {{"newres", "63 20 20"}}, ""},
        {"newres beyond an axis", {64, 64, 64}, {{"newres", "100 20 20"}}, ""},
        {"small data by the size rule", {100, 50, 20}, {}, ""},
        {"newres with two values falls back to the size rule", {10, 10, 10}, {{"newres", "16 16"}},
         "qscoarsevolumeop: newres parameter contain invalid values. The parameter is ignored.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = volumeColumns(c.shape, 4);
        writeVolume(dir.file("t.bin"), c.shape, kNames, columns);
        ParameterMap options = c.options;
        options["out"] = dir.file("copy");
        options["field"] = "Temperature X Temperature";
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_EQ(run.outputs, Names{dir.file("copy.bin")});
        // The column selection keeps the table order and the volume.
        const Planes all[3] = {keptPlanes(c.shape.nx, c.shape.nx), keptPlanes(c.shape.ny, c.shape.ny),
                               keptPlanes(c.shape.nz, c.shape.nz)};
        // On this path X comes before Temperature and Temperature appears once, whatever the order
        // and repeats in field. When planes are dropped, the order in field counts instead.
        EXPECT_EQ(readFile(dir.file("copy.bin.head")), coarseHeader({"X", "Temperature"}, all));
        expectSameBytes(readFile(dir.file("copy.bin")), floatBytes(columns[0]) + floatBytes(columns[3]));
    }

    // Without out the copy takes the column selection's own name.
    ScratchDir dir;
    const Shape shape{4, 4, 4};
    writeVolume(dir.file("t.bin"), shape, kNames, volumeColumns(shape, 4));
    // The word unknown counts as no value for out, and 64 cells are too few for the size rule to
    // coarsen.
    const OpRun run = runCoarse(dir.file("t.bin"), {{"field", "Y"}, {"out", "unknown"}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.outputs, Names{dir.file("t_selcols_Y.bin")});
    EXPECT_TRUE(fileExists(dir.file("t_selcols_Y.bin")));
}

TEST(QSCoarseVolumeOp, SizeRuleCoarsensLargeData)
{
    // 16 columns of a 128³ cube: 134217728 bytes, above 0.95 · 64 MiB. The
    // cube edge is floor(cbrt(16777216 / 16)) = 101 on every axis.
    ScratchDir dir;
    const Shape shape{128, 128, 128};
    // Going through writeVolume would need 134217728 bytes of column values in memory, and more
    // for its copy. Setting the table up by hand needs no cell values at all.
    QSTable volume;
    volume.setLocator(dir.file("t.bin"));
    volume.setType("float");
    volume.setEndiannes("little");
    volume.setNumberOfRows(shape.cells());
    volume.setIsVolume(true);
    volume.setCellNumber(shape.nx, shape.ny, shape.nz);
    volume.setCellSize(1, 1, 1);
    std::string names;
    for (int c = 0; c < 16; ++c) {
        volume.addCol("C" + std::to_string(c));
        names += "C" + std::to_string(c) + "\n";
    }
    // A sparse, all-zero data file: the rule looks at the size only.
    ASSERT_TRUE(volume.createTable());
    ASSERT_TRUE(volume.writeHeader());
    const OpRun run = runCoarse(dir.file("t.bin"), {{"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
    // The row count is 101³ = 1030301, and without a field option all 16 names follow.
    EXPECT_EQ(readFile(dir.file("o.bin.head")), "float\n16\n1030301 101 101 101 1 1 1\nlittle\n" + names);
    // This is 65939264 zero bytes. As all cells are equal, the check covers the amount of data and
    // not which planes were kept; the tests with volumeValue data do that.
    expectSameBytes(readFile(dir.file("o.bin")), std::string(1030301ull * 16 * 4, '\0'));
}

// When planes are dropped, field decides both the choice and the order of columns. Z Q X Z gives
// Z, then X: Q is no column and the second Z adds nothing, while table order would put X first.
TEST(QSCoarseVolumeOp, FieldChoosesAndOrdersTheColumns)
{
    struct Case {
        const char* field; // nullptr: no field option
        Names names;
        std::vector<uint32_t> columns;
    };
    const Case cases[] = {
        {nullptr, kNames, {0, 1, 2, 3}},
        {"unknown", kNames, {0, 1, 2, 3}},
        {"Temperature", {"Temperature"}, {3}},
        {"Z Q X Z", {"Z", "X"}, {2, 0}},
    };
    const Shape shape{10, 10, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field ? c.field : "no field");
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), shape, kNames, volumeColumns(shape, 4));
        ParameterMap options = {{"newres", "5 5 5"}, {"out", dir.file("o")}};
        // For null the key is left out entirely, which is a different input from the value
        // unknown; both must select all columns.
        if (c.field)
            options["field"] = c.field;
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        const Planes kept[3] = {keptPlanes(10, 5), keptPlanes(10, 5), keptPlanes(10, 5)};
        EXPECT_EQ(readFile(dir.file("o.bin.head")), coarseHeader(c.names, kept));
        expectSameBytes(readFile(dir.file("o.bin")), coarseBytes(shape, kept, c.columns));
    }
}

// Each refusal must give its exact message, list no output and leave the directory as it was. The
// percentage case marks the low end: 0.1 percent of 1000 cells is a single cell and is refused,
// while 0.01 percent of 64³ in the first test is about 26 cells and is accepted.
TEST(QSCoarseVolumeOp, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        // False writes a plain table without geometry, and shape then goes unused.
        bool volume;
        Shape shape; // cell counts of the header
        ParameterMap options; // "@" stands for the scratch dir
        std::string err;
    };
    const Case cases[] = {
        {"not a volume", false, {10, 10, 10}, {{"perc", "10"}},
         "qscoarsevolumeop: the input table is not a volume\n"},
        {"no cells along x", true, {0, 0, 0}, {{"perc", "10"}},
         "qscoarsevolumeop: the input volume has no cells along an axis\n"},
        {"no field names a column", true, {10, 10, 10}, {{"field", "Q W"}},
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"W\" named in --field is not in the table @/t.bin; it is ignored\n"
         "qscoarsevolumeop: the field parameter has not valid columns names\n"},
        {"newres with a word that is no whole number", true, {10, 10, 10},
         {{"newres", "4 4.5 4"}}, numberListRefusal("newres", "4 4.5 4", "1 to 3", true)},
        {"newres with four counts", true, {10, 10, 10}, {{"newres", "4 4 4 4"}},
         numberListRefusal("newres", "4 4 4 4", "1 to 3", true)},
        {"percentage too low", true, {10, 10, 10}, {{"perc", "0.1"}},
         "qscoarsevolumeop: the requested percentage value is too low\n"},
        {"output over the input", true, {10, 10, 10}, {{"perc", "10"}, {"out", "@/t"}},
         "qscoarsevolumeop: The output @/t.bin is the input table @/t.bin. Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Values are made for 1000 rows in each case. With the 0 x 0 x 0 shape the table is
        // declared with zero rows, and the vectors are merely longer than that.
        const Shape rows{10, 10, 10};
        if (c.volume)
            writeVolume(dir.file("t.bin"), c.shape, kNames, volumeColumns(rows, 4));
        else
            writeTestTable(dir.file("t.bin"), kNames, volumeColumns(rows, 4));
        // Read before the run, so the last check can tell whether the input was overwritten. This
        // matters most where out is @/t, which resolves to t.bin itself.
        const std::string data = readFile(dir.file("t.bin"));
        const ParameterMap options = expandDir(c.options, dir.path());
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }
}

// The limits give 216, 250, 432, 648 and 1250 values, so 108, 125, 216, 324 and 625 rows, which
// hold 1, 1, 2, 3 and 5 whole planes. As 7 is no multiple of 2, 3 or 5, the larger chunks also
// leave a shorter one at the end.
TEST(QSCoarseVolumeOp, ChunksOfWholePlanesGiveTheSameBytes)
{
    // 2 columns, planes of 12 x 9 = 108 cells, 7 planes. memsizelimit x
    // gives int(2500000 x) values, half of them rows per chunk.
    const Shape shape{12, 9, 7};
    const Planes kept[3] = {keptPlanes(12, 5), keptPlanes(9, 4), keptPlanes(7, 3)};
    // Column B comes before A to match the field option; the same bytes must result under each
    // limit.
    const std::string expected = coarseBytes(shape, kept, {1, 0});
    for (const char* limit : {"", "0.0000864", "0.0001", "0.000173", "0.0002592", "0.0005"}) {
        SCOPED_TRACE(std::string("memsizelimit ") + limit);
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), shape, {"A", "B"}, volumeColumns(shape, 2));
        ParameterMap options = {{"newres", "5 4 3"}, {"field", "B A"}, {"out", dir.file("o")}};
        // An empty string leaves the option out, so that run uses the default memory.
        if (*limit)
            options["memsizelimit"] = limit;
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin.head")), coarseHeader({"B", "A"}, kept));
        expectSameBytes(readFile(dir.file("o.bin")), expected);
    }

    // Less than one plane per chunk (216 values: 108 rows of 2 columns
    // would fit, 107 do not).
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), shape, {"A", "B"}, volumeColumns(shape, 2));
    // 0.0000856 gives 214 values and thus 107 rows, one short of a plane.
    const OpRun run = runCoarse(dir.file("t.bin"), {{"newres", "5 4 3"},
                                                    {"out", dir.file("o")},
                                                    {"memsizelimit", "0.0000856"}});
    EXPECT_FALSE(run.result);
    // The stream is compared whole, so the warning has to appear exactly twice.
    EXPECT_EQ(run.streams.err, "Warning: lowered size memory from 250000000 to 214\n"
                               "Warning: lowered size memory from 250000000 to 214\n"
                               "qscoarsevolume: Internal error or wrong table data\n");
    EXPECT_TRUE(run.outputs.empty());
    // No started output may remain after the error.
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSCoarseVolumeOp, AllocationBacksOffAndFailsCleanly)
{
    // 50 x 50 x 20 cells, one column: 50000 rows tried, then 40000, 30000,
    // 20000 under a cap of 100000 bytes (25000 values).
    const Shape shape{50, 50, 20};
    const Planes kept[3] = {keptPlanes(50, 20), keptPlanes(50, 30), keptPlanes(20, 10)};
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), shape, {"A"}, volumeColumns(shape, 1));
    const ParameterMap options = {{"newres", "20 30 10"}, {"out", dir.file("o")}};
    // 20000 rows are 8 planes of 2500 cells and take 80000 bytes, which fits under the cap; 30000
    // rows would take 120000.
    const OpRun backedOff = runCoarse(dir.file("t.bin"), options, 100000);
    ASSERT_TRUE(backedOff.result) << backedOff.streams.err;
    // Backing off to a smaller chunk is silent.
    EXPECT_EQ(backedOff.streams.err, "");
    expectSameBytes(readFile(dir.file("o.bin")), coarseBytes(shape, kept, {0}));

    // Refused down to 100 rows: the message goes to the standard output and
    // the old output stays as it was.
    const std::string old = readFile(dir.file("o.bin"));
    // 100 rows of one float column need 400 bytes, one more than this cap. The output of the first
    // run serves as the old file.
    const OpRun failed = runCoarse(dir.file("t.bin"), options, 399);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.out, "qscoarsevolumeop: allocation failed\n");
    EXPECT_EQ(failed.streams.err, "");
    EXPECT_TRUE(failed.outputs.empty());
    // The output must not be opened for writing before the allocation has succeeded, or the old
    // contents would be lost here.
    EXPECT_EQ(readFile(dir.file("o.bin")), old);
}

// The name result gains .bin, while a.bin.old stays as it is. A missing or empty name and unknown
// all lead to a name built from the input's, ending in twelve digits of which only the form is
// checked.
TEST(QSCoarseVolumeOp, OutputNamesAndReplacement)
{
    struct Case {
        const char* out; // nullptr: no out option
        const char* pattern;
    };
    const Case cases[] = {
        {"result", "result\\.bin"},
        {"a.bin.old", "a\\.bin\\.old"},
        {nullptr, "t_coarsevolume_[0-9]{12}\\.bin"},
        {"", "t_coarsevolume_[0-9]{12}\\.bin"},
        {"unknown", "t_coarsevolume_[0-9]{12}\\.bin"},
    };
    const Shape shape{6, 6, 6};
    const Planes kept[3] = {keptPlanes(6, 3), keptPlanes(6, 3), keptPlanes(6, 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out ? c.out : "no out");
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), shape, {"A"}, volumeColumns(shape, 1), 0.25f, 3, 7.125f);
        ParameterMap options = {{"newres", "3 3 3"}};
        // Real names are placed in the scratch directory. The empty string and unknown go through
        // bare, because a path in front would turn them into ordinary file names.
        if (c.out)
            options["out"] = *c.out && std::string(c.out) != "unknown" ? dir.file(c.out) : c.out;
        const OpRun run = runCoarse(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string prefix = dir.path() + "/";
        // This must hold before substr removes the prefix, which would throw on a shorter path and
        // cut a foreign one at the wrong place.
        ASSERT_EQ(run.outputs[0].compare(0, prefix.size(), prefix), 0) << run.outputs[0];
        EXPECT_TRUE(std::regex_match(run.outputs[0].substr(prefix.size()), std::regex(c.pattern)))
            << run.outputs[0];
        // The cell sizes stay those of the input.
        EXPECT_EQ(readFile(run.outputs[0] + ".head"), coarseHeader({"A"}, kept, "0.25 3 7.125"));
    }

    // An old, longer table of the same name leaves no byte behind.
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), shape, {"A"}, volumeColumns(shape, 1));
    // The new data takes 3·3·3 cells · 4 bytes = 108 bytes, so writing over these 5000 without
    // truncation would leave a tail.
    writeFile(dir.file("o.bin"), std::string(5000, 'x'));
    writeFile(dir.file("o.bin.head"), "old\n");
    const OpRun run = runCoarse(dir.file("t.bin"), {{"newres", "3 3 3"}, {"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    expectSameBytes(readFile(dir.file("o.bin")), coarseBytes(shape, kept, {0}));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), coarseHeader({"A"}, kept));
}

TEST(QSCoarseVolumeOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSCoarseVolumeOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out.find("Produce a coarsed subvolume with plane extraction from the original volume \n"),
              0u);
    EXPECT_NE(streams.out.find("[--help] [--file] inputFile.bin\n"), std::string::npos);
    for (const char* option : {"--file", "--perc", "--newres", "--field", "--out", "--history",
                               "--historyfile"}) {
        SCOPED_TRACE(option);
        // The newline before and the space after the option keep --historyfile from passing for
        // --history.
        EXPECT_NE(streams.out.find(std::string("\n") + option + " "), std::string::npos);
    }
    EXPECT_EQ(streams.err, "");
}

// Runs the built program inside the scratch directory instead of calling the class, so relative
// names work and the exit status and history file can be checked too.
TEST(QSCoarseVolumeOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    const Shape shape{8, 8, 8};
    writeVolume(dir.file("t.bin"), shape, {"A", "B"}, volumeColumns(shape, 2));
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "coarsevolume", "--history", "--historyfile", "h.xml", "--newres", "4 4 4", "--field",
         "B", "--out", "c", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"c.bin\" />"), std::string::npos);
    const Planes kept[3] = {keptPlanes(8, 4), keptPlanes(8, 4), keptPlanes(8, 4)};
    expectSameBytes(readFile(dir.file("c.bin")), coarseBytes(shape, kept, {1}));

    // No coarsening: the column selection's output is recorded.
    const quarno_test::ProgramRun copied = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "coarsevolume", "--history", "--historyfile", "g.xml", "--perc", "99", "--field",
         "A", "t.bin"},
        dir.path());
    // 99 percent is above the limit of 95, so the plain copy is made, and the history must name
    // that file.
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_NE(readFile(dir.file("g.xml")).find("<output value=\"t_selcols_A.bin\" />"), std::string::npos);
    EXPECT_TRUE(fileExists(dir.file("t_selcols_A.bin")));

    // 0.001 percent of 512 cells is far less than one cell.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "coarsevolume", "--history", "--historyfile", "f.xml", "--perc", "0.001", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qscoarsevolumeop: the requested percentage value is too low\n");
    // A refused run must not record an output element.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
