/*
 * Runs the table split in its three modes, row blocks, ranges of a field and slabs of a volume,
 * and compares the written tables with rows picked from the input. runSplit opens the table, runs
 * the operation with captured streams and returns the result and names; splitNames, rowsBytes and
 * blockRows give the expected files. Input is written first, outputs are read back last. A field
 * split also writes to the working directory of the process, so tests that carry one out in this
 * process hold a WorkingDir during the run. The last test starts the filter program and reads its
 * history.
 */
#include "QSSplitTableOp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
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
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::bytesToFloats;
using quarno_test::captureStreams;
using quarno_test::cellValue;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::rowsBytes;
using quarno_test::volumeHeader;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using Rows = std::vector<uint64_t>;

// Consecutive row numbers, the form in which a row block is handed to rowsBytes: (334, 334) stands
// for rows 334 to 667.
Rows rowRange(uint64_t first, uint64_t count)
{
    Rows rows(count);
    for (uint64_t k = 0; k < count; ++k)
        rows[k] = first + k;
    return rows;
}

// afterOpen runs between opening the table and the split.
OpRun runSplit(const std::string& tablePath, const ParameterMap& parameters,
               std::size_t allocationCap = 0, const std::function<void()>& afterOpen = {})
{
    // The table is declared outside the captured block because the operation receives a pointer to
    // it and uses it throughout run.
    QSTable table(tablePath, "", "");
    EXPECT_TRUE(table.tableExist()) << tablePath;
    // The hook lets a test change the files after the header has been read but before the split
    // looks at the data.
    if (afterOpen)
        afterOpen();
    OpRun run;
    run.streams = captureStreams([&] {
        QSSplitTableOp op;
        op.setParameters(parameters);
        op.addInput(&table);
        op.setAllocationCap(allocationCap);
        run.result = op.run();
        // The names are read after run, since run decides them; the failure tests expect this list
        // to be empty after a refusal.
        run.outputs = op.realOutFilename();
    });
    return run;
}

// Runs in a directory for the lifetime of the object: the field split
// writes its limits files in the working directory.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& path)
    {
        char buffer[4096];
        // If getcwd fails, previous stays empty and the destructor's chdir reports a failure.
        if (getcwd(buffer, sizeof buffer))
            previous = buffer;
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~WorkingDir()
    {
        // A destructor cannot use the ASSERT macros, which return from the function, so the
        // failure is added by hand.
        if (chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << previous;
    }
    // A copy would go back a second time, possibly in the middle of another test's run.
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::string previous;
};

Names splitNames(const std::string& root, int count)
{
    // Numbering starts at 0 and has no padding: root p with a count of 2 gives p_split_0.bin and
    // p_split_1.bin. A count of 0 gives an empty list, which the refused cases compare with.
    Names names;
    for (int i = 0; i < count; ++i)
        names.push_back(root + "_split_" + std::to_string(i) + ".bin");
    return names;
}

// Volumes: cell (i, j, k) of an nx x ny x nz grid is row i + j nx + k nx ny.
struct Shape {
    uint32_t nx, ny, nz;
    // The cast comes before the first product, so the whole multiplication is done in 64 bits.
    uint64_t cells() const { return static_cast<uint64_t>(nx) * ny * nz; }
};

void writeVolume(const std::string& path, const Shape& shape, const Names& names)
{
    // The three cell sizes match the text 0.5 1.5 2 that blockHeader expects; change both
    // together.
    writeTestVolume(path, names, columnsOf(shape.cells(), static_cast<uint32_t>(names.size())),
                    {shape.nx, shape.ny, shape.nz}, {0.5f, 1.5f, 2});
}

// The rows of the block of extent e at cell s, z then y then x.
Rows blockRows(const Shape& shape, const uint32_t s[3], const uint32_t e[3])
{
    // The loops run x fastest, the order of cells in the file. In a 10 x 10 x 10 grid, a block at
    // (0, 0, 3) of extent (10, 10, 3) is the unbroken run of rows 300 to 599, but a block cut
    // along x picks separate pieces out of each line.
    Rows rows;
    for (uint32_t k = s[2]; k < s[2] + e[2]; ++k)
        for (uint32_t j = s[1]; j < s[1] + e[1]; ++j)
            for (uint32_t i = s[0]; i < s[0] + e[0]; ++i)
                rows.push_back(i + static_cast<uint64_t>(j) * shape.nx +
                               static_cast<uint64_t>(k) * shape.nx * shape.ny);
    return rows;
}

// The header of a block of extent e of a volume written by writeVolume.
std::string blockHeader(const Names& names, const uint32_t e[3])
{
    // A block keeps the cell sizes of its volume; only the cell counts change with the extent.
    return volumeHeader(names, {e[0], e[1], e[2]}, "0.5 1.5 2");
}

// The values of column c of a table written by a split.
std::vector<float> columnValues(const std::string& path, uint32_t c, uint32_t columns)
{
    const std::vector<float> all = bytesToFloats(readFile(path));
    // The file holds whole columns in turn, so the row count is the number of values divided by
    // the columns. Six values in 2 columns make 3 rows, and column 1 is values 3 to 5. An empty
    // file gives an empty column.
    const std::size_t rows = all.size() / columns;
    return std::vector<float>(all.begin() + c * rows, all.begin() + (c + 1) * rows);
}

const Names kNames = {"A", "B", "C"};

} // namespace

TEST(QSSplitTableOp, RowBlocksOfNearlyEqualSize)
{
    struct Case {
        const char* name;
        uint64_t rows;
        const char* tables;
        std::vector<uint64_t> sizes;
        std::string err;
    };
    // The remainder goes to the first tables, one row apiece: 10 = 3 x 3 + 1 gives 4, 3, 3. More
    // tables than rows is not an error; the count drops to the number of rows and a warning is
    // printed.
    const std::vector<Case> cases = {
        {"10 rows in 3", 10, "3", {4, 3, 3}, ""},
        {"12 rows in 4", 12, "4", {3, 3, 3, 3}, ""},
        {"7 rows in 2", 7, "2", {4, 3}, ""},
        {"3 rows in 5", 3, "5", {1, 1, 1},
         "Warning. Requested number of tables 5 is greather than the rows of the table. The number "
         "of tables will be 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = columnsOf(c.rows, 3);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        const OpRun run =
            runSplit(dir.file("t.bin"), {{"numoftables", c.tables}, {"out", dir.file("p")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, c.err);
        const Names names = splitNames(dir.file("p"), static_cast<int>(c.sizes.size()));
        EXPECT_EQ(run.outputs, names);
        // The first input row of the current block. The blocks follow each other without gap or
        // overlap, so it advances by the size just checked.
        uint64_t first = 0;
        Names entries = {"t.bin", "t.bin.head"};
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(readFile(names[i] + ".head"), plainHeader(kNames, c.sizes[i]));
            EXPECT_EQ(readFile(names[i]), rowsBytes(columns, rowRange(first, c.sizes[i])));
            first += c.sizes[i];
            entries.push_back("p_split_" + std::to_string(i) + ".bin");
            entries.push_back("p_split_" + std::to_string(i) + ".bin.head");
        }
        // The listing is compared in sorted order, and the p names were appended behind t.bin.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(dir.entries(), entries);
    }
}

TEST(QSSplitTableOp, TableCountOptions)
{
    struct Case {
        const char* name;
        ParameterMap options;
        int tables; // 0: refused
        std::string err; // '@': the scratch directory
        bool dataGone = false; // the data file is moved away once the table is open
    };
    const std::string invalid = "Invalid parameters. Operation aborted\n";
    // The limit of 100 is inclusive: 100 tables pass, 101 need hugesplit. If numoftables is
    // present, maxsizetable is not looked at, not even with -1. The input has 800 bytes and so no
    // whole mebibyte, which makes a maximum size of 1 invalid.
    const std::vector<Case> cases = {
        {"numoftables 1", {{"numoftables", "1"}}, 0,
         "An invalid number of tables is given: 1 .It must be given more than 1 tables.\n"},
        {"numoftables not a number", {{"numoftables", "many"}}, 0,
         "An invalid number of tables is given: many .It must be given more than 1 tables. "
         "(Invalid value \"many\" of option --numoftables: a whole number from -2147483648 to "
         "2147483647 is expected)\n"},
        {"numoftables 101", {{"numoftables", "101"}}, 0,
         "An high  number of splitted tables is given: 101 .It must be forced with --hugesplit "
         "parameter.\n"},
        {"numoftables 100", {{"numoftables", "100"}}, 100, ""},
        {"numoftables 101 forced", {{"numoftables", "101"}, {"hugesplit", ""}}, 101, ""},
        {"maxsizetable ignored", {{"numoftables", "2"}, {"maxsizetable", "-1"}}, 2, ""},
        {"maxsizetable 0", {{"maxsizetable", "0"}}, 0, invalid},
        {"maxsizetable not a number", {{"maxsizetable", "big"}}, 0,
         "Invalid parameters. Operation aborted (Invalid value \"big\" of option --maxsizetable: "
         "a decimal number within the float range is expected)\n"},
        {"maxsizetable of a small file", {{"maxsizetable", "1"}}, 0, invalid},
        {"maxsizetable -1", {{"maxsizetable", "-1"}}, 0,
         "An invalid maxsizetable parameter is given: -1 .It must be given more than 0 MBytes.\n"},
        {"maxsizetable without a data file", {{"maxsizetable", "1"}}, 0,
         "Cannot open binary file@t.bin\n", true},
        {"neither", {}, 0, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = columnsOf(200, 1);
        writeTestTable(dir.file("t.bin"), {"A"}, columns);
        ParameterMap options = c.options;
        options["out"] = dir.file("p");
        // Only the data file moves; its header stays. The table therefore opens normally, and the
        // failure comes when the split needs the size of the data.
        const auto moveData = [&] {
            ASSERT_EQ(std::rename(dir.file("t.bin").c_str(), dir.file("t.gone").c_str()), 0);
        };
        const OpRun run = runSplit(dir.file("t.bin"), options, 0,
                                   c.dataGone ? moveData : std::function<void()>());
        EXPECT_EQ(run.result, c.tables > 0);
        std::string err = c.err;
        // The scratch path is known only at run time, so the expected text carries a marker that
        // is filled in here.
        const std::size_t at = err.find('@');
        if (at != std::string::npos)
            err.replace(at, 1, dir.path() + "/");
        EXPECT_EQ(run.streams.err, err);
        EXPECT_EQ(run.outputs, splitNames(dir.file("p"), c.tables));
        // The table's two files plus a data file and a header per sub-table. The case with the
        // moved data also counts two, t.gone and t.bin.head.
        EXPECT_EQ(dir.entries().size(), 2u + 2u * c.tables);
    }
}

TEST(QSSplitTableOp, MaxSizeCountsWholeMebibytes)
{
    // A data file of 10.5 MiB holds 10 whole mebibytes.
    const uint64_t rows = 10 * 262144 + 131072;
    ScratchDir dir;
    const Columns columns = columnsOf(rows, 1);
    writeTestTable(dir.file("t.bin"), {"A"}, columns);
    const std::string input = readFile(dir.file("t.bin"));
    struct Case {
        const char* size;
        int tables;
        std::string err;
    };
    // The 10 whole mebibytes are divided by the size and rounded up: 10 / 5 gives 2, 10 / 3 gives
    // 4, and 10 / 0.05 gives 200, which needs hugesplit. Counting 10.5 instead would give 3 tables
    // for size 5 and 210 for size 0.05. With 11 a single table would do, which is no split.
    for (const Case& c : {Case{"5", 2, ""}, Case{"3", 4, ""}, Case{"11", 0, "Invalid parameters. Operation aborted\n"},
                          Case{"0.05", 0, "An high  number of splitted tables will occurr: 200 .It must be "
                                          "forced with --hugesplit parameter.\n"}}) {
        SCOPED_TRACE(c.size);
        const OpRun run = runSplit(dir.file("t.bin"), {{"maxsizetable", c.size}, {"out", dir.file("p")}});
        EXPECT_EQ(run.result, c.tables > 0);
        EXPECT_EQ(run.streams.err, c.err);
        const Names names = splitNames(dir.file("p"), c.tables);
        EXPECT_EQ(run.outputs, names);
        // The tables joined give back the input.
        std::string joined;
        // Joining works because the table has one column; with several, each file would hold its
        // own piece of every column. The files are removed on the way so that the next size starts
        // from a clean directory.
        for (const std::string& name : names) {
            joined += readFile(name);
            std::remove(name.c_str());
            std::remove((name + ".head").c_str());
        }
        if (c.tables > 0) {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary
            // data.
            EXPECT_TRUE(joined == input);
        }
    }
}

TEST(QSSplitTableOp, OutputRoots)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(4, 1));
    struct Case {
        std::string out; // "" : absent
        std::string root;
    };
    // A root given with .bin loses the suffix, so parts and parts.bin name the same tables.
    // Without a usable name, the root is the input path without its .bin.
    const std::vector<Case> cases = {
        {dir.file("parts"), dir.file("parts")},
        {dir.file("parts.bin"), dir.file("parts")},
        {dir.file("a.bin.x"), dir.file("a.b")},
        {"unknown", dir.file("t")},
        {"", dir.file("t")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ParameterMap options = {{"numoftables", "2"}};
        if (!c.out.empty())
            options["out"] = c.out;
        const OpRun run = runSplit(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        const Names names = splitNames(c.root, 2);
        EXPECT_EQ(run.outputs, names);
        for (const std::string& name : names) {
            EXPECT_TRUE(fileExists(name + ".head")) << name;
            // The cases share roots, so leftovers would let the existence check pass in a later
            // case that wrote nothing.
            std::remove(name.c_str());
            std::remove((name + ".head").c_str());
        }
    }

    // A table name that is the input is refused before anything is written.
    writeTestTable(dir.file("u_split_1.bin"), {"A"}, columnsOf(4, 1));
    const std::string original = readFile(dir.file("u_split_1.bin"));
    const OpRun refused =
        runSplit(dir.file("u_split_1.bin"), {{"numoftables", "3"}, {"out", dir.file("u")}});
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "qssplittableop: The output " + dir.file("u_split_1.bin") +
                                       " is the input table " + dir.file("u_split_1.bin") +
                                       ". Operation aborted.\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_FALSE(fileExists(dir.file("u_split_0.bin")));
    EXPECT_EQ(readFile(dir.file("u_split_1.bin")), original);
}

TEST(QSSplitTableOp, ModeOptionsAndEmptyInputsAreRefused)
{
    // One directory serves all the cases, because a refused split writes nothing into it.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 3));
    writeTestTable(dir.file("e.bin"), kNames, columnsOf(0, 3));
    writeVolume(dir.file("v.bin"), {4, 4, 4}, {"A"});
    // A volume without cells.
    writeFile(dir.file("z.bin"), "");
    // No rows, and 0 x 4 x 4 cells: it is still a volume because the header has the grid entries.
    writeFile(dir.file("z.bin.head"), "float\n1\n0 0 4 4 1 1 1\nlittle\nA\n");
    struct Case {
        const char* name;
        const char* table;
        ParameterMap options;
        std::string err;
    };
    // A volume needs volumesplit even if a field is named. A volumesplit without a value is
    // reported as 0. The unknown field is reported although no table count is given, so that check
    // comes first. The empty volume is refused for direction 1 although the split is along 3, so
    // the check is not limited to the split direction.
    const std::vector<Case> cases = {
        {"volume without volumesplit", "v", {{"field", "A"}, {"numoftables", "2"}},
         "Operation aborted. A valid volumesplit must be given.\n"},
        {"volumesplit 4", "v", {{"volumesplit", "4"}, {"numoftables", "2"}},
         "Operation Aborted. Invalid volumesplit option4\n"},
        {"volumesplit without value", "v", {{"volumesplit", "unknown"}, {"numoftables", "2"}},
         "Operation Aborted. Invalid volumesplit option0\n"},
        {"volumesplit not a number", "v", {{"volumesplit", "x"}, {"numoftables", "2"}},
         "Operation Aborted. Invalid volumesplit optionx (Invalid value \"x\" of option "
         "--volumesplit: a whole number from -2147483648 to 2147483647 is expected)\n"},
        {"unknown field", "t", {{"field", "Q"}, {"numoftables", "2"}},
         "Operation Aborted. Invalid field name Q\n"},
        {"field checked before the count", "t", {{"field", "Q"}},
         "Operation Aborted. Invalid field name Q\n"},
        {"no rows", "e", {{"numoftables", "2"}},
         "Operation aborted. The input table @e.bin has no rows.\n"},
        {"no rows, field mode", "e", {{"numoftables", "2"}, {"field", "B"}},
         "Operation aborted. The input table @e.bin has no rows.\n"},
        {"volume without cells", "z", {{"volumesplit", "3"}, {"numoftables", "2"}},
         "Operation aborted. The input volume has no cells along direction 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap options = c.options;
        options["out"] = dir.file("p");
        const OpRun run = runSplit(dir.file(std::string(c.table) + ".bin"), options);
        EXPECT_FALSE(run.result);
        std::string err = c.err;
        const std::size_t at = err.find('@');
        if (at != std::string::npos)
            err.replace(at, 1, dir.path() + "/");
        EXPECT_EQ(run.streams.err, err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_FALSE(fileExists(dir.file("p_split_0.bin")));
        EXPECT_FALSE(fileExists(dir.file("p_split_0.bin.head")));
    }
}

TEST(QSSplitTableOp, BigEndianInputGivesLittleTables)
{
    ScratchDir dir;
    const Columns columns = columnsOf(5, 2);
    writeBigEndianTable(dir.file("t.bin"), {"A", "B"}, columns);
    const OpRun run = runSplit(dir.file("t.bin"), {{"numoftables", "2"}, {"out", dir.file("p")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // The header equals that of a little-endian table, and the 5 rows divide into 3 and 2.
    EXPECT_EQ(readFile(dir.file("p_split_0.bin.head")), plainHeader({"A", "B"}, 3));
    EXPECT_EQ(readFile(dir.file("p_split_0.bin")), rowsBytes(columns, {0, 1, 2}));
    EXPECT_EQ(readFile(dir.file("p_split_1.bin.head")), plainHeader({"A", "B"}, 2));
    EXPECT_EQ(readFile(dir.file("p_split_1.bin")), rowsBytes(columns, {3, 4}));
}

TEST(QSSplitTableOp, ChunksAndAllocationBackOffGiveTheSameTables)
{
    // memsizelimit p gives int(2500000 p) values shared by 3 columns.
    const uint64_t rows = 1001;
    // 1001 rows in 3 give 334, 334 and 333. The limit 0.00004 gives 100 values, or 33 rows for 3
    // columns, so a table of 334 rows takes ten full chunks and one of 4 rows. The smallest limits
    // leave only a few rows or a single one per chunk. Chunk borders must not show in the output.
    const Columns columns = columnsOf(rows, 3);
    for (const char* limit : {"", "0.0004", "0.00004", "0.000004", "0.0000012"}) {
        SCOPED_TRACE(std::string("memsizelimit ") + limit);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        ParameterMap options = {{"numoftables", "3"}, {"out", dir.file("p")}};
        if (*limit)
            options["memsizelimit"] = limit;
        const OpRun run = runSplit(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("p_split_0.bin")), rowsBytes(columns, rowRange(0, 334)));
        EXPECT_EQ(readFile(dir.file("p_split_1.bin")), rowsBytes(columns, rowRange(334, 334)));
        EXPECT_EQ(readFile(dir.file("p_split_2.bin")), rowsBytes(columns, rowRange(668, 333)));
    }

    // 40001 rows in 2: 20001 rows per chunk are refused under a cap of
    // 60000 bytes, 10001 are not.
    const Columns big = columnsOf(40001, 1);
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A"}, big);
    // 20001 floats take 80004 bytes and 10001 take 40004, so the first table is written in two
    // chunks, of 10001 and 10000 rows. Backing off is no error and prints nothing.
    const OpRun backedOff =
        runSplit(dir.file("t.bin"), {{"numoftables", "2"}, {"out", dir.file("p")}}, 60000);
    ASSERT_TRUE(backedOff.result) << backedOff.streams.err;
    EXPECT_EQ(backedOff.streams.err, "");
    EXPECT_EQ(readFile(dir.file("p_split_0.bin")), rowsBytes(big, rowRange(0, 20001)));
    EXPECT_EQ(readFile(dir.file("p_split_1.bin")), rowsBytes(big, rowRange(20001, 20000)));

    // Refused down to 100 rows (20001, 10001, 1, then 100): nothing
    // written, the old tables stay.
    const std::string old = readFile(dir.file("p_split_0.bin"));
    // A cap of 3 bytes is less than one float, so no chunk size can succeed. The output names are
    // those of the run before, which makes the old tables the thing at risk.
    const OpRun failed =
        runSplit(dir.file("t.bin"), {{"numoftables", "2"}, {"out", dir.file("p")}}, 3);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "Not space available. Operation aborted\n");
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_EQ(readFile(dir.file("p_split_0.bin")), old);
}

TEST(QSSplitTableOp, FailureInALaterTableRemovesTheEarlierOnes)
{
    struct Case {
        const char* name;
        bool volume;
        ParameterMap options;
    };
    // The three modes share one promise: either the whole set of tables is written or none of it.
    const std::vector<Case> cases = {
        {"row blocks", false, {{"numoftables", "3"}}},
        {"field ranges", false, {{"numoftables", "3"}, {"field", "B"}}},
        {"volume slabs", true, {{"numoftables", "3"}, {"volumesplit", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Needed by the field case, which puts its limits files in the working directory; the
        // listing at the end would show one left there.
        const WorkingDir inside(dir.path());
        if (c.volume)
            writeVolume(dir.file("t.bin"), {3, 3, 6}, kNames);
        else
            writeTestTable(dir.file("t.bin"), kNames, columnsOf(30, 3));
        // The second table cannot be written: a directory holds its name.
        ASSERT_EQ(mkdir(dir.file("p_split_1.bin").c_str(), 0755), 0);
        // A file inside keeps the directory from being removed or replaced by a plain file.
        writeFile(dir.file("p_split_1.bin/keep"), "x");
        ParameterMap options = c.options;
        options["out"] = dir.file("p");
        const OpRun run = runSplit(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_FALSE(run.streams.err.empty());
        EXPECT_TRUE(run.outputs.empty());
        // p_split_0.bin and its header, written before the failure, must be gone again. The
        // directory itself is not an output of the run and stays.
        EXPECT_EQ(dir.entries(), (Names{"p_split_1.bin", "t.bin", "t.bin.head"}));
    }
}

TEST(QSSplitTableOp, FieldRangesHoldEqualCounts)
{
    // Column B holds the values 1 to 100 in a shuffled order; A and C other values.
    std::vector<float> values(100);
    for (int k = 0; k < 100; ++k)
        values[k] = static_cast<float>(k + 1);
    // The fixed seed repeats the same order on each run with a given library. The expected rows
    // are computed from values, so the test does not depend on which order that is.
    std::shuffle(values.begin(), values.end(), std::mt19937(3));
    Columns columns = columnsOf(100, 3);
    columns[1] = values;
    struct Case {
        const char* tables;
        std::vector<std::pair<float, float>> ranges; // values of each sub-table
    };
    // Here the last range takes the remainder: 100 values in 3 give 33, 33 and 34, unlike row
    // blocks, where the first table gets the extra row.
    for (const Case& c : {Case{"4", {{1, 25}, {26, 50}, {51, 75}, {76, 100}}},
                          Case{"3", {{1, 33}, {34, 66}, {67, 100}}},
                          Case{"2", {{1, 50}, {51, 100}}}}) {
        SCOPED_TRACE(c.tables);
        ScratchDir dir;
        const WorkingDir inside(dir.path());
        writeTestTable(dir.file("t.bin"), kNames, columns);
        const OpRun run = runSplit(
            dir.file("t.bin"), {{"numoftables", c.tables}, {"field", "B"}, {"out", dir.file("p")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, "");
        const Names names = splitNames(dir.file("p"), static_cast<int>(c.ranges.size()));
        EXPECT_EQ(run.outputs, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(i);
            // The rows are collected in input order and not by value, because a sub-table keeps
            // the order of the input.
            Rows expected;
            for (uint64_t r = 0; r < 100; ++r)
                if (values[r] >= c.ranges[i].first && values[r] <= c.ranges[i].second)
                    expected.push_back(r);
            EXPECT_EQ(readFile(names[i] + ".head"), plainHeader(kNames, expected.size()));
            EXPECT_EQ(readFile(names[i]), rowsBytes(columns, expected));
        }
        // No limits file is left behind.
        EXPECT_EQ(dir.entries().size(), 2u + 2u * names.size());
    }
}

TEST(QSSplitTableOp, FieldRangesPlaceEveryRowInExactlyOneTable)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        int tables;
        std::vector<uint64_t> counts; // empty: only the partition is checked
    };
    std::vector<float> gaussian(1000);
    std::mt19937 generator(11);
    std::normal_distribution<float> normal(50, 20);
    for (float& v : gaussian)
        v = normal(generator);
    std::vector<float> millions(100);
    for (int k = 0; k < 100; ++k)
        millions[k] = 1000001.0f + k;
    std::vector<float> tiny(60);
    for (int k = 0; k < 60; ++k)
        tiny[k] = 1e-30f * static_cast<float>(k % 20);
    // Equal values must stay together, so eight equal ones fill the first table and leave two
    // empty tables that are still written. 0 and -0.0 compare equal and belong together too. With
    // -1e20 and 1e20 in one column, the values from -5 to 7 are tiny against the range, so no
    // counts are expected there.
    const std::vector<Case> cases = {
        {"four 1s and four 2s", {2, 1, 1, 2, 2, 1, 1, 2}, 2, {4, 4}},
        {"all equal", std::vector<float>(8, 3.5f), 3, {8, 0, 0}},
        {"integers above a million", millions, 4, {25, 25, 25, 25}},
        {"gaussian", gaussian, 7, {}},
        {"repeated tiny values", tiny, 4, {}},
        {"negative and positive", {-5, 3, -1e20f, 7, 1e20f, 0, -0.0f, 2}, 3, {}},
        {"more tables than rows", {3, 1, 2}, 5, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const WorkingDir inside(dir.path());
        const uint64_t rows = c.values.size();
        // The ids are the row numbers, so an output table tells which input rows it received.
        std::vector<float> ids(rows);
        for (uint64_t r = 0; r < rows; ++r)
            ids[r] = static_cast<float>(r);
        writeTestTable(dir.file("t.bin"), {"id", "V"}, {ids, c.values});
        const OpRun run = runSplit(dir.file("t.bin"), {{"numoftables", std::to_string(c.tables)},
                                                      {"field", "V"},
                                                      {"out", dir.file("p")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        // Asking for 5 tables of 3 rows gives 3. The template argument is spelled out because the
        // two operands have different types.
        const int written = static_cast<int>(std::min<uint64_t>(c.tables, rows));
        ASSERT_EQ(run.outputs, splitNames(dir.file("p"), written));
        std::vector<int> seen(rows, 0);
        float previousMax = -std::numeric_limits<float>::infinity();
        for (int i = 0; i < written; ++i) {
            SCOPED_TRACE(i);
            const std::vector<float> tableIds = columnValues(run.outputs[i], 0, 2);
            const std::vector<float> tableValues = columnValues(run.outputs[i], 1, 2);
            if (!c.counts.empty()) {
                EXPECT_EQ(tableIds.size(), c.counts[i]);
            }
            // Rows in input order, ranges ascending from table to table.
            EXPECT_TRUE(std::is_sorted(tableIds.begin(), tableIds.end()));
            for (std::size_t k = 0; k < tableIds.size(); ++k) {
                ++seen[static_cast<uint64_t>(tableIds[k])];
                // Strictly greater than the largest value of the tables before: a value split over
                // two tables would fail here.
                EXPECT_GT(tableValues[k], previousMax);
            }
            // An empty table leaves the bound as it was, so the next filled table is still
            // compared with the last real maximum.
            if (!tableValues.empty())
                previousMax = *std::max_element(tableValues.begin(), tableValues.end());
            // Equal counts up to the rows that share a histogram bin with a cut.
            if (c.name == std::string("gaussian") && i + 1 < written) {
                // 1000 rows in 7 tables are 142 and a fraction. The last table is left out because
                // it takes what remains.
                EXPECT_NEAR(static_cast<double>(tableIds.size()), 142, 2);
            }
        }
        // Exactly 1 for each row: 0 would be a lost row, 2 a row written twice.
        EXPECT_EQ(seen, std::vector<int>(rows, 1));
        EXPECT_EQ(dir.entries().size(), 2u + 2u * written);
    }
}

TEST(QSSplitTableOp, FieldWithoutAFiniteRangeIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> values;
        std::string err;
    };
    // NaN compares false with both ends of a range, so its row would fall into no table. A column
    // of NaN alone has no minimum or maximum and gets the message of the infinite case, which
    // shows that the range is checked before single NaN values.
    const std::vector<Case> cases = {
        {"NaN", {1, nan, 3, 4}, "Operation Aborted. The field V holds NaN values\n"},
        {"infinity", {1, inf, 3, 4}, "Operation Aborted. The field V holds infinite values or no numbers\n"},
        {"only NaN", {nan, nan}, "Operation Aborted. The field V holds infinite values or no numbers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const WorkingDir inside(dir.path());
        writeTestTable(dir.file("t.bin"), {"V"}, {c.values});
        const OpRun run = runSplit(dir.file("t.bin"),
                                   {{"numoftables", "2"}, {"field", "V"}, {"out", dir.file("p")}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.err);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

TEST(QSSplitTableOp, VolumeSlabsAlongEachAxis)
{
    struct Case {
        const char* name;
        Shape shape;
        const char* axis;
        const char* tables;
        std::vector<uint32_t> thickness;
        std::string err;
    };
    // The last slab takes the remainder: 10 planes in 3 give 3, 3, 4, where row blocks would give
    // 4, 3, 3. More tables than planes lowers the count with a warning, down to a single table for
    // one plane, and the run still succeeds.
    const std::vector<Case> cases = {
        {"z in 3", {10, 10, 10}, "3", "3", {3, 3, 4}, ""},
        {"x in 3", {7, 4, 4}, "1", "3", {2, 2, 3}, ""},
        {"y in 2", {3, 5, 4}, "2", "2", {2, 3}, ""},
        {"more tables than planes", {3, 2, 5}, "3", "8", {1, 1, 1, 1, 1},
         "Warning. Requested number of tables 8 is greather than the cell in the requested split "
         "direction 3 The number of tables will be 5\n"},
        {"one plane", {4, 1, 3}, "2", "2", {1},
         "Warning. Requested number of tables 2 is greather than the cell in the requested split "
         "direction 2 The number of tables will be 1\n"},
    };
    const Names names = {"A", "B"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("t.bin"), c.shape, names);
        const Columns columns = columnsOf(c.shape.cells(), 2);
        // The field is given on purpose: for a volume it must have no effect, and the slabs carry
        // both columns whole.
        const OpRun run = runSplit(dir.file("t.bin"), {{"volumesplit", c.axis},
                                                      {"numoftables", c.tables},
                                                      {"field", "B"},
                                                      {"out", dir.file("p")}});
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, c.err);
        const Names tables = splitNames(dir.file("p"), static_cast<int>(c.thickness.size()));
        EXPECT_EQ(run.outputs, tables);
        // The option counts axes from 1, the arrays from 0, so "3" becomes index 2.
        const int axis = c.axis[0] - '1';
        uint32_t start[3] = {0, 0, 0};
        for (std::size_t i = 0; i < tables.size(); ++i) {
            SCOPED_TRACE(i);
            uint32_t extent[3] = {c.shape.nx, c.shape.ny, c.shape.nz};
            // Only the extent along the split axis shrinks; the other two stay those of the
            // volume. Start moves along the same axis after each slab, so the slabs cover it
            // without gaps.
            extent[axis] = c.thickness[i];
            EXPECT_EQ(readFile(tables[i] + ".head"), blockHeader(names, extent));
            EXPECT_EQ(readFile(tables[i]), rowsBytes(columns, blockRows(c.shape, start, extent)));
            start[axis] += c.thickness[i];
        }
        EXPECT_EQ(dir.entries().size(), 2u + 2u * tables.size());
    }
}

TEST(QSSplitTableOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSSplitTableOp op;
        op.printHelp();
    });
    // The whole text is compared, double and trailing spaces included, so a change to the help
    // must be repeated here character for character.
    EXPECT_EQ(
        streams.out,
        "Split an existing table into two or more tables, using a field that will be used to divide "
        "the table.\n\n"
        "Usage: QuarnoFilters --op splittable [--field column] [--volumesplit direction]  "
        "[--numoftables numberOfTable] [--maxsizetable MaxMbyteSize] [--hugesplit] [--out "
        "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
        "Example: QuarnoFilters --op splittable --field X --numoftables 10  --out filename_out "
        "--file inputFile.bin\n\n"
        "This command will compute the X range (e.g range 0-100) and will produce 10 tables where the "
        "X range will be: 0-10, 10-20 ,20-30 and so on.\n\n"
        "Note:\n"
        "--filed A valid column name along which the table will be split. Must be given to split a "
        "table.\n"
        "--volumesplit Direction (1,2 or3) along which the volume will be split. Must be given to "
        "split a volume\n"
        "--numoftables gives the number of tables in which the input table will be split. It must be "
        "greater than 1.\n"
        "--maxsizetable indicates the maximum size of the split table. Quarno Filter will compute how "
        "many tables will be created. This option is ignored if  --numoftable option is given. \n"
        "--hugesplit. Must be given to force the generation of more than 100 tables from the input "
        "table, avoiding errors.\n"
        "--out Output prefix root table filename. A suffix _split_#.bin is added to each generated "
        "table,  to this prefix. Default name is given.\n"
        "--history (optional) create an XML file which contains the history of operations performed "
        "(default create hist.xml file)\n"
        "--historyfile [filename.xml]   (optional) Change default history file name  and or "
        "directory \n"
        "--file  Input table filename.\n"
        "--help produce this output \n");
    EXPECT_EQ(streams.err, "");
}

TEST(QSSplitTableOpProgram, HistoryRecordsEveryTable)
{
    ScratchDir dir;
    const Columns columns = columnsOf(10, 3);
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeVolume(dir.file("v.bin"), {2, 2, 4}, {"A"});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Names outputs;
    };
    // The names cover three sources of the root: a plain prefix, a prefix with .bin, and no --out
    // at all, where v.bin gives v_split_.
    const std::vector<Case> cases = {
        {"row blocks", {"--numoftables", "3", "--out", "r", "t.bin"},
         {"r_split_0.bin", "r_split_1.bin", "r_split_2.bin"}},
        {"field ranges", {"--numoftables", "2", "--field", "C", "--out", "f.bin", "t.bin"},
         {"f_split_0.bin", "f_split_1.bin"}},
        {"volume slabs", {"--numoftables", "2", "--volumesplit", "3", "v.bin"},
         {"v_split_0.bin", "v_split_1.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--op", "splittable", "--history", "--historyfile",
                                              "h.xml"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Removed before each run, so the history read afterwards can only come from that run.
        std::remove(dir.file("h.xml").c_str());
        const quarno_test::ProgramRun run = quarno_test::runProgram(QUARNO_FILTERS_PATH, arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string history = readFile(dir.file("h.xml"));
        std::size_t previous = 0;
        for (const std::string& output : c.outputs) {
            const std::size_t at = history.find("<output value=\"" + output + "\" />");
            EXPECT_NE(at, std::string::npos) << output;
            // Each entry must stand behind the one before it, so the history lists the tables in
            // the order of their numbers.
            EXPECT_GT(at, previous);
            previous = at;
            EXPECT_TRUE(fileExists(dir.file(output + ".head")));
        }
    }
    // 10 rows in 3 put rows 0 to 3 in the first table, so the second starts at row 4. Splitting by
    // C in 2 leaves the upper five values, rows 5 to 9, to the second table.
    EXPECT_EQ(readFile(dir.file("r_split_1.bin")), rowsBytes(columns, {4, 5, 6}));
    EXPECT_EQ(readFile(dir.file("f_split_1.bin")), rowsBytes(columns, {5, 6, 7, 8, 9}));

    // A refused split must end with status 1, and its history must name no output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "splittable", "--history", "--historyfile", "g.xml", "--numoftables", "1", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "An invalid number of tables is given: 1 .It must be given more than 1 tables.\n");
    EXPECT_EQ(readFile(dir.file("g.xml")).find("<output"), std::string::npos);
}
