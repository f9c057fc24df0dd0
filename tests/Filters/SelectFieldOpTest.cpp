/*
 * Checks the operation that copies the rows of a table whose values lie within limits read from a
 * text file, and that can also write the ids of those rows to a list file. Tests fill a scratch
 * directory with a table and a limits file, run the operation through runSelect, and compare
 * table, header and list with a selection that selectedRows or a literal list of rows gives
 * independently. They also cover chunked reading, allocation failure, refusals and clean-up. The
 * last test runs the program itself, including its history file.
 */
#include "QSSelectFieldOp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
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
using quarno_test::asciiList;
using quarno_test::captureStreams;
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::int32Bytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::rowsBytes;
using quarno_test::uint64Bytes;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using RowTest = std::function<bool(uint64_t row)>;

const RunOnTable<QSSelectFieldOp> runSelect;

// Gives the expected row ids, ascending and counted from 0. The condition is restated in C++ by
// each caller, so an error in reading the limits file cannot hide in the expected values.
std::vector<uint64_t> selectedRows(uint64_t rows, const RowTest& passes)
{
    std::vector<uint64_t> selected;
    for (uint64_t r = 0; r < rows; ++r)
        if (passes(r))
            selected.push_back(r);
    return selected;
}

const Names kNames = {"X", "Y", "Z"};

// 30 rows: X = r % 10, Y = r, Z = -r.
Columns smallColumns()
{
    Columns columns(3, std::vector<float>(30));
    for (int r = 0; r < 30; ++r) {
        columns[0][r] = static_cast<float>(r % 10);
        columns[1][r] = static_cast<float>(r);
        columns[2][r] = static_cast<float>(-r);
    }
    return columns;
}

// The column X holds 1.0 in all 2 x 2 x 2 cells, so the limits "X 0 1" would fit it and the volume
// shape alone causes the refusal.
void writeVolume(const std::string& path)
{
    writeTestVolume(path, {"X"}, {std::vector<float>(8, 1.0f)}, {2, 2, 2}, {1, 1, 1});
}

} // namespace

// A record of the limits file is a column name with a lower and an upper bound, both included;
// "unlimited" leaves that side open. Records combine with AND unless the operator is OR in
// capitals.
TEST(QSSelectFieldOp, SelectsTheRowsThatMeetTheLimits)
{
    const Columns columns = smallColumns();
    auto x = [&](uint64_t r) { return columns[0][r]; };
    auto y = [&](uint64_t r) { return columns[1][r]; };
    struct Case {
        const char* name;
        const char* limits;
        const char* op; // nullptr: no operator option
        RowTest passes;
        std::string err = "";
    };
    // "X 2 4" meets rows 2 to 4, 12 to 14 and 22 to 24, nine in all. AND with Y from 10 leaves
    // six; OR with Y from 25 adds rows 25 to 29 and gives fourteen. Lower-case "or" selects
    // nothing, since rows 25 to 29 have X from 5 to 9, which tells it clearly from OR. A range
    // with low above high matches no row and is not swapped.
    const Case cases[] = {
        {"one record, bounds included", "X 2 4\n", nullptr,
         [&](uint64_t r) { return x(r) >= 2 && x(r) <= 4; }},
        {"two records in AND", "X 2 4\nY 10 unlimited\n", nullptr,
         [&](uint64_t r) { return x(r) >= 2 && x(r) <= 4 && y(r) >= 10; }},
        {"two records in OR", "X 2 4\nY 25 unlimited\n", "OR",
         [&](uint64_t r) { return (x(r) >= 2 && x(r) <= 4) || y(r) >= 25; }},
        {"lower-case or combines with AND", "X 2 4\nY 25 unlimited\n", "or",
         [&](uint64_t r) { return x(r) >= 2 && x(r) <= 4 && y(r) >= 25; }},
        {"a record naming no column is dropped with a warning", "Q 0 1\nY unlimited 3\n", "AND",
         [&](uint64_t r) { return y(r) <= 3; },
         "Warning: column \"Q\" named in the limits file @/limits.txt is not in the table "
         "@/t.bin; it is ignored\n"},
        {"every row", "X unlimited unlimited\n", nullptr, [](uint64_t) { return true; }},
        {"no row", "X 100 200\n", nullptr, [](uint64_t) { return false; }},
        {"low above high", "X 4 2\n", "OR", [](uint64_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("limits.txt"), c.limits);
        ParameterMap parameters = {{"limits", dir.file("limits.txt")},
                                   {"out", dir.file("o.bin")},
                                   {"outlist", dir.file("rows.list")},
                                   {"format", "ascii"}};
        if (c.op)
            parameters["operator"] = c.op;
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        // The list file is not reported as an output, though it is written.
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        const std::vector<uint64_t> rows = selectedRows(30, c.passes);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, rows.size()));
        EXPECT_TRUE(fileExists(dir.file("o.bin")));
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, rows));
        EXPECT_EQ(readFile(dir.file("rows.list")), asciiList(rows));
        // The exact listing also shows that no temporary file stays behind.
        EXPECT_EQ(dir.entries(),
                  (Names{"limits.txt", "o.bin", "o.bin.head", "rows.list", "t.bin", "t.bin.head"}));
    }
}

TEST(QSSelectFieldOp, ChunkSizeDoesNotChangeTheBytes)
{
    // memsizelimit 0.00004 gives a budget of 100 values, 33 rows per chunk
    // of 3 columns; 0.0001 gives 83; the default is bounded by the working
    // chunk of 65536 rows, which 70000 rows cross.
    struct Case {
        uint64_t rows;
        const char* memsizelimit; // "" for the default budget
    };
    // With 33 rows per chunk, 33 rows fill one chunk, 34 leave one row over, and 1037 make 31
    // chunks and 14 rows. With 83 rows, 1037 make 12 chunks and 41 rows. At the default, 70000
    // rows split into 65536 and 4464. Zero rows must still give a header and empty files.
    const Case cases[] = {
        {0, ""},           {0, "0.00004"},   {1, "0.00004"}, {33, "0.00004"}, {34, "0.00004"},
        {1037, "0.00004"}, {1037, "0.0001"}, {1037, ""},     {70000, ""},     {70000, "0.04"},
    };
    // The fixed seed repeats the same values from run to run. Should another standard library map
    // them differently, the test still holds, because the expected rows are computed from the
    // values written.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, memsizelimit " + c.memsizelimit);
        ScratchDir dir;
        Columns columns(3, std::vector<float>(c.rows));
        for (auto& column : columns)
            for (float& v : column)
                v = value(random);
        // Every comparison with NaN is false, so these rows must fail the Y record although its
        // lower side is open. Code that rejects a row only when its value is greater than 0.25
        // would let them through.
        for (uint64_t r = 0; r < c.rows; r += 11)
            columns[1][r] = std::numeric_limits<float>::quiet_NaN();
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("limits.txt"), "X -0.5 0.5\nY unlimited 0.25\n");
        for (const char* format : {"uns", "int", "ascii"}) {
            SCOPED_TRACE(format);
            ParameterMap parameters = {{"limits", dir.file("limits.txt")},
                                       {"out", dir.file("o.bin")},
                                       {"outlist", dir.file("rows.list")},
                                       {"format", format}};
            if (*c.memsizelimit)
                parameters["memsizelimit"] = c.memsizelimit;
            const OpRun run = runSelect(dir.file("t.bin"), parameters);
            EXPECT_TRUE(run.result) << run.streams.err;
            // Mirrors the limits file. The bounds 0.5 and 0.25 are exact in binary, so the
            // literals here equal the values parsed from the text, and NaN fails the last
            // comparison as required.
            const std::vector<uint64_t> rows = selectedRows(c.rows, [&](uint64_t r) {
                return columns[0][r] >= -0.5f && columns[0][r] <= 0.5f && columns[1][r] <= 0.25f;
            });
            EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, rows.size()));
            EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, rows));
            const std::string list = readFile(dir.file("rows.list"));
            if (std::string(format) == "uns")
                EXPECT_EQ(list, uint64Bytes(rows));
            else if (std::string(format) == "int")
                EXPECT_EQ(list, int32Bytes(rows));
            else
                EXPECT_EQ(list, asciiList(rows));
        }
    }
}

TEST(QSSelectFieldOp, ListFormatsAndLongLists)
{
    // More ids than one list block of 1000000.
    const uint64_t rows = 1000001;
    ScratchDir dir;
    Columns columns(1, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r)
        columns[0][r] = static_cast<float>(r % 3);
    writeTestTable(dir.file("t.bin"), {"X"}, columns);
    writeFile(dir.file("all.txt"), "X unlimited unlimited\n");
    std::vector<uint64_t> every(rows);
    for (uint64_t r = 0; r < rows; ++r)
        every[r] = r;
    struct Case {
        const char* format; // nullptr: no format option
        std::string expected;
    };
    // A missing or unrecognised format falls back to "uns", 8 bytes per id. With 1000001 ids the
    // list is 8000008 bytes long, against 4000004 for "int"; one id falls into a second list
    // block, so losing or repeating a block edge changes the bytes.
    const Case cases[] = {
        {nullptr, uint64Bytes(every)}, {"uns", uint64Bytes(every)}, {"other", uint64Bytes(every)},
        {"int", int32Bytes(every)},    {"ascii", asciiList(every)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "no format");
        ParameterMap parameters = {
            {"limits", dir.file("all.txt")}, {"out", dir.file("o")}, {"outlist", dir.file("l")}};
        if (c.format)
            parameters["format"] = c.format;
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        // Compared as a plain bool, so a mismatch does not print megabytes of binary text as
        // EXPECT_EQ would.
        EXPECT_TRUE(readFile(dir.file("l")) == c.expected);
    }
    EXPECT_EQ(readFile(dir.file("o.bin")), floatBytes(columns[0]));

    // Without outlist no list is written, whatever format says.
    const OpRun noList =
        runSelect(dir.file("t.bin"),
                  {{"limits", dir.file("all.txt")}, {"out", dir.file("n")}, {"format", "int"}});
    EXPECT_TRUE(noList.result);
    // l and the o files come from the loop above; this run adds only n.bin and its header.
    EXPECT_EQ(dir.entries(), (Names{"all.txt", "l", "n.bin", "n.bin.head", "o.bin", "o.bin.head",
                                    "t.bin", "t.bin.head"}));
}

// Each case must fail with exactly the given messages and no new file, whether the options, the
// limits file or the paths are at fault.
TEST(QSSelectFieldOp, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap parameters; // "@" at the start of a value stands for the scratch dir
        std::string err;         // "@" as above
        // Makes t.bin a volume in place of a plain table.
        bool volume;
    };
    // In "no record survives", Q is no column and "X 0" lacks its upper bound, so both records go
    // with a warning and the run then stops, as nothing is left to test. The path cases show that
    // "@/./t" is recognised as the input once .bin is added, that outlist is checked under the
    // name given, and that the header o.bin.head counts as part of the output table.
    const Case cases[] = {
        {"a volume",
         {{"limits", "@/x.txt"}},
         "qsselectfieldop: operation not allowed: a volume is selected\n",
         true},
        {"no limits", {}, "qsselectfieldop: No file with field limits is given\n", false},
        {"empty limits",
         {{"limits", ""}},
         "qsselectfieldop: No file with field limits is given\n",
         false},
        {"limits without value",
         {{"limits", "unknown"}},
         "qsselectfieldop: No file with field limits is given\n",
         false},
        {"limits file missing",
         {{"limits", "@/none.txt"}},
         "Cannot open table list file@/none.txt\n",
         false},
        {"no record survives",
         {{"limits", "@/nothing.txt"}, {"outlist", "@/l"}},
         "Warning: column \"Q\" named in the limits file @/nothing.txt is not in the table "
         "@/t.bin; it is ignored\n"
         "Warning: the last record of the limits file @/nothing.txt lacks a bound; it is "
         "ignored\n"
         "No record of the limits file @/nothing.txt names a column of the table @/t.bin\n",
         false},
        {"the output is the input",
         {{"limits", "@/x.txt"}, {"out", "@/./t"}},
         "qsselectfieldop: The output @/./t.bin is the input table @/t.bin. Operation aborted.\n",
         false},
        {"the list is the input",
         {{"limits", "@/x.txt"}, {"out", "@/o"}, {"outlist", "@/t.bin"}},
         "qsselectfieldop: The output @/t.bin is the input table @/t.bin. Operation aborted.\n",
         false},
        {"the list is the output",
         {{"limits", "@/x.txt"}, {"out", "@/o"}, {"outlist", "@/o.bin.head"}},
         "qsselectfieldop: The list file @/o.bin.head is the output table @/o.bin. Operation "
         "aborted.\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.volume)
            writeVolume(dir.file("t.bin"));
        else
            writeTestTable(dir.file("t.bin"), kNames, smallColumns());
        writeFile(dir.file("x.txt"), "X 0 1\n");
        writeFile(dir.file("nothing.txt"), "Q 0 1\nX 0\n");
        const ParameterMap parameters = expandDir(c.parameters, dir.path());
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"nothing.txt", "t.bin", "t.bin.head", "x.txt"}));
    }
}

// As a name with .bin anywhere in it stays as it is, a.bin.old gets no suffix, while "result"
// does. Without a usable name the output goes next to the input, under the input's base name and a
// 12-digit number.
TEST(QSSelectFieldOp, OutNames)
{
    struct Case {
        const char* out;     // nullptr: no out option
        const char* pattern; // the written data file, relative to the scratch directory
    };
    const Case cases[] = {
        {"result", "result\\.bin"},
        {"a.bin.old", "a\\.bin\\.old"},
        {"r.binary", "r\\.binary"},
        {nullptr, "t_selectfield_[0-9]{12}\\.bin"},
        {"", "t_selectfield_[0-9]{12}\\.bin"},
        {"unknown", "t_selectfield_[0-9]{12}\\.bin"},
        {"sub/deep", "sub/deep\\.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out ? c.out : "no out");
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, smallColumns());
        writeFile(dir.file("x.txt"), "X 0 1\n");
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        ParameterMap parameters = {{"limits", dir.file("x.txt")}};
        // An empty value and "unknown" are passed bare, because a directory in front would turn
        // them into real file names and the default name would not be tested.
        if (c.out)
            parameters["out"] = *c.out && std::string(c.out) != "unknown" ? dir.file(c.out) : c.out;
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        // These two checks are ASSERTs because the lines after them depend on them: outputs[0]
        // needs an element, and substr throws if the path is shorter than the prefix.
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string prefix = dir.path() + "/";
        ASSERT_EQ(run.outputs[0].compare(0, prefix.size(), prefix), 0) << run.outputs[0];
        const std::string written = run.outputs[0].substr(prefix.size());
        EXPECT_TRUE(std::regex_match(written, std::regex(c.pattern))) << written;
        // X from 0 to 1 meets rows 0, 1, 10, 11, 20 and 21, hence 6.
        EXPECT_EQ(readFile(run.outputs[0] + ".head"), plainHeader(kNames, 6));
    }
}

// Both old files are longer than the new ones: 1000 bytes against 24 for two rows of three floats,
// and 1000 against 16 for two 8-byte ids. Old bytes left at the end would show up.
TEST(QSSelectFieldOp, AnOldOutputAndListAreReplacedWhole)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("x.txt"), "Y 28 unlimited\n");
    writeFile(dir.file("o.bin"), std::string(1000, 'x'));
    writeFile(dir.file("o.bin.head"), "old header\n");
    writeFile(dir.file("l"), std::string(1000, 'y'));
    const OpRun run = runSelect(
        dir.file("t.bin"),
        {{"limits", dir.file("x.txt")}, {"out", dir.file("o")}, {"outlist", dir.file("l")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, {28, 29}));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 2));
    EXPECT_EQ(readFile(dir.file("l")), uint64Bytes({28, 29}));
}

TEST(QSSelectFieldOp, BigEndianInputGivesTheSameRowsLittleEndian)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeBigEndianTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("x.txt"), "Z unlimited -27\n");
    // Z is -r, so Z up to -27 means rows 27 to 29. The values must be converted to native byte
    // order before they are tested, or the limits would be applied to meaningless numbers.
    const OpRun run =
        runSelect(dir.file("t.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 3));
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, {27, 28, 29}));
}

TEST(QSSelectFieldOp, AllocationBacksOffAndFailsCleanly)
{
    // 25000 rows: a cap of 60000 bytes refuses 25000 values, grants 15000.
    ScratchDir dir;
    Columns columns(2, std::vector<float>(25000));
    for (uint64_t r = 0; r < 25000; ++r) {
        columns[0][r] = static_cast<float>(r % 7);
        columns[1][r] = static_cast<float>(r);
    }
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    writeFile(dir.file("x.txt"), "A 2 3\n");
    const std::vector<uint64_t> rows =
        selectedRows(25000, [&](uint64_t r) { return r % 7 == 2 || r % 7 == 3; });
    // Both runs share these paths, so the second aims at the files that the first has written.
    const ParameterMap parameters = {
        {"limits", dir.file("x.txt")}, {"out", dir.file("o")}, {"outlist", dir.file("l")}};
    // The cap is in bytes and no slack is added here: 25000 floats need 100000 bytes and are
    // refused, 15000 need exactly 60000 and fit. Row ids must go on counting across the chunks,
    // which the list check shows.
    const OpRun backedOff = runSelect(dir.file("t.bin"), parameters, 60000);
    EXPECT_TRUE(backedOff.result);
    EXPECT_EQ(backedOff.streams.err, "");
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, rows));
    EXPECT_EQ(readFile(dir.file("l")), uint64Bytes(rows));

    // Refused down to 100 rows: the old output and list stay as they were.
    const OpRun failed = runSelect(dir.file("t.bin"), parameters, 399);
    // A cap of 399 bytes is one short of the 400 that 100 floats need, so even the smallest
    // request fails. This has to happen before the old files are touched.
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "Failed fArray allocation. Select Field terminated\n");
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, rows));
    EXPECT_EQ(readFile(dir.file("l")), uint64Bytes(rows));
}

TEST(QSSelectFieldOp, ReadFailureRemovesTheOutputAndTheList)
{
    // The data file ends inside column Z: the first pass (column X) reads,
    // the second fails after a chunk has been written.
    ScratchDir dir;
    Columns columns(3, std::vector<float>(1000, 1.0f));
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 4 * 2500));
    writeFile(dir.file("x.txt"), "X 0 1\n");
    // The 10000 bytes left hold X, Y and the first 500 values of Z. This memsizelimit is ten times
    // the 0.00004 that gives 100 values, so the budget is 1000 values, or 333 rows of 3 columns.
    // The first chunk needs Z rows 0 to 332 and succeeds; the second runs to row 665, past the end
    // of the file. By then output exists and has to be removed.
    const OpRun run = runSelect(dir.file("t.bin"), {{"limits", dir.file("x.txt")},
                                                    {"out", dir.file("o")},
                                                    {"outlist", dir.file("l")},
                                                    {"memsizelimit", "0.0004"}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file"), std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head", "x.txt"}));
}

// The opening is compared in full, the option lines mostly by their first word, so the
// descriptions can be reworded freely except for --history and --help.
TEST(QSSelectFieldOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSelectFieldOp op;
        op.printHelp();
    });
    const std::string expectedStart =
        "Create e new table using limits on one or more fields of a data table\n"
        "\n"
        "Usage: QuarnoFilters --op selfield  --limits filename_limits [--operator AND/OR] "
        "[--outlist list_filename] [--format uns/int/ascii] [--out filename_out.bin] "
        "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
        "Example: QuarnoFilters --op selfield --limits limitsfile.txt --operator AND --out "
        "filename_out.bin --file inputFile.bin\n"
        "Note:\n";
    EXPECT_EQ(streams.out.substr(0, expectedStart.size()), expectedStart);
    // One line per option, in this order.
    std::vector<std::string> lines;
    std::size_t start = expectedStart.size();
    // Splits the rest of the text at each newline. Text after the last newline would not be
    // collected, so each option line has to end with one.
    for (std::size_t end; (end = streams.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(streams.out.substr(start, end - start));
    // The trailing space is needed: without it "--history" would also match a "--historyfile"
    // line, and "--out" an "--outlist" line.
    const Names options = {"--limits ",  "--operator ",    "--out ",  "--outlist ", "--format ",
                           "--history ", "--historyfile ", "--file ", "--help "};
    // Stops the test on a wrong count, as the indexing below would otherwise run past the end of
    // lines.
    ASSERT_EQ(lines.size(), options.size());
    for (std::size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(lines[i].compare(0, options[i].size(), options[i]), 0) << lines[i];
    EXPECT_EQ(lines[5],
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)");
    EXPECT_EQ(lines[8], "--help produce this output ");
    EXPECT_EQ(streams.err, "");
}

// Equal bounds, "X 9 9", select the rows where X is exactly 9: 9, 19 and 29. --outlist is followed
// directly by another option and so has no value, which makes the program invent a list name.
TEST(QSSelectFieldOpProgram, HistoryRecordsTheTableButNotTheList)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("x.txt"), "X 9 9\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "selfield", "--history", "--historyfile", "h.xml", "--limits", "x.txt",
         "--outlist", "--format", "ascii", "--out", "o", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"o.bin\" />"), std::string::npos) << history;
    // The invented name begins with "list_", so its absence shows that the history leaves the list
    // out.
    EXPECT_EQ(history.find("list_"), std::string::npos) << history;
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, {9, 19, 29}));
    // The list without a name: "list_", "_", a random number, the
    // 14-digit local time and "_", in the working directory.
    const Names entries = dir.entries();
    // The random number and the time stand side by side without a separator, so the pattern can
    // only ask for at least 15 digits. The iterator points into entries, which therefore has to be
    // a named variable and not a temporary.
    const auto list = std::find_if(entries.begin(), entries.end(), [](const std::string& name) {
        return std::regex_match(name, std::regex("list__[0-9]+[0-9]{14}_"));
    });
    ASSERT_NE(list, entries.end());
    EXPECT_EQ(readFile(dir.file(*list)), "9\n19\n29\n");
    EXPECT_EQ(entries.size(), 7u); // t.bin, t.bin.head, x.txt, o.bin, o.bin.head, h.xml, list

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "selfield", "--history", "--historyfile", "f.xml", "--file", "t.bin"}, dir.path());
    // Without --limits the operation is refused: the status is 1 and the history has no output
    // element.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsselectfieldop: No file with field limits is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
