/*
 * Runs the operation that computes sqrt(a^2 + b^2 + c^2) from three named columns, row by row, and
 * checks its files byte for byte. Most tests write a small table into a scratch directory, run the
 * operation in process through runModule, then compare the result, the error stream, the listed
 * outputs and the files on disk. The default output name depends on the working directory, so that
 * test starts the filters program instead. Refused and failed runs are also checked for what they
 * leave behind: the input as it was and no new table. Each test makes its own directories, so the
 * tests need no order.
 */
#include "QSModuleOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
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

// Takes the table path, the parameters and optionally an allocation cap, and hands back the result
// flag, the captured streams and the list of outputs.
const RunOnTable<QSModuleOp> runModule;

// Squares in double, because 1e30 squared is 1e60, far past the float limit of about 3.4e38, while
// the root of the sum, about 1.73e30, fits a float again. The arguments must keep the root within
// float range, since converting a larger double is undefined; the 3e38 row therefore expects kInf
// directly.
float modulus(double a, double b, double c)
{
    return static_cast<float>(std::sqrt(a * a + b * b + c * c));
}

const float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(QSModuleOp, ModulusPerRow)
{
    struct Case {
        const char* name;
        // One list per column, all of the same length; a.size() is taken as the row count of the
        // whole table.
        std::vector<float> a, b, c;
        std::vector<float> expected;
    };
    // Row 0 of the first case is sqrt(9 + 16 + 144) = 13, and row 2 shows that signs drop out. In
    // the vanishing case 3e-45f and 4e-45f are stored as 2 and 3 steps of the smallest float, so
    // the root is sqrt(13), about 3.6 steps, which rounds to 4.
    const Case cases[] = {
        {"3 4 12", {3, 0, -3}, {4, 0, -4}, {12, 0, -12}, {13, 0, 13}},
        {"components whose float squares would overflow",
         {1e30f, 3e38f},
         {1e30f, 3e38f},
         {1e30f, 3e38f},
         {modulus(1e30, 1e30, 1e30), kInf}},
        {"components whose float squares would vanish",
         {1e-30f, 3e-45f},
         {1e-30f, 0},
         {1e-30f, 4e-45f},
         {modulus(1e-30, 1e-30, 1e-30), modulus(3e-45f, 0, 4e-45f)}},
        {"an infinite component", {kInf}, {1}, {1}, {kInf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"Vx", "Vy", "Vz"}, {c.a, c.b, c.c});
        // The field names travel as one string separated by spaces, in the order of the three
        // components.
        const OpRun run =
            runModule(dir.file("t.bin"), {{"field", "Vx Vy Vz"}, {"out", dir.file("m.bin")}});
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("m.bin")});
        // Without outcol the new column is called ModuleOp, and the new table holds that column
        // alone.
        EXPECT_EQ(readFile(dir.file("m.bin.head")), plainHeader({"ModuleOp"}, c.a.size()));
        // The comparison is of raw bytes, so a difference in the last bit of a float already
        // fails.
        EXPECT_EQ(readFile(dir.file("m.bin")), floatBytes(c.expected));
    }
    // Checks the helper itself: sqrt(3) is about 1.732, so each result must exceed 1.7 times its
    // component. If the small squares vanished to 0, the second line would fail.
    EXPECT_GT(modulus(1e30, 1e30, 1e30), 1.7e30f);
    EXPECT_GT(modulus(1e-30, 1e-30, 1e-30), 1.7e-30f);
}

TEST(QSModuleOp, FieldNamesAndNames)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, {{-2, 1}, {5, 1}, {7, 1}});
    // The same column three times: |A| sqrt(3); a fourth name is ignored.
    const OpRun same = runModule(
        dir.file("t.bin"), {{"field", "A A A B"}, {"out", dir.file("s")}, {"outcol", "Speed"}});
    EXPECT_TRUE(same.result);
    // The requested name s does not contain .bin, so the operation adds it.
    EXPECT_EQ(same.outputs, Names{dir.file("s.bin")});
    EXPECT_EQ(readFile(dir.file("s.bin.head")), plainHeader({"Speed"}, 2));
    // Row 0 is sqrt(4 + 4 + 4), about 3.46, and row 1 is sqrt(3), about 1.73.
    EXPECT_EQ(readFile(dir.file("s.bin")), floatBytes({modulus(-2, -2, -2), modulus(1, 1, 1)}));

    struct Case {
        const char* name;
        ParameterMap parameters;
        // The complete error text; empty means that the run is refused without a message.
        std::string err;
    };
    // Field names are case sensitive, so b does not find column B. The literal value unknown
    // counts as no value at all, and fewer than three names or an empty column name stop the run
    // silently.
    const Case cases[] = {
        {"no field", {}, "QSModuleOp: No list of fileds is given\n"},
        {"field without a value",
         {{"field", "unknown"}},
         "QSModuleOp: No list of fileds is given\n"},
        {"two names", {{"field", "A B"}}, ""},
        {"an unknown name", {{"field", "A b C"}}, "Invalid filed nameb\n"},
        {"an empty column name", {{"field", "A B C"}, {"outcol", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap parameters = c.parameters;
        // Naming an output gives the checks below a definite file that must not appear.
        parameters["out"] = dir.file("r.bin");
        const OpRun run = runModule(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_FALSE(fileExists(dir.file("r.bin")));
        EXPECT_FALSE(fileExists(dir.file("r.bin.head")));
    }
}

TEST(QSModuleOp, DefaultNameIsInTheWorkingDirectory)
{
    ScratchDir dir, work;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, {{3}, {4}, {12}});
    // The two strings only pick a command line: the empty one leaves --out away, the other passes
    // --out directly before the next option, so without a value. Both passes share the work
    // directory, and the second finds the files of the first already there.
    for (const char* out : {"", "unknown"}) {
        SCOPED_TRACE(out);
        const quarno_test::ProgramRun run = quarno_test::runProgram(
            QUARNO_FILTERS_PATH,
            *out ? std::vector<std::string>{"--op", "module", "--field", "A", "B", "C", "--out",
                                            "--history", "--historyfile", "h.xml", "--file",
                                            dir.file("t.bin")}
                 : std::vector<std::string>{"--op", "module", "--field", "A", "B", "C", "--history",
                                            "--historyfile", "h.xml", "--file", dir.file("t.bin")},
            work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(work.file("QSModuleOp.bin")), floatBytes({13}));
        EXPECT_EQ(readFile(work.file("QSModuleOp.bin.head")), plainHeader({"ModuleOp"}, 1));
        // The history records the bare default name, with no directory in front.
        EXPECT_NE(readFile(work.file("h.xml")).find("<output value=\"QSModuleOp.bin\" />"),
                  std::string::npos);
    }
    // The default output lands in the directory the program runs in, not beside the input table.
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // A refusal by the operation must reach the shell as exit status 1, with the operation's
    // message as the only error text.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "module", "--field", "A", "X", "C", "--file", dir.file("t.bin")}, work.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Invalid filed nameX\n");
}

TEST(QSModuleOp, AppendAddsALastColumnInPlace)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"Vx", "Vy", "Vz"}, {{3, 1}, {4, 2}, {12, 2}});
    const std::string data = readFile(dir.file("t.bin"));
    const OpRun run = runModule(
        dir.file("t.bin"), {{"field", "Vx Vy Vz"}, {"append", ""}, {"out", dir.file("ignored")}});
    EXPECT_TRUE(run.result);
    // With append the input table itself is the output, and the name given in out has no effect.
    EXPECT_EQ(run.outputs, Names{dir.file("t.bin")});
    EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"Vx", "Vy", "Vz", "ModuleOp"}, 2));
    // Columns are stored one after another, so a new last column is just more bytes at the end:
    // sqrt(9 + 16 + 144) = 13 and sqrt(1 + 4 + 4) = 3.
    EXPECT_EQ(readFile(dir.file("t.bin")), data + floatBytes({13, 3}));
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // Snapshot of the four-column table; the refused second append must leave both files exactly
    // like this.
    const std::string header = readFile(dir.file("t.bin.head"));
    const std::string grown = readFile(dir.file("t.bin"));
    const OpRun again =
        runModule(dir.file("t.bin"), {{"field", "Vx Vy Vz"}, {"append", ""}, {"outcol", "Vy"}});
    EXPECT_FALSE(again.result);
    EXPECT_EQ(again.streams.err, "Invalid duplicate column name Vy in table.\n");
    EXPECT_TRUE(again.outputs.empty());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
    EXPECT_EQ(readFile(dir.file("t.bin")), grown);

    // An empty table gets the column in its header.
    writeTestTable(dir.file("e.bin"), {"Vx", "Vy", "Vz"}, {{}, {}, {}});
    EXPECT_TRUE(runModule(dir.file("e.bin"), {{"field", "Vx Vy Vz"}, {"append", ""}}).result);
    EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"Vx", "Vy", "Vz", "ModuleOp"}, 0));
    EXPECT_EQ(readFile(dir.file("e.bin")), "");
}

TEST(QSModuleOp, AppendToABigEndianTableIsRefused)
{
    // The new column would be written in machine order beside big-endian
    // columns, so the table is refused before anything is touched.
    struct Case {
        const char* name;
        std::string header;
    };
    // The third header line holds the row count; for a volume three cell counts and three cell
    // sizes follow it. Here 2 x 1 x 1 cells match the 2 rows.
    const Case cases[] = {
        {"table", "float\n3\n2\nbig\nVx\nVy\nVz\n"},
        {"volume", "float\n3\n2 2 1 1 1 1 1\nbig\nVx\nVy\nVz\n"},
    };
    // Six values fill three columns of two rows. Their byte order does not matter, as the test
    // only asks that the bytes stay the same.
    const std::string data = floatBytes({1, 2, 3, 4, 5, 6});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("b.bin"), data);
        writeFile(dir.file("b.bin.head"), c.header);
        const OpRun run = runModule(dir.file("b.bin"), {{"field", "Vx Vy Vz"}, {"append", ""}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, "QSModuleOp: The table " + dir.file("b.bin") +
                                       " is stored big-endian; swap it to little-endian first "
                                       "(--op swap). Operation aborted.\n");
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("b.bin.head")), c.header);
        EXPECT_EQ(readFile(dir.file("b.bin")), data);
        EXPECT_EQ(dir.entries(), (Names{"b.bin", "b.bin.head"}));
    }
}

TEST(QSModuleOp, ZeroRowsVolumesAndTheInputAsOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("e.bin"), {"A", "B", "C"}, {{}, {}, {}});
    const OpRun empty =
        runModule(dir.file("e.bin"), {{"field", "A B C"}, {"out", dir.file("r.bin")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("r.bin.head")), plainHeader({"ModuleOp"}, 0));

    // Each row gives sqrt(4 + 9 + 36) = 7, and the 8 rows fill the 2 x 2 x 2 cells.
    const std::vector<float> x(8, 2.0f), y(8, 3.0f), z(8, 6.0f);
    writeTestVolume(dir.file("v.bin"), {"vx", "vy", "vz"}, {x, y, z}, {2, 2, 2},
                    {0.25f, 0.5f, 1.0f / 3});
    EXPECT_TRUE(
        runModule(dir.file("v.bin"), {{"field", "vx vy vz"}, {"out", dir.file("w")}}).result);
    // The result of a volume is again a volume with the same cell counts and sizes; a third is
    // written with six digits.
    EXPECT_EQ(readFile(dir.file("w.bin.head")),
              "float\n1\n8 2 2 2 0.25 0.5 0.333333\nlittle\nModuleOp\n");
    EXPECT_EQ(readFile(dir.file("w.bin")), floatBytes(std::vector<float>(8, 7.0f)));

    // The name v becomes v.bin, which is the table being read. Only append may change the input,
    // so this run is refused and the data stays whole.
    const OpRun onInput =
        runModule(dir.file("v.bin"), {{"field", "vx vy vz"}, {"out", dir.file("v")}});
    EXPECT_FALSE(onInput.result);
    EXPECT_NE(onInput.streams.err.find("QSModuleOp: The output " + dir.file("v.bin")),
              std::string::npos);
    EXPECT_TRUE(onInput.outputs.empty());
    EXPECT_EQ(readFile(dir.file("v.bin")), floatBytes(x) + floatBytes(y) + floatBytes(z));
}

TEST(QSModuleOp, ChunksAndBackOffGiveTheSameColumn)
{
    // memsizelimit 0.0001: a budget of 250 values, 166 rows per chunk for
    // the three columns (twice the budget); the cap drives 40000 rows to
    // 30000, 20000 and then the floor of 10000 (rule S).
    struct Case {
        const char* name;
        uint64_t rows;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    // The first case needs six chunks of 166 rows and a last one of 5. In the second, the cap of
    // 40000 bytes is 10000 floats, exactly one buffer at the floor.
    const Case cases[] = {
        {"small chunks", 1001, "0.0001", 0},
        {"back-off to the floor", 40000, "", 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns(3, std::vector<float>(c.rows));
        std::vector<float> expected(c.rows);
        for (uint64_t r = 0; r < c.rows; ++r) {
            // The first column grows with the row number, so a chunk written to the wrong place
            // changes the result. Row 14 holds 14, -1 and 0.5, giving about 14.04.
            columns[0][r] = static_cast<float>(r);
            columns[1][r] = -static_cast<float>(r % 13);
            columns[2][r] = 0.5f;
            expected[r] = modulus(columns[0][r], columns[1][r], columns[2][r]);
        }
        writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columns);
        ParameterMap parameters = {{"field", "A B C"}, {"out", dir.file("r.bin")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runModule(dir.file("t.bin"), parameters, c.allocationCap);
        ASSERT_TRUE(run.result) << run.streams.err;
        // Compared as a condition, so a mismatch does not print up to 160000 raw bytes.
        EXPECT_TRUE(readFile(dir.file("r.bin")) == floatBytes(expected));
    }

    // Below the floor of 10000 rows nothing is granted.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, {{1}, {2}, {3}});
    // A cap of 3 bytes is less than one float, so even the single row of this table cannot be
    // allocated.
    const OpRun refused =
        runModule(dir.file("t.bin"), {{"field", "A B C"}, {"out", dir.file("r")}}, 3);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "Invalid allocation\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSModuleOp, AFailedReadRestoresTheTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, {{1, 2}, {3, 4}, {5, 6}});
    // Three columns of two rows take 24 bytes; keeping 20 cuts off the last value of C while the
    // header still promises two rows. A and B are complete, so the run fails only on the third
    // column.
    const std::string data = readFile(dir.file("t.bin")).substr(0, 20);
    writeFile(dir.file("t.bin"), data);
    // Both modes run on the same files, so the append pass also depends on the first pass having
    // left them alone. After a failed append the header must again list three columns.
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "new table");
        ParameterMap parameters = {{"field", "A B C"}, {"out", dir.file("r")}};
        if (append)
            parameters["append"] = "";
        const OpRun run = runModule(dir.file("t.bin"), parameters);
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find("Cannot read binary file " + dir.file("t.bin")),
                  std::string::npos)
            << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
        EXPECT_EQ(readFile(dir.file("t.bin.head")), plainHeader({"A", "B", "C"}, 2));
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSModuleOp, HelpText)
{
    // The help goes to the output stream and is matched in full, spacing included, so an edit to
    // the help text has to be repeated here.
    const Streams streams = captureStreams([] {
        QSModuleOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Creates e new table (or a new field) computing the module of three fields of the "
              "input data table\n\n"
              "Usage: QuarnoFilters --op module --field parameters [--append] [--outcol colname] "
              "[--out filename_out.bin][--help] [--file] inputFile.bin\n"
              "Example: QuarnoFilters --op module --field Vx Vy Vz  --outcol Module --append "
              "--file inputFile.bin\n"
              "Note: A New field is produced Vx, Vy and Vz sqrt(Vx^2+Vy^2+Vz^2) . Default "
              "options: a new table with only the new field is produced \n"
              "      --field Three valid fields to compute the module\n"
              "      --outcol. Column name of the new field\n"
              "      --append. No new table will be cretaed. The original table will have the "
              "new field \n"
              "      --out. Name of the new table. Ignored if --append is specified.\n"
              "      --history (optional) create an XML file which contains the history of "
              "operations performed (default create hist.xml file)\n"
              "        --historyfile [filename.xml]   (optional) Change default history file "
              "name  and or directory \n"
              "      --help produce this output \n");
}
