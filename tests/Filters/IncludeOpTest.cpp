/*
 * Checks the operation that writes a new column telling, row by row, whether a point lies inside a
 * sphere. The usual path is to write a small table into a scratch directory, run the operation on
 * it with string parameters, and compare the success flag, reported outputs, error text, file
 * bytes or directory listing. Expected values come from a second, in-memory computation over
 * generated points. Tests of failed appends read the table's files before the run, since they must
 * be unchanged byte for byte after it. The last test starts the real program and so also covers
 * its argument handling and history file.
 */
#include "QSIncludeOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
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
using quarno_test::bytesToFloats;
using quarno_test::captureStreams;
using quarno_test::columnBytes;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::shifted;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// Callable shared by the tests: it takes a table path, the parameters and an optional allocation
// cap, and hands back the result flag, the output names and the captured streams together.
const RunOnTable<QSIncludeOp> runInclude;

// The test as stated: squares summed in float32 in x, y, z order, the root in
// double, strictly below the radius.
std::vector<float> referenceInclusion(const Columns& xyz, const float* c, float radius,
                                      float in = 1, float out = 0)
{
    // The row count is taken from the first column, so xyz must hold at least three columns and
    // the other two must be no shorter. Zero rows give an empty result.
    std::vector<float> values;
    for (std::size_t r = 0; r < xyz[0].size(); ++r) {
        const float dx = c[0] - xyz[0][r], dy = c[1] - xyz[1][r], dz = c[2] - xyz[2][r];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // A NaN distance makes the comparison false, so such a row gets the out value. So does a
        // point exactly on the sphere: centre x 0.5 and point x -1 with equal y and z give d2 =
        // 2.25 and root 1.5, which is not below a radius of 1.5.
        values.push_back(static_cast<float>(std::sqrt(static_cast<double>(d2))) < radius ? in
                                                                                          : out);
    }
    return values;
}

// A cloud of points in [-2, 2) with many on the unit sphere's axes.
Columns cloud(std::size_t rows)
{
    // The three columns repeat with periods 8, 5 and 3, so a row pattern recurs only after 120
    // rows and a chunk read from the wrong offset is likely to show. The values are multiples of
    // 0.25, which float32 holds exactly. From 8 rows on, the ranges are -2 to 1.5, -1 to 1 and
    // -0.25 to 0.25, and the expected messages below rely on that.
    Columns xyz(3, std::vector<float>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        // The remainder is cast to int before the subtraction; in std::size_t, 0 - 4 would wrap to
        // a huge value instead of giving -4, that is -2 after scaling.
        xyz[0][r] = static_cast<float>(static_cast<int>(r % 8) - 4) * 0.5f;
        xyz[1][r] = static_cast<float>(static_cast<int>(r % 5) - 2) * 0.5f;
        xyz[2][r] = static_cast<float>(static_cast<int>(r % 3) - 1) * 0.25f;
    }
    return xyz;
}

} // namespace

// Fixes the boundary rule with hand-written results instead of the reference function, so an error
// shared by both computations would still be seen. The second point has d2 = 0.75 and distance
// about 0.866, hence inside.
TEST(QSIncludeOp, StrictSphereTest)
{
    const float nan = std::nanf("");
    // On the sphere, inside, NaN, just outside, the centre.
    const Columns xyz = {{1, 0.5f, nan, 0, 0, 0.9f},
                         {0, 0.5f, 0, 1.0001f, 0, 0},
                         {0, 0.5f, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        ParameterMap extra;
        std::vector<float> expected;
    };
    // In the last case both parameters are present but carry no usable number. They then read as
    // 0, not as the defaults 1 and 0, so inside and outside rows can no longer be told apart.
    const Case cases[] = {
        {"default values", {}, {0, 1, 0, 0, 1, 1}},
        {"own values", {{"invalue", "7.5"}, {"outvalue", "-2"}}, {-2, 7.5f, -2, -2, 7.5f, 7.5f}},
        {"values given without a value", {{"invalue", "unknown"}, {"outvalue", ""}},
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps one case's output from satisfying the checks of the
        // next.
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
        ParameterMap parameters = c.extra;
        parameters["center"] = "0 0 0";
        parameters["radius"] = "1";
        parameters["out"] = dir.file("i.bin");
        const OpRun run = runInclude(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file("i.bin")});
        // Only the new column goes into the output table; X, Y and Z are not copied. Its name
        // defaults to IncludeOp when outcol is absent.
        EXPECT_EQ(readFile(dir.file("i.bin.head")), plainHeader({"IncludeOp"}, 6));
        EXPECT_EQ(readFile(dir.file("i.bin")), floatBytes(c.expected));
    }
}

// Covers column selection and parameter checking, including the exact text and order of messages:
// field complaints come first, then one minimum and maximum line per chosen column, then the
// warnings about the sphere.
TEST(QSIncludeOp, OptionsAndTheirMessages)
{
    // Columns A, X, Y, Z: A holds the far values, X Y Z the cloud.
    const Columns xyz = cloud(40);
    // A stands first and is 100 throughout, so a run that falls back to the first three columns is
    // recognisable: its x range is 100 to 100 and no row lies in the unit sphere at the origin.
    Columns columns = {std::vector<float>(40, 100.0f), xyz[0], xyz[1], xyz[2]};
    const float origin[3] = {0, 0, 0};
    // This local array hides the function of the same name brought in by the using declaration
    // above.
    const float shifted[3] = {0.5f, 0, 0};
    // Refused cases leave the last three members at their defaults, since there are no output
    // values to compute for them.
    struct Case {
        const char* name;
        ParameterMap parameters;
        bool result;
        std::string err;
        Columns coordinates = {};  // expected values computed from these
        const float* centre = nullptr;
        float radius = 0;
    };
    // The refusals also show the order of the checks. A field without a value is reported although
    // center and radius are missing too, and bad parameters are refused before a range line is
    // printed. The empty column name is found only after the ranges, and adds no message of its
    // own. In "X Q Y" the unknown Q is dropped first, which leaves two columns and so an invalid
    // field.
    const Case cases[] = {
        {"field absent: first three columns",
         {{"center", "0 0 0"}, {"radius", "1"}},
         true,
         "100 100\n-2 1.5\n-1 1\nWarning: Coordinate 0 =0 outside the domain range:100  100\n"
         "Warning: the domain is outside the sphere.\n",
         {columns[0], columns[1], columns[2]},
         origin,
         1},
        {"a word that is no column is skipped with a warning",
         {{"field", "Q X Y Z"}, {"center", "0.5 0 0"}, {"radius", "1.5"}},
         true,
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "-2 1.5\n-1 1\n-0.25 0.25\n",
         xyz,
         shifted,
         1.5f},
        {"words after the third column are ignored",
         {{"field", "X Y Z A"}, {"center", "0 0 0"}, {"radius", "1"}},
         true,
         "-2 1.5\n-1 1\n-0.25 0.25\n",
         xyz,
         origin,
         1},
        {"a column twice",
         {{"field", "X X Y"}, {"center", "0 0 0"}, {"radius", "1"}},
         true,
         "Warning: duplicate field names: X X Y\n-2 1.5\n-2 1.5\n-1 1\n",
         {xyz[0], xyz[0], xyz[1]},
         origin,
         1},
        {"radius given without a value reads 0",
         {{"field", "X Y Z"}, {"center", "0 0 0"}, {"radius", "unknown"}},
         true,
         "-2 1.5\n-1 1\n-0.25 0.25\n",
         xyz,
         origin,
         0},
        {"two valid field names",
         {{"field", "X Q Y"}, {"center", "0 0 0"}, {"radius", "1"}},
         false,
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Invalid field parameter.\n"},
        {"field without a value", {{"field", "unknown"}}, false, "Invalid field parameter.\n"},
        {"center absent", {{"radius", "1"}}, false, "Missing center parameter.\n"},
        {"center with two numbers",
         {{"center", "0 0"}, {"radius", "1"}},
         false,
         ledRefusal("Invalid center parameter.", numberListRefusal("center", "0 0", "3", false))},
        {"center with four numbers",
         {{"center", "0 0 0 9"}, {"radius", "1"}},
         false,
         ledRefusal("Invalid center parameter.", numberListRefusal("center", "0 0 0 9", "3", false))},
        {"a centre word that is no number",
         {{"center", "0.5 x 0"}, {"radius", "1"}},
         false,
         ledRefusal("Invalid center parameter.", numberListRefusal("center", "0.5 x 0", "3", false))},
        {"center empty", {{"center", ""}, {"radius", "1"}}, false, "Invalid center parameter.\n"},
        {"radius absent", {{"center", "0 0 0"}}, false, "Missing radius parameter.\n"},
        {"empty column name",
         {{"field", "X Y Z"}, {"center", "0 0 0"}, {"radius", "1"}, {"outcol", ""}},
         false,
         "-2 1.5\n-1 1\n-0.25 0.25\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A", "X", "Y", "Z"}, columns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("i.bin");
        const OpRun run = runInclude(dir.file("t.bin"), parameters);
        EXPECT_EQ(run.result, c.result);
        // The scratch path differs for each case, so the table of cases writes it as @ and it is
        // filled in here.
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        // Refused cases must stop here: their centre is null and their coordinates are empty, so
        // the reference computation below would read invalid memory. The listing proves that
        // neither a data file nor a header was created.
        if (!c.result) {
            EXPECT_TRUE(run.outputs.empty());
            EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
            continue;
        }
        EXPECT_EQ(readFile(dir.file("i.bin")),
                  floatBytes(referenceInclusion(c.coordinates, c.centre, c.radius)));
    }
}

// A centre outside a column's range is warned about once per coordinate, and a sphere wholly apart
// from the range once per run. Neither is an error, so the result stays true.
TEST(QSIncludeOp, RangeWarnings)
{
    // X in [0, 10], Y in [0, 5], Z in [-1, 1].
    const Columns xyz = {{0, 10, 5}, {5, 0, 2}, {-1, 1, 0}};
    struct Case {
        const char* name;
        const char* center;
        const char* radius;
        std::string warnings;
    };
    // The sphere is apart when its interval on some axis misses the range. Centre 11 with radius 2
    // reaches down to 9, below the maximum 10, so no second warning follows. Centre -3 with radius
    // 2 ends at -1, below the minimum 0, so it does. Centre 12 with radius 2 ends exactly at 10,
    // which still counts as touching.
    const Case cases[] = {
        {"centre inside", "5 2 0", "1", ""},
        {"centre beyond a maximum, sphere reaching in", "11 2 0", "2",
         "Warning: Coordinate 0 =11 outside the domain range:0  10\n"},
        {"centre below a minimum, sphere apart", "5 -3 0", "2",
         "Warning: Coordinate 1 =-3 outside the domain range:0  5\n"
         "Warning: the domain is outside the sphere.\n"},
        {"two coordinates outside, one warning on the sphere", "12 2 -4", "1.5",
         "Warning: Coordinate 0 =12 outside the domain range:0  10\n"
         "Warning: Coordinate 2 =-4 outside the domain range:-1  1\n"
         "Warning: the domain is outside the sphere.\n"},
        {"touching the range is not apart", "12 2 0", "2",
         "Warning: Coordinate 0 =12 outside the domain range:0  10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
        const OpRun run = runInclude(
            dir.file("t.bin"),
            {{"center", c.center}, {"radius", c.radius}, {"out", dir.file("i.bin")}});
        EXPECT_TRUE(run.result);
        // The ranges come first, one line per axis, even when there is no warning.
        EXPECT_EQ(run.streams.err, "0 10\n0 5\n-1 1\n" + c.warnings);
    }
}

// Both tables are refused for their kind, with parameters that are otherwise valid, so the message
// can only stem from the table. No output name is given, and the final listing shows that no
// default file appeared beside the inputs.
TEST(QSIncludeOp, RefusedTables)
{
    ScratchDir dir;
    writeTestTable(dir.file("two.bin"), {"X", "Y"}, {{1, 2}, {3, 4}});
    const OpRun two = runInclude(dir.file("two.bin"), {{"center", "0 0 0"}, {"radius", "1"}});
    EXPECT_FALSE(two.result);
    EXPECT_EQ(two.streams.err, "The table must contain 3 o more columns.\n");

    writeTestVolume(dir.file("v.bin"), {"X", "Y", "Z"}, {{0}, {0}, {0}}, {1, 1, 1}, {1, 1, 1});
    const OpRun refused = runInclude(dir.file("v.bin"), {{"center", "0 0 0"}, {"radius", "1"}});
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "The operation include is not applied for volumes.\n");
    EXPECT_EQ(dir.entries(), (Names{"two.bin", "two.bin.head", "v.bin", "v.bin.head"}));
}

// Covers naming of the output, replacement of existing files, and tables without rows, both as a
// new table and as an append.
TEST(QSIncludeOp, NewTableNamesAndZeroRows)
{
    ScratchDir dir;
    const Columns xyz = cloud(10);
    const float origin[3] = {0, 0, 0};
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    // An old, longer file of the name is replaced.
    writeFile(dir.file("i.bin"), std::string(1000, 'x'));
    // The stale header must be replaced as well; otherwise the new data would be described by
    // junk.
    writeFile(dir.file("i.bin.head"), "junk\n");
    const OpRun run = runInclude(
        dir.file("t.bin"),
        {{"center", "0 0 0"}, {"radius", "1"}, {"out", dir.file("i")}, {"outcol", "In"}});
    EXPECT_TRUE(run.result);
    // The list holds the name as given, the table carries ".bin".
    EXPECT_EQ(run.outputs, Names{dir.file("i")});
    EXPECT_EQ(readFile(dir.file("i.bin.head")), plainHeader({"In"}, 10));
    EXPECT_EQ(readFile(dir.file("i.bin")), floatBytes(referenceInclusion(xyz, origin, 1)));

    // Three columns with no values. There is no minimum or maximum to report, so the error stream
    // stays empty, yet a table that can be opened must still be produced.
    writeTestTable(dir.file("e.bin"), {"X", "Y", "Z"}, Columns(3));
    const OpRun empty = runInclude(
        dir.file("e.bin"), {{"center", "0 0 0"}, {"radius", "1"}, {"out", dir.file("z.bin")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(empty.streams.err, "");
    EXPECT_EQ(readFile(dir.file("z.bin.head")), plainHeader({"IncludeOp"}, 0));
    EXPECT_TRUE(QSTable(dir.file("z.bin"), "", "").tableExist());

    // The value "unknown" stands for an option given without a value, which is enough to turn
    // appending on. With zero rows only the header changes: it gains a column while the data file
    // stays empty.
    const OpRun emptyAppend = runInclude(
        dir.file("e.bin"), {{"center", "0 0 0"}, {"radius", "1"}, {"append", "unknown"}});
    EXPECT_TRUE(emptyAppend.result);
    EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"X", "Y", "Z", "IncludeOp"}, 0));
    EXPECT_EQ(readFile(dir.file("e.bin")), "");
}

// A new table can be made from big-endian input because only the values read need swapping.
// Appending to such a table is refused, as tested further down, since the file would then mix two
// byte orders.
TEST(QSIncludeOp, BigEndianInputGivesALittleEndianTable)
{
    ScratchDir dir;
    const Columns xyz = cloud(9);
    const float origin[3] = {0, 0, 0};
    writeBigEndianTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    const OpRun run = runInclude(
        dir.file("t.bin"), {{"center", "0 0 0"}, {"radius", "1"}, {"out", dir.file("i.bin")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("i.bin.head")), plainHeader({"IncludeOp"}, 9));
    EXPECT_EQ(readFile(dir.file("i.bin")), floatBytes(referenceInclusion(xyz, origin, 1)));
}

// The values must not depend on how the rows are split, so each case is compared with one unsplit
// reference computation, for a new table and for an append.
TEST(QSIncludeOp, ChunkSizesDoNotChangeTheOutput)
{
    // memsizelimit 0.0001 gives 250 rows per chunk (the budget is not divided
    // by the three buffers), 0.00004 gives 100; the cap lowers 25000 rows to
    // 15000.
    struct Case {
        const char* name;
        std::size_t rows;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // 1037 rows make four chunks of 250 and a rest of 37, while 1000 rows make ten full chunks
    // with no rest, the place for an off-by-one at the end. In the third, 25000 floats need 100000
    // bytes, above the cap of 60000, and 15000 floats fit it exactly.
    const Case cases[] = {
        {"250 rows per chunk", 1037, "0.0001", 0},
        {"100 rows per chunk, exact", 1000, "0.00004", 0},
        {"back-off to 15000", 25000, "", 60000},
    };
    const float centre[3] = {0.5f, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool append : {false, true}) {
            SCOPED_TRACE(append ? "append" : "new table");
            // The table is written afresh for each run, because an append changes its own input.
            ScratchDir dir;
            const Columns xyz = cloud(c.rows);
            writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
            ParameterMap parameters = {{"center", "0.5 0 0"}, {"radius", "1.25"}};
            if (append)
                parameters["append"] = "unknown";
            else
                parameters["out"] = dir.file("i.bin");
            // An empty string here means the parameter is left out altogether, so the operation's
            // own default applies.
            if (*c.memsizelimit)
                parameters["memsizelimit"] = c.memsizelimit;
            const OpRun run = runInclude(dir.file("t.bin"), parameters, c.allocationCap);
            EXPECT_TRUE(run.result) << run.streams.err;
            const std::string values = floatBytes(referenceInclusion(xyz, centre, 1.25f));
            if (append) {
                // Columns are stored one after the other, so an appended column is simply the new
                // values placed after the old bytes, which must not move.
                EXPECT_EQ(readFile(dir.file("t.bin")), columnBytes(xyz) + values);
                EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
            } else {
                EXPECT_EQ(readFile(dir.file("i.bin")), values);
            }
        }
    }
}

// Append also overrides an output name: x.bin is given but must not be created, and the table
// itself is reported as the output. W is not read for the test, yet the new column has to come
// after it.
TEST(QSIncludeOp, AppendAddsOneLastColumn)
{
    ScratchDir dir;
    Columns columns = cloud(12);
    columns.push_back(std::vector<float>(12, 3.0f));
    const float origin[3] = {0, 0, 0};
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z", "W"}, columns);
    const std::string data = readFile(dir.file("t.bin"));
    const OpRun run = runInclude(
        dir.file("t.bin"),
        {{"center", "0 0 0"}, {"radius", "1"}, {"append", "unknown"}, {"out", dir.file("x.bin")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "Y", "Z", "W", "IncludeOp"}, 12));
    EXPECT_EQ(readFile(dir.file("t.bin")),
              data + floatBytes(referenceInclusion({columns[0], columns[1], columns[2]}, origin, 1)));
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

// Each case fails at a different stage, and in each the header, the data and the directory listing
// must be as before the run.
TEST(QSIncludeOp, RefusedAppendsLeaveTheTableUnchanged)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        bool bigEndian;
        bool truncate;
        std::size_t allocationCap;
        // For the big-endian case this is only a marker that selects another check in the loop,
        // because the real message contains the scratch path.
        std::string err;
    };
    const std::string ranges = "-2 1.5\n-1 1\n-0.25 0.25\n";
    // W is not among the chosen columns of its case, which shows that a new name is checked
    // against the whole table. The allocation failure is reported without range lines, so it
    // happens before the ranges are printed.
    const Case cases[] = {
        {"outcol already a column", {{"outcol", "W"}}, false, false, 0,
         ranges + "Invalid duplicate column name W in table.\nDuplicate outcol parameter\n"},
        {"outcol empty", {{"outcol", ""}}, false, false, 0, ranges + "Duplicate outcol parameter\n"},
        {"big-endian table", {}, true, false, 0, "big-endian"},
        {"no buffers even at 100 rows", {}, false, false, 4, "Invalid memory allocation.\n"},
        {"a read fails", {{"memsizelimit", "0.00004"}}, false, true, 0,
         "Cannot read binary file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns = cloud(300);
        columns.push_back(std::vector<float>(300, 3.0f));
        const Names names = {"X", "Y", "Z", "W"};
        if (c.bigEndian)
            writeBigEndianTable(dir.file("t.bin"), names, columns);
        else
            writeTestTable(dir.file("t.bin"), names, columns);
        if (c.truncate) {
            // The full file holds 4 x 300 = 1200 floats, with W at 900 to 1199. Cutting after 1150
            // leaves W only 250 rows, so with 100 rows per chunk the first two chunks are whole
            // and the third is short.
            ASSERT_EQ(truncate(dir.file("t.bin").c_str(), 1150 * 4), 0);
        }
        // Read after the cut, so that the comparison below is with the file as the operation found
        // it.
        const std::string header = readFile(dir.file("t.bin.head"));
        const std::string data = readFile(dir.file("t.bin"));
        ParameterMap parameters = c.parameters;
        // The cut touches W alone; X, Y and Z could still be read in full, so the read failure
        // needs W as a chosen column.
        parameters["field"] = c.truncate ? "X Y W" : "X Y Z";
        parameters["center"] = "0 0 0";
        parameters["radius"] = "1";
        parameters["append"] = "unknown";
        const OpRun run = runInclude(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_FALSE(run.result);
        if (c.err == "big-endian")
            EXPECT_NE(run.streams.err.find("qsincludeop: The table " + dir.file("t.bin") +
                                           " is stored big-endian"),
                      std::string::npos)
                << run.streams.err;
        else if (c.truncate)
            EXPECT_NE(run.streams.err.find(c.err), std::string::npos) << run.streams.err;
        else
            EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
        // Compared as a boolean, so a failure does not print thousands of binary bytes.
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

// A write that fails halfway must not leave a partial column: the data file has to return to its
// old length and the header must not name the new column.
TEST(QSIncludeOp, AFailedWriteCutsTheAppendedDataBack)
{
    // The data file may grow by 700 bytes: the first chunk of 100 values
    // (400 bytes) is written, the second crosses the limit.
    ScratchDir dir;
    Columns columns = cloud(300);
    columns.push_back(std::vector<float>(300, 3.0f));
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z", "W"}, columns);
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string data = readFile(dir.file("t.bin"));
    QSTable table(dir.file("t.bin"), "", "");
    ASSERT_TRUE(table.tableExist());
    int status = -1;
    const Streams streams = captureStreams([&] {
        // The table is 4800 bytes, so the limit is 5500. The first chunk brings the file to 5200;
        // the second would bring it to 5600 and fails. The operation is run directly here, instead
        // of through runInclude, so that it executes under that limit.
        status = quarno_test::runUnderFileSizeLimit(data.size() + 700, [&] {
            QSIncludeOp op;
            op.setParameters({{"center", "0 0 0"}, {"radius", "1"}, {"append", "unknown"},
                              {"memsizelimit", "0.00004"}});
            op.addInput(&table);
            return op.execute();
        });
    });
    // The status is a wait status: this line rules out an end by signal before the exit code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(streams.err.find("Cannot write binary file " + dir.file("t.bin")), std::string::npos)
        << streams.err;
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

// The counterpart for new tables: after a failure neither the output nor its header may remain,
// and the input must be intact.
TEST(QSIncludeOp, FailedNewTablesLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::string out;
        bool truncate;
        std::size_t allocationCap;
        std::string err;
    };
    // The output "t" gains the ending .bin and so becomes t.bin, the input itself. Accepting it
    // would overwrite the data being read.
    const Case cases[] = {
        {"no buffers even at 100 rows", "i.bin", false, 4, "Invalid memory allocation.\n"},
        {"a read fails in a later chunk", "i.bin", true, 0, "Cannot read binary file"},
        {"the output names the input", "t", false, 0, "qsincludeop: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, cloud(300));
        if (c.truncate) {
            // Z occupies floats 600 to 899, so the cut leaves it 250 of its 300 rows and the third
            // chunk of 100 comes up short.
            ASSERT_EQ(truncate(dir.file("t.bin").c_str(), 850 * 4), 0);
        }
        const std::string data = readFile(dir.file("t.bin"));
        // The range pass reads the whole table first: cut short, it fails
        // there, before any output exists.
        const OpRun run = runInclude(dir.file("t.bin"),
                                     {{"center", "0 0 0"},
                                      {"radius", "1"},
                                      {"memsizelimit", "0.00004"},
                                      {"out", dir.file(c.out)}},
                                     c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find(c.err), std::string::npos) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

// The help goes to standard output. Options are searched with a newline in front, so each must
// begin a line of its own; a mention inside the usage line or another option's text does not
// count.
TEST(QSIncludeOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSIncludeOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.err, "");
    for (const char* option :
         {"Usage: QuarnoFilters --op include --center", "Example: QuarnoFilters --op include",
          "\n--center ", "\n--radius ", "\n--field ", "\n--append ", "\n--out ", "\n--outcol ",
          "\n--outvalue ", "\n--invalue ", "\n--history ", "\n--historyfile ", "\n--file ",
          "\n--help "})
        EXPECT_NE(streams.out.find(option), std::string::npos) << option;
}

// Runs the program itself with the scratch directory as working directory. The input lies in a
// subdirectory, which shows that the default output is placed where the program runs and not
// beside the input.
TEST(QSIncludeOpProgram, DefaultNameInTheWorkingDirectoryAndHistory)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const Columns xyz = cloud(6);
    const float centre[3] = {0, 0, -1};
    writeTestTable(dir.file("sub/t.bin"), {"X", "Y", "Z"}, xyz);
    // The words after --center are gathered into one value, and -1 must be taken as a number, not
    // as an option. On z the sphere spans -3 to 1 and so overlaps the range -0.25 to 0.25: only
    // the centre is warned about.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "include", "--center", "0", "0", "-1", "--radius", "2", "--history",
         "--historyfile", "h.xml", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "-2 0.5\n-1 1\n-0.25 0.25\nWarning: Coordinate 2 =-1 outside the domain "
                       "range:-0.25  0.25\n");
    EXPECT_EQ(readFile(dir.file("QSIncludeOp.bin.head")), plainHeader({"IncludeOp"}, 6));
    EXPECT_EQ(readFile(dir.file("QSIncludeOp.bin")),
              floatBytes(referenceInclusion(xyz, centre, 2)));
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"QSIncludeOp.bin\" />"),
              std::string::npos)
        << readFile(dir.file("h.xml"));

    // Here --radius follows after two numbers, so center holds just "0 0" and is refused. The exit
    // status becomes 1 and the history must not claim an output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "include", "--center", "0", "0", "--radius", "2", "--history", "--historyfile",
         "f.xml", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, ledRefusal("Invalid center parameter.", numberListRefusal("center", "0 0", "3", false)));
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
