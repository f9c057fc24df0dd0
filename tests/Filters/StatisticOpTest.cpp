/*
 * Runs the statistic operation on small tables written into scratch directories and compares its
 * results with values worked out by hand or computed alongside. Most tests go through
 * runStatistic, which opens the table, hands over the parameters, runs the operation under
 * captured streams and copies what it reports into a StatisticRun. The tests then check the
 * ranges, the histogram counts, the printed text and the files left behind. The last test starts
 * the filter program as a separate process to cover the command line, exit status and history
 * file.
 */
#include "QSStatisticOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "RunSettings.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::captureStreams;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// maximum, minimum, average, sum of one result position.
struct Range {
    float max = 0, min = 0, average = 0, sum = 0;
};

// Holds copies, because the operation is gone by the time a test looks at its results. After a
// failed run the vectors stay empty and histoNull is true.
struct StatisticRun {
    bool result = false;
    Streams streams;
    Names outputs;
    std::vector<Range> ranges;                 // getRange for 0, 1, ... until it refuses
    std::vector<std::vector<uint64_t>> histos; // getHisto, bins + 1 entries each
    bool histoNull = true;
};

// The cap is passed on even when it is 0, which sets no limit, while 0 threads leaves the
// operation's own run settings untouched. A table that does not open is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
StatisticRun runStatistic(const std::string& tablePath, const ParameterMap& parameters,
                          std::size_t allocationCap = 0, unsigned threads = 0)
{
    QSTable table(tablePath, "", "");
    EXPECT_TRUE(table.tableExist()) << tablePath;
    StatisticRun run;
    // The operation lives inside the lambda, so its construction, run and destruction all fall
    // under the capture. The table is declared outside because addInput gets a bare pointer to it.
    run.streams = captureStreams([&] {
        QSStatisticOp op;
        for (const auto& [key, value] : parameters)
            op.addParameter(key, value);
        op.addInput(&table);
        op.setAllocationCap(allocationCap);
        if (threads > 0) {
            RunSettings settings;
            settings.threads = threads;
            op.setRunSettings(settings);
        }
        run.result = op.run();
        run.outputs = op.realOutFilename();
        Range range;
        // The number of results is found by trying positions from 0 until getRange returns false:
        // three columns give three entries and a refusal at k = 3. After a failed run position 0
        // is already refused.
        for (uint32_t k = 0; op.getRange(k, range.max, range.min, range.average, range.sum); ++k)
            run.ranges.push_back(range);
        uint64_t** histo = op.getHisto();
        run.histoNull = histo == nullptr;
        // Each count array is one entry longer than the number of bins; with 4 bins five entries
        // are copied, the last being the overflow entry. A null histo skips the loop.
        for (std::size_t k = 0; histo && k < run.ranges.size(); ++k)
            run.histos.emplace_back(histo[k], histo[k] + op.getHistoBins() + 1);
    });
    return run;
}

// Compares by exact equality, so a NaN would fail here even against a NaN. The test that expects
// NaN compares the fields itself.
void expectRange(const Range& range, float max, float min, float average, float sum)
{
    EXPECT_EQ(range.max, max);
    EXPECT_EQ(range.min, min);
    EXPECT_EQ(range.average, average);
    EXPECT_EQ(range.sum, sum);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// X, Y, Z as columns 0, 1, 2.
const Names kNames = {"X", "Y", "Z"};
const Columns kColumns = {{1, 2, 3, 4}, {-1, 0.5f, 10, 2}, {5, 5, 5, 5}};

} // namespace

// A list selects columns but does not order them: results and printed lines come in table order,
// one per column, however often a name is repeated.
TEST(QSStatisticOp, ResultsFollowTheTableColumnOrder)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::vector<uint32_t> columns;
        // The @ stands for the scratch directory, whose path is known only once the case runs;
        // expandDir fills it in before the comparison.
        std::string err = "";
    };
    // "Z nope Z x Y" ends as columns 1 and 2: the second Z adds nothing, and x does not match X
    // because case counts. With field present, list has no effect, so field Y beats list X.
    const Case cases[] = {
        {"all columns", {}, {0, 1, 2}},
        {"listed in another order", {{"list", "Z X Y"}}, {0, 1, 2}},
        {"listed twice, unknown words skipped with a warning",
         {{"list", "Z nope Z x Y"}},
         {1, 2},
         "Warning: column \"nope\" named in --list is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"x\" named in --list is not in the table @/t.bin; it is ignored\n"},
        {"field wins over list", {{"field", "Y"}, {"list", "X"}}, {1}},
    };
    // Worked from kColumns: Y sums to -1 + 0.5 + 10 + 2 = 11.5, and 11.5 / 4 = 2.875. These values
    // are exact in a float.
    const Range expected[] = {{4, 1, 2.5f, 10}, {10, -1, 2.875f, 11.5f}, {5, 5, 5, 20}};
    const std::string lines[] = {
        " Column X :  max=4  min=1  average=2.5  sum=10\n",
        " Column Y :  max=10  min=-1  average=2.875  sum=11.5\n",
        " Column Z :  max=5  min=5  average=5  sum=20\n",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, kColumns);
        const StatisticRun run = runStatistic(dir.file("t.bin"), c.parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        std::string out;
        ASSERT_EQ(run.ranges.size(), c.columns.size());
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            const Range& e = expected[c.columns[k]];
            expectRange(run.ranges[k], e.max, e.min, e.average, e.sum);
            out += lines[c.columns[k]];
        }
        EXPECT_EQ(run.streams.out, out);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_TRUE(run.histoNull);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

// Checks which values the interval lets in and how NaN and infinity pass through the four results.
// An empty range text means that no range parameter is given.
TEST(QSStatisticOp, IntervalNaNAndInfinity)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        std::string range;
        Range expected;
        uint64_t count; // values counted into the histogram
    };
    // Both bounds belong to the interval: "0 3" takes 0, 1, 2 and 3, with sum 6 and average 1.5.
    // NaN is neither below nor above a bound, so it is counted and turns sum and average into NaN,
    // while the extremes pass over it unless there is nothing else. With both infinities the sum
    // is inf - inf, again NaN. In the last case floats near 1e8 lie 8 apart, so adding 1 eight
    // times in float would stay at 1e8; a double reaches 100000008.
    const Case cases[] = {
        {"closed interval", {-5, 0, 1, 2, 3, 7}, "0 3", {3, 0, 1.5f, 6}, 4},
        {"negative bounds", {-5, 0, 1, 2, 3, 7}, "-6 -1", {-5, -5, -5, -5}, 1},
        {"not a number enters sum and count only", {kNaN, 1, 2, 3}, "", {3, 1, kNaN, kNaN}, 4},
        {"not a number passes the interval", {1, kNaN, 3}, "0 10", {3, 1, kNaN, kNaN}, 3},
        {"only values that are not numbers", {kNaN, kNaN}, "", {kNaN, kNaN, kNaN, kNaN}, 2},
        {"infinite values", {1, kInf, -kInf, 2}, "", {kInf, -kInf, kNaN, kNaN}, 4},
        {"an infinite value outside the interval", {kInf, 5}, "0 10", {5, 5, 5, 5}, 1},
        // Long enough for the eight-lane passes: the extremes skip what the
        // interval leaves out and what is not a number, wherever it lies.
        {"a long column with an interval",
         {9, -4, 30, 12, 5, kNaN, 7, 8, 25, 3, 11, -kInf, 6, 10, 4, 19, 2, 18, 13, 17, 14, 16,
          15, 1},
         "3 18",
         {18, 3, kNaN, kNaN},
         17},
        {"a long column that starts with values that are not numbers",
         {kNaN, kNaN, kNaN, 9,  -4, 30, 12, 5,  7,  8,  25, 3,  11, 6,  10,
          4,    19,   2,    18, 13, 17, 14, 16, 15, 1,  20, 21, 22, 23, 24},
         "",
         {30, -4, kNaN, kNaN},
         30},
        {"a long column inside an interval",
         {9, -4, 30, 12, 5, 7, 8, 25, 3, 11, 6, 10, 4, 19, 2, 18, 13, 17, 14, 16, 15, 1},
         "-10 12",
         {12, -4, 74.0f / 13, 74},
         13},
        {"sums in double precision",
         {1e8f, 1, 1, 1, 1, 1, 1, 1, 1},
         "",
         {1e8f, 1, 100000008.0f / 9, 100000008.0f},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"V"}, {c.values});
        ParameterMap parameters = {{"histogram", "4"}, {"silent", ""}};
        if (!c.range.empty())
            parameters["range"] = c.range;
        const StatisticRun run = runStatistic(dir.file("t.bin"), parameters);
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.ranges.size(), 1u);
        const Range& got = run.ranges[0];
        // NaN is unequal to everything, itself included, so an expected NaN is tested with isnan
        // and the rest by equality.
        for (const auto& [value, wanted] : {std::pair{got.max, c.expected.max},
                                            {got.min, c.expected.min},
                                            {got.average, c.expected.average},
                                            {got.sum, c.expected.sum}}) {
            if (std::isnan(wanted))
                EXPECT_TRUE(std::isnan(value)) << value;
            else
                EXPECT_EQ(value, wanted);
        }
        // Every counted value lands in a bin, whatever it is.
        ASSERT_EQ(run.histos.size(), 1u);
        ASSERT_EQ(run.histos[0].size(), 5u);
        // The overflow entry is left out of the sum, because its values have already been added to
        // the last bin and would count twice.
        const uint64_t inBins =
            std::accumulate(run.histos[0].begin(), run.histos[0].end() - 1, uint64_t{0});
        EXPECT_EQ(inBins, c.count);
    }
}

// The edges come from the minimum and maximum over all selected columns, not from each column
// alone, so one edge per line serves every column in the file.
TEST(QSStatisticOp, HistogramBinsAreCommonToAllColumns)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y"},
                   {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {-10, -5, 0, 0, 0, 0, 0, 0, 0, 0, 10}});
    const StatisticRun run = runStatistic(dir.file("t.bin"), {{"histogram", "10"}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // Bins of width 2 from -10; a value at the overall maximum comes out as
    // index 10 and is added into the last bin, the overflow entry keeping it.
    const std::string file = dir.file("t_statistic_gnuplotfile.txt");
    EXPECT_EQ(run.outputs, Names{file});
    // Each line holds the lower edge of a bin, then one count per column. Y's -5 has index (-5 +
    // 10) / 2 = 2.5 and falls into bin 2, the line of -6; its eight zeros have index 5. On the
    // last line X counts 8, 9 and 10.
    EXPECT_EQ(readFile(file), "-10  0  1\n-8  0  0\n-6  0  1\n-4  0  0\n-2  0  0\n"
                              "0  2  8\n2  2  0\n4  2  0\n6  2  0\n8  3  1\n");
    ASSERT_EQ(run.histos.size(), 2u);
    EXPECT_EQ(run.histos[0], (std::vector<uint64_t>{0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 1}));
    EXPECT_EQ(run.histos[1], (std::vector<uint64_t>{1, 0, 1, 0, 0, 8, 0, 0, 0, 1, 1}));

    // With an interval the bins span it; values outside are not counted.
    const StatisticRun inside = runStatistic(
        dir.file("t.bin"),
        {{"histogram", "4"}, {"range", "0 8"}, {"list", "X"}, {"out", dir.file("h.txt")}});
    ASSERT_TRUE(inside.result) << inside.streams.err;
    // The width is 8 / 4 = 2. X's 9 and 10 drop out, while 8 lies on the upper bound and joins 6
    // and 7 in the last bin.
    EXPECT_EQ(readFile(dir.file("h.txt")), "0  2\n2  2\n4  2\n6  3\n");

    // All values equal: width 0, everything in bin 0, the same edge on every line.
    writeTestTable(dir.file("c.bin"), {"C"}, {{3, 3, 3}});
    const StatisticRun flat = runStatistic(dir.file("c.bin"), {{"histogram", "3"}});
    ASSERT_TRUE(flat.result);
    EXPECT_EQ(readFile(dir.file("c_statistic_gnuplotfile.txt")), "3  3\n3  0\n3  0\n");
}

// Without a bin count above 0 the number of bins comes from the rows. The cases fit one bin per
// hundred rows with a floor of 10: 5000 rows give 50, 999 and 300 give 10. The file name is the
// table's name without .bin plus a fixed part, followed by the value of field if there is one.
TEST(QSStatisticOp, DerivedBinCountAndFileNames)
{
    struct Case {
        const char* name;
        uint64_t rows;
        ParameterMap parameters;
        uint32_t bins;
        std::string file; // in the table's directory
        std::string err = "";
    };
    // The value "unknown" marks an option given without a value. For histogram it selects the
    // derived count without a warning, whereas 0 and -3 lead to the same rule with one. For out it
    // selects the derived file name.
    const Case cases[] = {
        {"histogram without a value",
         999,
         {{"histogram", "unknown"}},
         10,
         "run7_statistic_gnuplotfile.txt"},
        {"histogram 0",
         5000,
         {{"histogram", "0"}},
         50,
         "run7_statistic_gnuplotfile.txt",
         "Warning: --histogram 0 is no bin count above 0; 50 bins are used\n"},
        {"negative histogram",
         250000,
         {{"histogram", "-3"}},
         2500,
         "run7_statistic_gnuplotfile.txt",
         "Warning: --histogram -3 is no bin count above 0; 2500 bins are used\n"},
        {"field enters the name",
         20,
         {{"histogram", "2"}, {"field", "A B"}},
         2,
         "run7_statistic_gnuplotfileA B.txt"},
        {"out without a value",
         20,
         {{"histogram", "2"}, {"out", "unknown"}},
         2,
         "run7_statistic_gnuplotfile.txt"},
        {"Api turns the histogram on", 300, {{"Api", ""}}, 10, "run7_statistic_gnuplotfile.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("run7.bin"), {"A", "B"}, quarno_test::columnsOf(c.rows, 2));
        const StatisticRun run = runStatistic(dir.file("run7.bin"), c.parameters);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_EQ(run.outputs, Names{dir.file(c.file)});
        ASSERT_FALSE(run.histos.empty());
        EXPECT_EQ(run.histos[0].size(), c.bins + 1u);
        const std::string text = readFile(dir.file(c.file));
        EXPECT_EQ(static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n')), c.bins);
        // Api prints no result lines.
        EXPECT_EQ(run.streams.out.empty(), c.parameters.count("Api") == 1);
    }
}

// Silent suppresses the printed lines and the histogram file, but the results stay available
// through getRange and getHisto. It counts as given whether its value is empty or a blank.
TEST(QSStatisticOp, SilentRunsAsTheTableSplitAndIncludeRunIt)
{
    ScratchDir dir;
    const uint64_t rows = 1234;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, quarno_test::columnsOf(rows, 3));
    const std::string derived = dir.file("t_statistic_gnuplotfile.txt");
    // Known content at the derived path shows whether the run touches the file: it must still read
    // "old" afterwards, although the path is reported as an output.
    writeFile(derived, "old");

    // The split: one column, 10000 bins, silent with an empty value.
    const StatisticRun split =
        runStatistic(dir.file("t.bin"), {{"list", "B"}, {"silent", ""}, {"histogram", "10000"}});
    ASSERT_TRUE(split.result);
    EXPECT_EQ(split.streams.out, "");
    EXPECT_EQ(split.streams.err, "");
    EXPECT_EQ(split.outputs, Names{derived});
    EXPECT_EQ(readFile(derived), "old");
    ASSERT_EQ(split.ranges.size(), 1u);
    // Column B holds 2000 + r in row r. With 1234 rows the maximum is 3233, the average 2000 +
    // 1233 / 2 = 2616.5 and the sum 2468000 + 760761 = 3228761, below 2^24 and so exact in a
    // float.
    expectRange(split.ranges[0], 2000 + rows - 1, 2000, 2000 + (rows - 1) / 2.0f,
                static_cast<float>(2000 * rows + rows * (rows - 1) / 2));
    ASSERT_EQ(split.histos.size(), 1u);
    EXPECT_EQ(std::accumulate(split.histos[0].begin(), split.histos[0].end() - 1, uint64_t{0}),
              rows);
    // The maximum lands in the overflow entry only when its index rounds to 10000.
    const float width = (rows - 1.0f) / 10000.0f;
    // 1233 / 10000 has no exact float, so dividing by the rounded width may end just under 10000.
    // The test repeats that division instead of fixing one answer; in both cases the value is part
    // of the last bin.
    EXPECT_EQ(split.histos[0][10000], (rows - 1.0f) / width >= 10000.0f ? 1u : 0u);

    // include: three names, each followed by a blank, and silent " ".
    const StatisticRun include =
        runStatistic(dir.file("t.bin"), {{"list", "C A B "}, {"silent", " "}});
    ASSERT_TRUE(include.result);
    EXPECT_EQ(include.streams.out, "");
    EXPECT_TRUE(include.outputs.empty());
    ASSERT_EQ(include.ranges.size(), 3u);
    // The list says C A B, yet position 0 is A, which starts at 1000, and position 2 is C, which
    // ends at 3000 + 1233 = 4233. The trailing blank adds no fourth result.
    EXPECT_EQ(include.ranges[0].min, 1000);
    EXPECT_EQ(include.ranges[2].max, 3000 + rows - 1);
    EXPECT_TRUE(include.histoNull);
}

// How the rows are cut into chunks must not show in the results. 1037 is no multiple of 250, so
// the fifth and last chunk holds only 37 rows.
TEST(QSStatisticOp, ChunksGiveTheSameResults)
{
    // memsizelimit 0.0001: chunks of 250 rows.
    ScratchDir dir;
    const uint64_t rows = 1037;
    Columns columns(2, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        // The sine gives values that use the full float precision, so careless summing would show
        // in the printed digits. The other column has known extremes: 0 - 3.5 and 16 - 3.5.
        columns[0][r] = std::sin(static_cast<float>(r)) * 100;
        columns[1][r] = static_cast<float>(r % 17) - 3.5f;
    }
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    const ParameterMap whole = {{"histogram", "37"}, {"out", dir.file("w.txt")}};
    ParameterMap chunked = {
        {"histogram", "37"}, {"out", dir.file("c.txt")}, {"memsizelimit", "0.0001"}};
    const StatisticRun one = runStatistic(dir.file("t.bin"), whole);
    const StatisticRun many = runStatistic(dir.file("t.bin"), chunked);
    ASSERT_TRUE(one.result);
    ASSERT_TRUE(many.result);
    // The warning proves that the small budget took effect; otherwise two runs over the whole
    // table could be compared with each other.
    EXPECT_EQ(many.streams.err, "Warning: lowered size memory from 250000000 to 250\n");
    EXPECT_EQ(readFile(dir.file("w.txt")), readFile(dir.file("c.txt")));
    EXPECT_EQ(one.streams.out, many.streams.out);
    EXPECT_EQ(one.histos, many.histos);
    ASSERT_EQ(many.ranges.size(), 2u);
    EXPECT_EQ(many.ranges[1].max, 12.5f);
    EXPECT_EQ(many.ranges[1].min, -3.5f);

    // The back-off: a cap of 4000 bytes refuses 1037 rows, then grants 100.
    const StatisticRun capped = runStatistic(dir.file("t.bin"), whole, 4000);
    ASSERT_TRUE(capped.result);
    // 1037 floats need 4148 bytes, more than the cap, while 100 need 400. The 38 counts of a
    // column, at eight bytes each, take 304 and fit.
    EXPECT_EQ(capped.histos, one.histos);
}

// Floating-point addition is not associative, so equal bytes for each thread count, chunk size and
// stored byte order mean that no rounding difference from the grouping of rows reaches the output.
TEST(QSStatisticOp, ThreadCountsAndChunksGiveTheSameBytes)
{
    // 200003 rows: four blocks of rows per column, read by up to eight
    // threads, or in pieces of a few hundred rows; a table stored
    // big-endian is swapped as it is read, with one warning per column and
    // pass. The sums must agree with a long double sum to float precision.
    ScratchDir dir;
    const uint64_t rows = 200003;
    Columns columns(2, std::vector<float>(rows));
    long double exact[2] = {0, 0};
    for (uint64_t r = 0; r < rows; ++r) {
        columns[0][r] = std::sin(static_cast<float>(r) * 0.001f) * 1000 + 0.125f;
        columns[1][r] = static_cast<float>(r % 1013) * 0.37f - 50;
        exact[0] += columns[0][r];
        exact[1] += columns[1][r];
    }
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    // Starts as a copy of t.bin. The loop below then reverses every group of four bytes, which is
    // one float, by swapping byte 0 with 3 and byte 1 with 2.
    writeTestTable(dir.file("big.bin"), {"A", "B"}, columns);
    std::string bytes = readFile(dir.file("big.bin"));
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::swap(bytes[i], bytes[i + 3]), std::swap(bytes[i + 1], bytes[i + 2]);
    writeFile(dir.file("big.bin"), bytes);
    // The header has to say big as well, or the reversed bytes would be taken for values in
    // machine order.
    writeFile(dir.file("big.bin.head"), "float\n2\n200003\nbig\nA\nB\n");

    struct Case {
        const char* name;
        const char* table;
        unsigned threads;
        const char* memsizelimit; // empty: the default budget
    };
    const Case cases[] = {
        {"one thread", "t.bin", 1, ""},
        {"three threads", "t.bin", 3, ""},
        {"eight threads", "t.bin", 8, ""},
        {"eight threads, pieces of 500 rows", "t.bin", 8, "0.0002"},
        {"big-endian, eight threads", "big.bin", 8, ""},
    };
    std::string firstOut, firstFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap parameters = {{"histogram", "97"}, {"out", dir.file("h.txt")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const StatisticRun run = runStatistic(dir.file(c.table), parameters, 0, c.threads);
        ASSERT_TRUE(run.result) << run.streams.err;
        // Two columns read in two passes give four warnings. The std::string makes this a
        // comparison of text; == on two char pointers would compare addresses.
        if (std::string(c.table) == "big.bin") {
            const std::string warning =
                "Warning: endianism swap executed on table " + dir.file("big.bin") + "\n";
            EXPECT_EQ(run.streams.err, warning + warning + warning + warning);
        }
        ASSERT_EQ(run.ranges.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            // The reference is rounded to float once, at the end. The average is divided before
            // that rounding, as averaging the rounded sum could differ in the last bit.
            EXPECT_EQ(run.ranges[k].sum, static_cast<float>(exact[k]));
            EXPECT_EQ(run.ranges[k].average, static_cast<float>(exact[k] / rows));
        }
        const std::string file = readFile(dir.file("h.txt"));
        // The first case, with one thread, supplies the reference text and file for the cases
        // after it, so the order of the list matters.
        if (firstOut.empty()) {
            firstOut = run.streams.out;
            firstFile = file;
        }
        EXPECT_EQ(run.streams.out, firstOut);
        EXPECT_EQ(file, firstFile);
    }
}

// A refused run returns false and leaves no ranges, counts, output names, printed lines or new
// files. In the listed cases the error text is compared whole, so an extra message fails too.
TEST(QSStatisticOp, FailuresLeaveNoResultsAndNoFile)
{
    struct Case {
        const char* name;
        Columns columns;
        ParameterMap parameters;
        std::size_t allocationCap;
        std::string err;
    };
    // In the interval 0 to 4 X has four values and Y two, but Z holds only 5s, and one column
    // without values fails the whole run. Bounds are not sorted, so "4 0" admits nothing. An empty
    // field still wins over list and then names no column. Under the cap of 4000, 1001 counts of
    // eight bytes need 8008; under the cap of 12, even the four floats of one column need 16.
    const Case cases[] = {
        {"no listed name resolves",
         kColumns,
         {{"list", "x y"}},
         0,
         "Warning: column \"x\" named in --list is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"y\" named in --list is not in the table @/t.bin; it is ignored\n"
         "qsstatisticop: Invalid columns name is given\n"},
        {"histogram that is no number",
         kColumns,
         {{"histogram", "many"}},
         0,
         "Invalid value \"many\" of option --histogram: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"histogram beyond the integer range",
         kColumns,
         {{"histogram", "99999999999"}},
         0,
         "Invalid value \"99999999999\" of option --histogram: a whole number from -2147483648 "
         "to 2147483647 is expected\n"},
        {"range bound that is no number",
         kColumns,
         {{"range", "0 4x"}},
         0,
         numberListRefusal("range", "0 4x", "2", false)},
        {"list without a value",
         kColumns,
         {{"list", "unknown"}},
         0,
         "qsstatisticop: Invalid columns name is given\n"},
        {"empty field",
         kColumns,
         {{"field", ""}, {"list", "X"}},
         0,
         "qsstatisticop: Invalid columns name is given\n"},
        {"no rows",
         {{}, {}, {}},
         {{"histogram", "5"}},
         0,
         "qsstatisticop: Invalid range: no data in the specified range\n"},
        {"one column without values in the interval",
         kColumns,
         {{"range", "0 4"}, {"histogram", "5"}},
         0,
         "qsstatisticop: Invalid range: no data in the specified range\n"},
        {"reversed interval",
         kColumns,
         {{"range", "4 0"}},
         0,
         "qsstatisticop: Invalid range: no data in the specified range\n"},
        {"one bound only",
         kColumns,
         {{"range", "4"}},
         0,
         numberListRefusal("range", "4", "2", false)},
        {"count arrays refused",
         kColumns,
         {{"histogram", "1000"}},
         4000,
         "qsstatisticop: Number of requested bin too high\n"},
        {"no chunk buffer even at 100 rows",
         kColumns,
         {},
         12,
         "qsstatisticop: Failed Array allocation. Statistic terminated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, c.columns);
        ParameterMap parameters = c.parameters;
        const StatisticRun run = runStatistic(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_TRUE(run.ranges.empty());
        EXPECT_TRUE(run.histoNull);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }

    // A histogram file that cannot be written fails the run.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // The directory no/such/dir does not exist and is not created by the run. The data is valid,
    // yet the failed write also withdraws the ranges.
    const StatisticRun unwritable = runStatistic(
        dir.file("t.bin"), {{"histogram", "2"}, {"out", dir.file("no/such/dir/h.txt")}});
    EXPECT_FALSE(unwritable.result);
    EXPECT_NE(unwritable.streams.err.find("qsstatisticop: Cannot write the histogram file"),
              std::string::npos);
    EXPECT_TRUE(unwritable.outputs.empty());
    EXPECT_TRUE(unwritable.ranges.empty());

    // Nor may the histogram file be the input table.
    const std::string data = readFile(dir.file("t.bin"));
    // A table is a data file plus its .head, and writing over either would destroy the input. Both
    // are read back after each attempt to show they are unchanged.
    for (const char* name : {"t.bin", "t.bin.head"}) {
        SCOPED_TRACE(name);
        const StatisticRun onInput =
            runStatistic(dir.file("t.bin"), {{"histogram", "2"}, {"out", dir.file(name)}});
        EXPECT_FALSE(onInput.result);
        EXPECT_NE(onInput.streams.err.find("qsstatisticop: The output " + dir.file(name)),
                  std::string::npos)
            << onInput.streams.err;
        EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n3\n4\nlittle\nX\nY\nZ\n");
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }

    // getRange before any run.
    QSStatisticOp fresh;
    // A refused getRange must leave its arguments alone, so the four sevens still add up to 28.
    // The check covers an operation that has had neither input nor run.
    float max = 7, min = 7, average = 7, sum = 7;
    EXPECT_FALSE(fresh.getRange(0, max, min, average, sum));
    EXPECT_EQ(max + min + average + sum, 28);
    EXPECT_EQ(fresh.getHisto(), nullptr);
}

// Help needs no table and no parameters. The text is compared to the byte, double blanks included,
// so a change of wording in the operation has to be repeated here.
TEST(QSStatisticOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSStatisticOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Produce average, min and max value of field and creates an histogram of fields in "
              "the input table\n\n"
              "Usage: QuarnoFilters --op statistic [--list columns_name] [--histogram [bin]] "
              "[--range min max] [--out result.txt] [--history] [--historyfile filename.xml] "
              "[--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op statistic --list X Y --histogram 1000 --range 10.0 "
              "100.0  --out result.txt --file inputFile.bin\n"
              "Note:\n"
              "--list a valid list of  columns name. Default value all columns.\n"
              "--histogram Produce histogram ascii file  with given number of bin. If bin number "
              "is not specified, the default value is fixed to 10% of the total rows of the input "
              "table.\n"
              "--range produce the results only inside the specified interval.\n"
              "--out Output ascii filename with histogram.\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
}

TEST(QSStatisticOpProgram, LinesFileAndHistory)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // The program runs with the scratch directory as its working directory, so plain file names
    // resolve there. The -1 after --range has to be read as a bound, not as an option.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "statistic", "--list", "X", "Y", "--histogram", "2", "--range", "-1", "4", "--out",
         "h.txt", "--history", "--historyfile", "h.xml", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, " Column X :  max=4  min=1  average=2.5  sum=10\n"
                       " Column Y :  max=2  min=-1  average=0.5  sum=1.5\n");
    // Two bins over -1 to 4 are 2.5 wide, with edges at -1 and 1.5. X puts 1 into the first and 2,
    // 3, 4 into the second; Y puts -1 and 0.5 into the first and 2 into the second, while its 10
    // is outside.
    EXPECT_EQ(readFile(dir.file("h.txt")), "-1  1  2\n1.5  3  1\n");
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"h.txt\" />"), std::string::npos);

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH, {"--op", "statistic", "--list", "Q", "--file", "t.bin"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    // The message names the table as it was given on the command line, here without a directory.
    EXPECT_EQ(refused.err,
              "Warning: column \"Q\" named in --list is not in the table t.bin; it is ignored\n"
              "qsstatisticop: Invalid columns name is given\n");
}
