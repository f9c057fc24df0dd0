/*
 * Runs the swap operation, which reverses the bytes of each four-byte value and writes the
 * opposite byte order into the header, on tables in scratch directories. Most tests call runSwap
 * with a table path, parameters and sometimes an allocation cap, then compare data file, header,
 * messages and reported output names. Expected bytes come from the original data through
 * reversedValues, and a second swap has to restore the input. Further tests cover conversion in
 * place, refusals that must leave the directory as it was, and the filter program run as a
 * process.
 */
#include "QSSwapOp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::columnBytes;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::reversedValues;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// Called like a function: it opens the table at the path, runs a QSSwapOp with the parameters and
// the optional cap, and returns the result, streams and output names.
const RunOnTable<QSSwapOp> runSwap;

const char* const kBigNotice = "Warning: endianism swap executed on table ";

} // namespace

// Goes from little to big and back, and expects the same data and header as at the start. The name
// "big" has no .bin, so the operation appends it.
TEST(QSSwapOp, LittleBecomesBigAndBackAgain)
{
    ScratchDir dir;
    const Columns columns = {{1.0f, -2.5f, 3e7f}, {0.0f, 1e-30f, 7.0f}};
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, columns);
    const std::string original = readFile(dir.file("t.bin"));

    const OpRun toBig = runSwap(dir.file("t.bin"), {{"out", dir.file("big")}});
    EXPECT_TRUE(toBig.result);
    EXPECT_EQ(toBig.streams.err, "");
    EXPECT_EQ(toBig.outputs, Names{dir.file("big.bin")});
    EXPECT_EQ(readFile(dir.file("big.bin.head")), plainHeader({"X", "Y"}, 3, "big"));
    const std::string big = readFile(dir.file("big.bin"));
    // 1.0f is 0x3f800000, so its big-endian bytes are 3f 80 00 00. This pins the byte order
    // without the help of reversedValues. The length 4 is passed because the text would otherwise
    // end at the first zero byte.
    EXPECT_EQ(big.substr(0, 4), std::string("\x3f\x80\x00\x00", 4));
    EXPECT_EQ(big, reversedValues(original));

    // The store delivers the big table's values in machine order.
    QSTable reread(dir.file("big.bin"), "", "");
    std::vector<float> y(3);
    float* yData = y.data();
    const uint32_t column = 1;
    // Rows 0 to 2 are an inclusive range, hence 3 values. The capture keeps the notice about the
    // swapped table out of the test output.
    captureStreams([&] { EXPECT_EQ(reread.getColumn(&column, 1, 0, 2, &yData), 3); });
    EXPECT_EQ(y, columns[1]);

    const OpRun back = runSwap(dir.file("big.bin"), {{"out", dir.file("again.bin")}});
    EXPECT_TRUE(back.result);
    // Reading a big-endian source produces the notice; the swap from little to big above ran
    // without one.
    EXPECT_EQ(back.streams.err, kBigNotice + dir.file("big.bin") + "\n");
    EXPECT_EQ(readFile(dir.file("again.bin")), original);
    EXPECT_EQ(readFile(dir.file("again.bin.head")), readFile(dir.file("t.bin.head")));
}

TEST(QSSwapOp, TwiceIsTheIdentityWhateverTheChunks)
{
    // 140000 rows cross the cache-sized chunk; memsizelimit 0.001 makes
    // chunks of 833 rows of 3 columns; a cap of 464 bytes drives the
    // allocation down to its floor of 100 rows (each buffer holds 16 values
    // more, so that it can start on a cache line).
    struct Case {
        const char* name;
        uint64_t rows;
        const char* memsizelimit;
        std::size_t cap;
    };
    // The cap of 464 is exactly (100 + 16) * 4 bytes, one buffer at the floor. The 2000 rows split
    // into 833 + 833 + 334, and the 1001 rows into ten chunks of 100 and a last one of a single
    // row, so uneven ends are covered as well.
    const Case cases[] = {
        {"one chunk", 1000, "", 0},
        {"cache-sized chunks", 140000, "", 0},
        {"small budget", 2000, "0.001", 0},
        {"allocation floor", 1001, "", 464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = columnsOf(c.rows, 3);
        writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columns);
        ParameterMap there = {{"out", dir.file("s.bin")}};
        ParameterMap back = {{"out", dir.file("b.bin")}};
        if (*c.memsizelimit)
            there["memsizelimit"] = back["memsizelimit"] = c.memsizelimit;
        const OpRun first = runSwap(dir.file("t.bin"), there, c.cap);
        ASSERT_TRUE(first.result) << first.streams.err;
        // The intermediate table is checked too, because an operation that copied the data
        // unchanged would also pass a test of two swaps.
        EXPECT_EQ(readFile(dir.file("s.bin")), reversedValues(columnBytes(columns)));
        const OpRun second = runSwap(dir.file("s.bin"), back, c.cap);
        ASSERT_TRUE(second.result) << second.streams.err;
        EXPECT_EQ(readFile(dir.file("b.bin")), columnBytes(columns));
        EXPECT_EQ(readFile(dir.file("b.bin.head")), readFile(dir.file("t.bin.head")));
    }
}

// With override the table itself is the output. Only the presence of the parameter counts:
// "unknown" and an empty value both switch it on.
TEST(QSSwapOp, OverrideConvertsTheTableInPlace)
{
    ScratchDir dir;
    writeTestVolume(dir.file("v.bin"), {"rho", "T"}, columnsOf(24, 2), {2, 3, 4},
                    {0.5f, 1.25f, 0.1234567f});
    const std::string original = readFile(dir.file("v.bin"));

    // out is ignored with override.
    const OpRun run =
        runSwap(dir.file("v.bin"), {{"override", "unknown"}, {"out", dir.file("o.bin")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(run.outputs, Names{dir.file("v.bin")});
    // The volume's cell counts and sizes must survive the rewriting of the header, where only the
    // word for the byte order changes. 0.1234567 appears as 0.123457, with six significant digits.
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n2\n24 2 3 4 0.5 1.25 0.123457\nbig\nrho\nT\n");
    EXPECT_EQ(readFile(dir.file("v.bin")), reversedValues(original));
    // Neither the ignored o.bin nor a temporary file may remain beside the table.
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head"}));

    // Swapped back in place, through several chunks.
    const OpRun back =
        runSwap(dir.file("v.bin"), {{"override", ""}, {"memsizelimit", "0.00001"}});
    EXPECT_TRUE(back.result);
    EXPECT_EQ(readFile(dir.file("v.bin")), original);
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              "float\n2\n24 2 3 4 0.5 1.25 0.123457\nlittle\nrho\nT\n");
}

TEST(QSSwapOp, AHeaderThatCannotBeReplacedLeavesTheTableAsItWas)
{
    ScratchDir dir;
    const Columns columns = columnsOf(300, 2);
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columns);
    const std::string original = readFile(dir.file("t.bin"));
    QSTable table(dir.file("t.bin"), "", "");
    // The table has to be open before its header is taken away, as opening it needs the header.
    // The operation then fails only when it tries to put the new header in place.
    ASSERT_TRUE(table.tableExist());
    // Once the table is open its header becomes a directory, which no file
    // can be renamed over.
    ASSERT_EQ(std::remove(dir.file("t.bin.head").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("t.bin.head").c_str(), 0755), 0);

    bool result = true;
    Names outputs;
    const Streams streams = captureStreams([&] {
        // Driven by hand because runSwap opens the table itself and leaves no moment in between to
        // replace the header.
        QSSwapOp op;
        op.setParameters({{"override", ""}, {"memsizelimit", "0.00004"}});
        op.addInput(&table);
        result = op.run();
        outputs = op.realOutFilename();
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(outputs.empty());
    // The text is searched for rather than compared whole, so other messages may stand around it.
    // What matters most is the next check: the data still has its old byte order, matching the old
    // header.
    EXPECT_NE(streams.err.find("Swap. Table " + dir.file("t.bin") +
                               " left as it was. Operation aborted.\n"),
              std::string::npos)
        << streams.err;
    EXPECT_EQ(readFile(dir.file("t.bin")), original);
}

// The name contains the time of the run, which the test cannot know exactly. It takes a stamp
// before and one after and accepts either, so a clock tick during the run does not fail it.
TEST(QSSwapOp, DefaultNameCarriesTheTimeStamp)
{
    // nullptr stands for no out parameter at all. The vector type is spelled out because a bare
    // list mixing string literals and nullptr has no common type to deduce.
    for (const char* out : std::vector<const char*>{"", "unknown", nullptr}) {
        SCOPED_TRACE(out ? out : "absent");
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(2, 1));
        ParameterMap parameters;
        if (out)
            parameters["out"] = out;
        const std::string before = timeStamp();
        const OpRun run = runSwap(dir.file("t.bin"), parameters);
        const std::string after = timeStamp();
        EXPECT_TRUE(run.result);
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string stem = dir.file("t_swapEndianism_");
        EXPECT_TRUE(run.outputs[0] == stem + before + ".bin" ||
                    run.outputs[0] == stem + after + ".bin")
            << run.outputs[0];
        EXPECT_EQ(readFile(run.outputs[0] + ".head"), plainHeader({"A"}, 2, "big"));
    }
}

// Covers refusals before any output is in place: data, header and directory listing must be the
// same as before the run.
TEST(QSSwapOp, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        const char* headerText; // "" keeps the table's own header
        ParameterMap parameters;
        std::size_t cap;
        std::string message;
    };
    // The cap of 463 is one byte less than a buffer of 100 rows needs, so even the smallest
    // attempt fails. "./t" becomes t.bin in the same directory by another spelling, so comparing
    // the path texts alone would miss that it is the input.
    const Case cases[] = {
        {"unknown byte order", "float\n1\n300\nunknown\nA\n", {{"out", "o"}}, 0,
         "Swap. Invalid input Endianism table. Operation aborted.\n"},
        {"unknown byte order, override", "float\n1\n300\nmiddle\nA\n", {{"override", ""}}, 0,
         "Swap. Invalid input Endianism table. Operation aborted.\n"},
        {"no buffer even at 100 rows", "", {{"out", "o"}}, 463,
         "Failed Array allocation. Swap aborted\n"},
        {"output is the input", "", {{"out", "./t"}}, 0, "qsswapop: The output "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(300, 1));
        if (*c.headerText)
            writeFile(dir.file("t.bin.head"), c.headerText);
        const std::string data = readFile(dir.file("t.bin"));
        const std::string head = readFile(dir.file("t.bin.head"));
        // A copy is needed because the cases are const and the output path can be completed only
        // when the scratch directory exists.
        ParameterMap parameters = c.parameters;
        if (parameters.count("out"))
            parameters["out"] = dir.file(parameters["out"]);
        const OpRun run = runSwap(dir.file("t.bin"), parameters, c.cap);
        EXPECT_FALSE(run.result);
        // Only the beginning is compared, since the message about the output goes on with paths of
        // the scratch directory.
        EXPECT_EQ(run.streams.err.substr(0, c.message.size()), c.message);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
        EXPECT_EQ(readFile(dir.file("t.bin.head")), head);
    }
}

TEST(QSSwapOp, OutputEdgeCases)
{
    ScratchDir dir;
    // No rows: the header with the opposite word and an empty data file.
    writeTestTable(dir.file("e.bin"), {"A", "B"}, {{}, {}});
    const OpRun empty = runSwap(dir.file("e.bin"), {{"out", dir.file("eo")}});
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(readFile(dir.file("eo.bin.head")), plainHeader({"A", "B"}, 0, "big"));
    EXPECT_TRUE(fileExists(dir.file("eo.bin")));
    EXPECT_EQ(readFile(dir.file("eo.bin")), "");

    // An older, longer file of the output's name is replaced whole.
    writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(3, 1));
    writeFile(dir.file("o.bin"), std::string(1000, 'x'));
    writeFile(dir.file("o.bin.head"), "stale\n");
    const OpRun run = runSwap(dir.file("t.bin"), {{"out", dir.file("o.bin")}});
    EXPECT_TRUE(run.result);
    // Three floats make 12 bytes, so any of the old 1000 left at the end would show here.
    EXPECT_EQ(readFile(dir.file("o.bin")), reversedValues(floatBytes(columnsOf(3, 1)[0])));
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader({"A"}, 3, "big"));

    // A name holding ".bin" anywhere is used as it is.
    const OpRun kept = runSwap(dir.file("t.bin"), {{"out", dir.file("r.bin.x")}});
    EXPECT_EQ(kept.outputs, Names{dir.file("r.bin.x")});
    EXPECT_TRUE(fileExists(dir.file("r.bin.x.head")));
}

// Compares the whole text printed by an operation without input, so the wording has to be kept the
// same in both places.
TEST(QSSwapOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSwapOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.out,
              "Endianism swap: little Endian to big Endian and viceversa of a Quarno Binary "
              "Table.\n\n"
              "Usage: QuarnoFilters --op swap   [--override] [--out filename_out.bin] "
              "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n\n"
              "Example: QuarnoFilters --op swap  --override --file inputFile.bin\n"
              "Note:  \n"
              "--override The same input table is swapped.\n"
              "--out Name of the new table. Default name is given. Ignored if --override is "
              "specified.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--file Input table filename.\n"
              "--help produce this output.\n");
}

TEST(QSSwapOpProgram, HistoryRecordsTheSwappedTable)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B"}, columnsOf(4, 2));
    const std::string original = readFile(dir.file("t.bin"));
    // Here --override is followed directly by --file, so it has to be accepted as a flag without a
    // value.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "swap", "--history", "--historyfile", "h.xml", "--override", "--file", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("t.bin")), reversedValues(original));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"t.bin\" />"), std::string::npos) << history;

    writeFile(dir.file("u.bin.head"), "float\n1\n1\nunknown\nA\n");
    // Four bytes are the one row of one column that the header announces, so only the byte order
    // word gives cause for refusal.
    writeFile(dir.file("u.bin"), std::string(4, '\0'));
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "swap", "--history", "--historyfile", "f.xml", "--out", "x", "--file", "u.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Swap. Invalid input Endianism table. Operation aborted.\n");
    // A refused swap must not be recorded as having produced an output.
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("x.bin")));
}
