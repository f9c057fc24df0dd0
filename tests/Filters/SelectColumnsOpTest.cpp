/*
 * Checks the operation that copies chosen columns of a binary table into a new table: either the
 * listed columns or, with delete, the others. A typical test writes a small table into its own
 * scratch directory, runs the operation through runSelect and looks at the result flag, the
 * captured streams and the reported output paths. Expected bytes are built from the same in-memory
 * columns that filled the input. Refused and failed runs must leave no partial output. The last
 * test starts the program itself and so covers exit status and history file too.
 */
#include "QSSelectColumnsOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
using quarno_test::captureStreams;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

const RunOnTable<QSSelectColumnsOp> runSelect;

// The data file bytes of the chosen columns, one after the other.
std::string columnBytes(const Columns& columns, const std::vector<uint32_t>& chosen)
{
    std::string bytes;
    // A data file holds one whole column after another, so the order of the indices matters.
    // Callers pass them ascending, because the output follows the column order of the input table
    // and not that of the option.
    for (uint32_t c : chosen)
        bytes += floatBytes(columns[c]);
    return bytes;
}

// The position of a name is its column index in the cases below: Y is 1 and V is 4.
const Names kNames = {"X", "Y", "Z", "U", "V"};

} // namespace

// Two orders are at work here. The default file name joins the found names as listed, repeats
// included, while the data keeps the input order and holds a column once. So "V Y" gives
// t_selcols_VY.bin with column 1 (Y) before column 4 (V).
TEST(QSSelectColumnsOp, ColumnsAndDefaultNameFollowTheList)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string outName;
        std::vector<uint32_t> columns;
        std::string err = "";
    };
    // Starts with the quote that closes the column name, so a case only puts the opening words and
    // the name in front. expandDir later turns "@" into the scratch directory.
    const std::string noColumn = "\" named in --field is not in the table @/t.bin; it is ignored\n";
    // The presence of delete turns the choice round and puts NO into the default name; "unknown"
    // and an empty value act alike. Names match by case: "Z nope x X" keeps Z and X, names the
    // file ZX and warns about nope and x.
    const Case cases[] = {
        {"listed columns in input order", {{"field", "V Y"}}, "t_selcols_VY.bin", {1, 4}},
        {"delete keeps the others", {{"field", "V Y"}, {"delete", "unknown"}},
         "t_selcols_NOVY.bin", {0, 2, 3}},
        {"a name listed twice", {{"field", "Y Y"}}, "t_selcols_YY.bin", {1}},
        {"a name deleted twice", {{"field", "Y Y"}, {"delete", ""}}, "t_selcols_NOYY.bin",
         {0, 2, 3, 4}},
        {"unknown and wrongly cased names are skipped with a warning", {{"field", "Z nope x X"}},
         "t_selcols_ZX.bin", {0, 2},
         "Warning: column \"nope" + noColumn + "Warning: column \"x" + noColumn},
        {"list read without field", {{"list", "U"}}, "t_selcols_U.bin", {3}},
        {"field wins over list", {{"field", "X"}, {"list", "U"}}, "t_selcols_X.bin", {0}},
    };
    const Columns columns = columnsOf(7, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        const OpRun run = runSelect(dir.file("t.bin"), c.parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        const std::string out = dir.file(c.outName);
        EXPECT_EQ(run.outputs, Names{out});
        Names kept;
        for (uint32_t col : c.columns)
            kept.push_back(kNames[col]);
        EXPECT_EQ(readFile(out + ".head"), plainHeader(kept, 7));
        EXPECT_EQ(readFile(out), columnBytes(columns, c.columns));
    }
}

// Having no column left counts as success. The header then names no column but keeps the row count
// of 4, and the data file exists with zero bytes.
TEST(QSSelectColumnsOp, NoColumnLeftWritesAnEmptyTable)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string outName;
        std::string err = "";
    };
    const Case cases[] = {
        {"no listed name exists", {{"field", "Q W"}}, "t_selcols_.bin",
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"W\" named in --field is not in the table @/t.bin; it is ignored\n"},
        {"delete lists every column", {{"field", "X Y Z U V"}, {"delete", "unknown"}},
         "t_selcols_NOXYZUV.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(4, 5));
        const OpRun run = runSelect(dir.file("t.bin"), c.parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_EQ(run.outputs, Names{dir.file(c.outName)});
        EXPECT_EQ(readFile(dir.file(c.outName) + ".head"), plainHeader({}, 4));
        EXPECT_TRUE(fileExists(dir.file(c.outName)));
        EXPECT_EQ(readFile(dir.file(c.outName)), "");
    }
}

// Absent, empty and "unknown" all count as no list. In the last case field has no usable value,
// yet the valid list "X" does not step in for it: field wins by being present.
TEST(QSSelectColumnsOp, MissingListIsRefusedBeforeAnythingIsWritten)
{
    const ParameterMap cases[] = {
        {},
        {{"field", ""}},
        {{"field", "unknown"}},
        {{"list", "unknown"}, {"out", "o.bin"}},
        {{"field", "unknown"}, {"list", "X"}},
    };
    for (const ParameterMap& parameters : cases) {
        SCOPED_TRACE(parameters.size());
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(3, 5));
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, "qsselectcolumnsop: No list of fileds is given\n");
        EXPECT_TRUE(run.outputs.empty());
        // Just the two input files remain. The extra parentheses keep the comma inside the braces
        // from splitting the macro's arguments.
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

// A name with .bin anywhere in it is used as it stands, as r.binary and r.bin.x show; otherwise
// .bin is appended. The names arrive as full paths, so "unknown" is an ordinary file name here and
// not a missing value.
TEST(QSSelectColumnsOp, OutNames)
{
    struct Case {
        const char* out;
        const char* written; // relative to the scratch directory
    };
    const Case cases[] = {
        {"xyz", "xyz.bin"},
        {"unknown", "unknown.bin"},
        {"r.binary", "r.binary"},
        {"r.bin.x", "r.bin.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(3, 5));
        const OpRun run =
            runSelect(dir.file("t.bin"), {{"field", "Y"}, {"out", dir.file(c.out)}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file(c.written)});
        EXPECT_EQ(readFile(dir.file(c.written) + ".head"), plainHeader({"Y"}, 3));
        EXPECT_EQ(readFile(dir.file(c.written)), floatBytes(columnsOf(3, 5)[1]));
    }
}

// Writing over the table being read would destroy it, so all three names must be recognised as the
// input: "t" becomes t.bin once the suffix is added, and "./t.bin" differs from the input path as
// a string but leads to the same file.
TEST(QSSelectColumnsOp, AnOutputNamingTheInputIsRefused)
{
    for (const char* out : {"t", "t.bin", "./t.bin"}) {
        SCOPED_TRACE(out);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(3, 5));
        const std::string header = readFile(dir.file("t.bin.head"));
        const std::string data = readFile(dir.file("t.bin"));
        const OpRun run = runSelect(dir.file("t.bin"),
                                    {{"field", "Y"}, {"out", dir.path() + "/" + out}});
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find("qsselectcolumnsop: The output "), std::string::npos)
            << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }
}

// The old data file has 1000 bytes, the new one 3 values of 4 bytes. Writing over it without
// cutting it short would leave 988 old bytes at the end.
TEST(QSSelectColumnsOp, AnOldOutputIsReplacedWhole)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(3, 5));
    writeFile(dir.file("o.bin"), std::string(1000, 'x'));
    writeFile(dir.file("o.bin.head"), "old header\n");
    const OpRun run = runSelect(dir.file("t.bin"), {{"field", "Z"}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin")), floatBytes(columnsOf(3, 5)[2]));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"Z"}, 3));
}

TEST(QSSelectColumnsOp, VolumeGeometryAndZeroRowsAreKept)
{
    ScratchDir dir;
    const Columns values = columnsOf(24, 2);
    writeTestVolume(dir.file("v.bin"), {"rho", "T"}, values, {2, 3, 4}, {0.5f, 1.25f, 0.1234567f});
    const OpRun run = runSelect(dir.file("v.bin"), {{"field", "T"}});
    EXPECT_TRUE(run.result);
    // The third line carries the row count, the cell counts and the cell sizes. Sizes are printed
    // with six significant digits, so 0.1234567 becomes 0.123457.
    EXPECT_EQ(readFile(dir.file("v_selcols_T.bin.head")),
              "float\n1\n24 2 3 4 0.5 1.25 0.123457\nlittle\nT\n");
    EXPECT_EQ(readFile(dir.file("v_selcols_T.bin")), floatBytes(values[1]));

    // With zero rows the header still names both columns, in input order A B, although the list
    // and the file name say B A.
    writeTestTable(dir.file("empty.bin"), {"A", "B"}, {{}, {}});
    const OpRun empty = runSelect(dir.file("empty.bin"), {{"field", "B A"}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("empty_selcols_BA.bin.head")), plainHeader({"A", "B"}, 0));
    EXPECT_TRUE(fileExists(dir.file("empty_selcols_BA.bin")));
    EXPECT_EQ(readFile(dir.file("empty_selcols_BA.bin")), "");
}

TEST(QSSelectColumnsOp, BigEndianInputGivesTheSameValuesLittleEndian)
{
    ScratchDir dir;
    const Columns columns = columnsOf(5, 2);
    writeBigEndianTable(dir.file("t.bin"), {"X", "Y"}, columns);

    // Each value must come out with its bytes turned round, so a plain copy of the column's bytes
    // would fail the comparison below.
    const OpRun run = runSelect(dir.file("t.bin"), {{"field", "Y"}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("t_selcols_Y.bin.head")), plainHeader({"Y"}, 5));
    EXPECT_EQ(readFile(dir.file("t_selcols_Y.bin")), floatBytes(columns[1]));
}

TEST(QSSelectColumnsOp, ChunkSizeDoesNotChangeTheBytes)
{
    // 300000 rows also cross the copy chunk of 250000 values at the default
    // budget; memsizelimit 0.0001 gives chunks of 250 rows, 0.00004 of 100.
    struct Case {
        uint64_t rows;
        const char* memsizelimit; // "" for the default budget
    };
    // 1037 rows leave a short last chunk of 37 at both 250 and 100 rows per chunk. 250 rows fill
    // one chunk exactly and 251 leave a single row over. 300000 rows at the default split into
    // 250000 and 50000.
    const Case cases[] = {
        {1037, ""}, {1037, "0.0001"}, {1037, "0.00004"}, {250, "0.0001"},
        {251, "0.0001"}, {300000, ""}, {300000, "0.004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, memsizelimit " + c.memsizelimit);
        ScratchDir dir;
        const Columns columns = columnsOf(c.rows, 3);
        writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columns);
        ParameterMap parameters = {{"field", "C A"}, {"out", dir.file("o.bin")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runSelect(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(columns, {0, 2}));
    }
}

TEST(QSSelectColumnsOp, AllocationBacksOffAndFailsCleanly)
{
    // 25000 rows: a cap of 64096 bytes refuses 25000 values and grants 15000
    // (every request holds one page, 1024 values, of slack for alignment).
    ScratchDir dir;
    const Columns columns = columnsOf(25000, 2);
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    // The last argument caps allocation in bytes. At 4 bytes a value, 25000 + 1024 values need
    // 104096 bytes and are refused, while 15000 + 1024 need exactly 64096 and fit. The column no
    // longer fits one buffer but must still come out whole.
    const OpRun backedOff =
        runSelect(dir.file("t.bin"), {{"field", "B"}, {"out", dir.file("o")}}, 64096);
    EXPECT_TRUE(backedOff.result);
    EXPECT_EQ(backedOff.streams.err, "");
    EXPECT_EQ(readFile(dir.file("o.bin")), floatBytes(columns[1]));

    // 25000, 15000 and 5000 values refused: nothing of the run is left, and
    // the old output of that name stays whole.
    const OpRun failed =
        runSelect(dir.file("t.bin"), {{"field", "B"}, {"out", dir.file("o")}}, 24000);
    // Even the smallest request, 5000 + 1024 values, needs 24096 bytes and exceeds the cap of
    // 24000.
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "Bad **fArray allocation. Select Column terminated\n");
    EXPECT_TRUE(failed.outputs.empty());
    // o.bin and its header are those of the first run, which the second was asked to replace.
    EXPECT_EQ(dir.entries(), (Names{"o.bin", "o.bin.head", "t.bin", "t.bin.head"}));
    EXPECT_EQ(readFile(dir.file("o.bin")), floatBytes(columns[1]));
}

TEST(QSSelectColumnsOp, ReadFailureRemovesTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columnsOf(100, 2));
    // The data file ends inside column B.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 600));
    // 100 rows of two columns take 800 bytes. The 600 left hold all of A (400 bytes) and 50 values
    // of B, so A can be read and the failure comes with B.
    const OpRun run = runSelect(dir.file("t.bin"), {{"field", "A B"}, {"out", dir.file("o")}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file"), std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

// The whole text is compared byte for byte, spaces before line ends included, so a change of
// wording in printHelp has to be made here as well.
TEST(QSSelectColumnsOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSelectColumnsOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Create e new table using (or exluding) one or more fields of a data table. The "
              "default case produces output table including only listed fields.\n\n"
              "Usage: QuarnoFilters --op selcolumns --field parameters  [--delete][--out "
              "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
              "inputFile.bin\n"
              "Example: QuarnoFilters --op selcolumns --field X Y --out filename_out.bin --file "
              "inputFile.bin\n"
              "Note:\n"
              "--field Valid columns names of the input table.\n"
              "--delete  Produce output table excluding only field listed in the --field "
              "option.\n"
              "--out Output table filename. Default name is given.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
    EXPECT_EQ(streams.err, "");
}

// The program runs with the scratch directory as its working directory, so relative names resolve
// there and the history shows the output path in relative form. The input comes last, without
// --file.
TEST(QSSelectColumnsOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(3, 5));
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "selcolumns", "--history", "--historyfile", "h.xml", "--field", "U X", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"t_selcols_UX.bin\" />"), std::string::npos)
        << history;
    EXPECT_EQ(readFile(dir.file("t_selcols_UX.bin")), columnBytes(columnsOf(3, 5), {0, 3}));

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH, {"--op", "selcolumns", "--history", "--historyfile", "f.xml", "t.bin"},
        dir.path());
    // A refusal must reach the caller as status 1, and the history must not list an output for it.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsselectcolumnsop: No list of fileds is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
