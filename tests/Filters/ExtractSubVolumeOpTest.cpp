/*
 * Checks the operation that cuts a box of cells out of a volume table, by running it on generated
 * volumes and comparing the files and messages it leaves with expected ones. Cell values are
 * computed from their row and column, so blockBytes can rebuild the expected data from a starting
 * cell and an extent without reading the input back. A typical test has writeVolume fill a
 * ScratchDir, passes an option map to runExtract, and then inspects the success flag, streams and
 * output names in the returned OpRun. The last test starts the filter program itself, which also
 * brings in the command line and the history file.
 */
#include "QSExtractSubVolumeOp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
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
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::volumeHeader;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

struct Shape {
    uint32_t nx, ny, nz;
    // The cast on the first factor makes the whole product 64-bit; without it three uint32_t
    // factors would wrap before being widened.
    uint64_t cells() const { return static_cast<uint64_t>(nx) * ny * nz; }
};

// Column c of row r: distinct per column, exact in float32.
float volumeValue(uint64_t r, uint32_t c) { return static_cast<float>(r) + 0.25f * (c + 1) * 4096; }

// Fills column c of row r with r + 1024 * (c + 1), so row 5 of column 1 holds 2053. In a volume of
// up to 1024 cells the columns share no value, so a cell taken from the wrong column shows up as a
// difference. Keep that limit in mind when enlarging a shape whose several columns are compared.
void writeVolume(const std::string& path, const Shape& shape, const Names& names)
{
    Columns columns(names.size(), std::vector<float>(shape.cells()));
    for (uint32_t c = 0; c < names.size(); ++c)
        for (uint64_t r = 0; r < shape.cells(); ++r)
            columns[c][r] = volumeValue(r, c);
    // The last triple must agree with the text "0.5 1.5 2" in blockHeader, since the operation is
    // expected to carry it over unchanged to the block's header.
    writeTestVolume(path, names, columns, {shape.nx, shape.ny, shape.nz}, {0.5f, 1.5f, 2});
}

// The data file of the block of extent e at cell s, for the listed columns.
std::string blockBytes(const Shape& shape, const uint32_t s[3], const uint32_t e[3],
                       const std::vector<uint32_t>& columns)
{
    // Values are laid out column after column, and within a column x runs fastest, then y, then z.
    // The columns come in the order listed, not in table order, so {2, 0} puts all of column 2
    // before column 0.
    std::vector<float> values;
    // For shape 12 x 10 x 8 and s = {2, 3, 1}, the first row is 2 + 3 * 12 + 1 * 120 = 158, and
    // column 0 holds 158 + 1024 = 1182 there.
    for (uint32_t c : columns)
        for (uint32_t k = s[2]; k < s[2] + e[2]; ++k)
            for (uint32_t j = s[1]; j < s[1] + e[1]; ++j)
                for (uint32_t i = s[0]; i < s[0] + e[0]; ++i)
                    values.push_back(volumeValue(
                        i + static_cast<uint64_t>(j) * shape.nx +
                            static_cast<uint64_t>(k) * shape.nx * shape.ny,
                        c));
    return floatBytes(values);
}

// The header of a block of extent e of a volume written by writeVolume.
std::string blockHeader(const Names& names, const uint32_t e[3])
{
    return volumeHeader(names, {e[0], e[1], e[2]}, "0.5 1.5 2");
}

// Shared by the tests; it takes the table path, the options and, where a test needs one, an
// allocation cap as third argument.
const RunOnTable<QSExtractSubVolumeOp> runExtract;

// The positions matter: Case::columns in the first test indexes this list.
const Names kNames = {"X", "Y", "Z", "Temperature"};

} // namespace

// Compares header and data of extracted blocks with ones rebuilt from the formula, including
// blocks that touch the far faces of the volume.
TEST(QSExtractSubVolumeOp, BlockHoldsTheInputCellsFromTheStartingCell)
{
    // s and e repeat start and resolution as numbers for the helpers, and columns gives the
    // expected output columns in output order. Change the text and the numbers together, or the
    // comparison is made against a different block.
    struct Case {
        const char* name;
        Shape shape;
        const char* start;
        const char* resolution;
        const char* field; // "" for every column
        uint32_t s[3], e[3];
        std::vector<uint32_t> columns;
    };
    // The edge cases end exactly at the cell count: x = 7 with extent 1 on an axis of 8, or z = 4
    // with extent 1 on an axis of 5. In "Z nope X Z" the unknown name is dropped and the second Z
    // ignored, which leaves Z and X, columns {2, 0}.
    const std::vector<Case> cases = {
        {"inner block", {12, 10, 8}, "2 3 1", "5 4 6", "", {2, 3, 1}, {5, 4, 6}, {0, 1, 2, 3}},
        {"whole volume", {6, 5, 4}, "0 0 0", "6 5 4", "", {0, 0, 0}, {6, 5, 4}, {0, 1, 2, 3}},
        {"last x layer", {8, 8, 8}, "7 0 0", "1 8 8", "", {7, 0, 0}, {1, 8, 8}, {0, 1, 2, 3}},
        {"last z plane", {8, 6, 5}, "0 0 4", "8 6 1", "", {0, 0, 4}, {8, 6, 1}, {0, 1, 2, 3}},
        {"one field", {8, 8, 8}, "1 2 3", "4 4 4", "Temperature", {1, 2, 3}, {4, 4, 4}, {3}},
        {"fields in order, once, unknown skipped",
         {8, 8, 8}, "0 1 2", "3 3 3", "Z nope X Z", {0, 1, 2}, {3, 3, 3}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), c.shape, kNames);
        ParameterMap options = {{"startingcell", c.start},
                                {"resolution", c.resolution},
                                {"out", dir.file("o")}};
        // An empty field leaves the option out altogether instead of passing an empty value.
        if (*c.field)
            options["field"] = c.field;
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        // A skipped column name is reported but does not make the run fail, so the warning must be
        // the whole of standard error; in the other cases it must stay empty.
        EXPECT_EQ(run.streams.err,
                  std::string(c.field).find("nope") == std::string::npos
                      ? ""
                      : "Warning: column \"nope\" named in --field is not in the table " +
                            dir.file("t.bin") + "; it is ignored\n");
        // out was given as "o"; the operation appends ".bin" and reports the completed name.
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        Names names;
        for (uint32_t column : c.columns)
            names.push_back(kNames[column]);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), blockHeader(names, c.e));
        EXPECT_EQ(readFile(dir.file("o.bin")), blockBytes(c.shape, c.s, c.e, c.columns));
    }
}

// A zero extent on one axis is accepted, not refused. The header keeps all three extents, 0 4 4,
// while the data file has no bytes, and the result must still open as a table.
TEST(QSExtractSubVolumeOp, ZeroResolutionWritesAnEmptyVolume)
{
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), {8, 8, 8}, kNames);
    const OpRun run = runExtract(dir.file("t.bin"), {{"startingcell", "0 0 0"},
                                                      {"resolution", "0 4 4"},
                                                      {"out", dir.file("o.bin")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    const uint32_t e[3] = {0, 4, 4};
    EXPECT_EQ(readFile(dir.file("o.bin.head")), blockHeader(kNames, e));
    EXPECT_EQ(readFile(dir.file("o.bin")), "");
    QSTable reread(dir.file("o.bin"), "", "");
    EXPECT_TRUE(reread.tableExist());
}

// Covers refusals caused by the options and then by the input table. In both groups the directory
// must end up holding just the input and its header.
TEST(QSExtractSubVolumeOp, InvalidOptionsAreRefusedBeforeAnythingIsWritten)
{
    // A resolution that is absent, empty or "unknown" ends with the "values names" text, whereas
    // one that leaves the volume ends with the shorter text. For startingcell both situations
    // share one message.
    const std::string start = "qsextractsubvolumeop: the startingcell parameter has not valid values names\n";
    const std::string resNames = "qsextractsubvolumeop: the resolution parameter has not valid values names\n";
    const std::string resValues = "qsextractsubvolumeop: the resolution parameter has not valid values\n";
    // options leaves out the output name, which the loop adds. In err, "@" stands for the scratch
    // directory, which is known only at run time and filled in by expandDir.
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    // Lists of the wrong length or with a non-integer expect a text built from numberListRefusal;
    // integers that are merely out of range expect the plain line. On axes of 32 cells the valid
    // starts are 0 to 31, so 32 is refused, and start 31 with extent 2 is refused because 31 + 2 =
    // 33 exceeds 32.
    const std::vector<Case> cases = {
        {"no startingcell", {{"resolution", "1 1 1"}}, start},
        {"startingcell without value", {{"startingcell", "unknown"}, {"resolution", "1 1 1"}}, start},
        {"two starting values", {{"startingcell", "8 8"}, {"resolution", "1 1 1"}},
         ledRefusal("qsextractsubvolumeop: the startingcell parameter has not valid values names", numberListRefusal("startingcell", "8 8", "3", true))},
        {"four starting values", {{"startingcell", "1 1 1 9"}, {"resolution", "1 1 1"}},
         ledRefusal("qsextractsubvolumeop: the startingcell parameter has not valid values names", numberListRefusal("startingcell", "1 1 1 9", "3", true))},
        {"starting at the cell count", {{"startingcell", "32 0 0"}, {"resolution", "1 1 1"}}, start},
        {"negative start", {{"startingcell", "-1 0 0"}, {"resolution", "1 1 1"}}, start},
        {"start not an integer", {{"startingcell", "1.5 0 0"}, {"resolution", "1 1 1"}},
         ledRefusal("qsextractsubvolumeop: the startingcell parameter has not valid values names", numberListRefusal("startingcell", "1.5 0 0", "3", true))},
        {"start with letters", {{"startingcell", "1 2x 0"}, {"resolution", "1 1 1"}},
         ledRefusal("qsextractsubvolumeop: the startingcell parameter has not valid values names", numberListRefusal("startingcell", "1 2x 0", "3", true))},
        {"no resolution", {{"startingcell", "0 0 0"}}, resNames},
        {"resolution without value", {{"startingcell", "0 0 0"}, {"resolution", "unknown"}}, resNames},
        {"empty resolution", {{"startingcell", "0 0 0"}, {"resolution", ""}}, resNames},
        {"two resolution values", {{"startingcell", "8 8 8"}, {"resolution", "16 16"}},
         ledRefusal("qsextractsubvolumeop: the resolution parameter has not valid values", numberListRefusal("resolution", "16 16", "3", true))},
        {"past the last cell", {{"startingcell", "31 0 0"}, {"resolution", "2 32 32"}}, resValues},
        {"negative resolution", {{"startingcell", "0 0 0"}, {"resolution", "1 -1 1"}}, resValues},
        {"resolution not an integer", {{"startingcell", "0 0 0"}, {"resolution", "1 1 a"}},
         ledRefusal("qsextractsubvolumeop: the resolution parameter has not valid values", numberListRefusal("resolution", "1 1 a", "3", true))},
        {"no field is a column",
         {{"startingcell", "0 0 0"}, {"resolution", "1 1 1"}, {"field", "Q W"}},
         "Warning: column \"Q\" named in --field is not in the table @/t.bin; it is ignored\n"
         "Warning: column \"W\" named in --field is not in the table @/t.bin; it is ignored\n"
         "qsextractsubvolumeop: the field parameter has not valid columns names\n"},
    };
    // One directory serves all these cases, which works because a refusal may not create files; a
    // leftover from one case would also fail the entry check of the following ones.
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), {32, 32, 32}, kNames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap options = c.options;
        options["out"] = dir.file("o");
        const OpRun run = runExtract(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }

    // The whole last layer is fine.
    const OpRun layer = runExtract(dir.file("t.bin"), {{"startingcell", "31 0 0"},
                                                        {"resolution", "1 32 32"},
                                                        {"out", dir.file("o")}});
    // 31 + 1 = 32 just reaches the cell count, the accepted neighbour of the "past the last cell"
    // case. It has to run after the loop, as its output would upset the directory listing checked
    // there.
    EXPECT_TRUE(layer.result) << layer.streams.err;

    // Inputs that hold no block at all: a plain table, volumes without cells.
    const std::string noCells =
        "qsextractsubvolumeop: the input volume has no cells along an axis\n";
    // rows is the number of floats written to the data file and has to match the row count in the
    // hand-written header.
    struct Input {
        const char* name;
        std::string header;
        std::size_t rows;
        std::string err;
    };
    // The third header line holds the row count alone for a plain table; for a volume the three
    // cell counts and three further values follow it.
    const std::vector<Input> inputs = {
        {"plain table", "float\n1\n8\nlittle\nA\n", 8,
         "qsextractsubvolumeop: the input table is not a volume\n"},
        {"no cells along x", "float\n1\n0 0 4 4 1 1 1\nlittle\nA\n", 0, noCells},
        {"no cells along y", "float\n1\n0 4 0 4 1 1 1\nlittle\nA\n", 0, noCells},
        {"no cells along z", "float\n1\n0 4 4 0 1 1 1\nlittle\nA\n", 0, noCells},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        ScratchDir other;
        writeFile(other.file("p.bin"), floatBytes(std::vector<float>(input.rows, 1)));
        writeFile(other.file("p.bin.head"), input.header);
        // Start 0 on an axis without cells is already at the cell count, so the startingcell rule
        // could refuse it too. The expected text requires the check of the axes to come first.
        const OpRun run = runExtract(other.file("p.bin"), {{"startingcell", "0 0 0"},
                                                            {"resolution", "0 0 0"},
                                                            {"out", other.file("q")}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, input.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(other.entries(), (Names{"p.bin", "p.bin.head"}));
    }
}

// Follows the output name through its forms: generated, completed with ".bin", used as given, and
// refused because it leads back to the input.
TEST(QSExtractSubVolumeOp, OutputNamesAndTheInputItself)
{
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), {4, 4, 4}, kNames);
    // Read before the first run, so that the refused runs at the end can be compared with the
    // untouched data.
    const std::string original = readFile(dir.file("t.bin"));

    // Default name, also for out given without a value.
    for (const char* out : {"", "unknown"}) {
        SCOPED_TRACE(out);
        ParameterMap options = {{"startingcell", "0 0 0"}, {"resolution", "2 2 2"}};
        if (*out)
            options["out"] = out;
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        // This has to be an ASSERT, because the next lines index outputs[0].
        ASSERT_EQ(run.outputs.size(), 1u);
        EXPECT_TRUE(std::regex_match(run.outputs[0],
                                     std::regex(dir.file("t_extractsubvolume_") + "[0-9]{12}\\.bin")))
            << run.outputs[0];
        EXPECT_TRUE(fileExists(run.outputs[0] + ".head"));
        // Removing both files keeps the second pass from finding the output of the first, should
        // the generated digits be the same.
        std::remove(run.outputs[0].c_str());
        std::remove((run.outputs[0] + ".head").c_str());
    }

    // A name holding ".bin" anywhere is used as it is.
    const OpRun inner = runExtract(dir.file("t.bin"), {{"startingcell", "0 0 0"},
                                                        {"resolution", "2 2 2"},
                                                        {"out", dir.file("a.bin.x")}});
    ASSERT_TRUE(inner.result);
    EXPECT_EQ(inner.outputs, Names{dir.file("a.bin.x")});
    EXPECT_TRUE(fileExists(dir.file("a.bin.x.head")));

    // The input table is never the output.
    for (const std::string& out : {dir.file("t.bin"), dir.file("t"), dir.file("./t.bin")}) {
        // The three spellings reach the same file in different ways: directly, after ".bin" is
        // appended to "t", and through "./". Comparing the raw option text with the input path
        // would catch just the first.
        SCOPED_TRACE(out);
        const OpRun refused = runExtract(dir.file("t.bin"), {{"startingcell", "0 0 0"},
                                                              {"resolution", "2 2 2"},
                                                              {"out", out}});
        EXPECT_FALSE(refused.result);
        EXPECT_NE(refused.streams.err.find("qsextractsubvolumeop: The output "), std::string::npos);
        EXPECT_TRUE(refused.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin")), original);
    }
}

// The memory limit may change how many planes are read at a time, but never the result. The fields
// are asked for as "B A", so column order has to survive the chunking too.
TEST(QSExtractSubVolumeOp, ChunksOfWholePlanesGiveTheSameBytes)
{
    // Planes of 9 x 7 = 63 cells, 2 columns. The budget is int(2500000 p)
    // values; a chunk below one plane is raised to one plane.
    const Shape shape{9, 7, 11};
    const uint32_t s[3] = {2, 1, 3}, e[3] = {5, 4, 7};
    const std::string expected = blockBytes(shape, s, e, {1, 0});
    // With 2 columns, 0.00005 allows 125 values or 62 rows, below the 63 of a plane, and 0.0000504
    // works out to 126, just one plane. 0.0001 gives 125 rows, one short of two planes, and 0.0005
    // gives 625 rows, room for 9 of the 11 planes. The empty entry leaves the option out.
    for (const char* limit : {"", "0.00005", "0.0000504", "0.0001", "0.000252", "0.0005"}) {
        SCOPED_TRACE(std::string("memsizelimit ") + limit);
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), shape, {"A", "B"});
        ParameterMap options = {
            {"startingcell", "2 1 3"}, {"resolution", "5 4 7"}, {"field", "B A"}, {"out", dir.file("o")}};
        if (*limit)
            options["memsizelimit"] = limit;
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin")), expected);
        EXPECT_EQ(readFile(dir.file("o.bin.head")), blockHeader({"B", "A"}, e));
    }
}

// Runs with a cap on allocation size, to show that a smaller buffer yields the same block and that
// the operation gives up once a single plane does not fit.
TEST(QSExtractSubVolumeOp, AllocationBacksOffToOnePlaneAndFailsCleanly)
{
    // 50 x 50 x 20, one column: 50000 rows, then 40000 ... 10000, then one
    // plane of 2500 rows.
    const Shape shape{50, 50, 20};
    const uint32_t s[3] = {5, 6, 0}, e[3] = {40, 30, 20};
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), shape, {"A"});
    const ParameterMap options = {
        {"startingcell", "5 6 0"}, {"resolution", "40 30 20"}, {"out", dir.file("o")}};
    // The cap is in bytes, at 4 per float. Under 100000 the requests for 50000, 40000 and 30000
    // rows fail and 20000 rows (80000 bytes) fit. Under 10000 even 10000 rows are too many, and
    // the single plane of 2500 rows fits exactly.
    for (std::size_t cap : {std::size_t(100000), std::size_t(10000)}) {
        SCOPED_TRACE(cap);
        const OpRun run = runExtract(dir.file("t.bin"), options, cap);
        ASSERT_TRUE(run.result) << run.streams.err << run.streams.out;
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(readFile(dir.file("o.bin")), blockBytes(shape, s, e, {0}));
    }

    // Not even one plane: the message on standard output, nothing written.
    std::remove(dir.file("o.bin").c_str());
    // The output of the earlier runs has to go first, since the check below expects to find just
    // the input files.
    std::remove(dir.file("o.bin.head").c_str());
    // One byte less than the 2500 * 4 = 10000 that a plane needs.
    const OpRun failed = runExtract(dir.file("t.bin"), options, 9999);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.out, "qsextractsubvolumeop: allocation failed\n");
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

// Makes the write fail after the options have been accepted, and checks that no header is left
// behind without its data.
TEST(QSExtractSubVolumeOp, FailedWriteRemovesTheOutput)
{
    ScratchDir dir;
    writeVolume(dir.file("t.bin"), {4, 4, 4}, kNames);
    // The output's data file cannot be made: a directory of that name.
    ASSERT_EQ(mkdir(dir.file("o.bin").c_str(), 0755), 0);
    // A file inside keeps the directory from being empty, so a plain remove of "o.bin" cannot
    // clear it out of the way.
    writeTestTable(dir.file("o.bin/keep.bin"), {"A"}, {{1}});
    const OpRun run = runExtract(dir.file("t.bin"), {{"startingcell", "0 0 0"},
                                                      {"resolution", "2 2 2"},
                                                      {"out", dir.file("o.bin")}});
    EXPECT_FALSE(run.result);
    EXPECT_FALSE(run.streams.err.empty());
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_FALSE(fileExists(dir.file("o.bin.head")));
}

// Captures what printHelp writes; the help belongs on standard output, with nothing on standard
// error.
TEST(QSExtractSubVolumeOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSExtractSubVolumeOp op;
        op.printHelp();
    });
    // Position 0 means that the help begins with this sentence, not merely that it contains it.
    EXPECT_EQ(streams.out.find("Produce a table which represent a subvolume from the original volume\n"),
              0u);
    for (const char* option : {"--startingcell", "--resolution", "--field", "--out", "--history",
                               "--historyfile", "--help", "--file"}) {
        SCOPED_TRACE(option);
        // The leading newline ties the option to the start of a line, and the trailing space keeps
        // "--historyfile" from passing for "--history".
        EXPECT_NE(streams.out.find(std::string("\n") + option + " "), std::string::npos);
    }
    EXPECT_NE(streams.out.find("--startingcell 8 8 8 --resolution 16 16 16"), std::string::npos);
    EXPECT_EQ(streams.err, "");
}

// Runs the built program with the scratch directory as its working directory, so the file names
// are relative and the history shows "c.bin", the completed form of "c".
TEST(QSExtractSubVolumeOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    const Shape shape{8, 8, 8};
    writeVolume(dir.file("t.bin"), shape, {"A", "B"});
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extractsubvolume", "--history", "--historyfile", "h.xml", "--startingcell",
         "1 2 3", "--resolution", "4 4 4", "--field", "B", "--out", "c", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"c.bin\" />"), std::string::npos);
    const uint32_t s[3] = {1, 2, 3}, e[3] = {4, 4, 4};
    // Field B alone was requested, hence column 1.
    EXPECT_EQ(readFile(dir.file("c.bin")), blockBytes(shape, s, e, {1}));

    // Cell 8 on an axis of 8 is just past the end. This run gets its own history file, so the
    // output entry recorded in h.xml by the first run cannot be mistaken for one of its own.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extractsubvolume", "--history", "--historyfile", "f.xml", "--startingcell", "8 0 0",
         "--resolution", "1 1 1", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "qsextractsubvolumeop: the startingcell parameter has not valid values names\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
