/*
 * Runs QSAppendOp on list files that name several tables and checks the joined table it writes.
 * Unlike a row-wise join of text files, appending here works column by column: the data file
 * stores whole columns, so the rows of each input have to be placed inside every output column.
 * Expected bytes come from appendedBytes and expected headers from plainHeader, with the row
 * counts summed over the inputs. The tests also cover how the list and the output name are chosen,
 * what happens with missing tables, and that a refused or failed run leaves the inputs and the
 * directory as they were.
 */
#include "QSAppendOp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::shifted;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// Takes no table path, since the operation finds its inputs through the list file in the
// parameters.
const RunOnNamedTables<QSAppendOp> runAppend;

// Column c of every part, one after the other, for every column.
std::string appendedBytes(const std::vector<Columns>& parts)
{
    // For parts a and b with columns X and Y the result is a.X, b.X, a.Y, b.Y. The column count is
    // read from the first part, so the list must not be empty and the other parts need at least as
    // many columns. A part without rows adds nothing.
    std::string bytes;
    for (std::size_t c = 0; c < parts.front().size(); ++c)
        for (const Columns& part : parts)
            bytes += floatBytes(part[c]);
    return bytes;
}

} // namespace

TEST(QSAppendOp, RowsFollowTheListAndNamesTheFirstTable)
{
    ScratchDir dir;
    // The tables differ in row count and in values, so a swapped order or a table taken twice
    // changes the expected bytes.
    const Columns a = shifted(3, 2, 0), b = shifted(2, 2, 0.5f);
    writeTestTable(dir.file("a.bin"), {"X", "Y"}, a);
    writeTestTable(dir.file("b.bin"), {"U", "V"}, b);
    struct Case {
        const char* name;
        std::string list;
        std::vector<Columns> parts;
        std::string missing; // store message expected on standard error
    };
    // Blanks, tabs and line breaks all separate names, and empty lines add no table. A name may be
    // repeated: a, b, a gives 3 + 2 + 3 = 8 rows. A missing table is reported on standard error,
    // yet the run goes on and succeeds.
    const Case cases[] = {
        {"two tables, .bin added, blank lines", dir.file("a.bin") + "\n\n  " + dir.file("b") +
                                                    "\t\n",
         {a, b}, ""},
        {"a table listed twice", dir.file("a") + " " + dir.file("b") + " " + dir.file("a"),
         {a, b, a}, ""},
        {"a missing table is skipped", dir.file("nope") + "\n" + dir.file("b") + "\n" +
                                           dir.file("a"),
         {b, a}, "Invalid table header " + dir.file("nope.bin") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is shared by the cases, so from the second case on the run also has to
        // replace the o.bin of the case before.
        writeFile(dir.file("list.txt"), c.list);
        const OpRun run =
            runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, c.missing);
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        uint64_t rows = 0;
        for (const Columns& part : c.parts)
            rows += part[0].size();
        // The names come from the first table that exists, not from the first one listed. In the
        // last case that is b, so the output has U and V although a is in it too.
        const Names names = c.parts.front() == a ? Names{"X", "Y"} : Names{"U", "V"};
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(names, rows));
        EXPECT_EQ(readFile(dir.file("o.bin")), appendedBytes(c.parts));
    }
}

TEST(QSAppendOp, ADifferentColumnCountWritesNothing)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X", "Y"}, columnsOf(3, 2));
    writeTestTable(dir.file("c.bin"), {"X", "Y", "Z"}, columnsOf(3, 3));
    writeFile(dir.file("list.txt"), dir.file("a") + " " + dir.file("c"));
    // An older output under the same name shows whether the column counts are compared before the
    // output is opened: if it were opened for writing first, "old" would be lost.
    writeFile(dir.file("o.bin"), "old");
    const OpRun run = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_FALSE(run.result);
    // The message names the table that differs from the first one, with the .bin that the list
    // left out.
    EXPECT_EQ(run.streams.err,
              "qsappendop: different number of columns in " + dir.file("c.bin") + "\n");
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(readFile(dir.file("o.bin")), "old");
    EXPECT_FALSE(fileExists(dir.file("o.bin.head")));
}

TEST(QSAppendOp, DefaultNameComesFromTheFirstExistingTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(2, 1));
    // The missing table comes first on purpose: the name must be built from "a", not from
    // "missing".
    writeFile(dir.file("list.txt"), dir.file("missing") + " " + dir.file("a"));
    const OpRun run = runAppend({{"file", dir.file("list.txt")}});
    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.outputs.size(), 1u);
    // The twelve digits are not known beforehand, so the name is matched by pattern. The prefix
    // includes the directory, which puts the default output beside the input table.
    EXPECT_TRUE(std::regex_match(run.outputs[0],
                                 std::regex(dir.file("a_merge_") + "[0-9]{12}\\.bin")))
        << run.outputs[0];
    EXPECT_EQ(readFile(run.outputs[0]), floatBytes(columnsOf(2, 1)[0]));
}

TEST(QSAppendOp, VolumesAreAppendedAsPlainRows)
{
    ScratchDir dir;
    const Columns values = columnsOf(8, 1);
    // The volume has 2 x 2 x 2 = 8 rows; with the 3 rows of the plain table the output has 11.
    writeTestVolume(dir.file("v.bin"), {"rho"}, values, {2, 2, 2}, {1, 1, 1});
    const Columns plain = shifted(3, 1, 0.25f);
    writeTestTable(dir.file("p.bin"), {"d"}, plain);
    writeFile(dir.file("list.txt"), dir.file("v.bin") + "\n" + dir.file("p.bin") + "\n");
    const OpRun run = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    // The geometry only causes a warning. It cannot describe the joined rows, so the header
    // expected next is a plain one without cell counts.
    EXPECT_EQ(run.streams.err, dir.file("v.bin") + " warning has a geometry\n");
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"rho"}, 11));
    EXPECT_EQ(readFile(dir.file("o.bin")), appendedBytes({values, plain}));
}

TEST(QSAppendOp, ListFileOptions)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(2, 1));
    writeFile(dir.file("list.txt"), dir.file("a"));
    const std::string noList = "qsappendop: No file with table list is given\n";
    struct Case {
        const char* name;
        ParameterMap parameters;
        bool result;
        std::string out;
        std::string err;
    };
    // Once filelist is present it decides alone: an empty one is refused even though file names a
    // valid list. Its value is echoed to standard output without a line break, also when it is the
    // word "unknown" and the run is then refused. The file option is not echoed.
    const Case cases[] = {
        {"filelist is echoed", {{"filelist", dir.file("list.txt")}, {"out", dir.file("o")}},
         true, dir.file("list.txt"), ""},
        {"filelist wins over file",
         {{"filelist", dir.file("list.txt")}, {"file", "nope"}, {"out", dir.file("o")}}, true,
         dir.file("list.txt"), ""},
        {"file alone", {{"file", dir.file("list.txt")}, {"out", dir.file("o")}}, true, "", ""},
        {"filelist empty", {{"filelist", ""}, {"file", dir.file("list.txt")}}, false, "",
         noList},
        {"filelist without a value", {{"filelist", "unknown"}}, false, "unknown", noList},
        {"no list at all", {{"out", dir.file("o")}}, false, "", noList},
        {"file without a value", {{"file", "unknown"}}, false, "", noList},
        {"list cannot be opened", {{"file", dir.file("absent.txt")}}, false, "",
         "Cannot open table list file" + dir.file("absent.txt") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpRun run = runAppend(c.parameters);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.streams.out, c.out);
        EXPECT_EQ(run.streams.err, c.err);
        // Each successful case passes the same out value, so one name is enough here. A refused
        // run must report no output at all.
        EXPECT_EQ(run.outputs, c.result ? Names{dir.file("o.bin")} : Names{});
        // Clears the output so that the next case starts without it. For refused cases there is
        // nothing to delete, and the failed call is ignored.
        std::remove(dir.file("o.bin").c_str());
        std::remove(dir.file("o.bin.head").c_str());
    }
}

TEST(QSAppendOp, NoExistingTable)
{
    ScratchDir dir;
    // Neither x nor y is ever written, so the list is readable but leads to no table.
    writeFile(dir.file("list.txt"), dir.file("x") + " " + dir.file("y"));
    // With an output name given, the run succeeds and writes an empty table: a header with no
    // columns and no rows, and a data file of zero bytes.
    const OpRun named = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(named.result);
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({}, 0));
    EXPECT_TRUE(fileExists(dir.file("o.bin")));
    EXPECT_EQ(readFile(dir.file("o.bin")), "");

    // Without an output name there is no existing table to derive one from, so the same list now
    // fails.
    const OpRun unnamed = runAppend({{"file", dir.file("list.txt")}});
    EXPECT_FALSE(unnamed.result);
    // Only searched for, not compared as a whole, because standard error can also hold the message
    // about each missing table.
    EXPECT_NE(unnamed.streams.err.find("qsappendop: None of the tables listed in " +
                                       dir.file("list.txt") + " exists"),
              std::string::npos)
        << unnamed.streams.err;
    EXPECT_TRUE(unnamed.outputs.empty());
    // The two output files are those of the named run; the refused one added nothing.
    EXPECT_EQ(dir.entries(), (Names{"list.txt", "o.bin", "o.bin.head"}));
}

TEST(QSAppendOp, ManyTablesAreAllAppended)
{
    ScratchDir dir;
    std::string list;
    std::vector<Columns> parts;
    for (int t = 0; t < 150; ++t) {
        // Row counts cycle through 1, 2 and 3, so a table that is skipped or misplaced shifts
        // everything after it. The offsets are quarters, which float32 holds exactly, and they
        // differ from table to table.
        parts.push_back(shifted(1 + t % 3, 2, static_cast<float>(t) / 4));
        const std::string path = dir.file("t" + std::to_string(t) + ".bin");
        writeTestTable(path, {"A", "B"}, parts.back());
        list += path + "\n";
    }
    writeFile(dir.file("list.txt"), list);
    const OpRun run = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin")), appendedBytes(parts));
}

TEST(QSAppendOp, ChunkSizeDoesNotChangeTheBytes)
{
    // memsizelimit 0.0001 gives chunks of 250 rows, 0.00004 of 100; 300000
    // rows cross the copy chunk of 250000 values at the default budget.
    struct Case {
        std::vector<uint64_t> rows;
        const char* memsizelimit;
    };
    // With chunks of 250 rows, 1037 leaves a rest of 37, 250 fills one chunk exactly, 1 and 0 are
    // the smallest tables, and 499 is one row short of two chunks. The pair 99 and 101 lies on
    // either side of a chunk of 100. In the last case 300000 rows are copied as 250000 and 50000,
    // followed by a tiny table.
    const Case cases[] = {
        {{1037, 250, 1, 0, 499}, "0.0001"},
        {{1037, 250, 1, 0, 499}, "0.00004"},
        {{99, 101}, "0.00004"},
        {{300000, 7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memsizelimit);
        ScratchDir dir;
        std::string list;
        std::vector<Columns> parts;
        for (std::size_t t = 0; t < c.rows.size(); ++t) {
            parts.push_back(shifted(c.rows[t], 2, static_cast<float>(t) / 8));
            const std::string path = dir.file("t" + std::to_string(t));
            writeTestTable(path, {"A", "B"}, parts.back());
            list += path + " ";
        }
        writeFile(dir.file("list.txt"), list);
        ParameterMap parameters = {{"file", dir.file("list.txt")}, {"out", dir.file("o")}};
        // Left out when empty, so that the last case runs with the default budget.
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runAppend(parameters);
        EXPECT_TRUE(run.result);
        // The expected bytes do not depend on the chunk size, so one comparison serves all
        // budgets.
        EXPECT_EQ(readFile(dir.file("o.bin")), appendedBytes(parts));
    }
}

TEST(QSAppendOp, BigEndianTablesAreReadInTheirOrder)
{
    ScratchDir dir;
    const Columns a = shifted(3, 1, 0), b = shifted(2, 1, 0.5f);
    writeTestTable(dir.file("a.bin"), {"X"}, a);
    // One list mixes both byte orders, so the order has to be taken from each table and not once
    // for the whole run.
    writeBigEndianTable(dir.file("b.bin"), {"X"}, b);
    writeFile(dir.file("list.txt"), dir.file("a") + " " + dir.file("b"));
    const OpRun run = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"X"}, 5));
    // The expected bytes of b are built the same way as those of a, which means its values must be
    // converted while they are copied.
    EXPECT_EQ(readFile(dir.file("o.bin")), appendedBytes({a, b}));
}

TEST(QSAppendOp, FailuresLeaveNothing)
{
    ScratchDir dir;
    // The column takes 25000 x 4 = 100000 bytes, well above the cap of 24000 in the first case.
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(25000, 1));
    writeFile(dir.file("list.txt"), dir.file("a") + "\n");
    struct Case {
        const char* name;
        std::string out;
        std::size_t allocationCap;
        std::string err;
    };
    // Opening an output that is also an input would destroy rows or names still to be read, so
    // both clashes must be found before anything is written.
    const Case cases[] = {
        {"no buffer", dir.file("o"), 24000, "Bad **fArray allocation. Select Column terminated\n"},
        {"output is a listed table", dir.file("a.bin"), 0,
         "qsappendop: The output " + dir.file("a.bin") + " is the input table " +
             dir.file("a.bin") + ". Operation aborted.\n"},
        {"output is the list file", dir.file("list.txt"), 0,
         "qsappendop: The output " + dir.file("list.txt.bin") + " is the table list file " +
             dir.file("list.txt") + ". Operation aborted.\n"},
    };
    const std::string table = readFile(dir.file("a.bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the list file, a link named like the output points at it.
        if (c.out == dir.file("list.txt")) {
            // The two paths differ as text and still mean one file, so this case is caught only by
            // comparing the files behind the names.
            ASSERT_EQ(symlink(dir.file("list.txt").c_str(), dir.file("list.txt.bin").c_str()), 0);
        }
        const OpRun run =
            runAppend({{"file", dir.file("list.txt")}, {"out", c.out}}, c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        // Table and list are compared in full, because an output opened too early would have cut
        // one of them to nothing.
        EXPECT_EQ(readFile(dir.file("a.bin")), table);
        EXPECT_EQ(readFile(dir.file("list.txt")), dir.file("a") + "\n");
        // Deletes the link itself, not the list it points at, so that the listing below is the
        // same for all cases. In the other cases no link exists.
        std::remove(dir.file("list.txt.bin").c_str());
        EXPECT_EQ(dir.entries(), (Names{"a.bin", "a.bin.head", "list.txt"}));
    }

    // The table shrank after it was listed: the copy fails and is removed.
    writeFile(dir.file("a.bin"), table.substr(0, 4000));
    // The 4000 bytes hold 1000 rows while the header still says 25000, so the shortage shows up
    // when the data is read.
    const OpRun shortData = runAppend({{"file", dir.file("list.txt")}, {"out", dir.file("o")}});
    EXPECT_FALSE(shortData.result);
    EXPECT_TRUE(shortData.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"a.bin", "a.bin.head", "list.txt"}));
}

TEST(QSAppendOp, HelpText)
{
    // Printing the help needs neither parameters nor inputs. The text is compared as a whole, so
    // each change to it has to be made here too.
    const Streams streams = captureStreams([] {
        QSAppendOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Create e new table appending  data from a list of existing tables\n"
              "Append Filter can append  up to 100 tables with the same number of Columns\n\n"
              "Usage: QuarnoFilters --op append [--out filename_out.bin] [--history] "
              "[--historyfile filename.xml] [--help] [--file] table_list\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "Example: QuarnoFilters --op append  --out out_table.bin --file table_list.txt\n\n"
              "tab_list.txt is a file that contain a list of a valid table name. The .bin "
              "extension is automatically added if the listed filename does not contain it\n"
              "The filter produce a new table (out_table.bin and out_table.bin.head). The column "
              "name are copied from the first table. An error is given if tables contain "
              "different number of columns.\n"
              "Note:\n"
              "--out Name of the new table. Default name is given.\n"
              "--file an ascii file with a valid list of tables\n"
              "--help produce this output \n");
}

TEST(QSAppendOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("a.bin"), {"X"}, columnsOf(2, 1));
    // The same table is listed without and with its extension. Both forms lead to a.bin, so its
    // two rows appear twice.
    writeFile(dir.file("list.txt"), "a\na.bin\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "append", "--history", "--historyfile", "h.xml", "--out", "o", "--file",
         "list.txt"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("o.bin")),
              floatBytes(columnsOf(2, 1)[0]) + floatBytes(columnsOf(2, 1)[0]));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"o.bin\" />"), std::string::npos) << history;

    writeTestTable(dir.file("b.bin"), {"X", "Y"}, columnsOf(2, 2));
    // Table a has one column and b has two, so the run stops at b and must leave no header for the
    // output p.
    writeFile(dir.file("bad.txt"), "a b\n");
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "append", "--history", "--historyfile", "f.xml", "--out", "p", "--file",
         "bad.txt"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsappendop: different number of columns in b.bin\n");
    // The history file of a refused run must hold no output entry.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("p.bin.head")));
}
