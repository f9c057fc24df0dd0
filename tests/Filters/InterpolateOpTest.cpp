/*
 * Runs the interpolate operation on small tables and checks the tables, headers, list file and
 * error text that come out. A typical test writes a start and an end table into its own scratch
 * directory, passes an option map through the shared runner, then reads back the files named in
 * the returned outputs. Tests that depend on relative names or on the history file start the built
 * program instead, with the scratch directory as its working directory. Where a run must leave
 * nothing behind, the directory is listed after the inputs are written and compared with a second
 * listing after the run.
 */
#include "QSInterpolateOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
using quarno_test::RunOnNamedTables;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::directoryEntries;
using quarno_test::fileExists;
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

// Takes the option map and, as an optional second argument, a cap in bytes on allocations, which
// the chunk test uses. The result flag, the captured streams and the output names come back
// together in one OpRun.
const RunOnNamedTables<QSInterpolateOp> runInterpolate;

// The one list file in dir, or "" when there is none.
std::string listFileIn(const ScratchDir& dir)
{
    std::string found;
    // The name ends in 14 digits that a test can't predict, so the file is found by pattern. With
    // several matches the last entry wins, so a test that must prove there is exactly one has to
    // count the matches itself.
    for (const std::string& name : dir.entries())
        if (std::regex_match(name, std::regex("QSInterpolatefilelist_[0-9]{14}\\.txt")))
            found = dir.file(name);
    return found;
}

// Start and end tables a.bin and b.bin of one column X.
void writePair(const ScratchDir& dir, const Column& start, const Column& end)
{
    // One value is one row, so start and end need the same length unless a test wants the row
    // check to refuse them.
    writeTestTable(dir.file("a.bin"), {"X"}, {start});
    writeTestTable(dir.file("b.bin"), {"X"}, {end});
}

} // namespace

// With numbin 5 the way is cut into five steps and the four inner points are written. Row 0 goes
// from 0 to 10 in steps of 2, giving 2, 4, 6, 8, and row 1 runs the other way. The start and end
// tables themselves are not repeated as outputs.
TEST(QSInterpolateOp, StepsFromStartToEnd)
{
    ScratchDir dir;
    writePair(dir, {0, 10}, {10, 0});
    // The input names are given without .bin here and with it in NumberOfSteps, so both spellings
    // are accepted.
    const OpRun run = runInterpolate(
        {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "5"},
         {"out", dir.file("seq")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.streams.err, "");
    Names names;
    std::string listing;
    const float expected[4][2] = {{2, 8}, {4, 6}, {6, 4}, {8, 2}};
    for (int t = 0; t < 4; ++t) {
        // Without a start option the numbers begin at 1, hence t + 1.
        const std::string name = dir.file("seq_000000" + std::to_string(t + 1) + ".bin");
        names.push_back(name);
        listing += name + "\n";
        EXPECT_EQ(readValues(name), (std::vector<float>{expected[t][0], expected[t][1]}));
        // The header holds the value type, the number of columns, the number of rows, the byte
        // order and then one column name per line.
        EXPECT_EQ(readFile(name + ".head"), "float\n1\n2\nlittle\nX\n");
    }
    EXPECT_EQ(run.outputs, names);
    const std::string list = listFileIn(dir);
    ASSERT_NE(list, "");
    // The list file must hold the same names as the outputs, in the same order, with a line end
    // after the last one too.
    EXPECT_EQ(readFile(list), listing);
}

// A numbin of n gives n - 1 tables. When it is absent, zero or negative, 10 steps are used, which
// gives the 9 tables expected in the first three cases.
TEST(QSInterpolateOp, NumberOfSteps)
{
    struct Case {
        const char* name;
        ParameterMap options;
        std::size_t tables;
    };
    const Case cases[] = {
        {"absent", {}, 9},
        {"zero", {{"numbin", "0"}}, 9},
        {"negative", {{"numbin", "-3"}}, 9},
        {"two", {{"numbin", "2"}}, 1},
        {"one", {{"numbin", "1"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writePair(dir, {0}, {10});
        const OpRun run = runInterpolate(with(
            {{"infiles", dir.file("a.bin") + " " + dir.file("b.bin")}, {"out", dir.file("s")}},
            c.options));
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.outputs.size(), c.tables);
        // The 4 are the two input tables with their .head files. Each output adds a table and a
        // header, and the list file adds one more, so numbin 2 leaves 4 + 2 + 1 = 7 entries.
        EXPECT_EQ(dir.entries().size(), 4 + 2 * c.tables + 1);
        const std::string list = listFileIn(dir);
        // With numbin 1 there is no inner point and no table, yet the run succeeds and still
        // writes a list file, which is then empty.
        ASSERT_NE(list, "");
        const std::string listing = readFile(list);
        EXPECT_EQ(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')),
                  c.tables);
    }
}

TEST(QSInterpolateOp, PeriodicValuesTakeTheShorterWayRound)
{
    // The ranges over both tables span 0 to 10 (half range 5).
    struct Case {
        const char* name;
        bool periodic;
        const char* numbin;
        std::vector<std::vector<float>> tables; // per output table, per row
    };
    // Row 0 goes from 1 to 9, a distance of 8, so the way round through 0 is shorter: it moves by
    // -2 in total, or -0.5 per step at numbin 4. Row 1 is its mirror image. Row 2 is exactly half
    // the range apart and goes the direct way. Row 3 joins the two ends of the range, which are
    // the same point in periodic mode, so it stays at 0.
    const Column start = {1, 9, 2, 0}, end = {9, 1, 7, 10};
    // At numbin 5 row 0 moves by -0.4 per step: 0.6, 0.2, then -0.2 and -0.6, which get the range
    // of 10 added and become 9.8 and 9.4. Without periodic the same pair moves by 8 / 4 = 2 per
    // step.
    const Case cases[] = {
        {"periodic, numbin 4", true, "4",
         {{0.5f, 9.5f, 3.25f, 0}, {0, 10, 4.5f, 0}, {9.5f, 0.5f, 5.75f, 0}}},
        {"periodic, numbin 5", true, "5",
         {{0.6f, 9.4f, 3, 0}, {0.2f, 9.8f, 4, 0}, {9.8f, 0.2f, 5, 0}, {9.4f, 0.6f, 6, 0}}},
        {"direct, numbin 4", false, "4", {{3, 7, 3.25f, 2.5f}, {5, 5, 4.5f, 5}, {7, 3, 5.75f, 7.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writePair(dir, start, end);
        ParameterMap options = {{"infiles", dir.file("a") + " " + dir.file("b")},
                                {"numbin", c.numbin}, {"out", dir.file("s")}};
        if (c.periodic)
            options["periodic"] = "";
        const OpRun run = runInterpolate(options);
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.outputs.size(), c.tables.size());
        for (std::size_t t = 0; t < c.tables.size(); ++t) {
            SCOPED_TRACE(t);
            const std::vector<float> values = readValues(run.outputs[t]);
            // Stops the case before the loop below reads four values from a shorter vector.
            ASSERT_EQ(values.size(), 4u);
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(values[r], c.tables[t][r], 1e-5) << r;
        }
    }
}

TEST(QSInterpolateOp, PeriodicBoundaryValuesAreFoldedOnceAndExactly)
{
    ScratchDir dir;
    // The third row supplies the range of 0 to 10. At numbin 4 the steps are multiples of 0.5,
    // which float holds exactly, so the results can be compared without a tolerance.
    writePair(dir, {1, 9, 0}, {9, 1, 10});
    const OpRun run = runInterpolate({{"infiles", dir.file("a") + " " + dir.file("b")},
                                      {"numbin", "4"}, {"periodic", ""},
                                      {"out", dir.file("s")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    ASSERT_EQ(run.outputs.size(), 3u);
    // 1 -> 9: 0.5, 0 (not below the minimum), -0.5 folded to 9.5; 9 -> 1:
    // 9.5, 10 (not above the maximum), 10.5 folded to 0.5.
    const std::vector<float> expected[3] = {{0.5f, 9.5f, 0}, {0, 10, 0}, {9.5f, 0.5f, 0}};
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(readValues(run.outputs[t]), expected[t]) << t;
}

TEST(QSInterpolateOp, PeriodicRangesBelongToTheSelectedColumns)
{
    // field selects X; list names Y, whose range (0 to 100) would make the
    // pair 1 -> 9 go the direct way. The ranges are X's (0 to 10).
    ScratchDir dir;
    // Rows 1 and 2 of X are there to set its range; row 0 carries the pair under test.
    writeTestTable(dir.file("a.bin"), {"X", "Y"}, {{1, 0, 10}, {0, 0, 0}});
    writeTestTable(dir.file("b.bin"), {"X", "Y"}, {{9, 0, 10}, {100, 100, 100}});
    const OpRun run = runInterpolate(
        {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "4"}, {"periodic", ""},
         {"field", "X"}, {"list", "Y"}, {"out", dir.file("s")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    ASSERT_EQ(run.outputs.size(), 3u);
    EXPECT_EQ(readFile(run.outputs[0] + ".head"), "float\n1\n3\nlittle\nX\n");
    // Were half of Y's range, 50, used as the limit, the distance of 8 would count as short and
    // the first table would hold 3 instead of 0.5.
    EXPECT_EQ(readValues(run.outputs[0])[0], 0.5f);
    EXPECT_EQ(readValues(run.outputs[2])[0], 9.5f);
}

// The two bounds are fractions of the way from start to end, and numbin divides the part between
// them. For 0.2 and 0.8 on a way from 0 to 10 that part runs from 2 to 8, so three steps of 2 give
// 4 and 6.
TEST(QSInterpolateOp, IntervalDividesPartOfTheWay)
{
    struct Case {
        const char* interval;
        std::vector<float> values; // per output table (numbin 3)
    };
    // Bounds outside 0 to 1 are clamped, so -1 and 2 mean the whole way. A single bound is the
    // lower one and the upper stays 1: 0.5 leaves 5 to 10, in steps of 5/3. The value unknown acts
    // as if the option were absent.
    const Case cases[] = {
        {"0.2 0.8", {4, 6}},
        {"-1 2", {10.0f / 3, 10.0f / 3 * 2}},
        {"0.5", {5 + 5.0f / 3, 5 + 5.0f / 3 * 2}},
        {"unknown", {10.0f / 3, 10.0f / 3 * 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        ScratchDir dir;
        writePair(dir, {0}, {10});
        const OpRun run = runInterpolate(
            {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "3"},
             {"interval", c.interval}, {"out", dir.file("s")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.outputs.size(), 2u);
        // Thirds have no exact float form, so the comparison allows a few units in the last place.
        for (std::size_t t = 0; t < 2; ++t)
            EXPECT_FLOAT_EQ(readValues(run.outputs[t])[0], c.values[t]) << t;
    }
}

// Each case changes the valid default options in one respect and expects a failed run, the exact
// error text, no outputs and an unchanged directory. In the table, @ stands for the scratch
// directory, whose path is known only once the case runs.
TEST(QSInterpolateOp, RefusalsCreateNothing)
{
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    const std::string notSame = "Error: Tables does not contain the same columns or the tables "
                                "are not in the same order.\n";
    // The bounds 1.5 and 2 differ as written but both clamp to 1, so equality is tested after
    // clamping. A selected column must have the same position in both tables: Y is second in a but
    // first in swapped. Names that neither table has merely bring warnings, until no column is
    // left to interpolate.
    const Case cases[] = {
        {"equal interval bounds", {{"interval", "0.5 0.5"}},
         "Interpolate: Invalid range in interval option\n"},
        {"interval bounds that become equal", {{"interval", "1.5 2"}},
         "Interpolate: Invalid range in interval option\n"},
        {"an interval bound that is no number", {{"interval", "0.1 0.9x"}},
         ledRefusal("Interpolate: Invalid range in interval option", numberListRefusal("interval", "0.1 0.9x", "1 to 2", false))},
        {"three interval bounds", {{"interval", "0.1 0.5 0.9"}},
         ledRefusal("Interpolate: Invalid range in interval option", numberListRefusal("interval", "0.1 0.5 0.9", "1 to 2", false))},
        {"no infiles", {{"infiles", "unknown"}}, "qsinterpolateop: No input files are given\n"},
        {"one table", {{"infiles", "@a"}}, "Error: the interpolate operation requires two tables\n"},
        {"a missing table", {{"infiles", "@a @none"}},
         "Invalid table header @none.bin\nError: Tables do not exist or contains zero rows.\n"},
        {"an empty table", {{"infiles", "@a @empty"}},
         "Error: Tables do not exist or contains zero rows.\n"},
        {"different rows", {{"infiles", "@a @short"}},
         "Error: Tables does not contain the same number of rows.\n"},
        {"a field of one table only", {{"field", "X W"}}, notSame},
        {"a field at different places", {{"infiles", "@a @swapped"}, {"field", "Y"}}, notSame},
        {"all columns, fewer in the end table", {{"infiles", "@a @fewer"}}, notSame},
        {"all columns, another order", {{"infiles", "@a @swapped"}}, notSame},
        {"no column of both tables", {{"field", "Foo Bar"}},
         "Warning: column \"Foo\" named in --field is not in the table @a.bin; it is ignored\n"
         "Warning: column \"Bar\" named in --field is not in the table @a.bin; it is ignored\n"
         "Interpolate: No column to interpolate: no given name is a column of both tables. "
         "Operation aborted.\n"},
        {"index with a column", {{"index", "X"}}, "Interpolate: index option is not available\n"},
        {"index with another name", {{"index", "Id"}},
         "Interpolate: index option is not available\nInvalid index column name\n"},
        {"an output that is the start table", {{"infiles", "@s_0000001 @b"}, {"numbin", "3"}},
         "qsinterpolateop: The output @s_0000001.bin is the input table @s_0000001.bin. "
         "Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("a.bin"), {"X", "Y", "Z"}, {{0, 1}, {2, 3}, {4, 5}});
        // The extra column W comes last, so the default pair is valid and a case fails for its own
        // reason. The reverse, an end table with fewer columns, is refused.
        writeTestTable(dir.file("b.bin"), {"X", "Y", "Z", "W"}, {{1, 2}, {3, 4}, {5, 6}, {0, 0}});
        // Carries the name that the root @s gives to output number 1. Using it as the start table
        // would make the run overwrite its own input.
        writeTestTable(dir.file("s_0000001.bin"), {"X", "Y", "Z"}, {{0, 1}, {2, 3}, {4, 5}});
        writeTestTable(dir.file("empty.bin"), {"X", "Y", "Z"}, {{}, {}, {}});
        writeTestTable(dir.file("short.bin"), {"X", "Y", "Z"}, {{0}, {2}, {4}});
        writeTestTable(dir.file("fewer.bin"), {"X", "Y"}, {{0, 1}, {2, 3}});
        writeTestTable(dir.file("swapped.bin"), {"Y", "X", "Z"}, {{0, 1}, {2, 3}, {4, 5}});
        // Taken after the last input is written, so that a table, header or list file left by the
        // refused run shows up as a difference.
        const Names before = dir.entries();
        // The options of the case are laid over the defaults, so a case that names infiles
        // replaces the default pair.
        ParameterMap options = with({{"infiles", "@a @b"}, {"out", "@s"}}, c.options);
        std::string err = c.err;
        // Options and expected text go through the same replacement, so the messages can be
        // compared whole. The search restarts at the front after each replacement, which relies on
        // a scratch path without an @ in it.
        for (std::string* text : {&options["infiles"], &options["out"], &err}) {
            for (std::size_t at = text->find('@'); at != std::string::npos; at = text->find('@'))
                text->replace(at, 1, dir.path() + "/");
        }
        const OpRun run = runInterpolate(options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), before);
    }
}

// The outputs keep the column order of the tables, whatever order the option names them in. With
// numbin 2 the single output lies halfway, so each expected value is half of the end value.
TEST(QSInterpolateOp, SelectedColumnsInAscendingOrder)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X", "Y", "Z"}, {{0}, {0}, {0}});
    writeTestTable(dir.file("b.bin"), {"X", "Y", "Z", "Extra"}, {{10}, {20}, {30}, {1}});
    // field "Z Foo X": X then Z; Foo is a column of neither table.
    OpRun run = runInterpolate({{"infiles", dir.file("a") + " " + dir.file("b")},
                                {"numbin", "2"}, {"field", "Z Foo X"},
                                {"out", dir.file("f")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    ASSERT_EQ(run.outputs.size(), 1u);
    // Two columns and one row: Foo is dropped without failing the run, and X comes before Z
    // although Z was named first.
    EXPECT_EQ(readFile(run.outputs[0] + ".head"), "float\n2\n1\nlittle\nX\nZ\n");
    EXPECT_EQ(readValues(run.outputs[0]), (std::vector<float>{5, 15}));
    // list selects like field when field is absent.
    run = runInterpolate({{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "2"},
                          {"list", "Y"}, {"out", dir.file("l")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readValues(run.outputs[0]), (std::vector<float>{10}));
    // All columns: the end table's extra column is ignored.
    run = runInterpolate({{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "2"},
                          {"out", dir.file("all")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(run.outputs[0] + ".head"), "float\n3\n1\nlittle\nX\nY\nZ\n");
    EXPECT_EQ(readValues(run.outputs[0]), (std::vector<float>{5, 10, 15}));
}

// The grid comes from the start table alone, since the end table here is a plain one with the same
// number of rows.
TEST(QSInterpolateOp, AVolumeStartTableGivesVolumes)
{
    ScratchDir dir;
    writeTestVolume(dir.file("a.bin"), {"Rho"}, {{0, 4}}, {2, 1, 1}, {0.5f, 1, 2});
    writeTestTable(dir.file("b.bin"), {"Rho"}, {{4, 0}});
    const OpRun run = runInterpolate(
        {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "2"},
         {"out", dir.file("v")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // The third header line gives the 2 rows, then the grid 2 1 1, then the three values 0.5 1 2,
    // as the start volume was written. Both rows meet at 2 halfway between 0 and 4.
    EXPECT_EQ(readFile(dir.file("v_0000001.bin.head")),
              "float\n1\n2 2 1 1 0.5 1 2\nlittle\nRho\n");
    EXPECT_EQ(readValues(dir.file("v_0000001.bin")), (std::vector<float>{2, 2}));
}

// Numbers are filled with leading zeros to seven digits and simply grow longer beyond that, as
// 10000000 does. A negative one-digit number gets the same six zeros as a positive one, which puts
// the minus sign after them.
TEST(QSInterpolateOp, TableNumbers)
{
    struct Case {
        const char* start;
        const char* numbin;
        Names numbers;
    };
    // The value unknown for start counts from 0, whereas leaving the option out, as the first test
    // does, counts from 1.
    const Case cases[] = {
        {"0", "3", {"0000000", "0000001"}},
        {"999999", "3", {"0999999", "1000000"}},
        {"-2", "3", {"000000-2", "000000-1"}},
        {"9999999", "3", {"9999999", "10000000"}},
        {"unknown", "2", {"0000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ScratchDir dir;
        writePair(dir, {0}, {1});
        const OpRun run = runInterpolate(
            {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", c.numbin},
             {"start", c.start}, {"out", dir.file("s")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        Names expected;
        for (const std::string& number : c.numbers)
            expected.push_back(dir.file("s_" + number + ".bin"));
        EXPECT_EQ(run.outputs, expected);
    }
}

// These cases need relative names and a known working directory, so they start the program in the
// scratch directory.
TEST(QSInterpolateOp, OutputRootsAndListFilePlaces)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0700), 0);
    writeTestTable(dir.file("data/start.bin"), {"X"}, {{0}});
    writeTestTable(dir.file("data/end.bin"), {"X"}, {{1}});
    struct Case {
        const char* out; // "" for none
        const char* firstTable;
        const char* listDir;
    };
    // A .bin at the end of out is removed before the number is added. Without out, or with
    // unknown, the root is the start table's name plus _interpolate_, and the number brings its
    // own underscore, hence the double one. The files then land beside the start table, not in the
    // working directory.
    const Case cases[] = {
        {"seq", "seq_0000001.bin", ""},
        {"run/seq.bin", "run/seq_0000001.bin", "run/"},
        {"", "data/start_interpolate__0000001.bin", "data/"},
        {"unknown", "data/start_interpolate__0000001.bin", "data/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> arguments = {"--op", "interpolate", "--infiles",
                                              "data/start", "data/end", "--numbin", "2"};
        // The empty string marks the case in which the option is left off the command line
        // altogether.
        if (*c.out)
            arguments.insert(arguments.end(), {"--out", c.out});
        const quarno_test::ProgramRun run =
            quarno_test::runProgram(QUARNO_FILTERS_PATH, arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fileExists(dir.file(c.firstTable)));
        // Exactly one list file, in the directory of the root, naming the
        // table as it was named on the command line.
        Names lists;
        for (const std::string& name : directoryEntries(dir.file(c.listDir)))
            if (std::regex_match(name, std::regex("QSInterpolatefilelist_[0-9]{14}\\.txt")))
                lists.push_back(dir.file(c.listDir) + name);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(readFile(lists[0]), std::string(c.firstTable) + "\n");
        // The last two cases both write into data/, so a list file left over from one would break
        // the count of one in the next.
        std::remove(lists[0].c_str());
    }
}

// The value unknown for index lets the run go on and changes nothing, while a column name such as
// X is refused above. The result is the plain halfway value 5.
TEST(QSInterpolateOp, IndexAsASwitchIsIgnored)
{
    ScratchDir dir;
    writePair(dir, {0}, {10});
    const OpRun run = runInterpolate(
        {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "2"}, {"index", "unknown"},
         {"out", dir.file("s")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readValues(dir.file("s_0000001.bin")), (std::vector<float>{5}));
}

// The way the rows are cut into chunks must not show in the output. The run without limits serves
// as the reference, and the two limited runs must match it byte for byte.
TEST(QSInterpolateOp, ChunksAndBackOffGiveTheSameTables)
{
    // 25000 rows of two columns: a budget of 250 values gives chunks of 82
    // rows; a cap of 60000 bytes backs 25000 rows off to 15000; a cap of 100
    // bytes leaves no chunk at all.
    ScratchDir dir;
    Column a(25000), b(25000), c(25000), d(25000);
    // The four columns repeat with different periods, none of them the chunk length, so a chunk
    // read from or written to the wrong rows would change the bytes.
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<float>(i % 97);
        b[i] = static_cast<float>((i * 7) % 101);
        c[i] = static_cast<float>(100 - i % 89);
        d[i] = static_cast<float>((i * 3) % 53);
    }
    writeTestTable(dir.file("a.bin"), {"X", "Y"}, {a, b});
    writeTestTable(dir.file("b.bin"), {"X", "Y"}, {c, d});
    // Periodic mode needs the range of the whole tables. A range taken from a single chunk would
    // differ between the runs and show here.
    const ParameterMap options = {{"infiles", dir.file("a") + " " + dir.file("b")},
                                  {"numbin", "3"}, {"periodic", ""}, {"interval", "0.1 0.9"}};
    OpRun run = runInterpolate(with(options, {{"out", dir.file("one")}}));
    ASSERT_TRUE(run.result) << run.streams.err;
    run = runInterpolate(with(options, {{"out", dir.file("small")}, {"memsizelimit", "0.0001"}}));
    ASSERT_TRUE(run.result);
    // The cap applies to a single buffer: 25000 floats need 100000 bytes and are refused, while
    // 15000 need exactly 60000 and fit.
    run = runInterpolate(with(options, {{"out", dir.file("cap")}}), 60000);
    ASSERT_TRUE(run.result) << run.streams.err;
    for (const char* number : {"0000001", "0000002"}) {
        SCOPED_TRACE(number);
        const std::string one = readFile(dir.file(std::string("one_") + number + ".bin"));
        // 25000 rows of two 4-byte floats are 200000 bytes, so the later comparisons can't pass on
        // short or empty files.
        EXPECT_EQ(one.size(), 200000u);
        EXPECT_EQ(readFile(dir.file(std::string("small_") + number + ".bin")), one);
        EXPECT_EQ(readFile(dir.file(std::string("cap_") + number + ".bin")), one);
    }
    // Without periodic mode: its statistics runs would meet the cap first.
    const Names before = dir.entries();
    run = runInterpolate({{"infiles", dir.file("a") + " " + dir.file("b")},
                          {"out", dir.file("none")}},
                         100);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "Failed allocateArray. Interpolate terminated\n");
    // The refusal must come with no output or list file left in the directory.
    EXPECT_EQ(dir.entries(), before);
}

TEST(QSInterpolateOp, AFailedReadRemovesEveryOutput)
{
    ScratchDir dir;
    writePair(dir, {0, 1, 2, 3}, {4, 5, 6, 7});
    // Leaves two of the four floats while the header still promises four rows, so the fault
    // appears when the data is read and not when the tables are compared.
    ASSERT_EQ(truncate(dir.file("b.bin").c_str(), 8), 0);
    const Names before = dir.entries();
    const OpRun run = runInterpolate(
        {{"infiles", dir.file("a") + " " + dir.file("b")}, {"numbin", "4"},
         {"out", dir.file("s")}});
    EXPECT_FALSE(run.result);
    // Part of the message is enough here, since what matters is that the run stopped in the read.
    EXPECT_NE(run.streams.err.find("Cannot read binary file"), std::string::npos);
    EXPECT_TRUE(run.outputs.empty());
    // Compares names with the listing taken after the cut: whatever output the run had begun must
    // be gone again, headers and list file included.
    EXPECT_EQ(dir.entries(), before);
}

TEST(QSInterpolateOp, HelpText)
{
    // Help needs neither options nor tables, so the operation is built directly instead of through
    // the runner.
    const Streams streams = captureStreams([] {
        QSInterpolateOp op;
        op.printHelp();
    });
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op interpolate "), std::string::npos);
    // The line break in front ties the option to the start of a line, and the blank behind it
    // keeps --history from being satisfied by --historyfile.
    for (const char* option : {"--field", "--numbin", "--periodic", "--interval", "--index",
                               "--start", "--out", "--history", "--historyfile", "--infiles",
                               "--help"})
        EXPECT_NE(streams.out.find("\n" + std::string(option) + " "), std::string::npos)
            << option;
}

// The history must name the two tables of numbin 3 one after the other in number order. Searching
// for both elements as one string checks the order and that nothing stands between them.
TEST(QSInterpolateOpProgram, HistoryRecordsTheTables)
{
    ScratchDir dir;
    writePair(dir, {0}, {3});
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "interpolate", "--infiles", "a", "b", "--numbin", "3", "--out", "f",
         "--history", "--historyfile", "h.xml"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"f_0000001.bin\" />\n        <output "
                           "value=\"f_0000002.bin\" />"),
              std::string::npos)
        << history;
    // The list file is written by the run but does not count as one of its outputs.
    EXPECT_EQ(history.find("QSInterpolatefilelist"), std::string::npos);

    // With a single table the operation is refused: the exit status becomes 1, and no output
    // element may be recorded for tables that were not made.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "interpolate", "--infiles", "a", "--history", "--historyfile", "g.xml"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: the interpolate operation requires two tables\n");
    EXPECT_EQ(readFile(dir.file("g.xml")).find("<output"), std::string::npos);
}
