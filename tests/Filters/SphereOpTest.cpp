/*
 * Runs the extraction operation on small tables in scratch directories and compares its return
 * value, error text, reported names and output bytes with expected ones. pointTable and gridTable
 * build the input column by column, selectRows derives the expected table from the kept row
 * numbers, and runExtraction performs the run. A typical test writes the table and the geometry
 * text, runs the operation, then reads back the data file and its .head file. In-process failure
 * checks also list the scratch directory, so a left-over file is noticed as well as a wrong
 * message. The last test starts the filter program and reads its history file.
 */
#include "QSSphereOp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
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
using quarno_test::columnBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// The geometry keys must match X, Y and Z exactly, including case. The id column takes no part in
// the selection unless a geometry text names it, but it has to be carried into the output.
const Names kNames = {"X", "Y", "Z", "id"};

// Called with a table path, the parameters and an optional allocation cap; the OpRun it returns
// holds the result, the captured streams and the output names.
const RunOnTable<QSSphereOp> runExtraction;

// Points given as (x, y, z); the fourth column numbers them.
Columns pointTable(const std::vector<std::vector<float>>& points)
{
    // One vector per column, the same layout as the data file, which stores whole columns one
    // after another. A point needs at least three coordinates, because the loop below indexes 0 to
    // 2 without a check.
    Columns columns(4);
    for (std::size_t r = 0; r < points.size(); ++r) {
        for (int k = 0; k < 3; ++k)
            columns[k].push_back(points[r][k]);
        // The row number tells rows apart even where their coordinates are NaN, so a wrongly
        // chosen row shows up in the output bytes.
        columns[3].push_back(static_cast<float>(r));
    }
    return columns;
}

// The rows listed, every column, in that order.
Columns selectRows(const Columns& columns, const std::vector<std::size_t>& rows)
{
    // Sized by the columns and not by the rows, so an empty selection still has its full set of
    // columns. The row numbers index without a check and must lie inside the input.
    Columns selected(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r : rows)
            selected[c].push_back(columns[c][r]);
    return selected;
}

// A grid of points 0..n-1 on each axis, row after row.
Columns gridTable(std::size_t rows)
{
    // x changes fastest: row 234 becomes (4, 3, 2) with id 234.
    Columns columns(4);
    for (std::size_t r = 0; r < rows; ++r) {
        columns[0].push_back(static_cast<float>(r % 10));
        columns[1].push_back(static_cast<float>((r / 10) % 10));
        // There is no modulo here, so z grows past 9 and points stay distinct beyond 1000 rows:
        // row 1037 is (7, 3, 10). Even row 24999 has z 249, well inside the corner box of side
        // 1000 that selects whole tables below.
        columns[2].push_back(static_cast<float>(r / 100));
        columns[3].push_back(static_cast<float>(r));
    }
    return columns;
}

} // namespace

TEST(QSSphereOp, RegionsKeepTheirBoundaries)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::string geometry;
        std::vector<std::vector<float>> points;
        std::vector<std::size_t> kept;
    };
    // In the sphere, (25, 21, 22) is off by 4 and 3, so its distance is exactly 5 and it stays.
    // BOX 5 is a half side, giving 20 to 30 on each axis, while CORNER 10 starts at the given
    // point and gives 0 to 10. Ordered comparisons with NaN are false, so asking whether a point
    // is inside drops it and asking whether it is outside keeps it; the expected rows fix this
    // difference between the sphere and the boxes.
    const Case cases[] = {
        {"sphere: on the surface kept, just beyond not, NaN outside",
         "X 25\nY 25\nZ 25\nRADIUS 5\n",
         {{30, 25, 25}, {30.001f, 25, 25}, {25, 25, 25}, {nan, 25, 25}, {25, 21, 22}, {25, 25, 19.9f}},
         {0, 2, 4}},
        {"centred box: boundaries included, NaN inside",
         "X 25\nY 25\nZ 25\nBOX 5.0\n",
         {{20, 30, 25}, {30.001f, 25, 25}, {19.999f, 25, 25}, {nan, 25, 25}, {30, 30, 30}, {25, 25, 31}},
         {0, 3, 4}},
        {"corner box: both boundaries included, below the corner not, NaN inside",
         "X 0\nY 0\nZ 0\nCORNER 10.0\n",
         {{0, 0, 0}, {10, 10, 10}, {-0.0001f, 5, 5}, {5, 10.001f, 5}, {nan, nan, nan}, {3, 4, 5}},
         {0, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = pointTable(c.points);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("g.txt"), c.geometry);
        const OpRun run = runExtraction(
            dir.file("t.bin"), {{"geometry", dir.file("g.txt")}, {"out", dir.file("o.bin")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        // The row count in the header has to agree with the selection, since the data file itself
        // holds bare values and no count.
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, c.kept.size()));
        EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(selectRows(columns, c.kept)));
    }
}

TEST(QSSphereOp, GeometryFileForms)
{
    // Points along x; the sphere around (cx, 0, 0).
    const Columns columns = pointTable({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    struct Case {
        const char* name;
        std::string geometry;
        bool result;
        std::vector<std::size_t> kept;
    };
    // With X 2 and RADIUS 1 the points at 1, 2 and 3 stay. Where two modes are given, RADIUS 9
    // would keep all five rows, so the expected 0, 1, 2 proves that CORNER 2 replaced it. Exactly
    // three keys must name columns of the table: id counts as a fourth, and z does not match Z,
    // which leaves two.
    const Case cases[] = {
        {"mode first", "RADIUS 1\nX 2\nY 0\nZ 0\n", true, {1, 2, 3}},
        {"mode between", "X 2\nRADIUS 1\nY 0\nZ 0\n", true, {1, 2, 3}},
        {"all on one line, other keys ignored", "X 2 colour red Y 0 Z 0 RADIUS 0.5", true, {2}},
        {"the last mode counts", "X 0\nY 0\nZ 0\nRADIUS 9\nCORNER 2\n", true, {0, 1, 2}},
        {"a last key without a value reads 0", "RADIUS 1\nX 3\nY 0\nZ", true, {2, 3, 4}},
        // The pairs keep their columns, whatever the order of the lines.
        {"columns in another order", "Z 0\nX 4\nY 0\nRADIUS 0\n", true, {4}},
        {"two known columns", "X 2\nY 0\nRADIUS 1\n", false, {}},
        {"four known columns", "X 2\nY 0\nZ 0\nid 1\nRADIUS 1\n", false, {}},
        {"a misspelt column", "X 2\nY 0\nz 0\nRADIUS 1\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("g.txt"), c.geometry);
        const OpRun run = runExtraction(
            dir.file("t.bin"), {{"geometry", dir.file("g.txt")}, {"out", dir.file("o.bin")}});
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.result, c.result);
        // A wrong number of known columns is refused without a message, so the false result and
        // the unchanged directory are the signs of it. The error text was already checked to be
        // empty above.
        if (!c.result) {
            EXPECT_TRUE(run.outputs.empty());
            EXPECT_EQ(dir.entries(), (Names{"g.txt", "t.bin", "t.bin.head"}));
            continue;
        }
        EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(selectRows(columns, c.kept)));
    }
}

TEST(QSSphereOp, RefusalsWriteNothing)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string geometry;
        std::string err;
        // Stays 0, meaning no cap, except in the allocation case. There the cap of 4 leaves room
        // for a single float, far below what 100 rows need.
        std::size_t allocationCap = 0;
    };
    // An empty value and the word unknown count as no geometry at all. The lower case radius is
    // not a mode key, hence the complaint about the mode. In the last case the output t becomes
    // t.bin, which is the input itself.
    const Case cases[] = {
        {"geometry absent", {}, "", "qssextractionop: No file with sphere geometry is given\n"},
        {"geometry empty", {{"geometry", ""}}, "",
         "qssextractionop: No file with sphere geometry is given\n"},
        {"geometry without a value", {{"geometry", "unknown"}}, "",
         "qssextractionop: No file with sphere geometry is given\n"},
        {"geometry file missing", {{"geometry", "missing.txt"}}, "",
         "Cannot open geometry file"},
        {"no mode", {{"geometry", "g.txt"}}, "X 1\nY 1\nZ 1\nradius 3\n",
         "qssextractionop: Invalid Extraction mode. Only CORNER, BOX, RADIUS are allowed\n"},
        {"no buffers even at 100 rows", {{"geometry", "g.txt"}}, "X 1\nY 1\nZ 1\nBOX 3\n",
         "Failed fArray allocation. Select Field terminated\n", 4},
        {"the output names the input", {{"geometry", "g.txt"}, {"out", "t"}},
         "X 1\nY 1\nZ 1\nBOX 3\n", "qsextractionop: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, gridTable(20));
        const std::string data = readFile(dir.file("t.bin"));
        Names expected = {"t.bin", "t.bin.head"};
        if (!c.geometry.empty()) {
            writeFile(dir.file("g.txt"), c.geometry);
            // The directory listing is compared in alphabetical order, so g.txt goes in front of
            // the table files.
            expected.insert(expected.begin(), "g.txt");
        }
        ParameterMap parameters = c.parameters;
        // File names become paths in the scratch directory, but the empty value and unknown must
        // reach the operation as they are. The count comes first because operator[] would
        // otherwise add an empty entry for an absent key and turn the absent case into the empty
        // one.
        for (const char* key : {"geometry", "out"})
            if (parameters.count(key) && !parameters[key].empty() && parameters[key] != "unknown")
                parameters[key] = dir.file(parameters[key]);
        if (!parameters.count("out"))
            parameters["out"] = dir.file("o.bin");
        const OpRun run = runExtraction(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_FALSE(run.result);
        // This message ends with the full path, known only once the scratch directory exists, and
        // is compared whole. The other messages are compared by their beginning, which lets the
        // last case leave out its paths.
        if (c.err == "Cannot open geometry file")
            EXPECT_EQ(run.streams.err, c.err + dir.file("missing.txt") + "\n");
        else
            EXPECT_EQ(run.streams.err.substr(0, c.err.size()), c.err) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        // The input must survive a refusal, above all where the output name points at it.
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(dir.entries(), expected);
    }
}

TEST(QSSphereOp, AVolumeIsRefusedBeforeTheGeometryIsRead)
{
    ScratchDir dir;
    writeTestVolume(dir.file("v.bin"), {"X", "Y", "Z"}, {{0}, {0}, {0}}, {1, 1, 1}, {1, 1, 1});
    // The geometry file does not exist, so reading it first would give the message about opening
    // it instead of the one about the volume.
    const OpRun run =
        runExtraction(dir.file("v.bin"), {{"geometry", dir.file("missing.txt")}});
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "qsextractionop: operation not allowed: a volume is selected\n");
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head"}));
}

TEST(QSSphereOp, OutputNames)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, gridTable(5));
    writeFile(dir.file("g.txt"), "X 0\nY 0\nZ 0\nCORNER 100\n");
    const std::string all = columnBytes(gridTable(5));
    struct Case {
        const char* name;
        std::string out;
        std::string written;
    };
    // The suffix is added only if .bin occurs nowhere in the name: a becomes a.bin, while b.bin.x
    // is kept as given. The header name is the final data name plus .head.
    const Case cases[] = {
        {"without .bin", "a", "a.bin"},
        {".bin inside the name", "b.bin.x", "b.bin.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run =
            runExtraction(dir.file("t.bin"), {{"geometry", dir.file("g.txt")}, {"out", dir.file(c.out)}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file(c.written)});
        EXPECT_EQ(readFile(dir.file(c.written)), all);
        EXPECT_EQ(readFile(dir.file(c.written + ".head")), plainHeader(kNames, 5));
    }
    // The cast gives the three list elements one common type; a bare nullptr would stop the
    // deduction. Absent, empty and unknown should all lead to a generated name.
    for (const char* out : {static_cast<const char*>(nullptr), "", "unknown"}) {
        SCOPED_TRACE(out ? std::string("out '") + out + "'" : "out absent");
        // A directory of its own for the input shows that the generated name follows the table's
        // directory: the geometry file stays in dir, yet the output is expected beside t.bin in
        // other.
        ScratchDir other;
        writeTestTable(other.file("t.bin"), kNames, gridTable(5));
        ParameterMap parameters = {{"geometry", dir.file("g.txt")}};
        if (out)
            parameters["out"] = out;
        const OpRun run = runExtraction(other.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        ASSERT_EQ(run.outputs.size(), 1u);
        EXPECT_TRUE(std::regex_match(run.outputs[0],
                                     std::regex(other.path() + "/t_extract_[0-9]{12}\\.bin")))
            << run.outputs[0];
        EXPECT_EQ(readFile(run.outputs[0]), all);
    }
}

TEST(QSSphereOp, EmptySelectionsAndAnOldLongerOutput)
{
    ScratchDir dir;
    writeFile(dir.file("g.txt"), "X 50\nY 50\nZ 50\nRADIUS 1\n");
    writeTestTable(dir.file("t.bin"), kNames, gridTable(30));
    // Four columns without a row, as opposed to t.bin, whose rows all lie far from the sphere
    // around 50.
    writeTestTable(dir.file("e.bin"), kNames, Columns(4));
    // An older, longer output of the name is replaced.
    writeFile(dir.file("o.bin"), std::string(4000, 'x'));
    // The old pair is consistent: 1000 rows of one float column are the 4000 bytes written above.
    // Both files must be replaced, or the new header would describe stale data.
    writeFile(dir.file("o.bin.head"), plainHeader({"old"}, 1000));
    for (const char* input : {"t.bin", "e.bin"}) {
        SCOPED_TRACE(input);
        const OpRun run = runExtraction(
            dir.file(input), {{"geometry", dir.file("g.txt")}, {"out", dir.file("o.bin")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 0));
        EXPECT_EQ(readFile(dir.file("o.bin")), "");
        // A table of no rows is still a table that can be opened again.
        EXPECT_TRUE(QSTable(dir.file("o.bin"), "", "").tableExist());
    }
}

TEST(QSSphereOp, SpilledBlocksKeepTheInputOrder)
{
    // memsizelimit 0.00004 gives a budget of 100 values: 25 rows of the four
    // columns per chunk, and as many selected rows are held before a spill.
    struct Case {
        const char* name;
        std::size_t rows;
        std::string geometry;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // With 25 rows per block, 1037 rows make 41 full blocks and a tail of 12, and 1000 rows make
    // exactly 40. The limit 0.001 is 25 times larger, so 1000 rows are read as 625 and 375. In the
    // back-off case a column of 25000 floats takes 100000 bytes, over the cap, and one of 15000
    // takes exactly 60000.
    const Case cases[] = {
        {"exactly one block", 25, "X 0\nY 0\nZ 0\nCORNER 1000\n", "0.00004", 0},
        {"one row more", 26, "X 0\nY 0\nZ 0\nCORNER 1000\n", "0.00004", 0},
        {"many blocks and a tail", 1037, "X 0\nY 0\nZ 0\nCORNER 1000\n", "0.00004", 0},
        {"many blocks, no tail", 1000, "X 0\nY 0\nZ 0\nCORNER 1000\n", "0.00004", 0},
        {"a part selected", 1000, "X 4.5\nY 4.5\nZ 4.5\nRADIUS 3.2\n", "0.00004", 0},
        {"a part selected, larger chunks", 1000, "X 4.5\nY 4.5\nZ 4.5\nBOX 2\n", "0.001", 0},
        // A budget of 2 values holds less than one row: one row per block.
        {"a budget below one row", 60, "X 0\nY 0\nZ 4.5\nBOX 4.5\n", "0.000001", 0},
        // 25000 rows of 4 columns fit the default budget; the cap lowers
        // them to 15000, so the selection spills once.
        {"back-off to 15000 rows", 25000, "X 0\nY 0\nZ 0\nCORNER 1000\n", "", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = gridTable(c.rows);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("g.txt"), c.geometry);
        // The selection of one chunk of the whole table is the reference.
        const OpRun single = runExtraction(
            dir.file("t.bin"), {{"geometry", dir.file("g.txt")}, {"out", dir.file("one.bin")}});
        ASSERT_TRUE(single.result);
        ParameterMap parameters = {{"geometry", dir.file("g.txt")}, {"out", dir.file("o.bin")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runExtraction(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_TRUE(run.result) << run.streams.err;
        // Columns are stored whole, so spilled blocks must be merged per column; appending them
        // one after another would mix the columns and differ from the reference.
        EXPECT_EQ(readFile(dir.file("o.bin")), readFile(dir.file("one.bin")));
        EXPECT_EQ(readFile(dir.file("o.bin.head")), readFile(dir.file("one.bin.head")));
        // Comparing two runs would miss an error common to both, so where the box takes in the
        // whole table the result is also held against the input.
        if (c.geometry.find("CORNER 1000") != std::string::npos) {
            EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(columns));
        }
        // The exact listing proves that no spill file outlives the run.
        EXPECT_EQ(dir.entries(),
                  (Names{"g.txt", "o.bin", "o.bin.head", "one.bin", "one.bin.head", "t.bin",
                         "t.bin.head"}));
    }
}

TEST(QSSphereOp, AFailedReadAfterSpillsLeavesOnlyTheOldOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, gridTable(1000));
    // The id column loses its last 100 values: the last chunks cannot be
    // read after several blocks have been spilled.
    ASSERT_EQ(truncate(dir.file("t.bin").c_str(), 3900 * 4), 0);
    writeFile(dir.file("g.txt"), "X 0\nY 0\nZ 0\nCORNER 1000\n");
    writeFile(dir.file("o.bin"), "old");
    const OpRun run = runExtraction(dir.file("t.bin"), {{"geometry", dir.file("g.txt")},
                                                        {"out", dir.file("o.bin")},
                                                        {"memsizelimit", "0.00004"}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file " + dir.file("t.bin")),
              std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"g.txt", "o.bin", "t.bin", "t.bin.head"}));
    // The old file must stay untouched until the new table is complete, so a late failure costs
    // nothing.
    EXPECT_EQ(readFile(dir.file("o.bin")), "old");
}

TEST(QSSphereOp, BigEndianInputGivesALittleEndianTable)
{
    ScratchDir dir;
    const Columns columns = gridTable(30);
    writeBigEndianTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("g.txt"), "X 0\nY 0\nZ 0\nCORNER 4\n");
    const OpRun run = runExtraction(
        dir.file("t.bin"), {{"geometry", dir.file("g.txt")}, {"out", dir.file("o.bin")}});
    EXPECT_TRUE(run.result);
    // x runs from 0 to 4 with the boundary included, for each of the three y values 0 to 2: 15
    // rows.
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 15));
    std::vector<std::size_t> kept;
    for (std::size_t r = 0; r < 30; ++r)
        if (r % 10 <= 4 && (r / 10) % 10 <= 4)
            kept.push_back(r);
    EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(selectRows(columns, kept)));
}

TEST(QSSphereOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSphereOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.err, "");
    // The leading line break in the option texts requires the option to start a line, so a mention
    // in the usage line does not satisfy the check.
    for (const char* text :
         {"Usage: QuarnoFilters --op extraction --geometry", "Example: QuarnoFilters --op extraction",
          "RADIUS", "BOX", "CORNER", "\n--geometry ", "\n--out ", "\n--history ",
          "\n--historyfile ", "\n--help "})
        EXPECT_NE(streams.out.find(text), std::string::npos) << text;
}

TEST(QSSphereOpProgram, HistoryListsTheTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, gridTable(30));
    writeFile(dir.file("g.txt"), "X 0\nY 0\nZ 0\nCORNER 1\n");
    // The program runs inside the scratch directory, so relative names are enough and the history
    // records o.bin without a path.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extraction", "--geometry", "g.txt", "--out", "o", "--history", "--historyfile",
         "h.xml", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // CORNER 1 keeps x and y of 0 and 1, and y counts tens of rows, which gives 0, 1, 10 and 11.
    EXPECT_EQ(readFile(dir.file("o.bin")),
              columnBytes(selectRows(gridTable(30), {0, 1, 10, 11})));
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"o.bin\" />"), std::string::npos)
        << readFile(dir.file("h.xml"));

    // Here --geometry is followed directly by another option and so has no value. The run must end
    // with status 1, and its history must name no output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extraction", "--geometry", "--history", "--historyfile", "f.xml", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qssextractionop: No file with sphere geometry is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
