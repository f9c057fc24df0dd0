/*
 * Runs the table merge QSMergeOp on scratch tables named in a list file and compares the merged
 * header and data with columns put together by hand. The list holds pairs of a table path and a
 * column name or star; the tests pin how pairs turn into column order, number suffixes and row
 * count, and which lists are refused. The fixture QSMergeOpTables supplies two tables of unequal
 * length and a merge helper that writes the list and starts the run. The other tests build their
 * own tables for option handling, the table limit, volumes, chunked copying and failures, and the
 * last one starts the command line program.
 */
#include "QSMergeOp.h"

#include <gtest/gtest.h>

#include <cstdint>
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
using quarno_test::columnBytes;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::shifted;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Column = std::vector<float>;
using Columns = std::vector<Column>;

// Takes no input table, only parameters and an optional allocation cap; the operation finds its
// tables through the list file.
const RunOnNamedTables<QSMergeOp> runMerge;

// The column cut to rows values, or padded to them with pad.
Column fitted(Column column, uint64_t rows, float pad)
{
    // resize uses pad only when it grows the column: 7 values fitted to 10 rows gain three pads,
    // while 10 fitted to 7 lose their last three. The column is a copy, so the fixture's data
    // stays unchanged.
    column.resize(rows, pad);
    return column;
}

// Tables a (10 rows, X W) and b (7 rows, Y X) in a scratch directory.
class QSMergeOpTables : public testing::Test {
protected:
    void SetUp() override
    {
        writeTestTable(dir.file("a.bin"), {"X", "W"}, a);
        writeTestTable(dir.file("b.bin"), {"Y", "X"}, b);
    }
    // Overwrites list.txt on each call, so a test can merge several times in one directory. out
    // defaults to "o" only when the key is absent; an empty out is passed on, which is how a test
    // asks for the default output name.
    OpRun merge(const std::string& list, ParameterMap parameters = {})
    {
        writeFile(dir.file("list.txt"), list);
        parameters["filelist"] = dir.file("list.txt");
        if (!parameters.count("out"))
            parameters["out"] = dir.file("o");
        return runMerge(parameters);
    }

    // Must stay the first member: pa and pb call dir.file() in their initialisers, and members are
    // initialised in the order of their declaration.
    ScratchDir dir;
    // The outer index is the column, in header order: a[0] is X and a[1] is W, while b[0] is Y and
    // b[1] is X.
    const Columns a = shifted(10, 2, 0);
    const Columns b = shifted(7, 2, 0.5f);
    const std::string pa = dir.file("a"), pb = dir.file("b");
};

} // namespace

TEST_F(QSMergeOpTables, RowCountModes)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        uint64_t rows;
        float pad;
    };
    // Only the exact word HUGE selects the largest row count; "huge" falls back to the smallest,
    // where the pad goes unused. With HUGE, rows 7 to 9 of Y come from the pad, which is 0 when it
    // is missing or given without a value.
    const Case cases[] = {
        {"smallest by default", {}, 7, 0},
        {"HUGE with a pad", {{"size", "HUGE"}, {"pad", "-1"}}, 10, -1},
        {"HUGE pads with 0 by default", {{"size", "HUGE"}}, 10, 0},
        {"HUGE with a pad given without a value", {{"size", "HUGE"}, {"pad", "unknown"}}, 10, 0},
        {"huge in lower case is the smallest", {{"size", "huge"}, {"pad", "-1"}}, 7, 0},
        {"SMALLEST", {{"size", "SMALLEST"}}, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run = merge(pa + " X\n" + pb + " Y\n", c.parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        // A merged column keeps its name and gains _tab_ and the number of its table, which keeps
        // the X of two tables apart.
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"X_tab_1", "Y_tab_2"}, c.rows));
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  columnBytes({fitted(a[0], c.rows, c.pad), fitted(b[0], c.rows, c.pad)}));
    }
}

TEST_F(QSMergeOpTables, ColumnsFollowPathOrderAndFirstListing)
{
    struct Case {
        const char* name;
        std::string list;
        Names names;
        Columns columns;
    };
    // The default mode applies to these cases, so table b sets 7 rows and columns of a are cut to
    // that length.
    const uint64_t n = 7;
    // Tables are put in path order, but numbered in the order of the list. In the first case b is
    // listed first and gets 1, a gets 2, yet W_tab_2 comes first because a.bin sorts before b.bin.
    // Within one table the listing decides: b X before b Y gives X, Y although the header has Y
    // first. With "a NOPE, b Y, a X" the failed pair uses up 1, Y gets 2 and X gets 3. A missing
    // table uses up no number.
    const Case cases[] = {
        {"path order, numbers by first contribution", pb + ".bin X\n" + pa + ".bin W\n",
         {"W_tab_2", "X_tab_1"}, {fitted(a[1], n, 0), b[1]}},
        {"a star after a name gives header order", pa + " W\n" + pa + " *\n" + pb + " Y",
         {"X_tab_1", "W_tab_1", "Y_tab_2"}, {fitted(a[0], n, 0), fitted(a[1], n, 0), b[0]}},
        {"a name after a star is not added twice", pa + " *\n" + pa + " X\n" + pb + " Y",
         {"X_tab_1", "W_tab_1", "Y_tab_2"}, {fitted(a[0], n, 0), fitted(a[1], n, 0), b[0]}},
        {"a name listed twice counts once", pb + " X " + pb + " X " + pb + " Y",
         {"X_tab_1", "Y_tab_1"}, {b[1], b[0]}},
        {"a first pair naming no column uses up a number",
         pa + " NOPE\n" + pb + " Y\n" + pa + " X\n" + pa + " NOPE",
         {"X_tab_3", "Y_tab_2"}, {fitted(a[0], n, 0), b[0]}},
        {"missing tables and a path without selector are skipped",
         dir.file("none") + " X " + pb + " Y " + pa, {"Y_tab_1"}, {b[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run = merge(c.list);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(c.names, 7));
        EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(c.columns));
    }
}

TEST_F(QSMergeOpTables, OutputNames)
{
    // The default name is made from the first table's path without its ending, then _merge_ and
    // twelve digits.
    const std::regex stamped(dir.file("a_merge_") + "[0-9]{12}\\.bin");
    // The byte-wise smallest path names the output, whatever the list order.
    const OpRun unnamed = merge(pb + " Y " + pa + " X", {{"out", ""}});
    ASSERT_EQ(unnamed.outputs.size(), 1u);
    EXPECT_TRUE(std::regex_match(unnamed.outputs[0], stamped)) << unnamed.outputs[0];
    EXPECT_TRUE(fileExists(unnamed.outputs[0] + ".head"));

    const OpRun switchOnly = merge(pb + " Y " + pa + " X", {{"out", "unknown"}});
    ASSERT_EQ(switchOnly.outputs.size(), 1u);
    EXPECT_TRUE(std::regex_match(switchOnly.outputs[0], stamped)) << switchOnly.outputs[0];

    const OpRun named = merge(pa + " X", {{"out", dir.file("result")}});
    EXPECT_EQ(named.outputs, Names{dir.file("result.bin")});
    // A list with one table is accepted, and its column keeps all ten rows because no shorter
    // table takes part.
    EXPECT_EQ(readFile(dir.file("result.bin")), floatBytes(a[0]));
}

TEST_F(QSMergeOpTables, NothingToMergeIsRefused)
{
    const std::string nothing = "qsmergeop: No listed column of an existing table is found in " +
                                dir.file("list.txt") + ". Operation aborted.\n";
    struct Case {
        const char* name;
        std::string list;
        std::string err;
    };
    // Each bad entry is reported before the final refusal, and the messages name the table with
    // .bin completed although the list leaves it out. Column names are case-sensitive: b has X, so
    // "x" finds nothing.
    const Case cases[] = {
        {"only missing tables", dir.file("x") + " X " + dir.file("y") + " *",
         "Invalid table header " + dir.file("x.bin") + "\nInvalid table header " +
             dir.file("y.bin") + "\n" + nothing},
        {"only selectors naming no column", pa + " Q " + pb + " x",
         "Warning: column \"Q\" named in the list file " + dir.file("list.txt") +
             " is not in the table " + pa + ".bin; it is ignored\n"
             "Warning: column \"x\" named in the list file " + dir.file("list.txt") +
             " is not in the table " + pb + ".bin; it is ignored\n" + nothing},
        {"an empty list", "\n\n", nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run = merge(c.list);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        // list.txt is there because merge() writes it; nothing else may have been added.
        EXPECT_EQ(dir.entries(), (Names{"a.bin", "a.bin.head", "b.bin", "b.bin.head", "list.txt"}));
    }
}

TEST(QSMergeOp, ListFileOptions)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(2, 1));
    writeFile(dir.file("list.txt"), dir.file("a") + " X");
    const std::string noList = "qsmergeop: No file with table list is given\n";
    // Printed whenever the filelist key is absent, even if file then supplies the list and the
    // merge succeeds.
    const std::string logLine = "filelist:  isParameterPresent NOT given\n";
    struct Case {
        const char* name;
        ParameterMap parameters;
        bool result;
        std::string err;
    };
    // filelist decides as soon as it is present: with an empty value the run is refused, although
    // file names a usable list. file is consulted only when filelist is absent.
    const Case cases[] = {
        {"filelist", {{"filelist", dir.file("list.txt")}}, true, ""},
        {"filelist wins over file", {{"filelist", dir.file("list.txt")}, {"file", "nope"}}, true,
         ""},
        {"file alone", {{"file", dir.file("list.txt")}}, true, logLine},
        {"filelist empty", {{"filelist", ""}, {"file", dir.file("list.txt")}}, false, noList},
        {"filelist without a value", {{"filelist", "unknown"}}, false, noList},
        {"neither", {}, false, logLine + noList},
        {"file empty", {{"file", ""}}, false, logLine + noList},
        {"list cannot be opened", {{"filelist", dir.file("absent")}}, false,
         "Cannot open table list file" + dir.file("absent") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("o");
        const OpRun run = runMerge(parameters);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, c.result ? Names{dir.file("o.bin")} : Names{});
        EXPECT_EQ(fileExists(dir.file("o.bin.head")), c.result);
        // The cases share one directory, so an output left behind would make the header check of a
        // later refused case fail.
        std::remove(dir.file("o.bin").c_str());
        std::remove(dir.file("o.bin.head").c_str());
    }
}

TEST(QSMergeOp, AtMost101TablesContribute)
{
    ScratchDir dir;
    std::string list;
    // One row per table, holding the table's own number.
    for (int t = 0; t < 102; ++t) {
        const std::string path = dir.file("t" + std::to_string(t));
        writeTestTable(path, {"X"}, {{static_cast<float>(t)}});
        list += path + " X\n";
    }
    // Tables t0 to t100 carry the numbers 0 to 100.
    writeFile(dir.file("ok.txt"), list.substr(0, list.rfind(dir.file("t101"))));
    const OpRun merged = runMerge({{"filelist", dir.file("ok.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(merged.result);
    const std::string header = readFile(dir.file("o.bin.head"));
    // The 13 characters cover the type, 101 columns, 1 row and the first letter of the byte order
    // line, so no grid follows the row count.
    EXPECT_EQ(header.substr(0, 13), "float\n101\n1\nl");
    // Searched for anywhere in the header, because byte-wise path order puts t100 between t10 and
    // t11, so its column is not the last one.
    EXPECT_NE(header.find("\nX_tab_101\n"), std::string::npos);
    // Cleared so that the header check in the refused runs below cannot be satisfied by this
    // merge's files.
    std::remove(dir.file("o.bin").c_str());
    std::remove(dir.file("o.bin.head").c_str());

    // A 102nd table, or a 101st after a pair that used a number up.
    const std::string tooMany = list;
    // t0 uses up one number with NOPE and takes a second one with X, so the 101 real tables reach
    // 102 at t100.
    const std::string usedUp =
        dir.file("t0") + " NOPE\n" + list.substr(0, list.rfind(dir.file("t101")));
    for (const std::string& text : {tooMany, usedUp}) {
        writeFile(dir.file("many.txt"), text);
        const OpRun refused =
            runMerge({{"filelist", dir.file("many.txt")}, {"out", dir.file("o")}});
        EXPECT_FALSE(refused.result);
        EXPECT_NE(refused.streams.err.find(" would be table 102, at most 101 tables can be "
                                           "merged. Operation aborted.\n"),
                  std::string::npos)
            << refused.streams.err;
        EXPECT_TRUE(refused.outputs.empty());
        EXPECT_FALSE(fileExists(dir.file("o.bin.head")));
    }
}

TEST(QSMergeOp, VolumeMarkComesFromTheTableThatSetTheRowCount)
{
    ScratchDir dir;
    const Columns volume = shifted(1000, 1, 0.5f);
    const Columns plain = shifted(500, 1, 0);
    const Columns even = shifted(1000, 1, 0.25f);
    writeTestVolume(dir.file("v.bin"), {"rho"}, volume, {10, 10, 10}, {0.5f, 0.25f, 2});
    writeTestTable(dir.file("p.bin"), {"d"}, plain);
    writeTestTable(dir.file("q.bin"), {"e"}, even);
    struct Case {
        const char* name;
        std::string list;
        std::string size;
        std::string header;
        Columns columns;
    };
    // Follows the row count in a volume's header: 10 * 10 * 10 cells for the 1000 rows, then the
    // three cell sizes.
    const std::string grid = " 10 10 10 0.5 0.25 2";
    // The grid is kept only if the table that set the row count is a volume. Cut to the 500 rows
    // of d, the data no longer fills 1000 cells and the header is plain; with HUGE the volume sets
    // 1000 rows and the grid stays. When both have 1000 rows, the table listed first decides, even
    // though the columns stand in path order, with e before rho.
    const Case cases[] = {
        {"a volume alone", dir.file("v") + " *", "",
         "float\n1\n1000" + grid + "\nlittle\nrho_tab_1\n",
         {volume[0]}},
        {"smallest: the plain table sets 500 rows", dir.file("v") + " * " + dir.file("p") + " d",
         "", plainHeader({"d_tab_2", "rho_tab_1"}, 500), {plain[0], fitted(volume[0], 500, 0)}},
        {"largest: the volume sets 1000 rows", dir.file("v") + " * " + dir.file("p") + " d",
         "HUGE", "float\n2\n1000" + grid + "\nlittle\nd_tab_2\nrho_tab_1\n",
         {fitted(plain[0], 1000, 0), volume[0]}},
        {"equal rows: the volume came first", dir.file("v") + " * " + dir.file("q") + " e", "",
         "float\n2\n1000" + grid + "\nlittle\ne_tab_2\nrho_tab_1\n", {even[0], volume[0]}},
        {"equal rows: the plain table came first", dir.file("q") + " e " + dir.file("v") + " *",
         "HUGE", plainHeader({"e_tab_1", "rho_tab_2"}, 1000), {even[0], volume[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("list.txt"), c.list);
        const OpRun run = runMerge(
            {{"filelist", dir.file("list.txt")}, {"out", dir.file("o")}, {"size", c.size}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), c.header);
        EXPECT_EQ(readFile(dir.file("o.bin")), columnBytes(c.columns));
        // The written header must also be one that QSTable accepts, not just the expected text.
        QSTable reread(dir.file("o.bin"), "", "");
        EXPECT_TRUE(reread.tableExist());
    }
}

TEST(QSMergeOp, ChunksThatReachPastAShortTableAreSplitAndPadded)
{
    // memsizelimit 0.0001 gives chunks of 250 rows, 0.00004 of 100: the
    // 520-row table ends inside a chunk, the empty one before the first.
    const Columns longest = shifted(1037, 1, 0), shorter = shifted(520, 1, 0.5f);
    // At 250 rows a chunk the 520-row table ends 20 rows into the third chunk, and at 100 rows 20
    // rows into the sixth. The rest of that chunk and all later ones must be padded. The last
    // chunk is short as well: 1037 = 4 * 250 + 37. The empty entry leaves memsizelimit unset.
    for (const char* memsizelimit : {"0.0001", "0.00004", "0.00008", ""}) {
        SCOPED_TRACE(memsizelimit);
        ScratchDir dir;
        writeTestTable(dir.file("a.bin"), {"X"}, longest);
        writeTestTable(dir.file("b.bin"), {"Y"}, shorter);
        // A table without rows still contributes its column, which then consists of the pad alone.
        writeTestTable(dir.file("c.bin"), {"Z"}, {{}});
        writeFile(dir.file("list.txt"),
                  dir.file("a") + " X " + dir.file("b") + " Y " + dir.file("c") + " Z");
        ParameterMap parameters = {
            {"filelist", dir.file("list.txt")}, {"out", dir.file("o")}, {"size", "HUGE"},
            {"pad", "2.5"}};
        if (*memsizelimit)
            parameters["memsizelimit"] = memsizelimit;
        const OpRun run = runMerge(parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.bin")),
                  columnBytes({longest[0], fitted(shorter[0], 1037, 2.5f), Column(1037, 2.5f)}));
    }
}

TEST(QSMergeOp, FailuresLeaveNothing)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(25000, 1));
    writeFile(dir.file("list.txt"), dir.file("a") + " X\n");
    const Names inputs = {"a.bin", "a.bin.head", "list.txt"};
    struct Case {
        const char* name;
        std::string out;
        std::size_t allocationCap;
        std::string err;
    };
    // The allocation cap in the first case makes the buffer fail for 25000 rows. In the second,
    // the out name a is completed to a.bin and so matches a listed table.
    const Case cases[] = {
        {"no buffer", dir.file("o"), 24000, "Bad **fArray allocation. Select Column terminated\n"},
        {"output is a listed table", dir.file("a"), 0,
         "qsmergeop: The output " + dir.file("a.bin") + " is the input table " +
             dir.file("a.bin") + ". Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run =
            runMerge({{"filelist", dir.file("list.txt")}, {"out", c.out}}, c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), inputs);
    }

    // The data file ends early: the copy fails and is removed.
    writeFile(dir.file("a.bin"), readFile(dir.file("a.bin")).substr(0, 4000));
    // 4000 bytes hold 1000 of the 25000 values that the header promises, so the merge starts with
    // a valid header and fails while copying.
    const OpRun shortData =
        runMerge({{"filelist", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_FALSE(shortData.result);
    EXPECT_TRUE(shortData.outputs.empty());
    EXPECT_EQ(dir.entries(), inputs);
}

TEST(QSMergeOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSMergeOp op;
        op.printHelp();
    });
    // The whole text is compared character by character, so a change to the help output needs the
    // same change here.
    EXPECT_EQ(streams.out,
              "Merge  up to 100 tables\n\n"
              "Usage: QuarnoFilters --op merge  [--size HUGE/SMALLEST] [--pad value]  [--out "
              "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--filelist] "
              "table_param.txt\n"
              "Example: QuarnoFilters --op merge --out out_table_file.bin --filelist "
              "table_param.txt\n\n"
              "Note: \n"
              "--size SMALLEST default option. Produce a new table having the size the smallest "
              "table\n"
              "--pad 0 default option. Pad the table rows of smaller table with value if HUGE "
              "size is used\n"
              "--out Name of the new table. Default name is given.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--filelist list of tables and valid column name to be merged. Wildcard * meabs "
              "all columns.\n"
              "--help produce this output \n");
}

TEST(QSMergeOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(3, 1));
    writeTestTable(dir.file("b.bin"), {"Y"}, columnsOf(2, 1));
    // The paths are relative and lack .bin; the program runs inside the scratch directory and
    // finds a.bin and b.bin from there.
    writeFile(dir.file("list.txt"), "a X\nb Y\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "merge", "--history", "--historyfile", "h.xml", "--size", "HUGE", "--out", "o",
         "--filelist", "list.txt"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"X_tab_1", "Y_tab_2"}, 3));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"o.bin\" />"), std::string::npos) << history;

    writeFile(dir.file("bad.txt"), "a Q\n");
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "merge", "--history", "--historyfile", "f.xml", "--filelist", "bad.txt"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    // The messages repeat the paths as the list and command line gave them, relative, with only
    // .bin added to the table.
    EXPECT_EQ(refused.err,
              "Warning: column \"Q\" named in the list file bad.txt is not in the table a.bin; it "
              "is ignored\n"
              "qsmergeop: No listed column of an existing table is found in bad.txt. Operation "
              "aborted.\n");
    // No output entry may appear in the history of a refused merge.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
