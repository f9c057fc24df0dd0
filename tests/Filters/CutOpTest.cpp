/*
 * Runs the cutting operation, which overwrites chosen columns with a threshold in the rows that
 * satisfy a limits file, and compares its files byte for byte with a model computed here. The
 * usual test writes a table and a limits file into a ScratchDir, calls runCut, and checks the data
 * against cutColumns, which applies a C++ row predicate to the same columns. The predicate
 * restates the limits file by hand, so the two must be changed together. Comparing bytes and not
 * numbers lets NaN cells take part, since NaN never equals itself.
 */
#include "QSCutOp.h"

#include <gtest/gtest.h>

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
using quarno_test::captureStreams;
using quarno_test::columnBytes;
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using RowTest = std::function<bool(uint64_t row)>;

// Callable that takes the table path and the options and returns the result, the streams and the
// outputs together. The allocation test adds a memory cap in bytes.
const RunOnTable<QSCutOp> runCut;

// The input with the chosen columns set to threshold in the rows that pass.
Columns cutColumns(Columns columns, const std::vector<uint32_t>& cut, float threshold,
                   const RowTest& passes)
{
    // The by-value copy is what gets changed. The predicates in these tests read the caller's own
    // columns or the bare row number, so they see input values even for a column that is being
    // cut. No columns at all count as zero rows, which keeps columns[0] from being read.
    const uint64_t rows = columns.empty() ? 0 : columns[0].size();
    std::vector<bool> passing(rows);
    for (uint64_t r = 0; r < rows; ++r)
        passing[r] = passes(r);
    // Order and repeats in cut do not matter, since each pass stores the same threshold in the
    // same passing rows.
    for (uint32_t c : cut)
        for (uint64_t r = 0; r < rows; ++r)
            if (passing[r])
                columns[c][r] = threshold;
    return columns;
}

const Names kNames = {"X", "Y", "Z"};

// 30 rows: X = r % 10, Y = r, Z = -r; Z of row 5 is NaN.
Columns smallColumns()
{
    Columns columns(3, std::vector<float>(30));
    for (int r = 0; r < 30; ++r) {
        columns[0][r] = static_cast<float>(r % 10);
        columns[1][r] = static_cast<float>(r);
        columns[2][r] = static_cast<float>(-r);
    }
    // This cell would otherwise hold -5, inside the limits -10 to 0 of one case, so letting NaN
    // pass there would change the result.
    columns[2][5] = std::numeric_limits<float>::quiet_NaN();
    return columns;
}

} // namespace

// Each case pairs the text of a limits file with a predicate that says the same. Both bounds are
// inclusive: X 0 3 passes rows 0 to 3, 10 to 13 and 20 to 23, twelve of the 30.
TEST(QSCutOp, CutsTheChosenColumnsOfPassingRows)
{
    const Columns columns = smallColumns();
    // The lambdas hold columns and each other by reference, and the cases store copies of them, so
    // all of these must stay alive until the loop below has ended.
    auto x = [&](uint64_t r) { return columns[0][r]; };
    auto y = [&](uint64_t r) { return columns[1][r]; };
    auto z = [&](uint64_t r) { return columns[2][r]; };
    auto xIn0to3 = [&](uint64_t r) { return x(r) >= 0 && x(r) <= 3; };
    struct Case {
        const char* name;
        const char* limits;
        ParameterMap parameters;
        std::vector<uint32_t> cut;
        float threshold;
        // A std::function, because each lambda has its own type and the array needs a common one.
        RowTest passes;
        // The default lets cases that expect no message leave this member out.
        std::string err = "";
    };
    // The operator cases differ in the rows they pass: OR passes 0, 10, 20, 28 and 29, while
    // lower-case or is treated as AND and passes row 20 alone. The NaN case passes rows 0 to 10
    // without row 5. Where no row passes, the output data must equal the input.
    const Case cases[] = {
        {"one column to a threshold",
         "X 0 3\n",
         {{"field", "Y"}, {"threshold", "7"}},
         {1},
         7,
         xIn0to3},
        {"the test sees the input value of a cut column",
         "X 0 3\n",
         {{"field", "X"}, {"threshold", "2"}},
         {0},
         2,
         xIn0to3},
        {"names that are no column are skipped with a warning",
         "X 0 3\n",
         {{"field", "Q Y"}, {"threshold", "1"}},
         {1},
         1,
         xIn0to3,
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"},
        {"a column named twice",
         "X 0 3\n",
         {{"field", "Z Y Z"}, {"threshold", "1"}},
         {2, 1},
         1,
         xIn0to3},
        {"no field: every column",
         "Y 20 unlimited\n",
         {{"threshold", "-1.5"}},
         {0, 1, 2},
         -1.5f,
         [&](uint64_t r) { return y(r) >= 20; }},
        {"field without value: every column",
         "Y 20 unlimited\n",
         {{"field", "unknown"}, {"threshold", "-1.5"}},
         {0, 1, 2},
         -1.5f,
         [&](uint64_t r) { return y(r) >= 20; }},
        {"no threshold gives 0", "X 0 3\n", {{"field", "Y"}}, {1}, 0, xIn0to3},
        {"threshold without value gives 0",
         "X 0 3\n",
         {{"field", "Y"}, {"threshold", "unknown"}},
         {1},
         0,
         xIn0to3},
        {"threshold with an exponent",
         "X 0 3\n",
         {{"field", "Y"}, {"threshold", "25e-1"}},
         {1},
         2.5f,
         xIn0to3},
        {"OR",
         "X 0 0\nY 28 unlimited\n",
         {{"field", "Y"}, {"operator", "OR"}},
         {1},
         0,
         [&](uint64_t r) { return x(r) == 0 || y(r) >= 28; }},
        {"lower-case or is AND",
         "X 0 0\nY 15 unlimited\n",
         {{"field", "Y"}, {"operator", "or"}},
         {1},
         0,
         [&](uint64_t r) { return x(r) == 0 && y(r) >= 15; }},
        {"a NaN cell is not between limits",
         "Z -10 0\n",
         {{"field", "X"}, {"threshold", "9"}},
         {0},
         9,
         [&](uint64_t r) { return z(r) >= -10 && z(r) <= 0; }},
        {"no row passes", "X 100 200\n", {{"field", "X"}}, {0}, 0, [](uint64_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("limits.txt"), c.limits);
        // Copied because the cases are const and the paths are known only once the scratch
        // directory exists.
        ParameterMap parameters = c.parameters;
        parameters["limits"] = dir.file("limits.txt");
        parameters["out"] = dir.file("o.bin");
        const OpRun run = runCut(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        // The header keeps all three columns and 30 rows whatever field selects, as cutting
        // changes cells and removes nothing.
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 30));
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  columnBytes(cutColumns(columns, c.cut, c.threshold, c.passes)));
        // Nothing but the two inputs, the output and their headers may be in the directory.
        EXPECT_EQ(dir.entries(),
                  (Names{"limits.txt", "o.bin", "o.bin.head", "t.bin", "t.bin.head"}));
    }
}

// The cases also pin the order of checks: field Q without limits reports the fields and not the
// missing file. In nothing.txt, lower-case x does not match column X and the second record has no
// upper bound, so both records drop out and the run is refused.
TEST(QSCutOp, RefusalsInTheirOrderLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap parameters; // "@" at the start of a value stands for the scratch dir
        std::string err;         // "@" as above
    };
    const Case cases[] = {
        {"no field names a column",
         {{"field", "Q W"}, {"limits", "@/x.txt"}},
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"W\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Cut. Invalid fields. Operation aborted\n"},
        {"fields are checked before limits",
         {{"field", "Q"}},
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Cut. Invalid fields. Operation aborted\n"},
        {"threshold that is no number",
         {{"field", "X"}, {"limits", "@/x.txt"}, {"threshold", "2.5abc"}},
         "Invalid value \"2.5abc\" of option --threshold: a decimal number within the float "
         "range is expected\n"},
        {"no limits", {{"field", "X"}}, "qsCutop: No file with field limits is given\n"},
        {"limits without value",
         {{"limits", "unknown"}},
         "qsCutop: No file with field limits is given\n"},
        {"empty limits", {{"limits", ""}}, "qsCutop: No file with field limits is given\n"},
        {"limits file missing",
         {{"limits", "@/none.txt"}},
         "Cannot open table list file@/none.txt\n"},
        {"no record survives",
         {{"limits", "@/nothing.txt"}},
         "Warning: column \"x\" named in the limits file @/nothing.txt is not in the table "
         "@/t.bin; it is ignored\n"
         "Warning: the last record of the limits file @/nothing.txt lacks a bound; it is "
         "ignored\n"
         "No record of the limits file @/nothing.txt names a column of the table @/t.bin\n"
         "Cut. Invalid limits are given.\n"},
        {"a bound that is no number",
         {{"limits", "@/bad.txt"}},
         "Invalid bound \"ten\" of column X in the limits file @/bad.txt: a decimal number "
         "within the float range or unlimited is expected\n"
         "Cut. Invalid limits are given.\n"},
        {"the output is the input",
         {{"limits", "@/x.txt"}, {"out", "@/t"}},
         "qsCutop: The output @/t.bin is the input table @/t.bin. Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, smallColumns());
        const std::string data = readFile(dir.file("t.bin"));
        // All three limits files are written for each case, used or not, so that one expected
        // directory listing fits them all.
        writeFile(dir.file("x.txt"), "X 0 1\n");
        writeFile(dir.file("nothing.txt"), "x 0 1\nX 0\n");
        writeFile(dir.file("bad.txt"), "X 0 ten\n");
        const ParameterMap parameters = expandDir(c.parameters, dir.path());
        const OpRun run = runCut(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(),
                  (Names{"bad.txt", "nothing.txt", "t.bin", "t.bin.head", "x.txt"}));
        // In the last case the output resolves to t.bin itself, so the input is compared with the
        // bytes read before the run.
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }
}

// The name result gains .bin and a.bin.old stays as it is. Without a usable name the output is
// t_Cut_ plus twelve digits, in the directory of the input.
TEST(QSCutOp, OutNames)
{
    struct Case {
        const char* out; // nullptr: no out option
        const char* pattern;
    };
    const Case cases[] = {
        {"result", "result\\.bin"},           {"a.bin.old", "a\\.bin\\.old"},
        {nullptr, "t_Cut_[0-9]{12}\\.bin"},   {"", "t_Cut_[0-9]{12}\\.bin"},
        {"unknown", "t_Cut_[0-9]{12}\\.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out ? c.out : "no out");
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, smallColumns());
        writeFile(dir.file("x.txt"), "X 0 1\n");
        ParameterMap parameters = {{"limits", dir.file("x.txt")}};
        // Empty and unknown must reach the operation bare; with a directory in front they would be
        // ordinary names.
        if (c.out)
            parameters["out"] = *c.out && std::string(c.out) != "unknown" ? dir.file(c.out) : c.out;
        const OpRun run = runCut(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string prefix = dir.path() + "/";
        // An ASSERT, since the substr below relies on the prefix being there.
        ASSERT_EQ(run.outputs[0].compare(0, prefix.size(), prefix), 0) << run.outputs[0];
        const std::string written = run.outputs[0].substr(prefix.size());
        // regex_match has to cover the whole name, so stray text before or after the pattern fails
        // the check.
        EXPECT_TRUE(std::regex_match(written, std::regex(c.pattern))) << written;
        EXPECT_EQ(readFile(run.outputs[0] + ".head"), plainHeader(kNames, 30));
    }
}

// A volume must keep its cell counts and sizes in the header, and a table without rows is valid
// input that gives an empty output instead of an error.
TEST(QSCutOp, VolumeGeometryAndZeroRowsAreKept)
{
    ScratchDir dir;
    Columns values(2, std::vector<float>(24));
    for (int r = 0; r < 24; ++r) {
        values[0][r] = static_cast<float>(r);
        values[1][r] = static_cast<float>(100 + r);
    }
    // The 2 · 3 · 4 = 24 cells match the 24 rows. 0.1234567 has seven significant digits, and the
    // header is expected to show six, 0.123457.
    writeTestVolume(dir.file("v.bin"), {"rho", "T"}, values, {2, 3, 4}, {0.5f, 1.25f, 0.1234567f});
    writeFile(dir.file("x.txt"), "rho 10 unlimited\n");
    const OpRun run = runCut(
        dir.file("v.bin"), {{"limits", dir.file("x.txt")}, {"field", "T"}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin.head")),
              "float\n2\n24 2 3 4 0.5 1.25 0.123457\nlittle\nrho\nT\n");
    // The limits test rho, while T is the column being cut: rows 10 to 23 get T = 0, the default
    // threshold, and rho stays.
    EXPECT_EQ(readFile(dir.file("o.bin")),
              columnBytes(cutColumns(values, {1}, 0, [](uint64_t r) { return r >= 10; })));

    // Two columns that hold no values, so the header counts 0 rows.
    writeTestTable(dir.file("empty.bin"), {"A", "B"}, {{}, {}});
    writeFile(dir.file("a.txt"), "A 0 1\n");
    const OpRun empty =
        runCut(dir.file("empty.bin"), {{"limits", dir.file("a.txt")}, {"out", dir.file("e")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"A", "B"}, 0));
    // Checked apart from the contents, because the data file must exist even with nothing in it.
    EXPECT_TRUE(fileExists(dir.file("e.bin")));
    EXPECT_EQ(readFile(dir.file("e.bin")), "");
}

TEST(QSCutOp, ChunkSizeDoesNotChangeTheBytes)
{
    // memsizelimit 0.00004 gives a budget of 100 values, 33 rows per chunk
    // of 3 columns; 0.0001 gives 83; 70000 rows cross the working chunk.
    struct Case {
        uint64_t rows;
        const char* memsizelimit;
    };
    // The row counts sit around the chunk of 33: a single row, one full chunk, one row more, and
    // 1037 = 31 · 33 + 14. With 83 rows per chunk, 1037 = 12 · 83 + 41. A limit of 0.04 gives
    // 100000 values or 33333 rows, so 70000 rows take two full chunks and 3334 rows more.
    const Case cases[] = {
        {1, "0.00004"},   {33, "0.00004"}, {34, "0.00004"}, {1037, "0.00004"},
        {1037, "0.0001"}, {1037, ""},      {70000, ""},     {70000, "0.04"},
    };
    // The fixed seed repeats the same sequence in each run. The cases draw on one generator in
    // turn, so a case added in front changes the data of those after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, memsizelimit " + c.memsizelimit);
        ScratchDir dir;
        Columns columns(3, std::vector<float>(c.rows));
        for (auto& column : columns)
            for (float& v : column)
                v = value(random);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("limits.txt"), "X -0.5 0.5\nY unlimited 0.25\n");
        // X is both tested and cut, and 42 lies outside its limits of -0.5 to 0.5. A row tested
        // after its X had been overwritten would fail the limits, so the test must see the input
        // values. As the data lies between -1 and 1, 42 also marks each cut cell clearly.
        ParameterMap parameters = {{"limits", dir.file("limits.txt")},
                                   {"out", dir.file("o.bin")},
                                   {"field", "Z X"},
                                   {"threshold", "42"}};
        // An empty string means that the option is left out and the default memory applies.
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runCut(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, c.rows));
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  columnBytes(cutColumns(columns, {2, 0}, 42, [&](uint64_t r) {
                      // Y has no lower limit, so just its upper bound is tested. Without an
                      // operator option both records must hold, which is the AND here.
                      return columns[0][r] >= -0.5f && columns[0][r] <= 0.5f &&
                             columns[1][r] <= 0.25f;
                  })));
    }
}

// One float column of 25000 rows takes 100000 bytes, already more than the first cap of 60000. The
// run therefore has to work in smaller pieces and still give the same bytes.
TEST(QSCutOp, AllocationBacksOffAndFailsCleanly)
{
    ScratchDir dir;
    Columns columns(2, std::vector<float>(25000));
    for (uint64_t r = 0; r < 25000; ++r) {
        columns[0][r] = static_cast<float>(r % 7);
        columns[1][r] = static_cast<float>(r);
    }
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    writeFile(dir.file("x.txt"), "A 2 3\n");
    // Column A is r % 7, so the limits 2 to 3 select exactly these two remainders.
    const std::string expected = columnBytes(
        cutColumns(columns, {1}, 0, [](uint64_t r) { return r % 7 == 2 || r % 7 == 3; }));
    const ParameterMap parameters = {
        {"limits", dir.file("x.txt")}, {"field", "B"}, {"out", dir.file("o")}};
    const OpRun backedOff = runCut(dir.file("t.bin"), parameters, 60000);
    EXPECT_TRUE(backedOff.result);
    EXPECT_EQ(backedOff.streams.err, "");
    EXPECT_EQ(readFile(dir.file("o.bin")), expected);

    // Refused down to 100 rows: the old output stays as it was.
    const OpRun failed = runCut(dir.file("t.bin"), parameters, 399);
    // 399 bytes hold 99 floats, too few for 100 rows of even one column.
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "Failed fArray allocation. Select Field terminated\n");
    EXPECT_TRUE(failed.outputs.empty());
    // The first run left exactly these bytes, so equality shows that the failed run did not
    // truncate or rewrite the file.
    EXPECT_EQ(readFile(dir.file("o.bin")), expected);
}

TEST(QSCutOp, FailuresWhileWritingRemoveTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, smallColumns());
    writeFile(dir.file("x.txt"), "X 0 1\n");
    // Chunks of 8 rows; the data file ends inside column Z after the first
    // chunk, which is written before the second cannot be read.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 4 * 68));
    // The full file holds 3 · 30 = 90 floats; the 68 left are X and Y whole and rows 0 to 7 of Z.
    // The limit 0.00001 gives 25 values, so 8 rows of 3 columns. The first chunk can be read
    // completely, and the second fails at Z of row 8.
    const OpRun unreadable = runCut(
        dir.file("t.bin"),
        {{"limits", dir.file("x.txt")}, {"out", dir.file("o")}, {"memsizelimit", "0.00001"}});
    EXPECT_FALSE(unreadable.result);
    EXPECT_NE(unreadable.streams.err.find("Cannot read binary file"), std::string::npos)
        << unreadable.streams.err;
    EXPECT_TRUE(unreadable.outputs.empty());
    // An output with one chunk had been started by then; neither it nor a header may be left.
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head", "x.txt"}));

    // An output directory that does not exist.
    writeTestTable(dir.file("u.bin"), kNames, smallColumns());
    // Here the failure comes at the creation of the file, and the message names the path with .bin
    // added.
    const OpRun uncreatable =
        runCut(dir.file("u.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("no/o")}});
    EXPECT_FALSE(uncreatable.result);
    EXPECT_EQ(uncreatable.streams.err,
              "qsCutop: Cannot create table " + dir.file("no/o.bin") + "\n");
    EXPECT_TRUE(uncreatable.outputs.empty());
}

// The old file has 1000 bytes and the new one 30 · 3 · 4 = 360, so a leftover tail would show. No
// field is given, so rows 28 and 29 are cut in all three columns.
TEST(QSCutOp, AnOldOutputIsReplacedWhole)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("x.txt"), "Y 28 unlimited\n");
    writeFile(dir.file("o.bin"), std::string(1000, 'x'));
    writeFile(dir.file("o.bin.head"), "old header\n");
    const OpRun run =
        runCut(dir.file("t.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin")),
              columnBytes(cutColumns(columns, {0, 1, 2}, 0, [](uint64_t r) { return r >= 28; })));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 30));
}

TEST(QSCutOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSCutOp op;
        op.printHelp();
    });
    // The help is compared whole, odd spacing included, so a change of its wording needs the same
    // change here.
    EXPECT_EQ(streams.out,
              "It fixes to a given value fields where a condition is satisfied.\n"
              "\n"
              "Usage: QuarnoFilters --op cut  [--field columns_list] --limits filename_limits "
              "[--threshold value] [--operator AND/OR] [--out filename_out.bin] [--history] "
              "[--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op cut --field A B C --limits limitsfile.txt --operator "
              "AND --out filename_out.bin --threshold 1.0 --file inputFile.bin\n"
              "\n"
              "The command produces a new table (filename_out.bin and filename_out.bin.head) that "
              "contains all the data points and columns of the inputFile table. In any row  of "
              "the input table where limits are satisfied, the fields A B and C wil be changed "
              "with the threshold value 1.0. Other fields will be not changed.\n"
              "\n"
              "Note:\n"
              "--limits A file that has three columns: a valid column name and an interval that "
              "indicate the  limits.\n"
              "--field valid columns name list to be reported in the new table that will be cut "
              "with the threshold. Default all columns will be cutted\n"
              "--threshold. Value to be used to cut data. Default value is 0.0\n"
              "--operator Limits on all field listed in --limits option file are combined by "
              "default with logic AND operator. If this option is given with OR value the field "
              "limits are combined with logic OR operator \n"
              "--out Output table filename. Default name is given.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
    EXPECT_EQ(streams.err, "");
}

// X 9 9 is an interval of a single value and passes rows 9, 19 and 29. The threshold -1 is a
// separate argument and must be read as a value although it starts with a dash.
TEST(QSCutOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("x.txt"), "X 9 9\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "cut", "--history", "--historyfile", "h.xml", "--limits", "x.txt", "--field", "Y",
         "--threshold", "-1", "--out", "c", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string history = readFile(dir.file("h.xml"));
    // The program runs in the scratch directory, so the history holds the relative output name,
    // with .bin added to the given c.
    EXPECT_NE(history.find("<output value=\"c.bin\" />"), std::string::npos) << history;
    EXPECT_EQ(readFile(dir.file("c.bin")),
              columnBytes(cutColumns(columns, {1}, -1, [](uint64_t r) { return r % 10 == 9; })));

    // The warning names the table as t.bin, just as the command line gave it, whereas the tests
    // that call the class see the full path.
    const quarno_test::ProgramRun refused =
        quarno_test::runProgram(QUARNO_FILTERS_PATH,
                                {"--op", "cut", "--history", "--historyfile", "f.xml", "--limits",
                                 "x.txt", "--field", "Q", "--file", "t.bin"},
                                dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Warning: column \"Q\" named in --field is not in the table t.bin; it is ignored\n"
              "Cut. Invalid fields. Operation aborted\n");
    // A refusal leaves the history without an output element, since no table was produced.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
