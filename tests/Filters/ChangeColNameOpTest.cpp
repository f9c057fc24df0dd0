/*
 * Runs QSChangeColNameop on scratch tables and checks that only the header file changes. The words
 * of "field" are paired in order with the words of "newnames", and the resulting list of names is
 * either written as a whole or refused as a whole. Since the header is replaced through a new file
 * in the same directory, further tests look at what such a replacement could lose: volume
 * geometry, byte order, permissions and symbolic links. The last ones cover a directory that
 * cannot be written, the help text and the complete program with its history file.
 */
#include "QSChangeColNameop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;

// Takes the table path and the parameters, and returns the result together with the captured
// streams and the output names.
const RunOnTable<QSChangeColNameop> runRename;

} // namespace

TEST(QSChangeColNameop, NewNamesPairWithTheMatchedColumns)
{
    struct Case {
        const char* name;
        std::string field;
        std::string newNames;
        Names expected;
        std::string skipped = ""; // the field word that names no column
    };
    // Fields are looked up among the original names, not among names already changed. That is why
    // X Y to Y X swaps the two columns, and why the second X in "X X" still finds the first column
    // and replaces A by B. A word that matches nothing is passed over without using a new name:
    // for X W Z with A B D, X becomes A, Z becomes B and D stays unused.
    const Case cases[] = {
        {"two of three", "X Z", "A B", {"A", "Y", "B"}},
        {"a field word naming no column uses up no new name", "X W Z", "A B D", {"A", "Y", "B"},
         "W"},
        {"fewer new names", "X Y", "A", {"A", "Y", "Z"}},
        {"extra new names are ignored", "Y", "A B C", {"X", "A", "Z"}},
        {"the later rename of a column wins", "X X", "A B", {"B", "Y", "Z"}},
        {"two columns swap names", "X Y", "Y X", {"Y", "X", "Z"}},
        {"case-sensitive match", "x Y", "A", {"X", "A", "Z"}, "x"},
        {"no field word names a column", "Q", "A", {"X", "Y", "Z"}, "Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columnsOf(4, 3));
        const std::string data = readFile(dir.file("t.bin"));
        const OpRun run =
            runRename(dir.file("t.bin"), {{"field", c.field}, {"newnames", c.newNames}});
        EXPECT_TRUE(run.result);
        // A field word without a column causes a warning only, and the run still succeeds. A field
        // left without a new name, as Y is in "fewer new names", is not reported at all.
        EXPECT_EQ(run.streams.err, c.skipped.empty()
                                       ? ""
                                       : "Warning: column \"" + c.skipped +
                                             "\" named in --field is not in the table " +
                                             dir.file("t.bin") + "; it is ignored\n");
        EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
        EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader(c.expected, 4));
        // Column names live in the header alone, so the data file must keep its exact bytes.
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSChangeColNameop, MissingOptionsAreRefused)
{
    struct Case {
        ParameterMap parameters;
        std::string err;
    };
    const std::string noField = "Invalid parameter field. Operation aborted\n";
    const std::string noNames = "Invalid parameter newnames. Operation aborted\n";
    // The field option is checked first: with both options absent only its message appears.
    // Absent, empty and "unknown" are treated alike for either option.
    const Case cases[] = {
        {{}, noField},
        {{{"field", ""}, {"newnames", "A"}}, noField},
        {{{"field", "unknown"}, {"newnames", "A"}}, noField},
        {{{"field", "X"}}, noNames},
        {{{"field", "X"}, {"newnames", ""}}, noNames},
        {{{"field", "X"}, {"newnames", "unknown"}}, noNames},
    };
    for (const Case& c : cases) {
        // The message and the number of parameters together serve as the label, as these cases
        // have no name.
        SCOPED_TRACE(c.err + std::to_string(c.parameters.size()));
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(2, 2));
        const std::string header = readFile(dir.file("t.bin.head"));
        const OpRun run = runRename(dir.file("t.bin"), c.parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        // The header is compared as text, so even a rewrite with equal names but another layout
        // would be noticed.
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    }
}

TEST(QSChangeColNameop, RenamesThatRepeatANameAreRefused)
{
    struct Case {
        const char* name;
        std::string field;
        std::string newNames;
        std::string repeated;
    };
    // What counts is the final list of names. X to Y clashes because column Y keeps its name,
    // whereas the swap in the earlier test passes because Y is renamed as well. In the last case X
    // becomes A and Z becomes Y, which again meets the unchanged column Y.
    const Case cases[] = {
        {"the name of another column", "X", "Y", "Y"},
        {"one new name for two columns", "X Z", "A A", "A"},
        {"a skipped word shifts the new names", "X Z", "A Y", "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columnsOf(2, 3));
        const std::string header = readFile(dir.file("t.bin.head"));
        const OpRun run =
            runRename(dir.file("t.bin"), {{"field", c.field}, {"newnames", c.newNames}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, "Invalid parameter newnames: the column name " + c.repeated +
                                       " would occur twice in " + dir.file("t.bin") +
                                       ". Operation aborted\n");
        EXPECT_TRUE(run.outputs.empty());
        // No part of the request is applied. For X Z with A Y the first rename alone would be
        // possible, yet X must still be called X afterwards.
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSChangeColNameop, GeometryAndByteOrderWordAreKept)
{
    ScratchDir dir;
    // The cell counts 1 x 2 x 3 match the 6 rows. The cell sizes are chosen to show the number
    // format of the rewritten header: six significant digits turn 0.1234567 into 0.123457, and
    // 1e-7 is written as 1e-07.
    writeTestVolume(dir.file("v.bin"), {"rho"}, {std::vector<float>(6, 1.5f)}, {1, 2, 3},
                    {0.1234567f, 2, 1e-7f});
    EXPECT_TRUE(runRename(dir.file("v.bin"), {{"field", "rho"}, {"newnames", "density"}}).result);
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n1\n6 1 2 3 0.123457 2 1e-07\nlittle\ndensity\n");

    // Two columns of one row take 8 bytes.
    writeFile(dir.file("b.bin"), std::string(8, '\0'));
    // The header may use the short words "f" and "b"; the rewrite spells them out as "float" and
    // "big". The byte order must stay big, because the data is not touched and would be misread
    // under another one.
    writeFile(dir.file("b.bin.head"), "f\n2\n1\nb\nX\nY\n");
    EXPECT_TRUE(runRename(dir.file("b.bin"), {{"field", "Y"}, {"newnames", "V"}}).result);
    EXPECT_EQ(readFile(dir.file("b.bin.head")), "float\n2\n1\nbig\nX\nV\n");
}

TEST(QSChangeColNameop, HeaderKeepsItsPermissionsAndLinks)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    // A newly created file would get its mode from the process defaults, so 0640 survives only if
    // the mode is carried over to the replacement.
    ASSERT_EQ(chmod(dir.file("t.bin.head").c_str(), 0640), 0);
    // A header reached through a link is rewritten where it lives.
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    writeTestTable(dir.file("real/u.bin"), {"X"}, columnsOf(2, 1));
    ASSERT_EQ(symlink(dir.file("real/u.bin.head").c_str(), dir.file("u.bin.head").c_str()), 0);
    // Header and data are both reached through links, so the table opens under the name u.bin
    // although its files lie in "real".
    ASSERT_EQ(symlink(dir.file("real/u.bin").c_str(), dir.file("u.bin").c_str()), 0);

    EXPECT_TRUE(runRename(dir.file("t.bin"), {{"field", "X"}, {"newnames", "A"}}).result);
    struct stat header;
    ASSERT_EQ(stat(dir.file("t.bin.head").c_str(), &header), 0);
    // The mask drops the file type and keeps the permission bits along with the set-id and sticky
    // bits.
    EXPECT_EQ(header.st_mode & 07777, 0640u);

    EXPECT_TRUE(runRename(dir.file("u.bin"), {{"field", "X"}, {"newnames", "B"}}).result);
    struct stat link;
    // lstat looks at the link itself; stat would follow it and report the target. Renaming a new
    // file onto the link's own path would have turned it into a regular file.
    ASSERT_EQ(lstat(dir.file("u.bin.head").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(readFile(dir.file("real/u.bin.head")), plainHeader({"B"}, 2));
}

TEST(QSChangeColNameop, AHeaderThatCannotBeReplacedStaysWhole)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(2, 2));
    const std::string header = readFile(dir.file("t.bin.head"));
    // The table is opened and the operation is set up before the directory is locked, so that only
    // the header rewrite can fail.
    QSTable table(dir.file("t.bin"), "", "");
    ASSERT_TRUE(table.tableExist());
    QSChangeColNameop op;
    op.setParameters({{"field", "X"}, {"newnames", "A"}});
    op.addInput(&table);

    // The run happens in a child without write access to the directory
    // (root gives its rights up there).
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    int status = -1;
    // The operation runs in a child process, so its changes to memory are lost here. What comes
    // back is the exit status, the captured streams and the state of the files.
    const Streams streams = captureStreams(
        [&] { status = quarno_test::runWithoutRootRights([&] { return op.execute(); }); });
    // Write access is given back before the ASSERT can end the test, so that the directory can be
    // cleared again.
    chmod(dir.path().c_str(), 0700);
    // The exit code below has a meaning only if the child ended normally and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(streams.err, "qschangecolnameop: Cannot write the table header " +
                               dir.file("t.bin.head") + ". Operation aborted.\n");
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    // A half-written temporary header would appear in this listing.
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSChangeColNameop, HelpText)
{
    // No table and no options are set, since the help text depends on neither.
    const Streams streams = captureStreams([] {
        QSChangeColNameop op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Chage the column name in a QBT\n\n"
              "Usage: QuarnoFilters --op changecolname --field column_names --newnames new_names "
              "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n\n"
              "Example: QuarnoFilters --op changecolname --field X_r Y_r --newnames X_n Y_n "
              "--file inputFile.bin\n"
              "Note: \n"
              "--field Valid columns names.\n"
              "--newnames New column names.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
}

TEST(QSChangeColNameopProgram, HistoryRecordsTheTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(2, 2));
    // The final "t" is taken as the input table and not as a second new name. The .bin is added to
    // it, and the history records the completed name.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "changecolname", "--history", "--historyfile", "h.xml", "--field", "Y",
         "--newnames", "V", "t"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "V"}, 2));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"t.bin\" />"), std::string::npos) << history;

    // After the first run the columns are X and V, so renaming X to V would repeat a name. The
    // program then ends with status 1, and its history must contain no output entry.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "changecolname", "--history", "--historyfile", "f.xml", "--field", "X",
         "--newnames", "V", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Invalid parameter newnames: the column name V would occur twice in t.bin. "
              "Operation aborted\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
