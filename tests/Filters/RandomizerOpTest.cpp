/*
 * Checks the random row sampling of QSRandomizerTableOp and the RandomGenerator behind it. Many
 * tests write a table to a scratch directory, run the operation through runRandomizer and compare
 * the output bytes with the rows that expectedDraws works out on its own. That model draws from
 * RandomGenerator too, so the generator is checked separately against fixed numbers and the C
 * library. A sample depends on the seed, the percentage and the chunk size, and a change to how
 * the operation uses them must be made in the model as well.
 */
#include "QSRandomizerTableOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RandomGenerator.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::budgetFor;
using quarno_test::bytesToFloats;
using quarno_test::captureStreams;
using quarno_test::cellBytes;
using quarno_test::cellValue;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<uint64_t>;

const RunOnTable<QSRandomizerTableOp> runRandomizer;

// The input rows a run draws, in output order: each chunk gives
// floor(span / rows * target) rows (the last one the remainder), drawn by a
// partial shuffle of the chunk seeded with iseed, then with the last draw
// of the chunk before.
Rows expectedDraws(uint64_t rows, uint64_t target, uint64_t chunkRows, uint32_t iseed)
{
    // Example: 1050 rows, target 315, chunks of 100. Each of the ten full chunks gives floor(99 /
    // 1050 * 315) = 29 rows, 290 in all, and the last chunk of 50 rows gives the remaining 25.
    // Callers must pick numbers whose remainder fits in the last chunk, or the indexing below runs
    // past its end.
    Rows drawn;
    uint32_t seed = iseed;
    for (uint64_t first = 0; first < rows; first += chunkRows) {
        // rows - 1 cannot wrap: with no rows the loop is not entered.
        const uint64_t last = std::min(rows - 1, first + chunkRows - 1);
        const uint64_t length = last - first + 1;
        // The span is one less than the chunk length, so chunks fall a little short of their share
        // and the last one makes up for it. Keep the order of the double operations: it can decide
        // the floor when the result is close to a whole number.
        uint64_t n = static_cast<uint64_t>(static_cast<double>(last - first) /
                                           static_cast<double>(rows) * static_cast<double>(target));
        // Cannot wrap, because n is cut to what is left and drawn therefore never outgrows target.
        const uint64_t left = target - drawn.size();
        if (last == rows - 1 || n > left)
            n = left;
        Rows index(length);
        std::iota(index.begin(), index.end(), first);
        RandomGenerator generator(seed);
        // Declared outside the loop because the last draw seeds the next chunk.
        int32_t r = 0;
        for (uint64_t i = 0; i < n; ++i) {
            r = generator.next();
            // r is below 2^31, so the product shifted by 31 is an offset from 0 to length - i - 1.
            // With length 1000, i = 0 and r = 1804289383 it is 840. The swap takes the drawn row
            // out of the part still to draw from, so no row comes twice.
            std::swap(index[i], index[i + (((length - i) * static_cast<uint64_t>(r)) >> 31)]);
            drawn.push_back(index[i]);
        }
        // A chunk that draws nothing passes its seed on unchanged; without the check, the initial
        // 0 of r would become the next seed.
        if (n > 0)
            seed = static_cast<uint32_t>(r);
    }
    return drawn;
}

// A name's position here is its column number, which the column choice test uses to turn expected
// numbers into names.
const Names kNames = {"X", "Y", "Z", "U", "V", "W"};

} // namespace

TEST(RandomGenerator, GivesTheDrawsOfTheCLibrary)
{
    RandomGenerator one(1);
    EXPECT_EQ(one.next(), 1804289383);
    EXPECT_EQ(one.next(), 846930886);
    EXPECT_EQ(one.next(), 1681692777);
    RandomGenerator zero(0);
    // Seed 0 starts like seed 1, as srand does in glibc.
    EXPECT_EQ(zero.next(), 1804289383);
#ifdef __GLIBC__
    // Other C libraries have other rand sequences, so this comparison is built with glibc alone.
    // The last two seeds are above the int32_t maximum, to cover the full unsigned range.
    for (uint32_t seed : {0u, 2u, 7u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(seed);
        srand(seed);
        RandomGenerator generator(seed);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(generator.next(), rand()) << i;
    }
#endif
    // Reseeding restarts the sequence.
    RandomGenerator again(99);
    const int32_t first = again.next();
    again.next();
    again.setSeed(99);
    EXPECT_EQ(again.next(), first);
}

TEST(QSRandomizerTableOp, DrawsDistinctRowsAlignedAcrossColumns)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columnsOf(1000, 3));
    const OpRun run = runRandomizer(dir.file("t.bin"), {{"perc", "10"}, {"iseed", "7"}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "");
    // The default name joins the input name without its extension, _samp_ and the perc text.
    const std::string out = dir.file("t_samp_10.bin");
    EXPECT_EQ(run.outputs, Names{out});
    EXPECT_EQ(readFile(out + ".head"), plainHeader({"X", "Y", "Z"}, 100));
    const std::vector<float> values = bytesToFloats(readFile(out));
    // Values lie column after column: 100 of X, then 100 of Y, then 100 of Z, so output row i is
    // found at i, 100 + i and 200 + i.
    ASSERT_EQ(values.size(), 300u);
    std::set<uint64_t> rows;
    for (uint64_t i = 0; i < 100; ++i) {
        // Column 0 rises by one per row, so the difference to its first cell is the input row
        // number.
        const uint64_t row = static_cast<uint64_t>(values[i] - cellValue(0, 0));
        rows.insert(row);
        EXPECT_EQ(values[100 + i], cellValue(row, 1));
        EXPECT_EQ(values[200 + i], cellValue(row, 2));
    }
    // A row drawn twice would make the set smaller than the sample.
    EXPECT_EQ(rows.size(), 100u);
    // The whole table is one chunk, as its 3000 values are far below the default budget.
    EXPECT_EQ(readFile(out), cellBytes(expectedDraws(1000, 100, 1000, 7), {0, 1, 2}));
}

TEST(QSRandomizerTableOp, TargetRowsFollowThePercentage)
{
    struct Case {
        uint64_t rows;
        const char* perc;
        uint64_t target;
        const char* err;
    };
    // The target is rows * perc / 100 with perc held between 0 and 95: 99.5 is forced to 95 with a
    // message, while -5 gives an empty sample without one.
    const Case cases[] = {
        {10, "50", 5, ""},
        // The single-precision product rounds to 33300: 333 rows, not 332.
        {1000, "33.3", 333, ""},
        {1000, "0", 0, ""},
        {1000, "+10", 100, ""},
        {1000, "-5", 0, ""},
        {1000, "95", 950, ""},
        {1000, "99.5", 950, "Forced perc=95.0\n"},
        {0, "50", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows at " + c.perc);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A", "B"}, columnsOf(c.rows, 2));
        const OpRun run = runRandomizer(dir.file("t.bin"), {{"perc", c.perc}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        // The default name keeps the perc text as given.
        const std::string out = dir.file(std::string("t_samp_") + c.perc + ".bin");
        EXPECT_EQ(run.outputs, Names{out});
        EXPECT_EQ(readFile(out + ".head"), plainHeader({"A", "B"}, c.target));
        // The data file exists, empty when no row is drawn.
        EXPECT_TRUE(fileExists(out));
        // No iseed was given, so the model starts from 0. For the empty table the chunk size
        // passed is 0 too, but the model's loop is then never entered.
        EXPECT_EQ(readFile(out), cellBytes(expectedDraws(c.rows, c.target, c.rows, 0), {0, 1}));
    }
}

TEST(QSRandomizerTableOp, ChunksFollowTheSeedChain)
{
    // A run in several chunks draws floor(span / rows * target) rows per
    // chunk and the remainder in the last; the same seed gives the same
    // sample, another seed another one.
    struct Case {
        const char* name;
        uint64_t rows;
        const char* memsizelimit;
        // Limit in bytes on a buffer, 0 for none. The capped cases match 4-byte floats: 100 rows
        // of a column need 400 bytes and 15000 rows need 60000.
        std::size_t cap;
        uint64_t chunkRows; // 0: from the budget over 3 columns
    };
    // 0.00004 percent leaves a budget of about 100 values, or 33 rows of three columns, so 165
    // rows take five chunks: four of floor(32 / 165 * 49) = 9 rows and a last one of 13.
    const Case cases[] = {
        {"one chunk", 2000, "", 0, 2000},
        {"small budget", 2000, "0.001", 0, 0},
        {"budget of a few rows", 165, "0.00004", 0, 0},
        {"allocation floor", 1050, "", 400, 100},
        {"allocation back-off", 25000, "", 60000, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columnsOf(c.rows, 3));
        ParameterMap parameters = {{"perc", "30"}, {"iseed", "11"}, {"out", dir.file("o")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        // The budget counts single values, hence the division by the three columns.
        const uint64_t chunkRows = c.chunkRows ? c.chunkRows : budgetFor(c.memsizelimit) / 3;
        // 30 percent in whole numbers: 165 rows give 49, the half row dropped.
        const uint64_t target = c.rows * 3 / 10;
        const OpRun run = runRandomizer(dir.file("t.bin"), parameters, c.cap);
        // The checks below read the output file, so a failed run ends the test here.
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"A", "B", "C"}, target));
        const std::string sample = readFile(dir.file("o.bin"));
        EXPECT_EQ(sample, cellBytes(expectedDraws(c.rows, target, chunkRows, 11), {0, 1, 2}));

        // Each run writes the same o.bin, which is why the first sample is kept in memory for the
        // comparisons.
        const OpRun again = runRandomizer(dir.file("t.bin"), parameters, c.cap);
        EXPECT_TRUE(again.result);
        EXPECT_EQ(readFile(dir.file("o.bin")), sample);
        parameters["iseed"] = "12";
        const OpRun other = runRandomizer(dir.file("t.bin"), parameters, c.cap);
        EXPECT_TRUE(other.result);
        EXPECT_NE(readFile(dir.file("o.bin")), sample);
    }
}

TEST(QSRandomizerTableOp, EveryRowOfAChunkCanBeDrawn)
{
    // 95 percent of 20 rows: over a few seeds every row, the last one too,
    // turns up in some sample.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(20, 1));
    std::set<float> seen;
    // 19 of 20 rows are drawn, so each sample misses exactly one. The set is complete as soon as
    // two seeds miss different rows, while a row that could never be drawn would be missing after
    // all 40.
    for (int seed = 0; seed < 40; ++seed) {
        const OpRun run = runRandomizer(
            dir.file("t.bin"),
            {{"perc", "95"}, {"iseed", std::to_string(seed)}, {"out", dir.file("o.bin")}});
        ASSERT_TRUE(run.result);
        const std::vector<float> values = bytesToFloats(readFile(dir.file("o.bin")));
        ASSERT_EQ(values.size(), 19u);
        EXPECT_EQ(std::set<float>(values.begin(), values.end()).size(), 19u);
        seen.insert(values.begin(), values.end());
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(QSRandomizerTableOp, ColumnsAreChosenByFieldOrList)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::vector<uint32_t> columns;
    };
    // Output columns follow the table order whatever the order in the option, and a repeated name
    // counts once: V Y Y gives Y, then V. Names match by exact case, so x is not X. With no match
    // the run still succeeds and writes a header of 10 rows without columns.
    const Case cases[] = {
        {"field in any order", {{"field", "V Y Y"}}, {1, 4}},
        {"list without field", {{"list", "W X"}}, {0, 5}},
        {"field wins over list", {{"field", "Z"}, {"list", "X"}}, {2}},
        {"field unknown: every column", {{"field", "unknown"}}, {0, 1, 2, 3, 4, 5}},
        {"no name is a column", {{"field", "Q x"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(50, 6));
        ParameterMap parameters = c.parameters;
        parameters["perc"] = "20";
        parameters["out"] = dir.file("o.bin");
        const OpRun run = runRandomizer(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        Names names;
        for (uint32_t col : c.columns)
            names.push_back(kNames[col]);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(names, 10));
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  cellBytes(expectedDraws(50, 10, 50, 0), c.columns));
    }
}

TEST(QSRandomizerTableOp, OutNames)
{
    struct Case {
        const char* out;
        const char* written;
    };
    // The ending .bin is added unless the name already contains it, so a.bin.old stays. Here
    // unknown is the end of a full path and therefore an ordinary name, not a missing value.
    const Case cases[] = {
        {"unknown", "unknown.bin"}, {"sample", "sample.bin"}, {"a.bin.old", "a.bin.old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(10, 1));
        // The old file is longer than the 20 bytes of the sample, so leftovers would show if it
        // were not cut.
        writeFile(dir.file(c.written), std::string(999, 'x'));
        const OpRun run =
            runRandomizer(dir.file("t.bin"), {{"perc", "50"}, {"out", dir.file(c.out)}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file(c.written)});
        EXPECT_EQ(readFile(dir.file(c.written)), cellBytes(expectedDraws(10, 5, 10, 0), {0}));
    }
}

TEST(QSRandomizerTableOp, VolumeGivesAPlainTable)
{
    ScratchDir dir;
    // Eight rows fill the 2 x 2 x 2 grid. The four sampled rows no longer do, so the output header
    // must be that of a plain table.
    writeTestVolume(dir.file("v.bin"), {"rho"}, columnsOf(8, 1), {2, 2, 2}, {1, 1, 1});
    const OpRun run = runRandomizer(dir.file("v.bin"), {{"perc", "50"}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("v_samp_50.bin.head")), plainHeader({"rho"}, 4));
    // Opening the sample checks that the operation's own output can serve as an input again.
    QSTable sample(dir.file("v_samp_50.bin"), "", "");
    EXPECT_TRUE(sample.tableExist());
}

TEST(QSRandomizerTableOp, FailuresLeaveNothingBehind)
{
    // With chunks of B rows, B + 1 rows at 95 percent leave more rows to the
    // one-row last chunk than it holds.
    const uint64_t budget = budgetFor("0.0004");
    struct Case {
        const char* name;
        uint64_t rows;
        ParameterMap parameters;
        std::size_t cap;
        std::string message;
    };
    // In the buffer case 396 bytes are one float short of 100 rows. For the last case take a
    // budget of 1000: 1001 rows at 95 percent give a target of 950, the first chunk draws
    // floor(999 / 1001 * 950) = 948, and 2 are left for a chunk of one row.
    const Case cases[] = {
        {"perc absent", 10, {}, 0, "qsrandomizertableop: No perc value is given\n"},
        {"perc empty", 10, {{"perc", ""}}, 0, "qsrandomizertableop: No perc value is given\n"},
        {"perc without value", 10, {{"perc", "unknown"}}, 0,
         "qsrandomizertableop: No perc value is given\n"},
        {"no buffer at 100 rows", 300, {{"perc", "10"}}, 396,
         "Failed fArray allocation. Select Field terminated\n"},
        {"output is the input", 10, {{"perc", "10"}, {"out", "t"}}, 0,
         "qsrandomizertableop: The output "},
        {"remainder beyond the last chunk", budget + 1,
         {{"perc", "95"}, {"memsizelimit", "0.0004"}}, 0,
         "qsrandomizertableop: the last chunk holds 1 rows, fewer than the "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(c.rows, 1));
        writeFile(dir.file("o.bin"), "old");
        ParameterMap parameters = c.parameters;
        // Turns the case's out name, or o.bin, into a path in the scratch directory. This relies
        // on the right side being evaluated first, as C++17 guarantees: otherwise the left side
        // could add the key before count looks for it.
        parameters["out"] = dir.file(parameters.count("out") ? parameters["out"] : "o.bin");
        const OpRun run = runRandomizer(dir.file("t.bin"), parameters, c.cap);
        EXPECT_FALSE(run.result);
        // Some expected texts are just the start of a message that goes on with paths or counts,
        // so a search replaces the full comparison.
        EXPECT_NE(run.streams.err.find(c.message), std::string::npos) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        // A refusal before the output is named keeps an old file of its name.
        EXPECT_TRUE(dir.entries() == (Names{"o.bin", "t.bin", "t.bin.head"}) ||
                    dir.entries() == (Names{"t.bin", "t.bin.head"}));
        // Whatever failed, the input keeps its bytes, also when out named the table itself.
        EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes(columnsOf(c.rows, 1)[0]));
    }
}

TEST(QSRandomizerTableOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSRandomizerTableOp op;
        op.printHelp();
    });
    // The text is compared in full, including the blanks before some line ends.
    EXPECT_EQ(streams.out,
              "Create a random subset from the original data table.\n\n"
              "Usage: QuarnoFilters --op randomizer --perc percentage [--field parameters] "
              "[--iseed iseed] [--out filename_out.bin] [--history] [--historyfile filename.xml] "
              "[--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op randomizer --perc 10.0 --iseed 1 --out "
              "filename_out.bin --file inputFile.bin\n"
              "Note: \n"
              "--perc Percentage (from 0.0 to 100.0) of the input file obtained in the output "
              "file.\n"
              "--field Valid columns names of the input table. Default: all columns are "
              "included\n"
              "--iseed Specify the seed for the random generation. Default value 0.\n"
              "--out Output table filename. Default name is given.\n"
              "--file  Input table filename.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--help produce this output \n");
}

TEST(QSRandomizerTableOpProgram, HistoryRecordsTheSample)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columnsOf(40, 2));
    // The program runs inside the scratch directory with relative names, so the history shows
    // t_samp_25.bin without a path. A quarter of 40 rows gives the 10 draws expected below.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "randomizer", "--history", "--historyfile", "h.xml", "--perc", "25", "--iseed",
         "3", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("t_samp_25.bin")),
              cellBytes(expectedDraws(40, 10, 40, 3), {0, 1}));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"t_samp_25.bin\" />"), std::string::npos) << history;

    // A refused run exits with 1 and must not record an output that was never written.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "randomizer", "--history", "--historyfile", "f.xml", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsrandomizertableop: No perc value is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
