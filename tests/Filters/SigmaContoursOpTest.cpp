/*
 * Checks the filter that keeps the rows whose selected columns lie within, or with exclude
 * outside, a band of nsigma standard deviations around each column's mean. A test writes a table
 * with known statistics, runs the operation through runSigma and compares the new table's header
 * and data bytes, the progress text and the errors. Small inputs fix the selection rules and
 * messages. Larger ones compare runs in chunks with a run at the default memory limit, since the
 * statistics must not depend on how the rows are split. The last test starts the built program for
 * the default output name, the history file and the exit status.
 */
#include "QSSigmaContoursOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::captureStreams;
using quarno_test::columnBytes;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::OpRun;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// The optional third argument caps buffer allocation in bytes, and 0 leaves it unrestricted.
const RunOnTable<QSSigmaContoursOp> runSigma;

// Means 0, sigma sqrt(4 / 6) for X and Y. X is outside the one-sigma band in
// rows 0 to 3, Y in rows 0, 1, 4 and 5; Z numbers the rows.
const Names kNames = {"X", "Y", "Z"};
// The squared deviations of X and Y sum to 4 and are divided by 7 - 1 rows. Row 6 is the one row
// inside for both columns, and rows 0 and 1 are outside for both. Z has mean 3 and sigma about
// 2.16, so a band of 3 sigma holds all of its values.
const Columns kColumns = {{-1, 1, -1, 1, 0, 0, 0}, {-1, 1, 0, 0, -1, 1, 0}, {0, 1, 2, 3, 4, 5, 6}};

} // namespace

TEST(QSSigmaContoursOp, RowsInsideOrOutsideTheBand)
{
    // values holds the expected output column by column, in the order of columns.
    struct Case {
        const char* name;
        ParameterMap parameters;
        Names columns;
        Columns values;
    };
    // A row must pass in all tested columns, so exclude does not give the complement: rows 2 to 5
    // are outside for one of X and Y and inside for the other, and appear in neither result.
    // allcolumns adds Z to what is stored but not to what is tested, and Z then shows that rows 0
    // and 1 were kept.
    const Case cases[] = {
        {"every selected column inside", {{"field", "X Y"}}, {"X", "Y"}, {{0}, {0}}},
        {"every selected column outside",
         {{"field", "X Y"}, {"exclude", ""}},
         {"X", "Y"},
         {{-1, 1}, {-1, 1}}},
        {"one column", {{"field", "X"}}, {"X"}, {{0, 0, 0}}},
        {"selection order kept",
         {{"field", "Y X"}, {"exclude", ""}},
         {"Y", "X"},
         {{-1, 1}, {-1, 1}}},
        {"all columns stored",
         {{"field", "X Y"}, {"exclude", ""}, {"allcolumns", ""}},
         kNames,
         {{-1, 1}, {-1, 1}, {0, 1}}},
        {"no field: every column tested", {{"nsigma", "3"}}, kNames, kColumns},
        {"a column selected twice is stored once", {{"field", "X X"}}, {"X"}, {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, kColumns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("s");
        const OpRun run = runSigma(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, "");
        // The name was given as "s", and .bin is added to it before it is reported.
        EXPECT_EQ(run.outputs, Names{dir.file("s.bin")});
        EXPECT_EQ(readFile(dir.file("s.bin.head")), plainHeader(c.columns, c.values[0].size()));
        EXPECT_EQ(readFile(dir.file("s.bin")), columnBytes(c.values));
    }
}

TEST(QSSigmaContoursOp, ProgressReport)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    const OpRun run =
        runSigma(dir.file("t.bin"), {{"field", "X Y"}, {"exclude", ""}, {"out", dir.file("s")}});
    ASSERT_TRUE(run.result);
    // The rules of stars in the banner are 63 characters long.
    const std::string stars(63, '*');
    // Sigma is sqrt(4 / 6) rounded to a float and shown with 9 significant digits, hence
    // 0.816496611 and not the double's 0.816496581. The two selected events are rows 0 and 1. The
    // text is compared whole, so the order of the steps is fixed as well.
    EXPECT_EQ(run.streams.out,
              "No nsigma value is given...using default value (1 sigma)\n"
              "COL NAME= X ==> Id=0\n"
              "COL NAME= Y ==> Id=1\n" +
                  stars + "\n*******     PARAMETERS                  ***********************\n" +
                  stars +
                  "\nNumber of sigma ==> 1\n"
                  "Number of selected columns ==> 2\n"
                  "                      col Id 0 ==> X\n"
                  "                      col Id 1 ==> Y\n"
                  "Number of stored columns ==> 2\n"
                  "New table stored in file ==> " +
                  dir.file("s.bin") + "\n" + stars +
                  "\n*** Calculate mean ***\n"
                  "*** Calculate sigma ***\n"
                  "\n"
                  "variable X MEAN= 0  SIGMA=0.816496611\n"
                  "variable Y MEAN= 0  SIGMA=0.816496611\n"
                  "\n"
                  "*** Selecting events ***\n"
                  "Number of selected events ==> 2\n"
                  "*** Storing events in new table ***\n");
    // The precision of the stream is not left changed.
    EXPECT_EQ(std::cout.precision(), 6);
}

TEST(QSSigmaContoursOp, BandEdgesNaNAndOneRow)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        ParameterMap parameters;
        std::vector<float> kept; // empty: no table
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With half a sigma the band runs from 1 to 3 and holds just the 2. One row gives sigma 0 / 0,
    // and a NaN in the column makes its mean and sigma NaN too. Comparisons with NaN are false, so
    // no row counts as outside, and 1 and 2 are kept along with the NaN. Rewriting the test as "is
    // inside" would turn these cases around.
    const Case cases[] = {
        // Mean 2, sigma 2: 0 and 4 lie exactly on the band's edges.
        {"edges are inside", {0, 2, 4}, {}, {0, 2, 4}},
        {"edges are not outside", {0, 2, 4}, {{"exclude", ""}}, {}},
        {"half a sigma", {0, 2, 4}, {{"nsigma", "0.5"}}, {2}},
        {"half a sigma, outside", {0, 2, 4}, {{"nsigma", "0.5"}, {"exclude", ""}}, {0, 4}},
        {"one row: sigma is not a number, the row is inside", {7}, {}, {7}},
        {"a value that is not a number is inside", {nan, 1, 2}, {}, {nan, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"V"}, {c.values});
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("s.bin");
        const OpRun run = runSigma(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        // The output name is reported even when no row passes and no file is written, so a listed
        // output does not prove that the file exists.
        EXPECT_EQ(run.outputs, Names{dir.file("s.bin")});
        // The newline is part of the search text, so a longer number that begins with the expected
        // count does not match.
        EXPECT_NE(run.streams.out.find("Number of selected events ==> " +
                                       std::to_string(c.kept.size()) + "\n"),
                  std::string::npos);
        // Selecting nothing is a success: the run ends before the storing step and creates neither
        // the data file nor its header.
        if (c.kept.empty()) {
            EXPECT_FALSE(fileExists(dir.file("s.bin")));
            EXPECT_FALSE(fileExists(dir.file("s.bin.head")));
            EXPECT_EQ(run.streams.out.find("Storing"), std::string::npos);
        } else {
            EXPECT_EQ(readFile(dir.file("s.bin.head")), plainHeader({"V"}, c.kept.size()));
            EXPECT_EQ(readFile(dir.file("s.bin")), floatBytes(c.kept));
        }
    }
}

TEST(QSSigmaContoursOp, OptionChecks)
{
    // err is the complete error text. It can be filled while result is true, because some problems
    // are reported without stopping the run.
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string err;
        bool result;
    };
    // Names are case sensitive, so "x y" finds neither X nor Y. An unknown name is reported and
    // skipped as long as another one resolves, and the run fails when none does. Text that is no
    // number gets the message for non-positive values with the reason added, while an empty or
    // missing value has a message of its own.
    const Case cases[] = {
        {"nsigma 0",
         {{"nsigma", "0"}},
         "QSSigmaContoursOp:: Negative or zero nsigma given...insert positive values!\n",
         false},
        {"nsigma -1",
         {{"nsigma", "-1"}},
         "QSSigmaContoursOp:: Negative or zero nsigma given...insert positive values!\n",
         false},
        {"nsigma no number",
         {{"nsigma", "wide"}},
         "QSSigmaContoursOp:: Negative or zero nsigma given...insert positive values! (Invalid "
         "value \"wide\" of option --nsigma: a decimal number within the float range is "
         "expected)\n",
         false},
        {"nsigma without a value",
         {{"nsigma", "unknown"}},
         "QSSigmaContoursOp:: No sigma value is given\n",
         false},
        {"nsigma empty", {{"nsigma", ""}}, "QSSigmaContoursOp:: No sigma value is given\n", false},
        {"field without a value",
         {{"field", "unknown"}},
         "QSSigmaContoursOp:: No field is given\n",
         false},
        {"no field name resolves",
         {{"field", "x y"}},
         "Invalid field namex\nInvalid field namey\nNo valid field names are given\n",
         false},
        {"an unknown name is skipped", {{"field", "X nope Y"}}, "Invalid field namenope\n", true},
        {"a trailing blank gives an empty name", {{"field", "X "}}, "Invalid field name\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, kColumns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("s.bin");
        const OpRun run = runSigma(dir.file("t.bin"), parameters);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.streams.err, c.err);
        if (!c.result) {
            EXPECT_TRUE(run.outputs.empty());
            // The directory holds just the input table and its header, so a refused run created
            // nothing.
            EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
        }
    }
}

TEST(QSSigmaContoursOp, OutputNamesAndVolumes)
{
    ScratchDir dir;
    // The mean is 12.5 and sigma is sqrt(8750 / 7), about 35.4. The band from about -22.9 to 47.9
    // keeps the seven zeros and drops the 100.
    const std::vector<float> values = {0, 0, 0, 0, 0, 0, 0, 100};
    writeTestVolume(dir.file("v.bin"), {"rho"}, {values}, {2, 2, 2}, {1, 1, 1});

    // A volume gives a plain table of the passing cells.
    const OpRun plain = runSigma(dir.file("v.bin"), {{"out", dir.file("result")}});
    ASSERT_TRUE(plain.result);
    EXPECT_EQ(plain.outputs, Names{dir.file("result.bin")});
    // Seven passing cells no longer fill a 2 x 2 x 2 grid, so the header must be that of a plain
    // table.
    EXPECT_EQ(readFile(dir.file("result.bin.head")), plainHeader({"rho"}, 7));
    EXPECT_EQ(readFile(dir.file("result.bin")), floatBytes(std::vector<float>(7, 0)));

    // This name is used as given, without a further .bin, and the header's name is formed by
    // adding .head to it.
    const OpRun binary = runSigma(dir.file("v.bin"), {{"out", dir.file("res.binary")}});
    ASSERT_TRUE(binary.result);
    EXPECT_EQ(binary.outputs, Names{dir.file("res.binary")});
    EXPECT_TRUE(fileExists(dir.file("res.binary.head")));

    // An old, longer file of the output's name leaves no bytes behind.
    writeFile(dir.file("old.bin"), std::string(1000, 'x'));
    // The new data is 7 floats, or 28 bytes. Writing over the start of the old file without
    // shortening it would leave 972 bytes of x behind.
    ASSERT_TRUE(runSigma(dir.file("v.bin"), {{"out", dir.file("old.bin")}}).result);
    EXPECT_EQ(readFile(dir.file("old.bin")), floatBytes(std::vector<float>(7, 0)));

    // "v" becomes v.bin, so the check against the input has to use the completed name, not the
    // option as typed.
    const OpRun onInput = runSigma(dir.file("v.bin"), {{"out", dir.file("v")}});
    EXPECT_FALSE(onInput.result);
    EXPECT_NE(onInput.streams.err.find("The output " + dir.file("v.bin") + " is the input table"),
              std::string::npos);
    EXPECT_TRUE(onInput.outputs.empty());
    EXPECT_EQ(readFile(dir.file("v.bin")), floatBytes(values));
}

TEST(QSSigmaContoursOp, SumsOfAnOffsetColumnKeepFullPrecision)
{
    // 30000 rows of 1e5 - 1, 1e5, 1e5 + 1: mean 1e5, sigma sqrt(20000 / 29999).
    // A float32 running sum over the whole column drifts to a mean near
    // 100018 and a sigma near 18, which keeps two rows in three; a float32
    // sum of the 250-row chunk sums prints a mean of 99999.8359.
    const uint64_t rows = 30000;
    const float centre = 100000;
    std::vector<float> values(rows);
    // Adjacent floats near 1e5 are less than 0.01 apart, so these whole numbers are stored exactly
    // and any error comes from the summing.
    for (uint64_t r = 0; r < rows; ++r)
        values[r] = centre + static_cast<float>(r % 3) - 1;
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"V"}, {values});
    // Ten thousand rows lie 1 below the mean and ten thousand 1 above, which gives the sum of
    // 20000. The result is narrowed to float before printing, as in the progress report, so that
    // the 9 digits agree.
    const float sigma = static_cast<float>(std::sqrt(20000.0 / 29999.0));
    std::ostringstream line;
    line.precision(9);
    line << "variable V MEAN= " << centre << "  SIGMA=" << sigma << "\n";

    // The empty string runs without the option. With one column, a budget of 250 values makes 120
    // chunks, whose partial sums must add up to the same mean and sigma.
    for (const char* memsizelimit : {"", "0.0001"}) {
        SCOPED_TRACE(*memsizelimit ? "chunks of 250 rows" : "one chunk");
        ParameterMap parameters = {{"out", dir.file("s.bin")}};
        if (*memsizelimit)
            parameters["memsizelimit"] = memsizelimit;
        const OpRun run = runSigma(dir.file("t.bin"), parameters);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_NE(run.streams.out.find(line.str()), std::string::npos) << run.streams.out;
        // One sigma is about 0.816, so the rows one unit away drop out and a third of the table is
        // left, 10000 rows of the centre value.
        EXPECT_EQ(readFile(dir.file("s.bin.head")), plainHeader({"V"}, rows / 3));
        // Comparing inside EXPECT_TRUE keeps a failure from printing 40000 bytes of binary data.
        EXPECT_TRUE(readFile(dir.file("s.bin")) ==
                    floatBytes(std::vector<float>(rows / 3, centre)));
    }
}

TEST(QSSigmaContoursOp, ChunksAndBackOffGiveTheSameTable)
{
    ScratchDir dir;
    // Not a multiple of the chunk sizes: chunks of 83 rows leave a last one of 48, and chunks of
    // 10011 leave one of 9989.
    const uint64_t rows = 30011;
    Columns columns(3, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        columns[0][r] = std::sin(static_cast<float>(r) * 0.7f);
        columns[1][r] = std::cos(static_cast<float>(r) * 0.3f) * 5;
        columns[2][r] = static_cast<float>(r);
    }
    // Whole runs of passing and failing rows, so that some chunks keep all
    // their rows and others none.
    for (uint64_t r = 5000; r < 6000; ++r)
        columns[0][r] = columns[1][r] = 0;
    // The value 40 lies far above the band of A and fails 500 rows in a row, enough to cover
    // several chunks of 83 completely. It also widens sigma of A to about 5.2, so the sine values
    // pass and B decides the remaining rows.
    for (uint64_t r = 9000; r < 9500; ++r)
        columns[0][r] = 40;
    writeTestTable(dir.file("t.bin"), {"A", "B", "R"}, columns);

    // memsizelimit 0.0001: 250 values, 83 rows per chunk for three buffers;
    // the cap (rowList first) refuses 30011 and 20011 rows and grants 10011.
    struct Case {
        const char* name;
        ParameterMap extra;
        std::size_t allocationCap;
    };
    // The first case shrinks the chunk through the memory option, the second through refused
    // allocations, so both ways of choosing a chunk size are covered.
    const Case cases[] = {
        {"small chunks", {{"memsizelimit", "0.0001"}}, 0},
        {"back-off to the floor", {}, 120000},
    };
    for (const bool allColumns : {false, true}) {
        ParameterMap parameters = {{"field", "A B"}, {"nsigma", "0.8"}};
        if (allColumns)
            parameters["allcolumns"] = "";
        parameters["out"] = dir.file("whole.bin");
        // The reference runs without a memory option or a cap. It is written again in the second
        // pass, so it has the same column selection as the chunked runs compared with it.
        const OpRun whole = runSigma(dir.file("t.bin"), parameters);
        ASSERT_TRUE(whole.result);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (allColumns ? ", all columns" : ""));
            ParameterMap chunked = parameters;
            chunked.insert(c.extra.begin(), c.extra.end());
            // Replaces the copied name, so that the chunked run does not write over the reference.
            chunked["out"] = dir.file("chunked.bin");
            const OpRun run = runSigma(dir.file("t.bin"), chunked, c.allocationCap);
            ASSERT_TRUE(run.result) << run.streams.err;
            EXPECT_EQ(readFile(dir.file("chunked.bin.head")), readFile(dir.file("whole.bin.head")));
            EXPECT_TRUE(readFile(dir.file("chunked.bin")) == readFile(dir.file("whole.bin")));
        }
    }
    // whole.bin now comes from the pass with allcolumns. Its header starts with the type and then
    // the column count, and 3 confirms that R was stored besides A and B.
    EXPECT_EQ(readFile(dir.file("whole.bin.head")).substr(0, 8), "float\n3\n");

    // A cap of 1000 bytes is too little even for the smallest chunk the back-off tries, so the run
    // gives up instead of going on to smaller ones.
    const OpRun refused =
        runSigma(dir.file("t.bin"), {{"field", "A"}, {"out", dir.file("r.bin")}}, 1000);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "Invalid allocation\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_FALSE(fileExists(dir.file("r.bin")));
}

TEST(QSSigmaContoursOp, AFailedReadLeavesNothing)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // Seven rows of three floats take 84 bytes. After the cut to 40 the header still promises 7
    // rows, so the read fails once the run is under way.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 40));
    const OpRun run = runSigma(dir.file("t.bin"), {{"out", dir.file("s.bin")}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file " + dir.file("t.bin")),
              std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSSigmaContoursOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSigmaContoursOp op;
        op.printHelp();
    });
    // The text is compared exactly up to the example. Of what follows, just the closing lines are
    // checked below.
    EXPECT_EQ(streams.out.substr(0, streams.out.find("Example")),
              "Create a new data table, where selected columns have values within (or outside) N "
              "sigma contours. NOTE: this filter can be executed only for columns that have a "
              "Gaussian distribution\n\n"
              "Usage: QuarnoFilters --op sigmacontours [--nsigma nOfSigma] [--field column_list] "
              "[--allcolumns] [--out filename_out.bin] [--history] [--historyfile filename.xml] "
              "[--help] [--file] filename.bin\n");
    EXPECT_NE(
        streams.out.find("\n      --file. Input filename\n      --help produce this output \n"),
        std::string::npos);
}

TEST(QSSigmaContoursOpProgram, DefaultNameAndHistory)
{
    // The table and the working directory are kept apart to show where a default output goes: into
    // the working directory, not beside the input.
    ScratchDir dir, work;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // --out has no value here, and the filter then uses its own default name rather than a file
    // called unknown.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "sigmacontours", "--field", "X", "Y", "--exclude", "--out", "--history",
         "--historyfile", "h.xml", "--file", dir.file("t.bin")},
        work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(work.file("QSSigmaContoursOp.bin.head")), plainHeader({"X", "Y"}, 2));
    // The data file stores the columns one after the other: -1 and 1 of X, then -1 and 1 of Y.
    EXPECT_EQ(readFile(work.file("QSSigmaContoursOp.bin")), floatBytes({-1, 1, -1, 1}));
    EXPECT_NE(readFile(work.file("h.xml")).find("<output value=\"QSSigmaContoursOp.bin\" />"),
              std::string::npos);

    // The leading minus sign must not make -2 look like another option. It arrives as the value of
    // nsigma and is refused there.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "sigmacontours", "--nsigma", "-2", "--file", dir.file("t.bin")}, work.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "QSSigmaContoursOp:: Negative or zero nsigma given...insert positive values!\n");
}
