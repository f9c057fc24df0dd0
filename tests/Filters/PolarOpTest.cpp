/*
 * Checks an operation that turns three table columns into rho, theta and phi, either as a new
 * table or as columns appended to the input. The tests write a table into a scratch directory, run
 * the operation, then compare header text, data bytes, messages and directory contents with what
 * is expected. Apart from one set of hand-computed points, expected values come from a reference
 * that repeats the arithmetic in the same precision, so results can be compared bit for bit. Data
 * files hold one whole column after another, which the offsets and the append checks rely on. The
 * last test drives the command-line program instead of the class.
 */
#include "QSPolarOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

const double kPi = 3.14159265358979323846;
// Compared as part of the whole error stream, so the wording and the final newline both count.
const char* const kDefaultNamesNote =
    "No output columns specified, default names = rho, theta, phi\n";

// Shared by the tests that call the class through the helper. It takes a table path, the
// parameters and, in two tests, an allocation cap, and gives back the result flag, the captured
// streams and the output list.
const RunOnTable<QSPolarOp> runPolar;

// The computation step by step: the quotients in float32, the square root,
// arc tangent and arc cosine in double, every result stored as float32.
void referencePolar(float x, float y, float z, float& rho, float& theta, float& phi)
{
    // With x zero the float division gives an infinity, so y = -3 yields -pi/2, while 0/0 yields
    // NaN. The quotient also loses the quadrant: (1, 1) and (-1, -1) both give pi/4.
    phi = static_cast<float>(std::atan(static_cast<double>(y / x)));
    // The additions stay in float and in this order, since another grouping can change the last
    // bit and the comparisons are bitwise.
    const float sum = (x * x + y * y) + z * z;
    rho = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    // Divides by rho after its rounding to float, so rho has to be set first. At the origin this
    // is 0/0 and theta becomes NaN.
    theta = static_cast<float>(std::acos(static_cast<double>(z / rho)));
}

// Takes the first three columns as x, y and z and returns rho, theta and phi in that order, the
// order of the output file. The three columns must have equal length, as the first one sets the
// row count.
Columns referenceColumns(const Columns& xyz)
{
    Columns out(3, std::vector<float>(xyz[0].size()));
    for (std::size_t r = 0; r < xyz[0].size(); ++r)
        referencePolar(xyz[0][r], xyz[1][r], xyz[2][r], out[0][r], out[1][r], out[2][r]);
    return out;
}

// Coordinates spread over every octant, with zeros and repeats.
Columns spreadCoordinates(std::size_t rows)
{
    // The periods 13, 7 and 11 share no factor, so 1001 rows run through every combination once.
    // Row 500 is the origin (500 % 13 = 6, 500 % 7 = 3, 500 % 11 = 5), and row 45 is the first
    // with x and y both zero.
    Columns xyz(3, std::vector<float>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        // The remainder becomes an int before the subtraction; in the unsigned type 0 - 6 would
        // wrap to a huge value instead of giving -6, hence x = -4.5 in row 0.
        xyz[0][r] = static_cast<float>(static_cast<int>(r % 13) - 6) * 0.75f;
        xyz[1][r] = static_cast<float>(static_cast<int>(r % 7) - 3) * 1.5f;
        xyz[2][r] = static_cast<float>(static_cast<int>(r % 11) - 5) * 0.3f;
    }
    return xyz;
}

// Compares representations, so a NaN matches a NaN with the same bits, which == would refuse, and
// 0 differs from -0.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// NaN needs its own branch because EXPECT_FLOAT_EQ fails on it. Otherwise a few units in the last
// place are tolerated, as the expected values here are worked out in double.
void expectAngle(float actual, double expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_FLOAT_EQ(actual, static_cast<float>(expected));
}

} // namespace

// Pins the results to known geometry, independently of the reference function, including the
// points where an angle is undefined.
TEST(QSPolarOp, KnownPointsGiveTheirAngles)
{
    const double nan = std::nan("");
    struct Case {
        const char* name;
        float x, y, z;
        double rho, theta, phi;
    };
    // Phi follows atan(y / x) and not the full-circle angle: (-3, 4) expects atan(-4/3), about
    // -0.93, where the angle in the second quadrant would be about 2.21. For (3, 4, 12) rho is
    // sqrt(9 + 16 + 144) = 13.
    const Case cases[] = {
        {"diagonal", 1, 1, 0, std::sqrt(2.0), kPi / 2, kPi / 4},
        {"mirror image shares phi", -1, -1, 0, std::sqrt(2.0), kPi / 2, kPi / 4},
        {"x zero, y positive", 0, 3, 0, 3, kPi / 2, kPi / 2},
        {"x zero, y negative", 0, -3, 0, 3, kPi / 2, -kPi / 2},
        {"origin", 0, 0, 0, 0, nan, nan},
        {"north pole", 0, 0, 2, 2, 0, nan},
        {"south pole", 0, 0, -2, 2, kPi, nan},
        {"3 4 12", 3, 4, 12, 13, std::acos(12.0 / 13), std::atan(4.0 / 3)},
        {"second quadrant", -3, 4, 0, 5, kPi / 2, std::atan(-4.0 / 3)},
    };
    // Turns the cases, listed by row, into the column layout the table writer takes.
    Columns xyz(3);
    for (const Case& c : cases) {
        xyz[0].push_back(c.x);
        xyz[1].push_back(c.y);
        xyz[2].push_back(c.z);
    }
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    const OpRun run =
        runPolar(dir.file("t.bin"), {{"field", "X Y Z"}, {"out", dir.file("p.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("p.bin.head")), plainHeader({"rho", "theta", "phi"}, 9));
    const std::vector<float> values = bytesToFloats(readFile(dir.file("p.bin")));
    // Nine rows of three columns. The check stops the test before the loop could index past a
    // shorter result.
    ASSERT_EQ(values.size(), 27u);
    for (std::size_t r = 0; r < 9; ++r) {
        SCOPED_TRACE(cases[r].name);
        expectAngle(values[r], cases[r].rho);
        // Theta is the second column, so its row r lies nine values further on than rho's, and
        // phi's eighteen.
        expectAngle(values[9 + r], cases[r].theta);
        expectAngle(values[18 + r], cases[r].phi);
    }
}

TEST(QSPolarOp, ValuesFollowTheStatedFloatSteps)
{
    ScratchDir dir;
    // 1001 rows make one full cycle of the coordinate pattern, NaN results included.
    const Columns xyz = spreadCoordinates(1001);
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    ASSERT_TRUE(runPolar(dir.file("t.bin"), {{"field", "X Y Z"}, {"out", dir.file("p.bin")}}).result);
    const std::vector<float> values = bytesToFloats(readFile(dir.file("p.bin")));
    const Columns expected = referenceColumns(xyz);
    ASSERT_EQ(values.size(), 3 * xyz[0].size());
    // Value r of column c sits at c * rows + r. ASSERT ends the test at the first difference, so
    // one wrong step does not produce up to 3003 messages.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < xyz[0].size(); ++r)
            ASSERT_TRUE(sameBits(values[c * xyz[0].size() + r], expected[c][r]))
                << "column " << c << " row " << r;
}

// Ties each option combination to its exact error stream and, when it succeeds, to the column
// names and files produced.
TEST(QSPolarOp, OptionsAndTheirMessages)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        bool result;
        std::string err;
        Names columns;        // of the output, when written
        std::string written;  // output file name in the scratch directory
        std::string listed;   // list entry, relative to the scratch directory
    };
    // The value "unknown" stands for a missing name. Alone in outcol it brings the default-name
    // message and then fails the count of three; in "a unknown c" only the middle name falls back,
    // to theta. In the last case the file gains .bin while the listed output keeps the name as
    // given.
    const Case cases[] = {
        {"field absent", {}, false, "No field given\n", {}, "", ""},
        {"field with two names", {{"field", "X Y"}}, false, "Invalid field parameters\n", {}, "",
         ""},
        {"field empty", {{"field", ""}}, false, "Invalid field parameters\n", {}, "", ""},
        {"field not a column", {{"field", "X Q Z"}}, false, "Wrong field Q\n", {}, "", ""},
        {"outcol without a value",
         {{"field", "X Y Z"}, {"outcol", "unknown"}},
         false,
         "Invalid columns name, default name are rho, theta, phi\n"
         "Invalid number of output column names parameters\n",
         {},
         "",
         ""},
        {"outcol with two names",
         {{"field", "X Y Z"}, {"outcol", "a b"}},
         false,
         "Invalid number of output column names parameters\n",
         {},
         "",
         ""},
        {"outcol naming a column twice",
         {{"field", "X Y Z"}, {"outcol", "a a b"}, {"out", "p.bin"}},
         false,
         "Invalid duplicate column name a in table.\n",
         {},
         "",
         ""},
        {"default column names",
         {{"field", "X Y Z"}, {"out", "p.bin"}},
         true,
         kDefaultNamesNote,
         {"rho", "theta", "phi"},
         "p.bin",
         "p.bin"},
        {"outcol a unknown c",
         {{"field", "X Y Z"}, {"outcol", "a unknown c"}, {"out", "p.bin"}},
         true,
         "Invalid columns name, default name are rho, theta, phi\n",
         {"a", "theta", "c"},
         "p.bin",
         "p.bin"},
        {"fourth names ignored",
         {{"field", "X Y Z W"}, {"outcol", "r t p q"}, {"out", "p.bin"}},
         true,
         "",
         {"r", "t", "p"},
         "p.bin",
         "p.bin"},
        {"out without .bin",
         {{"field", "X Y Z"}, {"outcol", "r t p"}, {"out", "p"}},
         true,
         "",
         {"r", "t", "p"},
         "p.bin",
         "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns xyz = spreadCoordinates(5);
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
        // Copied because the cases are const and the output path differs with each scratch
        // directory.
        ParameterMap parameters = c.parameters;
        // The test for the key comes first, since operator[] would otherwise add an empty out to
        // the cases that leave it out.
        if (parameters.count("out"))
            parameters["out"] = dir.file(parameters["out"]);
        const OpRun run = runPolar(dir.file("t.bin"), parameters);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.streams.err, c.err);
        if (!c.result) {
            EXPECT_TRUE(run.outputs.empty());
            // A refusal must leave only the input pair, with no partly written output.
            EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
            // Refused cases carry no output name or columns, so the checks below do not apply to
            // them.
            continue;
        }
        EXPECT_EQ(run.outputs, Names{dir.file(c.listed)});
        EXPECT_EQ(readFile(dir.file(c.written + ".head")), plainHeader(c.columns, 5));
        EXPECT_EQ(readFile(dir.file(c.written)), columnBytes(referenceColumns(xyz)));
    }
}

TEST(QSPolarOp, VolumeGeometryAndZeroRowsCarryOver)
{
    ScratchDir dir;
    const Columns xyz = spreadCoordinates(8);
    // The grid 2 x 2 x 2 has to match the eight rows. The cell size 1/3 shows how the header
    // prints fractions: six significant digits, 0.333333.
    writeTestVolume(dir.file("v.bin"), {"X", "Y", "Z"}, xyz, {2, 2, 2}, {0.25f, 0.5f, 1.0f / 3});
    ASSERT_TRUE(runPolar(dir.file("v.bin"), {{"field", "X Y Z"}, {"out", dir.file("p.bin")}}).result);
    EXPECT_EQ(readFile(dir.file("p.bin.head")),
              "float\n3\n8 2 2 2 0.25 0.5 0.333333\nlittle\nrho\ntheta\nphi\n");
    EXPECT_EQ(readFile(dir.file("p.bin")), columnBytes(referenceColumns(xyz)));
    // Opens the result as a table again, to show that the header and data are accepted as a pair.
    EXPECT_TRUE(QSTable(dir.file("p.bin"), "", "").tableExist());

    // Three columns without values: the header must say zero rows, and a data file must exist even
    // though it is empty.
    writeTestTable(dir.file("e.bin"), {"X", "Y", "Z"}, Columns(3));
    const OpRun empty =
        runPolar(dir.file("e.bin"), {{"field", "X Y Z"}, {"out", dir.file("q.bin")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("q.bin.head")), plainHeader({"rho", "theta", "phi"}, 0));
    EXPECT_TRUE(quarno_test::fileExists(dir.file("q.bin")));
    EXPECT_EQ(readFile(dir.file("q.bin")), "");
    EXPECT_TRUE(QSTable(dir.file("q.bin"), "", "").tableExist());
}

// Compares the whole file each time, so a chunk written at the wrong offset shows up. As columns
// are stored one after another, every chunk has to land in three separate places.
TEST(QSPolarOp, ChunkSizesDoNotChangeTheOutput)
{
    // memsizelimit 0.0001 gives a budget of 250 values: twice that shared by
    // five buffers is 100 rows per chunk; 0.00004 lowers it to the floor of
    // 100 values, 40 rows. The allocation cap lowers 25000 rows to 15000.
    struct Case {
        const char* name;
        std::size_t rows;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // 1037 rows leave a last chunk of 37, 1000 rows divide evenly into ten, and 1001 rows at 40
    // per chunk leave a single row. After the back-off, 25000 rows take one chunk of 15000 and one
    // of 10000.
    const Case cases[] = {
        {"100 rows per chunk, partial last", 1037, "0.0001", 0},
        {"100 rows per chunk, exact", 1000, "0.0001", 0},
        {"40 rows per chunk", 1001, "0.00004", 0},
        {"back-off to 15000", 25000, "", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns xyz = spreadCoordinates(c.rows);
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
        ParameterMap parameters = {{"field", "X Y Z"}, {"outcol", "r t p"}, {"out", dir.file("p.bin")}};
        // An empty string means the option is not passed at all, rather than passed with an empty
        // value.
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runPolar(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("p.bin")), columnBytes(referenceColumns(xyz)));
    }
}

// Covers failures before any output, partway through it, and from a clash of names. In each the
// input must stay as it was and no other file may remain.
TEST(QSPolarOp, FailuresLeaveNothingBehind)
{
    const Columns xyz = spreadCoordinates(300);
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::size_t allocationCap;
        bool truncate;
        // Only the start of the error stream, as some messages go on with a path in the scratch
        // directory.
        std::string err;
    };
    const Case cases[] = {
        {"no buffers even at 100 rows", {}, 4, false, "Invalid allocation\n"},
        {"a read fails in the last chunk",
         {{"memsizelimit", "0.0001"}},
         0,
         true,
         "Warning: lowered size memory from 250000000 to 250\n"
         "Cannot read binary file "},
        {"the output names the input", {{"out", "t"}}, 0, false,
         "qspolarop: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
        if (c.truncate) {
            // Keeps 850 of the 900 values: all of X and Y and the first 250 of Z. At 100 rows per
            // chunk the first two chunks read fully and the third falls short, when output may
            // already have been written.
            ASSERT_EQ(truncate(dir.file("t.bin").c_str(), 850 * 4), 0);
        }
        // Read after the cut, so the later comparison is with the file the operation was given.
        const std::string data = readFile(dir.file("t.bin"));
        ParameterMap parameters = c.parameters;
        parameters["field"] = "X Y Z";
        parameters["outcol"] = "r t p";
        // Since C++17 the right side is evaluated first, so count still sees whether the case gave
        // an out; with the left side first, the key would already exist. The name "t" leads to
        // t.bin, the input itself.
        parameters["out"] = dir.file(parameters.count("out") ? parameters["out"] : "p.bin");
        const OpRun run = runPolar(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err.substr(0, c.err.size()), c.err) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "Y", "Z"}, 300));
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSPolarOp, AnExistingOutputIsReplaced)
{
    ScratchDir dir;
    const Columns xyz = spreadCoordinates(4);
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    // The old data is 400 bytes and the new only 4 * 3 * 4 = 48, so leftovers from a file that was
    // not cut would show.
    writeFile(dir.file("p.bin"), std::string(400, 'x'));
    writeFile(dir.file("p.bin.head"), "float\n1\n100\nlittle\nold\n");
    ASSERT_TRUE(runPolar(dir.file("t.bin"),
                         {{"field", "X Y Z"}, {"outcol", "r t p"}, {"out", dir.file("p.bin")}})
                    .result);
    EXPECT_EQ(readFile(dir.file("p.bin")), columnBytes(referenceColumns(xyz)));
    EXPECT_EQ(readFile(dir.file("p.bin.head")), plainHeader({"r", "t", "p"}, 4));
}

TEST(QSPolarOp, AppendAddsThreeLastColumns)
{
    ScratchDir dir;
    Columns columns = spreadCoordinates(6);
    // A fourth column that is not used as a coordinate, to check that the new ones go after it and
    // leave it alone.
    columns.push_back({9, 8, 7, 6, 5, 4});
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z", "W"}, columns);
    const std::string data = readFile(dir.file("t.bin"));
    const OpRun run = runPolar(dir.file("t.bin"), {{"field", "X Y Z"}, {"append", "unknown"}});
    EXPECT_TRUE(run.result);
    // The printed numbers match the column count growing from the four present to seven.
    EXPECT_EQ(run.streams.err, std::string(kDefaultNamesNote) + "4\n5\n6\n7\n");
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(readFile(dir.file("t.bin.head")),
              plainHeader({"X", "Y", "Z", "W", "rho", "theta", "phi"}, 6));
    // The old bytes must be an unchanged prefix: with column-by-column storage, new columns go at
    // the end and nothing has to move.
    EXPECT_EQ(readFile(dir.file("t.bin")),
              data + columnBytes(referenceColumns({columns[0], columns[1], columns[2]})));
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // Across chunks, on a table of no rows, and with an out name (ignored).
    ScratchDir more;
    const Columns xyz = spreadCoordinates(1037);
    writeTestTable(more.file("t.bin"), {"X", "Y", "Z"}, xyz);
    // The fields are given in reverse, so the reference below takes column Z as x and X as z. This
    // shows that the order in field decides, not the order in the table.
    const OpRun chunked =
        runPolar(more.file("t.bin"), {{"field", "Z Y X"}, {"append", "unknown"},
                                      {"outcol", "r t p"}, {"memsizelimit", "0.0001"},
                                      {"out", more.file("ignored.bin")}});
    EXPECT_TRUE(chunked.result) << chunked.streams.err;
    EXPECT_EQ(readFile(more.file("t.bin")),
              columnBytes(xyz) + columnBytes(referenceColumns({xyz[2], xyz[1], xyz[0]})));
    writeTestTable(more.file("e.bin"), {"X", "Y", "Z"}, Columns(3));
    EXPECT_TRUE(runPolar(more.file("e.bin"), {{"field", "X Y Z"}, {"append", "unknown"}}).result);
    EXPECT_EQ(readFile(more.file("e.bin.head")),
              plainHeader({"X", "Y", "Z", "rho", "theta", "phi"}, 0));
    // Also shows that ignored.bin was not created.
    EXPECT_EQ(more.entries(), (Names{"e.bin", "e.bin.head", "t.bin", "t.bin.head"}));
}

// An append works on the input file itself, so a refusal must leave both header and data byte for
// byte as they were.
TEST(QSPolarOp, RefusedAppendsLeaveTheTableUnchanged)
{
    struct Case {
        const char* name;
        std::string outcol;
        bool bigEndian;
        std::string err;
    };
    // In the first case rho is accepted and the count reaches 5 before X collides; that partial
    // progress must not reach the header file.
    const Case cases[] = {
        {"name already a column", "rho X phi", false,
         "4\n5\nInvalid duplicate column name X in table.\n"},
        {"big-endian table", "r t p", true, "big-endian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns = spreadCoordinates(300);
        columns.push_back(std::vector<float>(300, 1.0f));
        const Names names = {"X", "Y", "Z", "W"};
        if (c.bigEndian)
            writeBigEndianTable(dir.file("t.bin"), names, columns);
        else
            writeTestTable(dir.file("t.bin"), names, columns);
        const std::string header = readFile(dir.file("t.bin.head"));
        const std::string data = readFile(dir.file("t.bin"));
        const OpRun run = runPolar(
            dir.file("t.bin"), {{"field", "X Y Z"}, {"append", "unknown"}, {"outcol", c.outcol}});
        EXPECT_FALSE(run.result);
        // This message contains the scratch path, known only at run time, so it is searched for
        // rather than compared whole.
        if (c.bigEndian)
            EXPECT_NE(run.streams.err.find("qspolarop: The table " + dir.file("t.bin") +
                                           " is stored big-endian"),
                      std::string::npos)
                << run.streams.err;
        else
            EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSPolarOp, AFailedWriteCutsTheAppendedDataBack)
{
    // The data file may grow by 700 bytes: the first chunk's rho values (400
    // bytes) are written, its theta values lie beyond the limit.
    ScratchDir dir;
    Columns columns = spreadCoordinates(300);
    columns.push_back(std::vector<float>(300, 1.0f));
    // With 300 rows, the new rho column starts at the old end of the data and theta 300 * 4 = 1200
    // bytes later, well past the 700 allowed. At 100 rows per chunk the first rho part needs 400
    // bytes and fits.
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z", "W"}, columns);
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string data = readFile(dir.file("t.bin"));
    QSTable table(dir.file("t.bin"), "", "");
    ASSERT_TRUE(table.tableExist());
    int status = -1;
    // The captured stream is the only view of the messages here, as the result comes back as a
    // process status instead of an OpRun.
    const Streams streams = captureStreams([&] {
        status = quarno_test::runUnderFileSizeLimit(data.size() + 700, [&] {
            QSPolarOp op;
            op.setParameters({{"field", "X Y Z"}, {"append", "unknown"}, {"outcol", "r t p"},
                              {"memsizelimit", "0.0001"}});
            op.addInput(&table);
            return op.execute();
        });
    });
    // The exit code has a meaning only if the process ended normally; an end by signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(streams.err.find("Cannot write binary file " + dir.file("t.bin")), std::string::npos)
        << streams.err;
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    // The 400 bytes already appended must be gone again, otherwise the data would be longer than
    // the unchanged header describes.
    EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

// The expected bytes come from the values before they were stored big-endian, so the test passes
// only if input is converted on reading and the output header says little.
TEST(QSPolarOp, BigEndianInputGivesALittleEndianTable)
{
    ScratchDir dir;
    const Columns xyz = spreadCoordinates(7);
    writeBigEndianTable(dir.file("t.bin"), {"X", "Y", "Z"}, xyz);
    const OpRun run = runPolar(dir.file("t.bin"),
                               {{"field", "X Y Z"}, {"outcol", "r t p"}, {"out", dir.file("p")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("p.bin.head")), plainHeader({"r", "t", "p"}, 7));
    EXPECT_EQ(readFile(dir.file("p.bin")), columnBytes(referenceColumns(xyz)));
}

TEST(QSPolarOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSPolarOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(streams.out.substr(0, streams.out.find('\n')),
              "Create three new fields from the spherical polar transformation of three existing "
              "fields.");
    // The options are searched with a newline in front, so each must begin a line and not merely
    // be mentioned in the text.
    for (const char* option : {"Usage: QuarnoFilters --op cartesian2polar --field X Y Z",
                               "Example: QuarnoFilters --op cartesian2polar", "\n--field ",
                               "\n--outcol ", "\n--append ", "\n--out ", "\n--history ",
                               "\n--historyfile ", "\n--file ", "\n--help "})
        EXPECT_NE(streams.out.find(option), std::string::npos) << option;
}

// Runs the real program, where the names and values pass through command-line parsing, and covers
// the default output name, the history file and the exit status.
TEST(QSPolarOpProgram, DefaultNameInTheWorkingDirectoryAndHistory)
{
    ScratchDir dir;
    // The input goes into a subdirectory so that an output placed beside it could be told from one
    // in the working directory.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const Columns xyz = spreadCoordinates(5);
    writeTestTable(dir.file("sub/t.bin"), {"X", "Y", "Z"}, xyz);
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "cartesian2polar", "--field", "X", "Y", "Z", "--outcol", "r", "t", "p",
         "--history", "--historyfile", "h.xml", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "No output table specified, default name = QSPolarOp.bin\n");
    EXPECT_EQ(readFile(dir.file("QSPolarOp.bin")), columnBytes(referenceColumns(xyz)));
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"QSPolarOp.bin\" />"),
              std::string::npos)
        << readFile(dir.file("h.xml"));

    // Here out is present but followed directly by another option, which gives a different message
    // from leaving it out. The same default file is written again, and the names a, b and c prove
    // that it is the new one.
    const quarno_test::ProgramRun unknown = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "cartesian2polar", "--field", "X", "Y", "Z", "--outcol", "a", "b", "c", "--out",
         "--history", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(unknown.err, "Invalid table name, default name = QSPolarOp.bin\n");
    EXPECT_EQ(readFile(dir.file("QSPolarOp.bin.head")), plainHeader({"a", "b", "c"}, 5));

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "cartesian2polar", "--field", "X", "Q", "Z", "--history", "--historyfile",
         "f.xml", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Wrong field Q\n");
    // A refused run must not record an output in its history.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
