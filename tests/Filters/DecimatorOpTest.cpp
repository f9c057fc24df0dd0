/*
 * Runs the decimation operation on small generated tables and compares the files it writes byte
 * for byte with the rows that should survive. Most tests take the same path: a fresh scratch
 * directory, a table whose cells encode their own row and column, one run through `runDecimator`,
 * then checks of result, error text, output list, header and data. The last test starts the built
 * program instead, to cover the command line, the exit status and the history file. Failing runs
 * must also leave the directory as it was.
 */
#include "QSDecimatorTableOp.h"

#include <gtest/gtest.h>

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
using quarno_test::budgetFor;
using quarno_test::captureStreams;
using quarno_test::cellBytes;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<uint64_t>;

// Takes the table path, the parameters and an optional cap on allocations, and returns the result,
// the output names and the captured streams together. It holds nothing a test changes, so all
// tests share it.
const RunOnTable<QSDecimatorTableOp> runDecimator;

// Rows 0, step, 2 step, ... of every chunk of chunkRows rows.
Rows keptRows(uint64_t rows, uint64_t chunkRows, uint64_t step)
{
    // The step is skip + 1, and counting restarts at the first row of a chunk, so the gap across a
    // boundary can be shorter than the step. keptRows(250, 100, 7) gives 0, 7, ..., 98, then 100,
    // 107, ..., 198, then 200, ..., 249: 38 rows, where a single chunk would give 36.
    Rows kept;
    for (uint64_t first = 0; first < rows; first += chunkRows)
        for (uint64_t r = first; r < rows && r < first + chunkRows; r += step)
            kept.push_back(r);
    return kept;
}

// The position of a name is its column number in the expected bytes, so a change of order here
// changes what the column tests mean.
const Names kNames = {"X", "Y", "Z"};

} // namespace

TEST(QSDecimatorTableOp, KeepsEveryStepRowOfEachChunk)
{
    // memsizelimit 0.00012 is a budget of about 300 values: chunks of about
    // 100 rows of 3 columns.
    const uint64_t chunk = budgetFor("0.00012") / 3;
    // A cap of 0 is given by the cases that are not about allocation. The expected rows are kept
    // apart from the parameters, so the header count and the data are both derived from one list.
    struct Case {
        const char* name;
        uint64_t rows;
        ParameterMap parameters;
        std::size_t cap;
        Rows expected;
        std::string err;
        std::string outName;
    };
    // A skip below 1 counts as 1, so the smallest step is 2. A perc becomes the step 100 / perc, 4
    // for 25, but again at least 2, which is why 80 and 99 still drop every other row. The perc
    // text ends up in the default file name even when skip decides the rows. In the back-off case
    // a column of 250 floats needs 1000 bytes, one more than the cap of 999, while 100 floats need
    // 400.
    const Case cases[] = {
        {"skip 2", 10, {{"skip", "2"}}, 0, {0, 3, 6, 9}, "", "t_samp_.bin"},
        {"skip 0 is 1", 7, {{"skip", "0"}}, 0, {0, 2, 4, 6}, "", "t_samp_.bin"},
        {"negative skip is 1", 7, {{"skip", "-4"}}, 0, {0, 2, 4, 6}, "", "t_samp_.bin"},
        {"skip beyond the chunk", 250, {{"skip", "500"}, {"memsizelimit", "0.00012"}}, 0,
         keptRows(250, chunk, 501), "", "t_samp_.bin"},
        {"small chunks", 250, {{"skip", "6"}, {"memsizelimit", "0.00012"}}, 0,
         keptRows(250, chunk, 7), "", "t_samp_.bin"},
        {"allocation back-off to 100 rows", 250, {{"skip", "6"}}, 999, keptRows(250, 100, 7), "",
         "t_samp_.bin"},
        {"perc 25", 20, {{"perc", "25"}}, 0, keptRows(20, 20, 4), "Obsolete option perc used\n",
         "t_samp_25.bin"},
        {"perc 80", 9, {{"perc", "80"}}, 0, {0, 2, 4, 6, 8}, "Obsolete option perc used\n",
         "t_samp_80.bin"},
        {"perc 99", 9, {{"perc", "99"}}, 0, {0, 2, 4, 6, 8},
         "Obsolete option perc used\nForced perc=95.0\n", "t_samp_99.bin"},
        {"skip wins over perc", 10, {{"skip", "4"}, {"perc", "50"}}, 0, {0, 5}, "",
         "t_samp_50.bin"},
        {"perc taken when skip has no value", 10, {{"skip", "unknown"}, {"perc", "50"}}, 0,
         {0, 2, 4, 6, 8}, "Obsolete option perc used\n", "t_samp_50.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(c.rows, 3));
        const OpRun run = runDecimator(dir.file("t.bin"), c.parameters, c.cap);
        EXPECT_TRUE(run.result);
        // The error text is not compared when memsizelimit is set, so the empty string in those
        // cases says nothing about what they print.
        if (!c.parameters.count("memsizelimit")) {
            EXPECT_EQ(run.streams.err, c.err);
        }
        // No out option is passed here, so the name is the operation's own default, placed beside
        // the input table.
        const std::string out = dir.file(c.outName);
        EXPECT_EQ(run.outputs, Names{out});
        EXPECT_EQ(readFile(out + ".head"), plainHeader(kNames, c.expected.size()));
        EXPECT_EQ(readFile(out), cellBytes(c.expected, {0, 1, 2}));
    }
}

TEST(QSDecimatorTableOp, ColumnsComeInInputOrder)
{
    struct Case {
        const char* list;
        std::vector<uint32_t> columns;
    };
    // A list picks columns but does not order or repeat them: "Z X" gives X then Z, and "Y Y nope"
    // gives Y once and drops the name the table lacks. The value "unknown" counts as no list,
    // hence all columns. A list without one valid name still succeeds, with no columns.
    const Case cases[] = {{"Z X", {0, 2}}, {"Y Y nope", {1}}, {"unknown", {0, 1, 2}}, {"Q", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 3));
        // field is not read by this operation.
        const OpRun run = runDecimator(dir.file("t.bin"), {{"skip", "1"},
                                                           {"list", c.list},
                                                           {"field", "Y"},
                                                           {"iseed", "5"},
                                                           {"out", dir.file("o")}});
        EXPECT_TRUE(run.result);
        Names names;
        for (uint32_t col : c.columns)
            names.push_back(kNames[col]);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(names, 5));
        // For the list "Q" the expected bytes are empty, so the existence of the data file is
        // asserted separately from its content.
        EXPECT_TRUE(fileExists(dir.file("o.bin")));
        EXPECT_EQ(readFile(dir.file("o.bin")), cellBytes({0, 2, 4, 6, 8}, c.columns));
    }
}

TEST(QSDecimatorTableOp, EmptyAndVolumeInputs)
{
    ScratchDir dir;
    // One column without rows: the run must succeed and still write a header with count 0 and an
    // empty data file.
    writeTestTable(dir.file("e.bin"), {"A"}, {{}});
    const OpRun empty = runDecimator(dir.file("e.bin"), {{"skip", "3"}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("e_samp_.bin.head")), plainHeader({"A"}, 0));
    EXPECT_TRUE(fileExists(dir.file("e_samp_.bin")));
    EXPECT_EQ(readFile(dir.file("e_samp_.bin")), "");

    // A 2 x 2 x 2 volume is decimated as a plain sequence of 8 cells. Step 3 keeps 0, 3 and 6, and
    // the result is described by the same header as a table, since the kept rows no longer fill a
    // grid.
    writeTestVolume(dir.file("v.bin"), {"rho"}, columnsOf(8, 1), {2, 2, 2}, {1, 1, 1});
    const OpRun run = runDecimator(dir.file("v.bin"), {{"skip", "2"}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("v_samp_.bin.head")), plainHeader({"rho"}, 3));
    EXPECT_EQ(readFile(dir.file("v_samp_.bin")), cellBytes({0, 3, 6}, {0}));
}

TEST(QSDecimatorTableOp, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::size_t cap;
        std::string message;
    };
    // The largest accepted skip is 2147483646, because the step is one more and must fit in a
    // signed 32-bit number. A negative perc is reported as perc 0. The cap of 396 is 4 bytes short
    // of one column of 100 floats, so even the smaller buffer of the back-off case cannot be had.
    const Case cases[] = {
        {"no skip and no perc", {}, 0, "qsdecimartorableop: No skip value is given\n"},
        {"skip and perc without value", {{"skip", ""}, {"perc", "unknown"}}, 0,
         "qsdecimartorableop: No skip value is given\n"},
        {"step beyond 32 bits", {{"skip", "2147483647"}}, 0,
         "qsdecimartorableop: skip 2147483647 is too large: at most 2147483646 rows can be "
         "skipped. Operation aborted.\n"},
        {"skip beyond 32 bits", {{"skip", "99999999999"}}, 0,
         "Invalid value \"99999999999\" of option --skip: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"skip that is no number", {{"skip", "ten"}}, 0,
         "Invalid value \"ten\" of option --skip: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"perc 0", {{"perc", "0"}}, 0,
         "Obsolete option perc used\nqsdecimartorableop: perc 0 keeps no row. Operation "
         "aborted.\n"},
        {"negative perc", {{"perc", "-3"}}, 0, "qsdecimartorableop: perc 0 keeps no row."},
        {"perc too small", {{"perc", "1e-9"}}, 0, "qsdecimartorableop: perc 1e-09 is too small"},
        {"no buffer at 100 rows", {{"skip", "1"}}, 396,
         "Failed fArray allocation. Select Field terminated\n"},
        {"output is the input", {{"skip", "1"}, {"out", "t.bin"}}, 0,
         "qsdecimartorableop: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(300, 3));
        ParameterMap parameters = c.parameters;
        // The right side is evaluated before the left in C++17, so `count` sees the map before
        // `operator[]` on the left inserts "out". A name from the table is thus moved into the
        // scratch directory, and "t.bin" becomes the input itself.
        parameters["out"] = dir.file(parameters.count("out") ? parameters["out"] : "o.bin");
        const OpRun run = runDecimator(dir.file("t.bin"), parameters, c.cap);
        EXPECT_FALSE(run.result);
        // Searched as a part of the text, because some cases give only the beginning of their
        // message.
        EXPECT_NE(run.streams.err.find(c.message), std::string::npos) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSDecimatorTableOp, ReadFailureRemovesTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(100, 3));
    // The full data is 100 rows x 3 columns x 4 bytes = 1200 bytes, stored column after column.
    // Cutting it to 700 leaves X whole and Y with 75 values, while the header still announces 100
    // rows, so the failure comes from reading and not from checking the options.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 700));
    const OpRun run =
        runDecimator(dir.file("t.bin"), {{"skip", "1"}, {"out", dir.file("o.bin")}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file"), std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSDecimatorTableOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSDecimatorTableOp op;
        op.printHelp();
    });
    // The whole text is compared, double spaces and trailing blanks included, so a change to the
    // help has to be made here as well.
    EXPECT_EQ(streams.out,
              "Create a decimator subset from the original data table.\n\n"
              "Usage: QuarnoFilters --op decimator --skip step [--list parameters] [--iseed "
              "iseed] [--out filename_out.bin]  [--history] [--historyfile filename.xml] "
              "[--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op decimator --skip 5 --iseed 1 --out filename_out.bin "
              "--file inputFile.bin\n"
              "Note: \n"
              "--skip An integer that represent the number of elements to skip\n"
              "--perc OBSOLETE: Percentage (from 0.0 to 50.0) of the input file obtained in the "
              "output file.\n"
              "--list Valid columns names of the input table. Default: all columns are "
              "included\n"
              "--iseed Specify the seed for the random generation. Default value 0.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--out Output table filename. Default name is given.\n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
}

TEST(QSDecimatorTableOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(12, 3));
    // The scratch directory is the working directory of the program, so relative names work and
    // the history records "d.bin" as a relative name with the extension added.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "decimator", "--history", "--historyfile", "h.xml", "--skip", "3", "--list", "Y",
         "--out", "d", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("d.bin")), cellBytes({0, 4, 8}, {1}));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"d.bin\" />"), std::string::npos) << history;

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "decimator", "--history", "--historyfile", "f.xml", "--perc", "0", "--out", "e",
         "--file", "t.bin"},
        dir.path());
    // A refused operation must reach the shell as status 1, and its history must not name an
    // output that was not written.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("qsdecimartorableop: perc 0 keeps no row."), std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("e.bin")));
}
