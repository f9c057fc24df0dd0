/*
 * Checks the text dump and the console listing that QSExampleOp makes from a table. runExample
 * opens a table written to a scratch directory, runs the operation on it and hands back its result
 * with the captured streams. The expected dump is built by hand with field and fieldOf, from the
 * same cellValue numbers that filled the table, and compared byte for byte. One test starts the
 * program itself instead, to cover how its command line is read.
 */
#include "QSExampleOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::cellValue;
using quarno_test::columnsOf;
using quarno_test::readFile;
using quarno_test::writeTestTable;

namespace {

// One dump field: the text padded with blanks on the right to 15 characters.
std::string field(const std::string& text)
{
    // Text of 15 or more characters comes back whole: the size check keeps the unsigned
    // subtraction from wrapping. "X" gets 14 blanks.
    return text + std::string(text.size() < 15 ? 15 - text.size() : 0, ' ');
}

// Good for whole values within the int range only, as the cast drops a fraction: 7.0f gives "7",
// where to_string on the float would give "7.000000".
std::string fieldOf(float value) { return field(std::to_string(static_cast<int>(value))); }

std::vector<std::string> columnNames(uint32_t columns)
{
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columns; ++c)
        names.push_back("C" + std::to_string(c));
    return names;
}

struct ExampleRun {
    bool result = false;
    Streams streams;
};

ExampleRun runExample(const std::string& tablePath, const ParameterMap& parameters)
{
    // Opened outside the capture, so whatever opening the table prints is not part of the streams
    // compared. It also outlives the operation, which is given its address.
    QSTable table(tablePath, "", "");
    EXPECT_TRUE(table.tableExist());
    ExampleRun run;
    run.streams = captureStreams([&] {
        QSExampleOp op;
        op.setParameters(parameters);
        op.addInput(&table);
        run.result = op.run();
        EXPECT_TRUE(op.realOutFilename().empty());
    });
    return run;
}

} // namespace

TEST(QSExampleOp, DumpLayoutFollowsTheTableSize)
{
    struct Case {
        const char* name;
        uint64_t rows;
        uint32_t columns;
        // Columns and rows repeated in the second block: the first and third column (the second if
        // there are only two), and the first, second and last row, each once.
        std::vector<uint32_t> secondColumns;
        std::vector<uint64_t> secondRows;
    };
    // Tables on both sides of the 20-row limit of the first block: with 25 rows it stops at row
    // 19, and row 24 shows only in the second block.
    const Case cases[] = {
        {"1 row, 1 column", 1, 1, {0}, {0}},
        {"2 rows, 2 columns", 2, 2, {0, 1}, {0, 1}},
        {"3 rows, 3 columns", 3, 3, {0, 2}, {0, 1, 2}},
        {"20 rows, 5 columns", 20, 5, {0, 2}, {0, 1, 19}},
        {"25 rows, 4 columns", 25, 4, {0, 2}, {0, 1, 24}},
        {"no rows", 0, 3, {0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::vector<std::string> names = columnNames(c.columns);
        writeTestTable(dir.file("t.bin"), names, columnsOf(c.rows, c.columns));

        std::string dump, listing = "Rows in the table " + std::to_string(c.rows) +
                                    "\nColumns in the table " + std::to_string(c.columns) + "\n";
        for (const std::string& name : names) {
            dump += field(name);
            listing += name + "\n";
        }
        dump += "\n";
        for (uint64_t r = 0; r < std::min<uint64_t>(20, c.rows); ++r) {
            for (uint32_t col = 0; col < c.columns; ++col)
                dump += fieldOf(cellValue(r, col));
            dump += "\n";
        }
        // The last row has already ended its own line, so these are three empty lines between the
        // blocks.
        dump += "\n\n\n";
        // An empty table still gets both header lines; just the rows are missing.
        for (uint32_t col : c.secondColumns)
            dump += field(names[col]);
        dump += "\n";
        for (uint64_t r : c.secondRows) {
            for (uint32_t col : c.secondColumns)
                dump += fieldOf(cellValue(r, col));
            dump += "\n";
        }

        const ExampleRun run = runExample(dir.file("t.bin"), {{"out", dir.file("dump.txt")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.out, listing);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(readFile(dir.file("dump.txt")), dump);
    }
}

TEST(QSExampleOp, FieldsUseEightSignificantDigitsAndNeverTruncate)
{
    ScratchDir dir;
    // Values are given column by column, so the first row is 1/3, 123456789 and 1e-5.
    writeTestTable(dir.file("t.bin"), {"a_very_long_column_name", "b", "c"},
                   {{1.0f / 3, 0.5f}, {123456789.0f, -2.25f}, {1e-5f, 0}});
    const ExampleRun run = runExample(dir.file("t.bin"), {{"out", dir.file("dump.txt")}});
    EXPECT_TRUE(run.result);
    // The 23-character name runs straight into the next field. 123456789 has no exact float; the
    // nearest is 123456792, which eight digits show as 1.2345679e+08.
    const std::string expected =
        "a_very_long_column_name" + field("b") + field("c") + "\n" +
        field("0.33333334") + field("1.2345679e+08") + field("9.9999997e-06") + "\n" +
        field("0.5") + field("-2.25") + field("0") + "\n\n\n\n" +
        "a_very_long_column_name" + field("c") + "\n" +
        field("0.33333334") + field("9.9999997e-06") + "\n" +
        field("0.5") + field("0") + "\n";
    EXPECT_EQ(readFile(dir.file("dump.txt")), expected);
}

TEST(QSExampleOp, WithoutOutOnlyTheListingIsWritten)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(4, 2));
    const ExampleRun run = runExample(dir.file("t.bin"), {});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.out, "Rows in the table 4\nColumns in the table 2\nX\nY\n");
    EXPECT_EQ(run.streams.err, "");
    // The directory holds just the table and its header, so no dump was made under a default name.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"t.bin", "t.bin.head"}));
}

TEST(QSExampleOp, ADumpNamingTheTableIsRefusedAndTheTableKept)
{
    // A table is a data file plus a .head file, and writing over either would destroy it, so both
    // names must be refused. The message names t.bin as the table in both cases.
    for (const char* out : {"t.bin", "t.bin.head"}) {
        SCOPED_TRACE(out);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(4, 2));
        const std::string data = readFile(dir.file("t.bin"));
        const std::string header = readFile(dir.file("t.bin.head"));
        const ExampleRun run = runExample(dir.file("t.bin"), {{"out", dir.file(out)}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, "qsexampleop: The output " + dir.file(out) +
                                       " is the input table " + dir.file("t.bin") +
                                       ". Operation aborted.\n");
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    }
}

TEST(QSExampleOp, HelpPrintsNothing)
{
    const Streams streams = captureStreams([] {
        QSExampleOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
}

TEST(QSExampleOpProgram, OutGivenAsASwitchDumpsToUnknown)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    // The out option gets no value here: the t.bin after it is taken as the input table, and the
    // dump goes to a file called unknown in the working directory.
    const quarno_test::ProgramRun run =
        quarno_test::runProgram(QUARNO_FILTERS_PATH, {"--op", "example", "--out", "t.bin"},
                                dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // One column gives a header line of 15 characters and a line end, hence 16.
    EXPECT_EQ(readFile(dir.file("unknown")).substr(0, 16), field("X") + "\n");
}
