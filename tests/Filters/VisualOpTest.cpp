/*
 * Tests the QSVisualOp filter, which draws a sample of rows from the listed columns of one or more
 * tables into a new table and pads it with NONE columns when fewer than three are found. Tables
 * and a list are written into a ScratchDir, runVisual runs the operation, and the files it leaves
 * are checked. The expected sample comes from visualRows, a separate computation of the row
 * choice, and columnAt turns those rows into cell values. A change to chunking, strata or random
 * offsets in the operation therefore has to be repeated in visualRows. The last test runs the
 * QuarnoFilters program itself to cover the default output name, the history and the exit status.
 */
#include "QSVisualOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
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
using quarno_test::RunOnNamedTables;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::bytesToFloats;
using quarno_test::captureStreams;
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

// Takes the options and, in some tests, a cap in bytes that forces smaller chunks or a failed
// allocation.
const RunOnNamedTables<QSVisualOp> runVisual;

// The input rows every column draws: chunks of chunkRows rows, every
// skip-th chunk read, one row per stratum of each chunk read, the offset in
// the stratum computed in single precision from a generator seeded with 0.
Rows visualRows(uint64_t rows, uint32_t size, uint64_t chunkRows)
{
    // The sample cannot exceed the rows there are. Rows, size and chunkRows must all be above
    // zero, because the next statement divides by size and chunkRows.
    size = static_cast<uint32_t>(std::min<uint64_t>(size, rows));
    // Whole chunks per wanted row, rounded down: 20000 rows, size 10 and chunks of 100 give 2000 /
    // 100 = 20. With 1000 rows, size 100 and one chunk of 1000 it is 10 / 1000 = 0, and every
    // chunk is read.
    const uint64_t skip = (rows / size) / chunkRows;
    RandomGenerator generator(0);
    Rows drawn;
    // Starting at skip instead of 0 passes over the first skip chunks. With 200 chunks and skip
    // 20, chunks 20, 40 and so on up to 180 are read, so a size of 10 yields only 9 rows.
    uint64_t countdown = skip;
    for (uint64_t from = 0; from < rows && drawn.size() < size;) {
        const uint64_t to = std::min(from + chunkRows - 1, rows - 1);
        const uint64_t length = to - from + 1;
        if (countdown == 0) {
            // A chunk gets a share of the sample in proportion to its length, rounded down but at
            // least 1. With 1050 rows, size 90 and chunks of 100, a full chunk gets 9000 / 1050 =
            // 8 strata and the last 50 rows get 4, so 84 rows come out, not 90.
            const int32_t strata = std::max<int32_t>(1, static_cast<int32_t>(length * size / rows));
            // Integer division can leave a tail outside the strata: 100 rows in 8 strata give a
            // stride of 12, which covers 96 rows.
            const int32_t stride = static_cast<int32_t>(length / static_cast<uint64_t>(strata));
            for (int32_t s = 0; s < strata && drawn.size() < size; ++s) {
                // The draw is scaled by 2^31 to a fraction of the stride. A float holds 24
                // significant bits, so a draw just below 2^31 rounds up to it and the offset
                // becomes the full stride, the first row of the next stratum. Double precision
                // could pick other rows and break the byte comparisons.
                const float scaled =
                    static_cast<float>(stride) * static_cast<float>(generator.next());
                const int32_t offset = static_cast<int32_t>(scaled / 2147483648.0f);
                const uint64_t row = static_cast<uint64_t>(offset) +
                                     static_cast<uint64_t>(stride) * static_cast<uint64_t>(s);
                // When the strata fill the chunk exactly, a rounded-up offset in the last one
                // points one row past the end; the clamp keeps it on the chunk's last row.
                drawn.push_back(from + std::min(row, length - 1));
            }
            // The decrement below still runs in this pass, so reads lie skip chunks apart, not
            // skip + 1. With skip 0 the counter stays at 0, and the guard there keeps the unsigned
            // value from wrapping.
            countdown = skip;
        }
        from = to + 1;
        if (countdown > 0)
            --countdown;
    }
    return drawn;
}

// Expected cells of one column. Using one set of rows for several columns is how the tests demand
// that a row stays aligned across the output; the input has to come from columnsOf for cellValue
// to match it.
std::vector<float> columnAt(const Rows& rows, uint32_t column)
{
    std::vector<float> values;
    for (uint64_t r : rows)
        values.push_back(cellValue(r, column));
    return values;
}

} // namespace

TEST(QSVisualOp, SamplesOneRowPerStratumAlignedAcrossColumns)
{
    ScratchDir dir;
    const std::string table = dir.file("t.bin");
    writeTestTable(table, {"X", "Y", "Z"}, columnsOf(1000, 3));
    // Table and column names pair up by whitespace, not by line: the third pair starts on the
    // second line and ends on the third.
    writeFile(dir.file("list.txt"), table + " X\n" + table + " Y " + table + "\nZ\n");
    const ParameterMap parameters = {
        {"filelist", dir.file("list.txt")}, {"size", "100"}, {"out", dir.file("o.bin")}};
    const OpRun run = runVisual(parameters);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
    EXPECT_EQ(readFile(dir.file("o.bin.head")),
              plainHeader({"X_visual_1", "Y_visual_2", "Z_visual_3"}, 100));
    // The output holds whole columns one after another: floats 0 to 99 are X, 100 to 199 are Y and
    // 200 to 299 are Z.
    const std::vector<float> values = bytesToFloats(readFile(dir.file("o.bin")));
    ASSERT_EQ(values.size(), 300u);
    for (uint64_t s = 0; s < 100; ++s) {
        // Recovers the row number from the X value, which works because column 0 grows by one per
        // row.
        const uint64_t row = static_cast<uint64_t>(values[s] - cellValue(0, 0));
        EXPECT_GE(row, 10 * s);
        // The bound is 10 * s + 10, not + 9, because single precision can round an offset up to
        // the full stride of 10.
        EXPECT_LE(row, 10 * s + 10);
        EXPECT_EQ(values[100 + s], cellValue(row, 1));
        EXPECT_EQ(values[200 + s], cellValue(row, 2));
    }
    const Rows rows = visualRows(1000, 100, 1000);
    EXPECT_EQ(readFile(dir.file("o.bin")),
              floatBytes(columnAt(rows, 0)) + floatBytes(columnAt(rows, 1)) +
                  floatBytes(columnAt(rows, 2)));
    EXPECT_EQ(readFile(dir.file("o.bin_visualWeb")), table + " 0\n");

    // The same run again gives the same table.
    const std::string first = readFile(dir.file("o.bin"));
    // The output path is the same, so this run also has to replace an existing table.
    EXPECT_TRUE(runVisual(parameters).result);
    EXPECT_EQ(readFile(dir.file("o.bin")), first);
}

TEST(QSVisualOp, ChunksAndSkippedChunksFollowTheBudget)
{
    // The chunk buffer takes the whole budget (not divided by columns); its
    // back-off shrinks the chunks, and with many rows per wanted row only
    // every skip-th chunk is read.
    struct Case {
        const char* name;
        uint64_t rows;
        const char* size; // "" for the default
        std::size_t cap;
        // Chunk length the cap should lead to, at 4 bytes per float: 400 bytes hold 100 rows and
        // 60000 hold 15000. A cap of 0 goes with one chunk for the whole table.
        uint64_t chunkRows;
    };
    const Case cases[] = {
        {"fewer rows than the size", 5000, "", 0, 5000},
        {"one chunk", 3000, "700", 0, 3000},
        {"back-off to 15000 rows", 25000, "100", 60000, 15000},
        {"chunks of 100 rows, every 20th read", 20000, "10", 400, 100},
        {"short last chunk", 1050, "90", 400, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A", "B"}, columnsOf(c.rows, 2));
        writeFile(dir.file("list.txt"), dir.file("t.bin") + " *\n");
        ParameterMap parameters = {{"filelist", dir.file("list.txt")}, {"out", dir.file("o")}};
        // The default size, used for the expectation when the case leaves the option out.
        uint32_t size = 8000000;
        if (*c.size) {
            parameters["size"] = c.size;
            size = static_cast<uint32_t>(std::stoul(c.size));
        }
        const OpRun run = runVisual(parameters, c.cap);
        ASSERT_TRUE(run.result) << run.streams.err;
        const Rows rows = visualRows(c.rows, size, c.chunkRows);
        // The row count is that of the rows really drawn, which can be below the size asked for: 9
        // for 10 and 84 for 90 in the last two cases. Two columns are filled up to three with a
        // NONE column of zeros.
        EXPECT_EQ(readFile(dir.file("o.bin.head")),
                  plainHeader({"A_visual_1", "B_visual_2", "NONE"}, rows.size()));
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  floatBytes(columnAt(rows, 0)) + floatBytes(columnAt(rows, 1)) +
                      floatBytes(std::vector<float>(rows.size(), 0.0f)));
    }
}

TEST(QSVisualOp, TablesComeInPathOrderAndNamesInListOrder)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X", "Y"}, columnsOf(30, 2));
    writeTestTable(dir.file("b.bin"), {"U", "V"}, columnsOf(30, 2));
    // b before a; a listed by column, then with "*"; a missing table and a
    // missing column are skipped.
    writeFile(dir.file("list.txt"), dir.file("b.bin") + " V\n" + dir.file("a.bin") + " Y\n" +
                                        dir.file("nope.bin") + " X\n" + dir.file("b.bin") +
                                        " W\n" + dir.file("a.bin") + " *\n");
    const OpRun run = runVisual({{"file", dir.file("list.txt")}, {"out", dir.file("o.bin")}});
    EXPECT_TRUE(run.result);
    // The suffix counts the columns found in list order: V is 1, Y is 2, and "*" adds X as 3 and Y
    // as 4. The skipped entries use up no number, and Y, listed twice, appears once with its later
    // number.
    EXPECT_EQ(readFile(dir.file("o.bin.head")),
              plainHeader({"X_visual_3", "Y_visual_4", "V_visual_1"}, 30));
    const Rows rows = visualRows(30, 30, 30);
    EXPECT_EQ(readFile(dir.file("o.bin")), floatBytes(columnAt(rows, 0)) +
                                               floatBytes(columnAt(rows, 1)) +
                                               floatBytes(columnAt(rows, 1)));
    // Lines are sorted by path, while the number is the table's place in the list: b.bin came
    // first and has 0, a.bin has 1.
    EXPECT_EQ(readFile(dir.file("o.bin_visualWeb")),
              dir.file("a.bin") + " 1\n" + dir.file("b.bin") + " 0\n");
}

TEST(QSVisualOp, FewColumnsArePaddedWithNone)
{
    struct Case {
        const char* list;
        Names names;
        std::string err;
    };
    // One column needs two pads, but the second NONE is refused as a duplicate, so the table ends
    // with two columns and a message while the run still succeeds. Two columns need one pad and
    // give no message.
    const Case cases[] = {
        {" Y\n", {"Y_visual_1", "NONE"}, "Invalid duplicate column name NONE in table.\n"},
        {" Y\nT.BIN X\n", {"Y_visual_1", "X_visual_2", "NONE"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(8, 2));
        std::string list = c.list;
        // T.BIN is a placeholder, since the scratch path exists only inside the loop. The first
        // table's path is put in front of the list text, which is why that text starts with a
        // space.
        const std::size_t upper = list.find("T.BIN");
        if (upper != std::string::npos)
            list.replace(upper, 5, dir.file("t.bin"));
        writeFile(dir.file("list.txt"), dir.file("t.bin") + list);
        const OpRun run =
            runVisual({{"filelist", dir.file("list.txt")}, {"out", dir.file("o.bin")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(c.names, 8));
        const Rows rows = visualRows(8, 8, 8);
        std::string expected;
        for (const std::string& name : c.names)
            expected += floatBytes(name == "NONE" ? std::vector<float>(8, 0.0f)
                                                  : columnAt(rows, name[0] == 'X' ? 0 : 1));
        EXPECT_EQ(readFile(dir.file("o.bin")), expected);
    }
}

TEST(QSVisualOp, SizeOption)
{
    const std::string warning =
        "Visual Operation. Visualization could fail. Lower the size of visualization to 8000000\n";
    struct Case {
        const char* size;
        bool result;
        std::string err;
        uint64_t rows;
    };
    // Zero and text that is no number stop the run. A negative size or one above 8000000 only
    // warns, and "unknown" acts like a missing option; in these three cases all 40 rows come out.
    const Case cases[] = {
        {"0", false, "QSVisualOp: invalid size 0\n", 0},
        {"abc", false,
         "QSVisualOp: invalid size abc (Invalid value \"abc\" of option --size: a whole number "
         "from -2147483648 to 2147483647 is expected)\n",
         0},
        {"-5", true, warning, 40},
        {"9000000", true, warning, 40},
        {"unknown", true, "", 40},
        {"12", true, "", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columnsOf(40, 3));
        writeFile(dir.file("list.txt"), dir.file("t.bin") + " *");
        const OpRun run = runVisual(
            {{"filelist", dir.file("list.txt")}, {"size", c.size}, {"out", dir.file("o.bin")}});
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.streams.err, c.err);
        if (c.result)
            EXPECT_EQ(readFile(dir.file("o.bin.head")),
                      plainHeader({"A_visual_1", "B_visual_2", "C_visual_3"}, c.rows));
        else
            EXPECT_EQ(dir.entries(), (Names{"list.txt", "t.bin", "t.bin.head"}));
    }
}

TEST(QSVisualOp, OutWithoutBinSuffix)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columnsOf(5, 3));
    writeFile(dir.file("list.txt"), dir.file("t.bin") + " C");
    // The store writes result.bin: the old file of that name goes.
    writeFile(dir.file("result.bin"), std::string(500, 'x'));
    const OpRun run =
        runVisual({{"filelist", dir.file("list.txt")}, {"out", dir.file("result")}});
    EXPECT_TRUE(run.result);
    // The reported output keeps the name as given. Table and header get .bin added, while
    // _visualWeb is appended to the name without it.
    EXPECT_EQ(run.outputs, Names{dir.file("result")});
    EXPECT_EQ(readFile(dir.file("result.bin.head")), plainHeader({"C_visual_1", "NONE"}, 5));
    // The new table takes 5 * 2 * 4 = 40 bytes, so remains of the 500 byte file would make this
    // comparison fail.
    EXPECT_EQ(readFile(dir.file("result.bin")),
              floatBytes(columnAt(visualRows(5, 5, 5), 2)) + floatBytes(std::vector<float>(5, 0)));
    EXPECT_EQ(readFile(dir.file("result_visualWeb")), dir.file("t.bin") + " 0\n");
    EXPECT_EQ(dir.entries(),
              (Names{"list.txt", "result.bin", "result.bin.head", "result_visualWeb", "t.bin",
                     "t.bin.head"}));
}

TEST(QSVisualOp, VolumeGivesAPlainTable)
{
    ScratchDir dir;
    writeTestVolume(dir.file("v.bin"), {"rho", "T", "P"}, columnsOf(8, 3), {2, 2, 2}, {1, 1, 1});
    writeFile(dir.file("list.txt"), dir.file("v.bin") + " *");
    const OpRun run =
        runVisual({{"filelist", dir.file("list.txt")}, {"size", "4"}, {"out", dir.file("o.bin")}});
    EXPECT_TRUE(run.result);
    // The header is that of a plain table with 4 rows, so the 2 x 2 x 2 grid of the input is not
    // carried over.
    EXPECT_EQ(readFile(dir.file("o.bin.head")),
              plainHeader({"rho_visual_1", "T_visual_2", "P_visual_3"}, 4));
}

TEST(QSVisualOp, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::string list;          // "" writes no list file; T, U, E, M stand for tables
        ParameterMap parameters;   // "L" stands for the list path
        std::size_t cap;
        std::string message;
    };
    // In the first case the file option holds a usable list, yet a filelist of "unknown" still
    // fails: file does not step in for it. The cap of 39 is one byte short of a column of 10
    // floats.
    const Case cases[] = {
        {"filelist without value", "T *", {{"filelist", "unknown"}, {"file", "L"}}, 0,
         "QSVisualOp: no file with table list is given\n"},
        {"filelist empty", "T *", {{"filelist", ""}}, 0,
         "QSVisualOp: no file with table list is given\n"},
        {"no list option", "T *", {}, 0, "QSVisualOp: no file with table list is given\n"},
        {"list cannot be opened", "", {{"filelist", "L"}}, 0,
         "QSVisualOp: cannot open table list file"},
        {"row counts differ", "T * U X", {{"filelist", "L"}}, 0,
         "Visual Operation cannot be executed: different value of rows in tables\n"},
        {"no column found", "T Q M X", {{"filelist", "L"}}, 0,
         "QSVisualOp: no listed column of an existing table is found in "},
        {"first table empty", "E A", {{"filelist", "L"}}, 0,
         "QSVisualOp: the listed tables have no rows. Operation aborted.\n"},
        {"no room for the sample", "T *", {{"filelist", "L"}}, 39,
         "Visual Op: Failed fArray allocation\n"},
        {"output is a listed table", "T *", {{"filelist", "L"}, {"out", "T"}}, 0,
         "QSVisualOp: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Replaces a word only when it equals a placeholder as a whole. Column names, "*" and
        // "unknown" pass unchanged, so no column in these cases may be called T, U, E, M or L.
        auto expand = [&](std::string text) {
            const std::pair<const char*, std::string> names[] = {
                {"T", dir.file("t.bin")}, {"U", dir.file("u.bin")}, {"E", dir.file("e.bin")},
                {"M", dir.file("missing.bin")}, {"L", dir.file("list.txt")}};
            for (const auto& name : names)
                if (text == name.first)
                    return name.second;
            return text;
        };
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(10, 2));
        writeTestTable(dir.file("u.bin"), {"X"}, columnsOf(11, 1));
        writeTestTable(dir.file("e.bin"), {"A"}, {{}});
        if (!c.list.empty()) {
            std::string list, word;
            std::istringstream words(c.list);
            while (words >> word)
                list += expand(word) + "\n";
            writeFile(dir.file("list.txt"), list);
        }
        ParameterMap parameters;
        for (const auto& entry : c.parameters)
            parameters[entry.first] = expand(entry.second);
        // A case that names its own output, such as the listed table T, keeps it.
        if (!parameters.count("out"))
            parameters["out"] = dir.file("o.bin");
        // Taken after the inputs are written, so the comparison at the end shows only files the
        // run added or removed.
        const Names before = dir.entries();
        const OpRun run = runVisual(parameters, c.cap);
        EXPECT_FALSE(run.result);
        // Searches for a part of the message, since some messages go on with text such as a path.
        EXPECT_NE(run.streams.err.find(c.message), std::string::npos) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST(QSVisualOp, AtMost101Tables)
{
    ScratchDir dir;
    std::string list;
    for (int t = 0; t < 102; ++t) {
        // Adding 1000 keeps the numbers at four digits, so path order and list order agree.
        const std::string path = dir.file("t" + std::to_string(1000 + t) + ".bin");
        writeTestTable(path, {"A"}, columnsOf(2, 1));
        list += path + " A\n";
        // At t == 100 the list holds 101 tables, the largest number accepted; the full list has
        // one more, t1101.bin.
        if (t == 100) {
            writeFile(dir.file("list101.txt"), list);
        }
    }
    writeFile(dir.file("list.txt"), list);
    const OpRun fits =
        runVisual({{"filelist", dir.file("list101.txt")}, {"out", dir.file("o.bin")}});
    EXPECT_TRUE(fits.result);
    EXPECT_EQ(QSTable(dir.file("o.bin"), "", "").getNumberOfColumns(), 101u);

    const OpRun tooMany =
        runVisual({{"filelist", dir.file("list.txt")}, {"out", dir.file("p.bin")}});
    EXPECT_FALSE(tooMany.result);
    EXPECT_EQ(tooMany.streams.err, "QSVisualOp: too many tables: " + dir.file("t1101.bin") +
                                       " would be table 102, at most 101 tables can be used. "
                                       "Operation aborted.\n");
    EXPECT_FALSE(fileExists(dir.file("p.bin")));
    EXPECT_FALSE(fileExists(dir.file("p.bin_visualWeb")));
}

TEST(QSVisualOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSVisualOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Create an eventually randomized new table from  one or more input tables. All the "
              "input table must have the same number of rows. The new table can be used with "
              "QuarnoViewer. Cannot be applied to volume tables.\n\n"
              "Usage: QuarnoFilters --op visual  [--size number_of_elemnts] [--out "
              "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--filelist] "
              "tab_selection_file.txt\n"
              "Example: QuarnoFilters --op visual --out filename_out.bin --filelist "
              "tab_selection_file.txt\n"
              "Note:\n"
              "--size. Number of max rows in output table. Default is the minimum between "
              "8000000 of rows and the rows of  input tables. Input table must have the same "
              "number of rows.\n"
              "--out Output table filename. Default name is given.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--filelist  Input text file with a list of tables and columns.\n"
              "--help produce this output.\n");
}

TEST(QSVisualOpProgram, DefaultOutputAndHistory)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columnsOf(6, 3));
    writeFile(dir.file("list.txt"), "t.bin *\n");
    // The program runs inside the scratch directory, so the relative names in the options and in
    // the list resolve there. Without --out the table is called visualTable.bin.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "visualop", "--history", "--historyfile", "h.xml", "--filelist", "list.txt"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("visualTable.bin.head")),
              plainHeader({"A_visual_1", "B_visual_2", "C_visual_3"}, 6));
    EXPECT_EQ(readFile(dir.file("visualTable.bin_visualWeb")), "t.bin 0\n");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"visualTable.bin\" />"), std::string::npos) << history;

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "visualop", "--history", "--historyfile", "f.xml", "--size", "0", "--out", "x",
         "--filelist", "list.txt"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "QSVisualOp: invalid size 0\n");
    // A refused run records no output in its history.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    // A successful run with --out x would have written x.bin.
    EXPECT_FALSE(fileExists(dir.file("x.bin")));
}
