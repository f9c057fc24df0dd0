/*
 * Runs the table operation QSMathOp on small scratch tables and checks what it leaves behind:
 * result bytes, header text, messages, reported output names and the files in the directory.
 * runMath carries a table path and a parameter map into the operation and hands back the result
 * flag, captured streams and outputs. Expected columns come from rowsOf, which applies a lambda to
 * the shared sample rows, so changing kColumns changes several tests at once. Separate tests drive
 * the operation by hand in a child process, print its help, and start the command line program.
 */
#include "QSMathOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "OperationSupport.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::captureStreams;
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

// Takes the input table, the parameters and an optional allocation cap, which the chunk test uses
// to force the low-memory paths.
const RunOnTable<QSMathOp> runMath;

// X, Y and x over five rows; Y is 0 in row 2.
const Names kNames = {"X", "Y", "x"};
// One inner vector per column, in the order of kNames and all of the same length. Rows count from
// 0, so the row with Y = 0 also has X = 3 and x = -1; the division and root cases rest on it. The
// values are exact in float.
const Columns kColumns = {{1, 2, 3, 4, 5}, {2, 4, 0, -8, 0.5f}, {0, 1, -1, 0.5f, 2}};

// Calculates in double and narrows to float once at the end, which the byte-wise comparisons
// depend on: rounding at an earlier step could change the last bit. For X*2.5+Y-3, row 0 gives
// 1*2.5 + 2 - 3 = 1.5.
std::vector<float> rowsOf(const std::function<double(double, double, double)>& f)
{
    std::vector<float> values;
    for (std::size_t r = 0; r < kColumns[0].size(); ++r)
        values.push_back(static_cast<float>(f(kColumns[0][r], kColumns[1][r], kColumns[2][r])));
    return values;
}

} // namespace

TEST(QSMathOp, ExpressionsOverColumnsAndConstants)
{
    struct Case {
        const char* name;
        std::string compute;
        std::vector<float> expected;
    };
    // Row 2 decides the error cases. X+X/Y divides 3 by 0 there and the whole row becomes 0, not
    // 3, while row 0 still gives 1 + 1/2 = 1.5. Y/(X-3) meets 0/0 in the same row, and sqrt(x)
    // meets -1. In exp(x) the letter x inside the function name must survive the replacement of
    // the column x.
    const Case cases[] = {
        {"one column twice and another", "X+X/Y",
         rowsOf([](double X, double Y, double) { return Y == 0 ? 0 : X + X / Y; })},
        {"whole tokens only: exp of x", "exp(x)",
         rowsOf([](double, double, double x) { return std::exp(x); })},
        {"parenthesised power", "(X)^2", rowsOf([](double X, double, double) { return X * X; })},
        {"constants", "X*2.5+Y-3",
         rowsOf([](double X, double Y, double) { return X * 2.5 + Y - 3; })},
        {"blanks around the operators", "X * 2 + Y",
         rowsOf([](double X, double Y, double) { return X * 2 + Y; })},
        {"a function of two columns", "min(X,Y)",
         rowsOf([](double X, double Y, double) { return std::min(X, Y); })},
        {"trailing blanks and line ends", "X-x \t\n",
         rowsOf([](double X, double, double x) { return X - x; })},
        {"division by zero gives 0 in that row only", "Y/(X-3)",
         rowsOf([](double X, double Y, double) { return X == 3 ? 0 : Y / (X - 3); })},
        {"root of a negative value gives 0", "sqrt(x)",
         rowsOf([](double, double, double x) { return x < 0 ? 0 : std::sqrt(x); })},
        {"radians", "sin(X)", rowsOf([](double X, double, double) { return std::sin(X); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, kColumns);
        const OpRun run =
            runMath(dir.file("t.bin"), {{"compute", c.compute}, {"out", dir.file("r")}});
        EXPECT_TRUE(run.result);
        // The expression is echoed as given, so the case with trailing blanks shows them and its
        // own line end before the newline of the message.
        EXPECT_EQ(run.streams.err, "Mathematical Expression: " + c.compute + "\n");
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("r.bin")});
        // Without outcol the new column is called __Mathop_, and the new table holds that column
        // alone, not the inputs.
        EXPECT_EQ(readFile(dir.file("r.bin.head")), plainHeader({"__Mathop_"}, 5));
        EXPECT_EQ(readFile(dir.file("r.bin")), floatBytes(c.expected));
    }
}

TEST(QSMathOp, RefusedExpressionsLeaveNothing)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string err; // after the "Mathematical Expression: " line, when there is one
    };
    // The parser messages show the prepared text, in which the first column found has become
    // QoOMaTh0, cut at the error position and closed with ^. For X+*Y the text stops after the
    // star, so Y no longer appears. X^2 fails earlier: ^ does not split tokens, so X is not seen
    // as a column and the expression counts as having none.
    const Case cases[] = {
        {"no column reference",
         {{"compute", "3*2"}},
         "Mathematical Expression: 3*2\nqsmathop: Invalid expression is given\n"},
        {"a power without parentheses is one token",
         {{"compute", "X^2"}},
         "Mathematical Expression: X^2\nqsmathop: Invalid expression is given\n"},
        {"names are case-sensitive",
         {{"compute", "Y+y"}},
         "Mathematical Expression: Y+y\nQoOMaTh0+y^\nSyntax error: Unknown identifier\n"},
        {"a syntax error shows the prepared text up to its position",
         {{"compute", "X+*Y"}},
         "Mathematical Expression: X+*Y\nQoOMaTh0+*^\nSyntax error\n"},
        {"neither compute nor expression",
         {},
         "qsmathop: No File with mathematical expression is given\n"},
        {"expression without a value",
         {{"expression", "unknown"}},
         "qsmathop: No File with mathematical expression is given\n"},
        {"expression file missing",
         {{"expression", "/nonexistent/e.txt"}},
         "Cannot open table list file /nonexistent/e.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, kColumns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("r.bin");
        const OpRun run = runMath(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        // The full directory listing is compared, so a leftover table, header or temporary file
        // would show. The extra parentheses keep the comma inside the braces from splitting the
        // macro argument.
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSMathOp, ExpressionFileAndItsPrecedence)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // Line ends and leading blanks only separate words here, so an expression may be spread over
    // several lines.
    writeFile(dir.file("e.txt"), "X\n+\n  Y\n");
    const OpRun fromFile =
        runMath(dir.file("t.bin"), {{"expression", dir.file("e.txt")}, {"out", dir.file("f")}});
    EXPECT_TRUE(fromFile.result);
    // The words are joined with blanks, each followed by one.
    EXPECT_EQ(fromFile.streams.err, "Mathematical Expression: X + Y \n");
    EXPECT_EQ(readFile(dir.file("f.bin")),
              floatBytes(rowsOf([](double X, double Y, double) { return X + Y; })));

    // compute wins; the missing file is never opened.
    const OpRun both = runMath(
        dir.file("t.bin"),
        {{"compute", "Y"}, {"expression", dir.file("missing.txt")}, {"out", dir.file("b")}});
    EXPECT_TRUE(both.result);
    EXPECT_EQ(both.streams.err, "Mathematical Expression: Y\n");
    EXPECT_EQ(readFile(dir.file("b.bin")), floatBytes(kColumns[1]));
}

TEST(QSMathOp, OutputNames)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string outName; // empty: the stamped default
    };
    // The ending is added when .bin occurs nowhere in the name: res becomes res.bin, but
    // res.binary already contains .bin and stays as it is. The value "unknown" stands for an
    // option given without a value and is treated like no out at all.
    const Case cases[] = {
        {"out completed with .bin", {{"out", dir.file("res")}}, dir.file("res.bin")},
        {"out holding .bin inside", {{"out", dir.file("res.binary")}}, dir.file("res.binary")},
        {"no out", {}, ""},
        {"out without a value", {{"out", "unknown"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap parameters = c.parameters;
        parameters["compute"] = "X";
        parameters["outcol"] = "Copy";
        // The stamp can change while the operation runs. Taking it before and after lets the check
        // below accept either one, so a run across the change does not fail.
        const std::string before = timeStamp();
        const OpRun run = runMath(dir.file("t.bin"), parameters);
        const std::string after = timeStamp();
        ASSERT_TRUE(run.result);
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string out = run.outputs[0];
        if (c.outName.empty())
            EXPECT_TRUE(out == dir.file("t_mathop_" + before + ".bin") ||
                        out == dir.file("t_mathop_" + after + ".bin"))
                << out;
        else
            EXPECT_EQ(out, c.outName);
        EXPECT_EQ(readFile(out + ".head"), plainHeader({"Copy"}, 5));
        EXPECT_EQ(readFile(out), floatBytes(kColumns[0]));
    }

    // An old, longer table of the output's name leaves no bytes behind.
    writeFile(dir.file("old.bin"), std::string(1000, 'x'));
    // The result is 5 floats, 20 bytes, against 1000 in the old file, so writing over it without
    // truncation would leave 980 stale bytes.
    EXPECT_TRUE(
        runMath(dir.file("t.bin"), {{"compute", "X"}, {"out", dir.file("old.bin")}}).result);
    EXPECT_EQ(readFile(dir.file("old.bin")), floatBytes(kColumns[0]));

    // The input itself is never the output.
    const OpRun onInput = runMath(dir.file("t.bin"), {{"compute", "X"}, {"out", dir.file("t")}});
    EXPECT_FALSE(onInput.result);
    EXPECT_NE(onInput.streams.err.find("qsmathop: The output " + dir.file("t.bin") +
                                       " is the input table"),
              std::string::npos)
        << onInput.streams.err;
    EXPECT_TRUE(onInput.outputs.empty());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader(kNames, 5));
}

TEST(QSMathOp, AppendAddsALastColumnInPlace)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    const std::string data = readFile(dir.file("t.bin"));
    // append counts as given whatever its value, here "unknown" and further down an empty string.
    // It overrides out: the only reported output is the input table, and the directory listing
    // below shows that no file named "ignored" appears.
    const OpRun run =
        runMath(dir.file("t.bin"),
                {{"compute", "X*Y"}, {"append", "unknown"}, {"out", dir.file("ignored")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "Y", "x", "__Mathop_"}, 5));
    // Columns lie one after another in the data file, so a new last column is simply added at the
    // end: 3 * 5 * 4 = 60 old bytes stay in place and 20 follow.
    EXPECT_EQ(readFile(dir.file("t.bin")),
              data + floatBytes(rowsOf([](double X, double Y, double) { return X * Y; })));
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // A second column of the same name is refused before anything is written.
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string grown = readFile(dir.file("t.bin"));
    // The name clashes with a column that the table already had, so header and data must both stay
    // as the first append left them.
    const OpRun again =
        runMath(dir.file("t.bin"), {{"compute", "X"}, {"append", ""}, {"outcol", "Y"}});
    EXPECT_FALSE(again.result);
    EXPECT_EQ(again.streams.err, "Mathematical Expression: X\n"
                                 "Invalid duplicate column name Y in table.\n"
                                 "Error: Invalid or duplicate column name in existing table: Y\n");
    EXPECT_TRUE(again.outputs.empty());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    EXPECT_EQ(readFile(dir.file("t.bin")), grown);

    // A big-endian table is refused: its new column could not share its byte order word.
    writeFile(dir.file("b.bin"), floatBytes({1, 2}));
    writeFile(dir.file("b.bin.head"), "float\n1\n2\nbig\nX\n");
    const OpRun big = runMath(dir.file("b.bin"), {{"compute", "X"}, {"append", ""}});
    EXPECT_FALSE(big.result);
    EXPECT_NE(
        big.streams.err.find("qsmathop: The table " + dir.file("b.bin") + " is stored big-endian"),
        std::string::npos)
        << big.streams.err;
    EXPECT_EQ(readFile(dir.file("b.bin.head")), "float\n1\n2\nbig\nX\n");
    EXPECT_EQ(readFile(dir.file("b.bin")), floatBytes({1, 2}));
}

TEST(QSMathOp, ZeroRowsAndVolumes)
{
    ScratchDir dir;
    // One column without values. X+* would be a syntax error on a table with rows, so the success
    // below shows that the parser is not reached.
    writeTestTable(dir.file("e.bin"), {"X"}, {{}});
    // Nothing is parsed or written, yet the name is reported.
    const OpRun empty =
        runMath(dir.file("e.bin"), {{"compute", "X+*"}, {"out", dir.file("r.bin")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(empty.outputs, Names{dir.file("r.bin")});
    EXPECT_FALSE(fileExists(dir.file("r.bin")));
    EXPECT_FALSE(fileExists(dir.file("r.bin.head")));
    const OpRun emptyAppend = runMath(dir.file("e.bin"), {{"compute", "X"}, {"append", ""}});
    EXPECT_TRUE(emptyAppend.result);
    // An append to an empty table also succeeds without adding a column: the header still lists X
    // alone.
    EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"X"}, 0));

    // A volume's header carries its grid and cell sizes after the row count, and the new table
    // takes them over. Its 8 rows are the 2 * 2 * 2 cells, and the cell size 1/3 is written with
    // six digits, as 0.333333.
    writeTestVolume(dir.file("v.bin"), {"rho"}, {{1, 2, 3, 4, 5, 6, 7, 8}}, {2, 2, 2},
                    {0.25f, 0.5f, 1.0f / 3});
    EXPECT_TRUE(
        runMath(dir.file("v.bin"), {{"compute", "rho*rho"}, {"out", dir.file("w")}}).result);
    EXPECT_EQ(readFile(dir.file("w.bin.head")),
              "float\n1\n8 2 2 2 0.25 0.5 0.333333\nlittle\n__Mathop_\n");
    EXPECT_EQ(readFile(dir.file("w.bin")), floatBytes({1, 4, 9, 16, 25, 36, 49, 64}));
}

TEST(QSMathOp, ChunksAndBackOffGiveTheSameColumn)
{
    // memsizelimit 0.0001: 250 values, 125 rows per chunk for two columns;
    // 0.1 with one column: 250000 rows, read ahead in two halves; the cap
    // drives 30000 rows down to 100 (rule S: 30000, 20000, then the floor).
    struct Case {
        const char* name;
        uint64_t rows;
        std::string compute;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // With 125 rows per chunk, 1037 rows make 8 full chunks and a rest of 37, while 1000 rows make
    // exactly 8 with no rest. 1000003 rows leave 3 over after four times 250000, so the last read
    // is a very short one.
    const Case cases[] = {
        {"small chunks", 1037, "X-2*Y", "0.0001", 0},
        {"exact chunks", 1000, "X-2*Y", "0.0001", 0},
        {"read ahead over many chunks", 1000003, "X*3", "0.1", 0},
        {"one chunk with threads", 300001, "X-2*Y", "", 0},
        {"back-off to the floor", 30000, "X-2*Y", "", 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns(2, std::vector<float>(c.rows));
        // X grows with the row, so a chunk that is skipped, repeated or written in the wrong place
        // changes the bytes. Both columns stay exact in float at these sizes.
        for (uint64_t r = 0; r < c.rows; ++r) {
            columns[0][r] = static_cast<float>(r) * 0.5f;
            columns[1][r] = static_cast<float>(r % 977) - 300.25f;
        }
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columns);
        ParameterMap parameters = {{"compute", c.compute}, {"out", dir.file("r.bin")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runMath(dir.file("t.bin"), parameters, c.allocationCap);
        ASSERT_TRUE(run.result) << run.streams.err;
        std::vector<float> expected(c.rows);
        // Calculated in double and narrowed once, as in rowsOf. Row 1 has X = 0.5 and Y = -299.25,
        // so X-2*Y gives 0.5 + 598.5 = 599.
        for (uint64_t r = 0; r < c.rows; ++r)
            expected[r] =
                c.compute == "X*3"
                    ? static_cast<float>(double(columns[0][r]) * 3)
                    : static_cast<float>(double(columns[0][r]) - 2 * double(columns[1][r]));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and
        // the largest case holds about 4 MB.
        EXPECT_TRUE(readFile(dir.file("r.bin")) == floatBytes(expected));
    }

    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // A cap of 16 leaves no room even for this five-row table, so the back-off ends in a refusal
    // instead of a smaller chunk.
    const OpRun refused =
        runMath(dir.file("t.bin"), {{"compute", "X"}, {"out", dir.file("r")}}, 16);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "Mathematical Expression: X\n"
                                   "Failed Array allocation. Mathematical Operation terminated\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSMathOp, AFailedReadRemovesTheNewTableAndRestoresAnAppend)
{
    ScratchDir dir;
    // The header promises 5 rows of 3 columns; the data file ends inside
    // the second column, so reading Y fails.
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // X fills the first 5 * 4 = 20 bytes, so a cut at 28 leaves X whole and two of the five values
    // of Y.
    const std::string data = readFile(dir.file("t.bin")).substr(0, 28);
    writeFile(dir.file("t.bin"), data);
    const OpRun run = runMath(dir.file("t.bin"), {{"compute", "X+Y"}, {"out", dir.file("r")}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file " + dir.file("t.bin")),
              std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    const OpRun append = runMath(dir.file("t.bin"), {{"compute", "X+Y"}, {"append", ""}});
    EXPECT_FALSE(append.result);
    EXPECT_TRUE(append.outputs.empty());
    // The file must be back at its 28 bytes: whatever the append had added is taken off again, and
    // the header still names three columns.
    EXPECT_EQ(readFile(dir.file("t.bin")), data);
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader(kNames, 5));
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSMathOp, AFailedHeaderReplacementTakesTheAppendedColumnBackOut)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string data = readFile(dir.file("t.bin"));
    // Set up by hand because execute() has to run in a child with reduced rights. The table is
    // declared before op, which gets its address, and so outlives it.
    QSTable table(dir.file("t.bin"), "", "");
    ASSERT_TRUE(table.tableExist());
    QSMathOp op;
    op.setParameters({{"compute", "X+Y"}, {"append", ""}});
    op.addInput(&table);

    // The child may extend the data file but cannot create the new header
    // beside it (root gives its rights up there).
    ASSERT_EQ(chmod(dir.file("t.bin").c_str(), 0666), 0);
    // Mode 0555 forbids new files in the directory while t.bin itself stays writable, so the
    // append gets past the data and fails at the header.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    int status = -1;
    const Streams streams = captureStreams(
        [&] { status = quarno_test::runWithoutRootRights([&] { return op.execute(); }); });
    // Restored before the first ASSERT, which leaves the test at once on failure. An ordinary user
    // cannot delete files from a directory that is still 0555.
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(streams.err.find("qsmathop: Cannot write the table header " + dir.file("t.bin.head")),
              std::string::npos)
        << streams.err;
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    // Data and header must agree again: 60 bytes and three names, without the 20 bytes of X+Y.
    EXPECT_EQ(readFile(dir.file("t.bin")), data);
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSMathOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSMathOp op;
        op.printHelp();
    });
    // The part before "Example" must match exactly, double blanks included. If that word vanished,
    // find would return npos, substr would return the whole text and the comparison would fail.
    EXPECT_EQ(streams.out.substr(0, streams.out.find("Example")),
              "Create a new field in a data table as the result of a mathematical operation "
              "between the existing fields\n\n"
              "Usage: QuarnoFilters --op mathop [--expression math_expression.txt] [--compute "
              "<<expression>>] [--append] [--outcol col_name] [--out filename_out.bin] [--help] "
              "[--history] [--historyfile filename.xml] [--file] filename.bin\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n");
    EXPECT_NE(streams.out.find("\n      --out. Name of the new table. Ignored if -- append is "
                               "specified.\n      --help produce this output \n"),
              std::string::npos);
}

TEST(QSMathOpProgram, CommandLineExpressionAndHistory)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, kColumns);
    // Blanks typed between the markers never reach the expression.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "mathop", "--compute", "<<", "X", "*", "2", "+", "Y", ">>", "--out", "r.bin",
         "--history", "--historyfile", "h.xml", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The expression arrives as separate arguments between << and >>, which are joined without
    // blanks. The refused run below passes <<3>> as a single argument, and the markers are
    // stripped there too.
    EXPECT_EQ(run.err, "Mathematical Expression: X*2+Y\n");
    EXPECT_EQ(readFile(dir.file("r.bin")),
              floatBytes(rowsOf([](double X, double Y, double) { return X * 2 + Y; })));
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"r.bin\" />"), std::string::npos);

    const quarno_test::ProgramRun refused =
        quarno_test::runProgram(QUARNO_FILTERS_PATH,
                                {"--op", "mathop", "--compute", "<<3>>", "--out", "s.bin",
                                 "--history", "--historyfile", "f.xml", "--file", "t.bin"},
                                dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Mathematical Expression: 3\nqsmathop: Invalid expression is given\n");
    // A refused run must not record an output in its history, since no table was made.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("s.bin")));
}
