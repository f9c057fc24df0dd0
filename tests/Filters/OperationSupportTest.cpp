/*
 * Tests the helpers that table operations share: reading options, naming outputs, refusing to
 * overwrite an input, describing an output table, keeping or undoing a run's files, and working
 * through rows in chunks. A minimal operation supplies the parameters and the allocation cap where
 * a helper needs them. The chunk tests first fix the rule that lowers the row count, then show
 * ChunkBuffers applying it until a request fits, and last check the row ranges handed to a loop
 * body. The RunOutputs tests use inner blocks, because a run that was not committed is undone when
 * its object is destroyed.
 */
#include "OperationSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "FilterTestTables.h"
#include "QSTable.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::captureStreams;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

// A concrete operation that does no work. The helpers under test only read its parameters and its
// allocation cap, so the overrides can stay empty.
class ProbeOp : public QSTableOp {
public:
    bool execute() override { return true; }
    void printHelp() override {}
};

// Formats local time as year, month, day, hour and minute, twelve digits without separators, to
// match the stamp in generated output names.
std::string localStamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M", &local);
    return text;
}

// The same file reached from the current directory by a relative path.
std::string relativeFromHere(const std::string& absolute)
{
    char cwd[4096];
    // On failure the absolute path comes back, which still names the same file.
    if (!getcwd(cwd, sizeof cwd))
        return absolute;
    // Adds one step up for each directory level, then appends the absolute path without its
    // leading slash, so that path must start with one. From /a/b the result for /t/x is ../../t/x.
    // When the current directory is the root, its only slash ends the string and adds no step.
    std::string up;
    for (const char* p = cwd; *p; ++p)
        if (*p == '/' && p[1] != '\0')
            up += "../";
    return up + absolute.substr(1);
}

} // namespace

TEST(OperationSupport, OptionMissingWhenAbsentEmptyOrUnknown)
{
    // Only the exact lower-case word unknown counts as missing; a capital letter or a single blank
    // makes it a real value.
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"unknown", true}, {"Unknown", false}, {" ", false}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.first + "'");
        ProbeOp op;
        op.setParameters({{"out", c.first}});
        EXPECT_EQ(isOptionMissing(op, "out"), c.second);
    }
    // No parameters were ever set here, so the option is absent rather than empty.
    ProbeOp empty;
    EXPECT_TRUE(isOptionMissing(empty, "out"));
}

TEST(OperationSupport, WithBinSuffixLooksForBinAnywhere)
{
    // The search is case sensitive and covers the whole path, so a directory called run.binaries
    // is enough to leave the name alone, while t.BIN still gets the suffix. An empty name becomes
    // just .bin.
    const std::pair<const char*, const char*> cases[] = {
        {"result", "result.bin"},       {"result.bin", "result.bin"},
        {"result.binary", "result.binary"}, {"a.bin.x", "a.bin.x"},
        {"run.binaries/t", "run.binaries/t"}, {"t.BIN", "t.BIN.bin"},
        {"", ".bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(withBinSuffix(c.first), c.second);
    }
}

TEST(OperationSupport, StampedOutputNameReplacesTheEnding)
{
    // The minute may turn while the name is made, so the time is taken on both sides and either
    // stamp is accepted.
    const std::time_t before = std::time(nullptr);
    const std::string name = stampedOutputName("/data/t.bin", "_Cut_");
    const std::time_t after = std::time(nullptr);

    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("/data/t_Cut_([0-9]{12})\\.bin")))
        << name;
    EXPECT_TRUE(match[1] == localStamp(before) || match[1] == localStamp(after)) << name;
    // Four characters go whatever they are.
    EXPECT_EQ(stampedOutputName("/data/tab.qbt", "_x_").substr(0, 12), "/data/tab_x_");
}

TEST(OperationSupport, OutputNamesAnInputFindsTheSameFile)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    writeTestTable(dir.file("other.bin"), {"X"}, columnsOf(2, 1));
    // link.bin leads to the input's data file. The second link makes only the header of h.bin lead
    // to the input's header, and h.bin itself does not exist.
    ASSERT_EQ(symlink(dir.file("t.bin").c_str(), dir.file("link.bin").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("t.bin.head").c_str(), dir.file("h.bin.head").c_str()), 0);
    QSTable input(dir.file("t.bin"), "", "");
    ASSERT_TRUE(input.tableExist());
    // The list may hold null entries, which have to be skipped.
    const std::vector<QSTable*> inputs = {nullptr, &input};

    struct Case {
        const char* name;
        std::string path;
        bool isInput;
    };
    // Files are compared, not spellings. Writing h.bin would also write h.bin.head, which is the
    // input's header, so that name must be refused although its data file is new.
    const Case cases[] = {
        {"same path", dir.file("t.bin"), true},
        {"through a symbolic link", dir.file("link.bin"), true},
        {"relative path", relativeFromHere(dir.file("t.bin")), true},
        {"dot segments", dir.path() + "/./t.bin", true},
        {"header is the input's header", dir.file("h.bin"), true},
        {"another table", dir.file("other.bin"), false},
        {"a new file", dir.file("new.bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(outputNamesAnInput("qscutop: ", c.path, inputs), c.isInput);
        // The message starts with the caller's prefix and quotes the output path as it was given,
        // not resolved. A path that is no input must leave the error stream empty.
        const std::string message = "qscutop: The output " + c.path + " is the input table " +
                                    dir.file("t.bin") + ". Operation aborted.\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.isInput ? message : "");
    }
}

TEST(OperationSupport, SetupOutputTableDescribesAFloatTable)
{
    ScratchDir dir;
    const std::string volumePath = dir.file("v.bin");
    // The volume has 2 x 2 x 2 = 8 cells, the same as the 8 rows the output is given, so its
    // geometry fits the new table.
    writeTestVolume(volumePath, {"rho"}, {std::vector<float>(8, 1)}, {2, 2, 2}, {0.5f, 1, 2});
    QSTable volume(volumePath, "", "");
    writeTestTable(dir.file("plain.bin"), {"X"}, columnsOf(8, 1));
    QSTable plain(dir.file("plain.bin"), "", "");

    struct Case {
        const char* name;
        QSTable* source;
        bool isVolume;
    };
    const Case cases[] = {
        {"no source", nullptr, false},
        {"plain source", &plain, false},
        {"volume source", &volume, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("out_") + c.name);
        {
            QSTable output;
            setupOutputTable(output, path, 8, {"a", "b"}, c.source);
            // The path has no suffix, and setting up the table adds .bin to its locator.
            EXPECT_EQ(output.getLocator(), path + ".bin");
            ASSERT_TRUE(output.writeTable());
        }
        // A second table object reads the header back, so only what reached the disk is checked,
        // not what the first object remembers.
        QSTable back;
        back.setLocator(path);
        ASSERT_TRUE(back.readHeader());
        EXPECT_EQ(back.getType(), "float");
        EXPECT_EQ(back.getEndiannes(), "little");
        EXPECT_EQ(back.getNumberOfRows(), 8u);
        EXPECT_EQ(back.getNumberOfColumns(), 2u);
        EXPECT_EQ(back.getColName(1), "b");
        EXPECT_EQ(back.getIsVolume(), c.isVolume);
        // Cell counts and sizes come from the source, and only when that is a volume; a plain
        // source or none gives a plain table.
        if (c.isVolume) {
            EXPECT_EQ(back.getCellNumber()[2], 2u);
            EXPECT_EQ(back.getCellSize()[0], 0.5f);
            EXPECT_EQ(back.getCellSize()[2], 2.0f);
        }
    }
}

namespace {

// Writes every output of the run where outputs keeps it meanwhile.
void writeRunFiles(const RunOutputs& outputs, const std::string& table, const std::string& text)
{
    // Writing to the final name directly would destroy an old file before the run is known to
    // succeed, so each output goes where writePath says, with the header beside its data.
    writeFile(outputs.writePath(table), "data");
    writeFile(outputs.writePath(table) + ".head", "head");
    writeFile(outputs.writePath(text), "text");
}

} // namespace

TEST(RunOutputs, UncommittedRunRemovesItsFilesAndNames)
{
    ScratchDir dir;
    const std::string table = dir.file("out.bin"), text = dir.file("out.txt"),
                      temp = dir.file("temp.bin");
    // A name already in the list before the run; undoing the run must take out only the names it
    // added itself.
    std::vector<std::string> names = {"earlier.bin"};
    {
        RunOutputs outputs(names);
        ASSERT_TRUE(outputs.addTable(table));
        ASSERT_TRUE(outputs.addFile(text));
        // A temporary is written at its own path and is not added to the list of outputs.
        outputs.addTemporary(temp);
        writeRunFiles(outputs, table, text);
        writeFile(temp, "temp");
        // The names are listed as soon as they are registered, before any commit.
        EXPECT_EQ(names, (std::vector<std::string>{"earlier.bin", table, text}));
    }
    // The block ended without a commit, so the destructor has taken back both the names and the
    // files, the temporary and the table's header included.
    EXPECT_EQ(names, std::vector<std::string>{"earlier.bin"});
    EXPECT_TRUE(dir.entries().empty());
}

TEST(RunOutputs, CommittedRunKeepsOutputsButNotTemporaries)
{
    ScratchDir dir;
    const std::string table = dir.file("out.bin"), text = dir.file("out.txt"),
                      temp = dir.file("temp.bin");
    std::vector<std::string> names;
    {
        RunOutputs outputs(names);
        ASSERT_TRUE(outputs.addTable(table));
        ASSERT_TRUE(outputs.addFile(text));
        outputs.addTemporary(temp);
        writeRunFiles(outputs, table, text);
        writeFile(temp, "temp");
        // After this the end of the block no longer removes the outputs, but the temporary still
        // goes.
        EXPECT_TRUE(outputs.commit());
    }
    EXPECT_EQ(names, (std::vector<std::string>{table, text}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin", "out.bin.head", "out.txt"}));
    EXPECT_EQ(readFile(table), "data");
    EXPECT_EQ(readFile(table + ".head"), "head");
    EXPECT_EQ(readFile(text), "text");
}

// Old files of the outputs' names stay whole while the run writes, and after
// a run that fails; a committed run replaces them all at once (keeping their
// permissions), and removes the old file of a name it wrote nothing under.
TEST(RunOutputs, OldFilesStayUntilTheRunIsCommitted)
{
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "failed");
        ScratchDir dir;
        const std::string table = dir.file("out.bin"), text = dir.file("out.txt"),
                          unwritten = dir.file("none.txt");
        writeFile(table, "old data");
        writeFile(table + ".head", "old head");
        writeFile(text, "old text");
        writeFile(unwritten, "old");
        // A new file usually gets mode 0644, so 0640 shows below that the old permissions were
        // carried over to the replacement.
        ASSERT_EQ(chmod(text.c_str(), 0640), 0);
        std::vector<std::string> names;
        {
            RunOutputs outputs(names);
            ASSERT_TRUE(outputs.addTable(table));
            ASSERT_TRUE(outputs.addFile(text));
            // Registered but never written, so a commit has nothing to put in place of the old
            // file.
            ASSERT_TRUE(outputs.addFile(unwritten));
            writeRunFiles(outputs, table, text);
            EXPECT_EQ(readFile(table), "old data");
            EXPECT_EQ(readFile(table + ".head"), "old head");
            EXPECT_EQ(readFile(text), "old text");
            if (commit) {
                EXPECT_TRUE(outputs.commit());
            }
        }
        EXPECT_EQ(readFile(table), commit ? "data" : "old data");
        EXPECT_EQ(readFile(table + ".head"), commit ? "head" : "old head");
        EXPECT_EQ(readFile(text), commit ? "text" : "old text");
        struct stat status;
        ASSERT_EQ(stat(text.c_str(), &status), 0);
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        // The full listing also shows that no file from the writing stage is left over, whether
        // the run was committed or not.
        const std::vector<std::string> expected =
            commit ? std::vector<std::string>{"out.bin", "out.bin.head", "out.txt"}
                   : std::vector<std::string>{"none.txt", "out.bin", "out.bin.head", "out.txt"};
        EXPECT_EQ(dir.entries(), expected);
    }
}

TEST(ChunkBuffers, LowerRowsPerChunkFollowsTheRule)
{
    struct Case {
        BackOffRule rule;
        uint64_t rows;
        uint64_t floor;
        uint64_t lowered;
    };
    // TestFirst takes 10000 off any count above 10000 and otherwise goes to the floor, so 10001
    // gives 1, which is below the floor. SubtractFirst keeps the difference only if it is still
    // above 10000: 20001 gives 10001, but 20000 goes straight to the floor.
    const Case cases[] = {
        {BackOffRule::TestFirst, 25000, 100, 15000},
        {BackOffRule::TestFirst, 15000, 100, 5000},
        {BackOffRule::TestFirst, 10001, 100, 1},
        {BackOffRule::TestFirst, 10000, 100, 100},
        {BackOffRule::TestFirst, 5000, 100, 100},
        {BackOffRule::SubtractFirst, 25000, 100, 15000},
        {BackOffRule::SubtractFirst, 20001, 100, 10001},
        {BackOffRule::SubtractFirst, 20000, 100, 100},
        {BackOffRule::SubtractFirst, 15000, 100, 100},
        {BackOffRule::SubtractFirst, 5000, 100, 100},
        {BackOffRule::SubtractFirst, 25000, 10000, 15000},
        {BackOffRule::SubtractFirst, 15000, 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.rule == BackOffRule::TestFirst ? "T " : "S ") + std::to_string(c.rows) +
                     " floor " + std::to_string(c.floor));
        EXPECT_EQ(lowerRowsPerChunk(c.rows, c.rule, c.floor), c.lowered);
    }
}

// The cap makes every request above capRows rows fail, so the rows per chunk
// that finally succeed show which steps the back-off took.
TEST(ChunkBuffers, BackOffStopsAtTheFirstSizeThatFits)
{
    const auto T = BackOffRule::TestFirst;
    const auto S = BackOffRule::SubtractFirst;
    struct Case {
        const char* name;
        BackOffRule rule;
        uint64_t start;
        uint64_t floor;
        uint64_t capRows; // 0: no cap
        bool allocated;
        // The count left in the caller's variable, which is also set when the allocation fails.
        uint64_t rows;
    };
    // For S skips 5000, requests of 25000 and 15000 rows exceed the cap of 14999; the next
    // difference, 5000, is not above 10000, so the floor of 100 is tried and fits. A start of 50
    // that fails is raised to the floor of 100, and a failure there ends the attempts.
    const Case cases[] = {
        {"T fits at once", T, 25000, 100, 25000, true, 25000},
        {"T 25000 to 15000", T, 25000, 100, 24999, true, 15000},
        {"T 15000 to 5000", T, 25000, 100, 14999, true, 5000},
        {"T 5000 to the floor", T, 25000, 100, 4999, true, 100},
        {"S 25000 to 15000", S, 25000, 100, 24999, true, 15000},
        {"S skips 5000", S, 25000, 100, 14999, true, 100},
        {"T fails at the floor", T, 25000, 100, 99, false, 100},
        {"S fails at a floor of 10000", S, 25000, 10000, 9999, false, 10000},
        {"below the floor is kept when it fits", T, 50, 100, 0, true, 50},
        {"below the floor is retried at the floor", T, 50, 100, 10, false, 100},
        {"no rows", T, 0, 100, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeOp op;
        // The cap is in bytes and is measured against one buffer, not all three: 25000 rows fit
        // under a cap of 25000 rows. A capRows of 0 stays 0 and means no limit.
        op.setAllocationCap(c.capRows * sizeof(float));
        ChunkBuffers buffers;
        uint64_t rows = c.start;
        EXPECT_EQ(buffers.allocate(op, 3, rows, c.rule, c.floor), c.allocated);
        EXPECT_EQ(rows, c.rows);
        // A failed allocation leaves no buffers behind, not even some of them.
        EXPECT_EQ(buffers.size(), c.allocated ? 3u : 0u);
        for (std::size_t b = 0; b < buffers.size(); ++b) {
            ASSERT_NE(buffers[b], nullptr);
            EXPECT_EQ(buffers.data()[b], buffers[b]);
            // With no rows the first element is still written, so even an empty chunk must have
            // room for one value.
            buffers[b][rows == 0 ? 0 : rows - 1] = 1; // the whole chunk is usable
        }
    }
}

// Granted at once, the buffers of a chunk share one allocation: each whole
// chunk is its own (filling one leaves the others as they were), and a
// buffer of a 2 MiB page or more starts on a 2 MiB boundary.
TEST(ChunkBuffers, BuffersOfOneBlockDoNotOverlap)
{
    // 1000 rows take 4000 bytes per buffer. 600000 rows take 2400000 bytes, more than the 2097152
    // of a 2 MiB page, so only that pass reaches the alignment check.
    for (uint64_t start : {uint64_t(1000), uint64_t(600000)}) {
        SCOPED_TRACE(start);
        ProbeOp op;
        ChunkBuffers buffers;
        uint64_t rows = start;
        ASSERT_TRUE(buffers.allocate(op, 3, rows, BackOffRule::TestFirst, 100));
        // An unchanged row count shows that the first request was granted.
        ASSERT_EQ(rows, start);
        ASSERT_EQ(buffers.size(), 3u);
        for (std::size_t b = 0; b < 3; ++b)
            std::fill(buffers[b], buffers[b] + rows, static_cast<float>(b + 1));
        // Counting starts only after all three buffers are filled; counting right after each fill
        // would miss a later buffer writing over an earlier one.
        for (std::size_t b = 0; b < 3; ++b) {
            EXPECT_EQ(std::count(buffers[b], buffers[b] + rows, static_cast<float>(b + 1)),
                      static_cast<std::ptrdiff_t>(rows));
            if (rows * sizeof(float) >= (std::size_t(2) << 20)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffers[b]) % (std::size_t(2) << 20),
                          0u);
            }
        }
    }
}

TEST(ChunkBuffers, AllocateValuesHonoursTheCapToTheByte)
{
    ProbeOp op;
    // 400 bytes hold exactly 100 floats, so 100 values pass and 101, needing 404 bytes, do not.
    op.setAllocationCap(400);
    EXPECT_NE(allocateValues(op, 100), nullptr);
    EXPECT_EQ(allocateValues(op, 101), nullptr);
    // Zero lifts the cap again instead of forbidding every allocation.
    op.setAllocationCap(0);
    EXPECT_NE(allocateValues(op, 1000000), nullptr);
}

TEST(ForEachChunk, RangesCoverEveryRowOnce)
{
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    struct Case {
        const char* name;
        uint64_t rows;
        uint64_t perChunk;
        Ranges expected;
    };
    // Both ends of a range are inclusive, so 10 rows by 3 end with the single row 9 to 9, and a
    // chunk larger than the table is cut to its last row. With no rows the body is not called and
    // the loop still succeeds.
    const Case cases[] = {
        {"no rows", 0, 100, {}},
        {"short last chunk", 10, 3, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}},
        {"exact multiple", 6, 3, {{0, 2}, {3, 5}}},
        {"one chunk", 10, 10, {{0, 9}}},
        {"chunk larger than the table", 10, 25, {{0, 9}}},
        {"one row per chunk", 2, 1, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ranges seen;
        EXPECT_TRUE(forEachChunk(c.rows, c.perChunk, [&](uint64_t from, uint64_t to) {
            seen.emplace_back(from, to);
            return true;
        }));
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(ForEachChunk, StopsWhenTheBodyFails)
{
    int calls = 0;
    // Ten rows by 3 would take four calls. The body succeeds once and fails on the second call, so
    // the loop must stop there and pass the failure on.
    EXPECT_FALSE(forEachChunk(10, 3, [&](uint64_t, uint64_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}
