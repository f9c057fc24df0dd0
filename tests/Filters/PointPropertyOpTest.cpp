/*
 * Checks QSPointPropertyOp, which gives a table's points values interpolated from a gridded
 * deposit of those same points, against a reference worked out here from a separate
 * QSPointDistributeOp run. A typical test writes a small table into a scratch directory, runs the
 * operation through runProperty, then compares the result flag, error text, output names, file
 * bytes and directory listing. The reference writes its own volume into the same directory, so
 * listings taken after it include ref.bin. The last test starts the filter program as a separate
 * process to check exit status and history. Floats are compared exactly, so the reference
 * arithmetic must keep its order of operations.
 */
#include "QSPointPropertyOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSPointDistributeOp.h"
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

namespace {

using Names = std::vector<std::string>;
using Column = std::vector<float>;

// Value a point holds before any cell is added. A point whose eight cells are all outside the
// grid, or all zero, ends with exactly this number, which lets the tests compare against it
// directly.
const float kStart = 1.0e-7f;

// Called with a table path, the options and, optionally, a cap in bytes on buffer size. The
// returned OpRun carries the result flag, the captured streams and the names of the outputs.
const RunOnTable<QSPointPropertyOp> runProperty;

// The properties by the rules: the CIC deposit of the distribution (run
// here on its own), then at every point 1e-7 plus the CIC weights times the
// cells of the first distributed column.
std::vector<float> expectedProperties(const std::string& tablePath, const std::string& volumePath,
                                      int n, const std::string& field, bool periodic)
{
    // A fresh table object is opened from disk, so the reference shares no state with the
    // operation under test, only the input file.
    QSTable table(tablePath, "", "");
    QSPointDistributeOp distribution;
    distribution.addParameter("resolution", std::to_string(n) + " " + std::to_string(n) + " " +
                                                std::to_string(n));
    distribution.addParameter("points", "X Y Z");
    // An empty field means the option is left out altogether, matching how the tests build their
    // own options.
    if (!field.empty())
        distribution.addParameter("field", field);
    if (periodic)
        distribution.addParameter("periodic", "");
    distribution.addParameter("out", volumePath);
    distribution.addInput(&table);
    float origin[3], spacing[3];
    bool distributed = false;
    // The grid origin and spacing are asked for only after execute() succeeds, since the && chain
    // stops at the first failure. Capturing the streams keeps the distribution's own output out of
    // the test log.
    captureStreams([&] {
        distributed = distribution.execute() && distribution.getOrigin(origin) &&
                      distribution.getSpacing(spacing);
    });
    // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(distributed);
    const std::vector<float> volume = readValues(volumePath);
    const uint64_t rows = table.getNumberOfRows();
    std::vector<Column> xyz(3, Column(rows));
    // Coordinates are read by position, columns 0 to 2, while the distribution above finds them by
    // name. Tables given to this function must therefore have X, Y and Z as their first three
    // columns, in that order.
    for (uint32_t a = 0; a < 3; ++a)
        table.getColumn(static_cast<int32_t>(a), xyz[a].data(), 0, -1);
    std::vector<float> properties;
    for (uint64_t r = 0; r < rows; ++r) {
        int64_t index[3][2];
        float share[3][2];
        for (int a = 0; a < 3; ++a) {
            // Position in units of cells from the origin. With origin 0 and spacing 1, a
            // coordinate of 3.5 gives p 3.5, below 3 and f 0.5, so nodes 3 and 4 get a share of
            // 0.5 each. A coordinate exactly on a node gives f 0 and the whole share goes to the
            // lower node.
            const float p = (xyz[a][r] - origin[a]) / spacing[a];
            const float below = std::floor(p);
            const float f = p - below;
            share[a][0] = static_cast<float>(1.0 - f);
            share[a][1] = f;
            for (int s = 0; s < 2; ++s) {
                int64_t i = static_cast<int64_t>(below) + s;
                // On a periodic grid an index past one end comes back in at the other. With n 10,
                // a point at p 10 has indices 10 and 11, which become 0 and 1. A single step of n
                // is enough because points lie within the grid's extent or on its edge.
                if (periodic && i < 0)
                    i += n;
                if (periodic && i >= n)
                    i -= n;
                index[a][s] = i;
            }
        }
        // The start value goes in first and the corners follow with x changing fastest. Float
        // addition depends on order, and callers compare for exact equality, so reordering this
        // sum could break them in the last bit.
        float value = kStart;
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of the corner number choose the lower or upper node along x, y and
            // z. Corner 5, binary 101, is upper x, lower y, upper z.
            const int bx = corner & 1, by = (corner >> 1) & 1, bz = (corner >> 2) & 1;
            const int64_t i = index[0][bx], j = index[1][by], k = index[2][bz];
            // Reached only without periodic wrapping: a node outside the grid adds nothing, and
            // its weight is not shared out among the remaining nodes. Points near the upper edge
            // therefore get less than a full interpolation.
            if (i < 0 || i >= n || j < 0 || j >= n || k < 0 || k >= n)
                continue;
            const float weight = share[0][bx] * share[1][by] * share[2][bz];
            // Cells are stored with x fastest, then y, then z: with n 6, cell (1, 2, 3) is at 1 +
            // 12 + 108 = 121. Indexing from the start of the file's values picks the first column.
            value += volume[i + j * n + k * n * n] * weight;
        }
        properties.push_back(value);
    }
    return properties;
}

// Writes n rows with coordinates between 0 and 10 and masses between 0.5 and 2. The fixed seed
// makes a test repeatable on a given library, but the standard leaves the distribution's algorithm
// open, so expected values are computed from the table and not written down as constants.
void writeRandomPoints(const std::string& path, uint64_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> position(0.0f, 10.0f), mass(0.5f, 2.0f);
    Column x(n), y(n), z(n), m(n);
    for (uint64_t i = 0; i < n; ++i) {
        x[i] = position(generator);
        y[i] = position(generator);
        z[i] = position(generator);
        m[i] = mass(generator);
    }
    writeTestTable(path, {"X", "Y", "Z", "Mass"}, {x, y, z, m});
}

} // namespace

// Covers the four combinations of open or periodic grid with a Mass field or none. The output name
// is the same in each round, so later rounds also overwrite an existing prop.bin.
TEST(QSPointPropertyOp, PropertiesAreTheCicInterpolationOfTheDeposit)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 300, 3);
    for (bool periodic : {false, true}) {
        for (const char* field : {"Mass", ""}) {
            SCOPED_TRACE(std::string(field) + (periodic ? " periodic" : ""));
            ParameterMap options = {{"resolution", "6 6 6"}, {"points", "X Y Z"},
                                    {"out", dir.file("prop.bin")}};
            if (*field)
                options["field"] = field;
            if (periodic)
                options["periodic"] = "";
            const OpRun run = runProperty(dir.file("p.bin"), options);
            ASSERT_TRUE(run.result) << run.streams.err;
            EXPECT_EQ(run.streams.err, "");
            EXPECT_EQ(run.outputs, Names{dir.file("prop.bin")});
            // The header lists the value type, the number of columns, the number of rows, the byte
            // order and then the column names, one per line. Without outcol the column is called
            // __PointProperty_.
            EXPECT_EQ(readFile(dir.file("prop.bin.head")),
                      "float\n1\n300\nlittle\n__PointProperty_\n");
            EXPECT_EQ(readValues(dir.file("prop.bin")),
                      expectedProperties(dir.file("p.bin"), dir.file("ref.bin"), 6, field,
                                         periodic));
            // Nothing of the temporary volume is left.
            EXPECT_EQ(dir.entries(),
                      (Names{"p.bin", "p.bin.head", "prop.bin", "prop.bin.head", "ref.bin",
                             "ref.bin.head"}));
            // The reference volume is removed so that the next combination cannot read one left
            // over from this round.
            std::remove(dir.file("ref.bin").c_str());
            std::remove(dir.file("ref.bin.head").c_str());
        }
    }
}

// Row 0 sits on the first node, row 1 one step past the last node, and row 2 halfway between nodes
// on each axis, where the eight corners weigh 0.5 * 0.5 * 0.5 = 0.125 each.
TEST(QSPointPropertyOp, PointsOnNodesAndBeyondTheLastNode)
{
    ScratchDir dir;
    // Coordinates from 0 to 10, resolution 10: origin 0, spacing 1. The
    // point at the origin takes cell 0 exactly; the one at 10 lies beyond
    // the last node (1e-7 only) unless the grid is periodic.
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"},
                   {{0, 10, 3.5f}, {0, 10, 4.5f}, {0, 10, 5.5f}});
    ParameterMap options = {{"resolution", "10 10 10"}, {"points", "X Y Z"},
                            {"out", dir.file("prop.bin")}};
    OpRun run = runProperty(dir.file("p.bin"), options);
    ASSERT_TRUE(run.result) << run.streams.err;
    std::vector<float> values = readValues(dir.file("prop.bin"));
    const std::vector<float> expected =
        expectedProperties(dir.file("p.bin"), dir.file("ref.bin"), 10, "", false);
    const std::vector<float> volume = readValues(dir.file("ref.bin"));
    EXPECT_EQ(values, expected);
    // At the origin the fractions are 0, so corner 0 has weight 1 and the other seven add zero. At
    // coordinate 10 the lower index is already 10, outside 0 to 9, so no corner counts.
    EXPECT_EQ(values[0], kStart + volume[0]);
    EXPECT_EQ(values[1], kStart);

    run = runProperty(dir.file("p.bin"), with(options, {{"periodic", ""}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    values = readValues(dir.file("prop.bin"));
    EXPECT_EQ(values, expectedProperties(dir.file("p.bin"), dir.file("ref.bin"), 10, "", true));
    // With wrapping, the point at 10 reads cell 0 with full weight. The bound is loose on purpose
    // of showing a real contribution, since the exact value is checked just above.
    EXPECT_GT(values[1], 0.5f);
}

TEST(QSPointPropertyOp, AZeroQuantityLeavesTheStartValue)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 50, 9);
    // A constant of 0 makes the deposit zero in each cell, so the weights no longer matter and the
    // 50 rows keep the start value. An outcol of "unknown" counts as not given, hence the default
    // column name in the header.
    const OpRun run = runProperty(
        dir.file("p.bin"), {{"resolution", "4 4 4"}, {"points", "X Y Z"}, {"constant", "0"},
                            {"out", dir.file("prop.bin")}, {"outcol", "unknown"}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readValues(dir.file("prop.bin")), std::vector<float>(50, kStart));
    EXPECT_EQ(readFile(dir.file("prop.bin.head")), "float\n1\n50\nlittle\n__PointProperty_\n");
}

TEST(QSPointPropertyOp, SmallBudgetsAndFewRowsGiveTheSameValues)
{
    // 400 points, an 8^3 grid: a budget of 100 values (chunks of 100 rows,
    // a window of 100 of the 512 cells), a cap that backs the buffers off,
    // and a table with fewer rows than cells all give the values of one
    // window.
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 400, 5);
    const ParameterMap options = {{"resolution", "8 8 8"}, {"points", "X Y Z"},
                                  {"field", "Mass"}, {"periodic", ""}};
    // This run without limits is the baseline for the limited runs below, which must match it byte
    // for byte.
    OpRun run = runProperty(dir.file("p.bin"), with(options, {{"out", dir.file("a.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    run = runProperty(dir.file("p.bin"),
                      with(options, {{"out", dir.file("b.bin")}, {"memsizelimit", "0.00004"}}));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("b.bin")), readFile(dir.file("a.bin")));
    // No buffer above 1200 bytes: chunks back off to 100 rows, the window
    // to 100 cells (the distribution runs under the same cap).
    run = runProperty(dir.file("p.bin"), with(options, {{"out", dir.file("c.bin")}}), 1200);
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("c.bin")), readFile(dir.file("a.bin")));
    // Buffers that cannot be had at 100 values end the run: no output, no
    // temporary volume.
    run = runProperty(dir.file("p.bin"), with(options, {{"out", dir.file("d.bin")}}), 300);
    // 100 floats take 400 bytes, more than the cap of 300, so backing off to the smallest size
    // does not help and the run has to fail.
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_FALSE(fileExists(dir.file("d.bin")));

    // With 30 rows against 512 cells the table is the smaller side. This result is checked against
    // the independent reference, not against a.bin, which holds other points.
    writeRandomPoints(dir.file("few.bin"), 30, 5);
    run = runProperty(dir.file("few.bin"), with(options, {{"out", dir.file("few_a.bin")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readValues(dir.file("few_a.bin")),
              expectedProperties(dir.file("few.bin"), dir.file("ref.bin"), 8, "Mass", true));
    // The listing covers the runs above together, so it also shows that the failed d.bin run left
    // neither a header nor a temporary volume.
    EXPECT_EQ(dir.entries(),
              (Names{"a.bin", "a.bin.head", "b.bin", "b.bin.head", "c.bin", "c.bin.head",
                     "few.bin", "few.bin.head", "few_a.bin", "few_a.bin.head", "p.bin",
                     "p.bin.head", "ref.bin", "ref.bin.head"}));
}

TEST(QSPointPropertyOp, RefusalsAndFailedDistributionsLeaveNothingBehind)
{
    const std::string pp = "QSPointPropertyOp: ";
    // One refused run: options laid over the valid defaults used in the loop, and the complete
    // error text expected. An @ in that text stands for the scratch directory, whose path is known
    // only at run time.
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    // Where the distribution is what fails, its own message comes first and the property operation
    // then reports an invalid Origin, because it has no grid to read. The first two cases are
    // refused by the property operation itself, so only its line appears. In the plane case the
    // Flat column is 3 in both rows, which leaves no extent along z.
    const Case cases[] = {
        {"no resolution", {{"resolution", "unknown"}}, pp + "Invalid resolution is given\n"},
        {"no points", {{"points", ""}}, pp + "Invalid points is given\n"},
        {"a zero count", {{"resolution", "0 4 4"}},
         "QSPointDistributeOp: Invalid resolution is given\n" + pp + "Invalid Origin is given\n"},
        {"two counts", {{"resolution", "4 4"}},
         quarno_test::ledRefusal("QSPointDistributeOp: Invalid resolution is given",
                                 quarno_test::numberListRefusal("resolution", "4 4", "3", true)) +
             pp + "Invalid Origin is given\n"},
        {"no field column", {{"field", "Foo"}},
         "Warning: column \"Foo\" named in --field is not in the table @/p.bin; it is ignored\n"
         "Pointdistribute. Invalid field is given\n" +
             pp + "Invalid Origin is given\n"},
        {"points on one plane", {{"points", "X Y Flat"}},
         "QSPointDistributeOp: The grid spacing along z is 0: the points do not extend beyond "
         "the grid origin on that axis. Give --gridSpacing or --box. Operation aborted.\n" +
             pp + "Invalid Origin is given\n"},
        {"outcol already a column with append", {{"append", ""}, {"outcol", "Mass"}},
         "Invalid duplicate column name Mass in table.\n"
         "Error: Invalid or duplicate column name in existing table: Mass\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("p.bin"), {"X", "Y", "Z", "Mass", "Flat"},
                       {{0, 1}, {0, 1}, {0, 1}, {1, 2}, {3, 3}});
        // The listing, header and data are recorded before the run. Comparing names alone would
        // miss a refused append that had already changed the input table in place.
        const Names before = dir.entries();
        const std::string header = readFile(dir.file("p.bin.head"));
        const std::string data = readFile(dir.file("p.bin"));
        const OpRun run = runProperty(
            dir.file("p.bin"), with({{"resolution", "4 4 4"}, {"points", "X Y Z"},
                                     {"out", dir.file("prop")}},
                                    c.options));
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(readFile(dir.file("p.bin.head")), header);
        EXPECT_EQ(readFile(dir.file("p.bin")), data);
    }
}

// The input is a valid one-cell volume, so its kind is the reason for refusal. The message is
// matched exactly, including its two spaces before "volume".
TEST(QSPointPropertyOp, AVolumeInputIsRefused)
{
    ScratchDir dir;
    writeTestVolume(dir.file("v.bin"), {"X"}, {{1}}, {1, 1, 1}, {1, 1, 1});
    const OpRun run = runProperty(
        dir.file("v.bin"), {{"resolution", "2 2 2"}, {"points", "X X X"}});
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "QSPointPropertyOp: cannot be applied to  volume.\n");
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head"}));
}

// In append mode the result becomes a fifth column of the input, and the reported output is the
// input table's own path.
TEST(QSPointPropertyOp, AppendExtendsTheInputTable)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 40, 2);
    const std::string data = readFile(dir.file("p.bin"));
    // out still names the temporary volume (beside it, removed at the end).
    const OpRun run = runProperty(
        dir.file("p.bin"), {{"resolution", "4 4 4"}, {"points", "X Y Z"}, {"field", "Mass"},
                            {"append", ""}, {"outcol", "Density"}, {"out", dir.file("res")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.outputs, Names{dir.file("p.bin")});
    EXPECT_EQ(readFile(dir.file("p.bin.head")),
              "float\n5\n40\nlittle\nX\nY\nZ\nMass\nDensity\n");
    // Computing the reference after the run is sound although the table has grown: X, Y and Z are
    // still the first three columns, and Mass is found by name.
    const std::vector<float> expected =
        expectedProperties(dir.file("p.bin"), dir.file("ref.bin"), 4, "Mass", false);
    // Columns are stored one after another, so appending leaves the earlier bytes alone: 4 columns
    // of 40 floats take 640 bytes, and the new column adds 160 at the end.
    EXPECT_EQ(readFile(dir.file("p.bin")), data + floatBytes(expected));
    EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head", "ref.bin", "ref.bin.head"}));
}

TEST(QSPointPropertyOp, AppendToABigEndianTableIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{0, 1}, {0, 1}, {0, 1}});
    // Only the header is replaced, with "big" as the byte order. The data bytes stay as they were,
    // which is enough because the refusal depends on the declared order.
    quarno_test::writeFile(dir.file("p.bin.head"), "float\n3\n2\nbig\nX\nY\nZ\n");
    const OpRun run = runProperty(
        dir.file("p.bin"), {{"resolution", "2 2 2"}, {"points", "X Y Z"}, {"append", ""}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("is stored big-endian"), std::string::npos);
    EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head"}));
}

TEST(QSPointPropertyOp, OutputNames)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 20, 4);
    const ParameterMap options = {{"resolution", "2 2 2"}, {"points", "X Y Z"}};
    // A name without an extension gets .bin added, and the header name follows from that.
    OpRun run = runProperty(dir.file("p.bin"), with(options, {{"out", dir.file("res")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.outputs, Names{dir.file("res.bin")});
    EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head", "res.bin", "res.bin.head"}));
    // Without out, the name is built from the input's path, the operation's name and twelve
    // digits. The digits vary between runs, so the name is matched by pattern.
    run = runProperty(dir.file("p.bin"), options);
    ASSERT_TRUE(run.result) << run.streams.err;
    ASSERT_EQ(run.outputs.size(), 1u);
    EXPECT_TRUE(std::regex_match(run.outputs[0],
                                 std::regex(dir.file("p") + "_pointpropertyop_[0-9]{12}\\.bin")));
    // The input itself is refused as output.
    run = runProperty(dir.file("p.bin"), with(options, {{"out", dir.file("p.bin")}}));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "QSPointPropertyOp: The output " + dir.file("p.bin") +
                                   " is the input table " + dir.file("p.bin") +
                                   ". Operation aborted.\n");
}

// No rows is a valid input, unlike points lying on one plane, which are refused. The run succeeds
// and writes a header with a row count of 0 beside a data file of zero length.
TEST(QSPointPropertyOp, AnEmptyTableGivesAnEmptyColumn)
{
    ScratchDir dir;
    writeTestTable(dir.file("p.bin"), {"X", "Y", "Z"}, {{}, {}, {}});
    const OpRun run = runProperty(
        dir.file("p.bin"),
        {{"resolution", "2 2 2"}, {"points", "X Y Z"}, {"out", dir.file("prop.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("prop.bin.head")), "float\n1\n0\nlittle\n__PointProperty_\n");
    EXPECT_EQ(readFile(dir.file("prop.bin")), "");
    EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head", "prop.bin", "prop.bin.head"}));
}

TEST(QSPointPropertyOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSPointPropertyOp op;
        op.printHelp();
    });
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op pointproperty "), std::string::npos);
    EXPECT_NE(streams.out.find("\nNote:  \n"), std::string::npos);
    // Each option must start a line and be followed by a space. The space keeps a longer name from
    // standing in for a shorter one: "--outcol" does not satisfy "--out", nor "--historyfile"
    // "--history".
    for (const char* option : {"--resolution", "--points", "--field", "--constant", "--append",
                               "--out", "--periodic", "--history", "--historyfile", "--file",
                               "--outcol", "--help"})
        EXPECT_NE(streams.out.find("\n" + std::string(option) + " "), std::string::npos)
            << option;
}

TEST(QSPointPropertyOpProgram, HistoryRecordsTheTableButNotTheTemporaryVolume)
{
    ScratchDir dir;
    writeRandomPoints(dir.file("p.bin"), 20, 4);
    // The program runs with the scratch directory as its working directory, so the bare names
    // p.bin and h.xml resolve there. This is also why the output recorded in the history has no
    // directory part.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "pointproperty", "--resolution", "4", "4", "4", "--points", "X", "Y", "Z",
         "--field", "Mass", "--history", "--historyfile", "h.xml", "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_TRUE(std::regex_search(
        history, std::regex("<output value=\"p_pointpropertyop_[0-9]{12}\\.bin\" />")))
        << history;
    // The temporary volume is an inner step of the operation, so its name must not appear in the
    // history as if it were a result.
    EXPECT_EQ(history.find("tempPDOp"), std::string::npos);
    EXPECT_EQ(dir.entries().size(), 5u); // p, its header, the output and its header, h.xml

    // A zero count makes the inner distribution fail. The program has to pass that on as exit
    // status 1 with both messages, and the history must not name an output that was never
    // produced.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "pointproperty", "--resolution", "0", "4", "4", "--points", "X", "Y", "Z",
         "--history", "--historyfile", "f.xml", "--file", "p.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "QSPointDistributeOp: Invalid resolution is given\n"
                           "QSPointPropertyOp: Invalid Origin is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
