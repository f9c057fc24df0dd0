/*
 * Runs QSAddIdOp on small tables built in a scratch directory and compares the files left on disk
 * byte by byte. A table is a pair: a data file holding float32 columns one after the other, and a
 * ".head" text file with type, column count, row count, byte order and column names. Adding a
 * column therefore means appending to the data file and rewriting the header, so the tests look at
 * both halves after success, refusal and failure. Option and chunk tests go through runAddId; the
 * others call the operation directly or start the whole program.
 */
#include "QSAddIdOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;

// Takes the table path, the parameters and an optional allocation cap. The cap counts bytes: 60000
// goes with 15000 float32 rows in the chunk test below.
const RunOnTable<QSAddIdOp> runAddId;

// Builds the expected id column. The sum is taken in int64_t and converted once, so each value is
// rounded a single time. Float32 holds whole numbers exactly up to 2^24 = 16777216; just above
// that only even ones fit, so 16777265 becomes 16777264.
std::vector<float> idsFrom(int64_t first, uint64_t rows)
{
    std::vector<float> ids;
    for (uint64_t r = 0; r < rows; ++r)
        ids.push_back(static_cast<float>(first + static_cast<int64_t>(r)));
    return ids;
}

} // namespace

TEST(QSAddIdOp, IdColumnFollowsTheOptions)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string column;
        int64_t first;
    };
    // An option given as "unknown" counts as given without a value and falls back to the default,
    // as does an empty outcol. With start "-5" the three rows get -5, -4 and -3.
    const Case cases[] = {
        {"defaults", {}, "Id", 0},
        {"start and outcol", {{"start", "10"}, {"outcol", "PtId"}}, "PtId", 10},
        {"negative start", {{"start", "-5"}}, "Id", -5},
        {"start given without a value", {{"start", "unknown"}}, "Id", 0},
        {"start with a plus sign", {{"start", "+7"}}, "Id", 7},
        {"outcol empty", {{"outcol", ""}}, "Id", 0},
        {"outcol given without a value", {{"outcol", "unknown"}}, "Id", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(3, 2));
        // Kept from before the run, because the operation changes this same file in place.
        const std::string data = readFile(dir.file("t.bin"));
        const OpRun run = runAddId(dir.file("t.bin"), c.parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
        EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "Y", c.column}, 3));
        // The old 24 bytes (2 columns of 3 rows) must stay as a prefix, followed by 12 bytes of
        // ids.
        EXPECT_EQ(readFile(dir.file("t.bin")), data + floatBytes(idsFrom(c.first, 3)));
        // The exact listing also shows that no temporary file is left beside the table.
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSAddIdOp, RefusalsLeaveTheTableUnchanged)
{
    struct Case {
        const char* name;
        std::string header;
        ParameterMap parameters;
        std::size_t allocationCap;
        std::string err; // <table> stands for the table's path
        // Two columns of three rows make 6 values, which matches the headers below. The one case
        // that sets 5 leaves the data file 4 bytes short.
        std::size_t values = 6; // in the data file
    };
    // The cap of 4 has room for a single float, while a chunk of 100 rows needs 400 bytes. Cases
    // with 0 are refused for reasons that have nothing to do with memory.
    const Case cases[] = {
        {"existing column", "float\n2\n3\nlittle\nX\nY\n", {{"outcol", "X"}}, 0,
         "Invalid outcol name X. The column already exist. Operation Aborted.\n"},
        {"existing default name", "float\n2\n3\nlittle\nX\nId\n", {}, 0,
         "Invalid outcol name Id. The column already exist. Operation Aborted.\n"},
        {"big-endian table", "float\n2\n3\nbig\nX\nY\n", {}, 0,
         "qsaddidop: The table <table> is stored big-endian; swap it to little-endian first "
         "(--op swap). Operation aborted.\n"},
        {"no buffer even at 100 rows", "float\n2\n3\nlittle\nX\nY\n", {}, 4,
         "qsaddidop: Cannot allocate the id buffer. Operation aborted.\n"},
        {"data file shorter than the header says", "float\n2\n3\nlittle\nX\nY\n", {}, 0,
         "qsaddidop: The data file <table> is shorter than its header describes. Operation "
         "aborted.\n",
         5},
        {"start not a number", "float\n2\n3\nlittle\nX\nY\n", {{"start", "abc"}}, 0,
         "Invalid value \"abc\" of option --start: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"start with a tail", "float\n2\n3\nlittle\nX\nY\n", {{"start", "7x"}}, 0,
         "Invalid value \"7x\" of option --start: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::vector<float> values(c.values, 2.0f);
        writeFile(dir.file("t.bin"), floatBytes(values));
        writeFile(dir.file("t.bin.head"), c.header);
        std::string err = c.err;
        // The path is known only once the scratch directory exists, so it is filled in here. The 7
        // below is the length of the placeholder.
        const std::size_t table = err.find("<table>");
        if (table != std::string::npos)
            err.replace(table, 7, dir.file("t.bin"));
        const OpRun run = runAddId(dir.file("t.bin"), c.parameters, c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, err);
        EXPECT_TRUE(run.outputs.empty());
        // Header and data are both compared with what was written, so a refusal that comes after a
        // partial change would show up here.
        EXPECT_EQ(readFile(dir.file("t.bin.head")), c.header);
        EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes(values));
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSAddIdOp, ZeroRowsAndVolumes)
{
    ScratchDir dir;
    // One column with no rows: the header still gains the new name, while the data file stays
    // empty.
    writeTestTable(dir.file("e.bin"), {"A"}, {{}});
    const OpRun empty = runAddId(dir.file("e.bin"), {});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"A", "Id"}, 0));
    EXPECT_EQ(readFile(dir.file("e.bin")), "");

    const std::vector<float> values(8, 1.0f);
    // The volume header carries three cell counts and three cell sizes after the row count, and 2
    // x 2 x 2 gives the 8 rows. The rewrite must keep them; one third is printed with six
    // significant digits as 0.333333.
    writeTestVolume(dir.file("v.bin"), {"rho"}, {values}, {2, 2, 2}, {0.25f, 0.5f, 1.0f / 3});
    EXPECT_TRUE(runAddId(dir.file("v.bin"), {{"start", "1"}}).result);
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n2\n8 2 2 2 0.25 0.5 0.333333\nlittle\nrho\nId\n");
    EXPECT_EQ(readFile(dir.file("v.bin")), floatBytes(values) + floatBytes(idsFrom(1, 8)));
    // The store reads the widened volume back.
    QSTable reread(dir.file("v.bin"), "", "");
    EXPECT_TRUE(reread.tableExist());
}

TEST(QSAddIdOp, IdsRunOnAcrossChunks)
{
    // memsizelimit 0.0001 gives chunks of 250 rows, 0.00004 of 100; the
    // allocation cap lowers 25000 rows per chunk to 15000.
    struct Case {
        uint64_t rows;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // The row counts sit around chunk borders: 1037 is four chunks of 250 plus 37, 1000 is exactly
    // four, 1001 is ten chunks of 100 plus a single row, and 25000 splits into 15000 and 10000.
    const Case cases[] = {
        {1037, "0.0001", 0}, {1000, "0.0001", 0}, {1001, "0.00004", 0}, {25000, "", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(c.rows, 1));
        ParameterMap parameters = {{"start", "3"}};
        // An empty string leaves the option out altogether, so the default budget applies.
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runAddId(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("t.bin")),
                  floatBytes(columnsOf(c.rows, 1)[0]) + floatBytes(idsFrom(3, c.rows)));
    }
}

TEST(QSAddIdOp, AChunkAbove2To24GoesOnFromTheRoundedLastId)
{
    // Chunks of 100 rows from 16777066: the second chunk ends at the id
    // 16777265, stored as 16777264, so the third chunk starts at 16777264
    // (16777265 is not a float32 either and rounds back to it).
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(300, 1));
    const OpRun run =
        runAddId(dir.file("t.bin"), {{"start", "16777066"}, {"memsizelimit", "0.00004"}});
    // Confirms the chunk size on which the expected ids rest: 100 is 0.00004 percent of 250000000.
    // With other chunks the rounding would fall on other rows, hence ASSERT.
    ASSERT_EQ(run.streams.err, "Warning: lowered size memory from 250000000 to 100\n");
    // The first two chunks match an unbroken sequence. The third restarts at 16777264, where an
    // unbroken one would have gone on with 16777266.
    std::vector<float> expected = idsFrom(16777066, 200);
    for (float id : idsFrom(16777264, 100))
        expected.push_back(id);
    // Skips column X, 300 rows of 4 bytes.
    EXPECT_EQ(readFile(dir.file("t.bin")).substr(1200), floatBytes(expected));
}

TEST(QSAddIdOp, AFailedHeaderRewriteTakesTheNewColumnBackOut)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(5, 2));
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string data = readFile(dir.file("t.bin"));
    // The table is opened while the directory is still writable; only the run itself happens under
    // the reduced rights.
    QSTable table(dir.file("t.bin"), "", "");
    ASSERT_TRUE(table.tableExist());
    QSAddIdOp op;
    op.addInput(&table);

    // The child may extend the data file but cannot create the temporary
    // header beside it (root gives its rights up there).
    ASSERT_EQ(chmod(dir.file("t.bin").c_str(), 0666), 0);
    // Mode 0555 forbids creating entries in the directory but does not stop writes to a file that
    // already exists there.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    int status = -1;
    const Streams streams = captureStreams(
        [&] { status = quarno_test::runWithoutRootRights([&] { return op.execute(); }); });
    // Restored before the ASSERT, which may leave the test early and would otherwise leave a
    // read-only directory behind.
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(streams.err, "qsaddidop: Cannot write the table header " + dir.file("t.bin.head") +
                               ". Operation aborted.\n");
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    // The data file must be back at its old 40 bytes, without the 20 bytes of five new ids.
    EXPECT_EQ(readFile(dir.file("t.bin")), data);
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSAddIdOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSAddIdOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Add a new column with a sequence of Ids in the input data table.\n\n"
              "Usage: QuarnoFilters --op addId [--outcol col_name] [--start start_number] "
              "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op addId --outcol PtId  --file inputFile.bin\n"
              "Note:\n"
              "--start Starting Id. Default value is 1. Only an int value can be given.\n"
              "--outcol. Column name of the new id column. Default name is Id.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
}

TEST(QSAddIdOpProgram, HistoryRecordsTheTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(4, 1));
    // The program gets relative file names and runs in the scratch directory, so messages and
    // history show "t.bin" without a path.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "addId", "--history", "--historyfile", "h.xml", "--outcol", "PtId", "--start",
         "1", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"X", "PtId"}, 4));
    EXPECT_EQ(readFile(dir.file("t.bin")).substr(16), floatBytes({1, 2, 3, 4}));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"t.bin\" />"), std::string::npos) << history;

    // The first run has already added PtId, so the same name is now refused. The history of this
    // run must not list an output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "addId", "--history", "--historyfile", "f.xml", "--outcol", "PtId", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Invalid outcol name PtId. The column already exist. Operation Aborted.\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
