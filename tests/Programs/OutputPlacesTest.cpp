// Where the programs put their outputs, as a user sees it: an output path
// that is a pipe stays a pipe (written in place, or refused for table data,
// which is written at positions), an output path that is a symbolic link
// stays a link and its target gets the output, a failed run puts a link's
// old target back; names holding blanks, quotes and UTF-8 work in every
// role; an --out naming a directory is refused. Pipes and links live in a
// scratch directory; no real device is touched.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FifoDrain.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::FifoDrain;
using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

enum class Program { Importer, Filters };

ProgramRun run(Program program, const std::vector<std::string>& arguments, const ScratchDir& dir)
{
    return quarno_test::runProgram(
        program == Program::Importer ? QUARNO_IMPORTER_PATH : QUARNO_FILTERS_PATH, arguments,
        dir.path());
}

// A two-column table a = 1 2 3, b = 4 5 6, written byte by byte.
void writeTable(const std::string& path)
{
    writeFile(path + ".head", "float\n2\n3\nlittle\na\nb\n");
    writeFile(path, floatBytes({1, 2, 3, 4, 5, 6}));
}

const char* const kCsv = "a,b\n1,4\n2,5\n3,6\n";

bool isLink(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isPipe(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One output of one program: the arguments of a run that writes it (inputs
// in.csv, t.bin, lim.txt are there), the path of the output, and how its
// content starts.
struct OutputCase {
    const char* name;
    Program program;
    std::vector<std::string> arguments;
    const char* output;
    std::string begins;
    bool tableData; // written at positions: a pipe is refused
};

std::vector<OutputCase> outputCases()
{
    const std::string header = "float\n1\n3\nlittle\na\n";
    return {
        {"importer table data", Program::Importer, {"--fformat", "csv", "--out", "o.bin", "in.csv"},
         "o.bin", floatBytes({1, 2, 3, 4, 5, 6}), true},
        {"importer header", Program::Importer, {"--fformat", "csv", "--out", "o.bin", "in.csv"},
         "o.bin.head", "float\n2\n3\n", false},
        {"importer history", Program::Importer,
         {"--fformat", "csv", "--out", "o.bin", "--historyfile", "h.xml", "in.csv"}, "h.xml",
         "<?xml", false},
        {"filters table data", Program::Filters,
         {"--op", "selcolumns", "--field", "a", "--out", "o.bin", "t.bin"}, "o.bin",
         floatBytes({1, 2, 3}), true},
        {"filters header", Program::Filters,
         {"--op", "selcolumns", "--field", "a", "--out", "o.bin", "t.bin"}, "o.bin.head", header,
         false},
        {"showtable text", Program::Filters, {"--op", "showtable", "--out", "o.txt", "t.bin"},
         "o.txt", "a", false},
        {"row list file", Program::Filters,
         {"--op", "selfield", "--limits", "lim.txt", "--outlist", "o.lst", "--format", "ascii",
          "--out", "s.bin", "t.bin"},
         "o.lst", "0\n1\n", false},
        {"VOTable", Program::Filters, {"--op", "wrvotable", "--out", "o.xml", "t.bin"}, "o.xml",
         "<?xml", false},
        {"filters history", Program::Filters,
         {"--op", "showtable", "--out", "x.txt", "--historyfile", "h.xml", "t.bin"}, "h.xml",
         "<?xml", false},
    };
}

void writeInputs(const ScratchDir& dir)
{
    writeFile(dir.file("in.csv"), kCsv);
    writeTable(dir.file("t.bin"));
    writeFile(dir.file("lim.txt"), "a 0 2.5\n");
}

} // namespace

TEST(OutputPlaces, APipeIsWrittenInPlaceOrRefusedNeverReplaced)
{
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeInputs(dir);
        FifoDrain drain(dir.file(c.output));
        ASSERT_TRUE(drain.made());
        const ProgramRun result = run(c.program, c.arguments, dir);
        const std::string got = drain.finish();
        EXPECT_TRUE(isPipe(dir.file(c.output)));
        if (c.tableData) {
            // One line saying why, and nothing of the table left behind.
            EXPECT_NE(result.status, 0);
            EXPECT_EQ(lineCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("pipe"), std::string::npos) << result.err;
            EXPECT_EQ(got, "");
            EXPECT_FALSE(fileExists(dir.file(std::string(c.output) + ".head")));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(got.compare(0, c.begins.size(), c.begins), 0) << got;
        }
    }
}

TEST(OutputPlaces, ALinkStaysAndItsTargetGetsTheOutput)
{
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeInputs(dir);
        ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
        // A history is added to, and an empty file is an empty history.
        const bool history = std::string(c.output) == "h.xml";
        writeFile(dir.file("elsewhere/target"), history ? "" : "old");
        ASSERT_EQ(symlink("elsewhere/target", dir.file(c.output).c_str()), 0);
        const ProgramRun result = run(c.program, c.arguments, dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(isLink(dir.file(c.output)));
        const std::string got = readFile(dir.file("elsewhere/target"));
        EXPECT_EQ(got.compare(0, c.begins.size(), c.begins), 0) << got;
        // Nothing was set aside or left half-way beside the target.
        EXPECT_EQ(quarno_test::directoryEntries(dir.file("elsewhere")),
                  std::vector<std::string>{"target"});
    }
}

TEST(OutputPlaces, AFailedRunPutsALinksTargetBackAndLeavesAPipe)
{
    struct Case {
        const char* name;
        Program program;
        std::vector<std::string> arguments;
        const char* output;
        bool pipe; // else a link to elsewhere/target holding "old"
    };
    // t.bin's data file ends inside column b; bad.raw is shorter than its
    // header says.
    const Case cases[] = {
        {"filters table through a link", Program::Filters,
         {"--op", "selcolumns", "--field", "a", "b", "--out", "o.bin", "t.bin"}, "o.bin", false},
        {"filters header through a link", Program::Filters,
         {"--op", "selcolumns", "--field", "a", "b", "--out", "o.bin", "t.bin"}, "o.bin.head",
         false},
        {"showtable text into a pipe", Program::Filters,
         {"--op", "showtable", "--out", "o.txt", "t.bin"}, "o.txt", true},
        {"importer table through a link", Program::Importer,
         {"--fformat", "binary", "--binaryheader", "bad.head", "--out", "o.bin", "bad.raw"},
         "o.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTable(dir.file("t.bin"));
        writeFile(dir.file("t.bin"), floatBytes({1, 2, 3, 4}));
        writeFile(dir.file("bad.head"), "float\n2\n2\nlittle\nX\nY\n");
        writeFile(dir.file("bad.raw"), floatBytes({1, 2, 3}));
        std::unique_ptr<FifoDrain> drain;
        if (c.pipe) {
            drain = std::make_unique<FifoDrain>(dir.file(c.output));
        } else {
            ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
            writeFile(dir.file("elsewhere/target"), "old");
            ASSERT_EQ(symlink("elsewhere/target", dir.file(c.output).c_str()), 0);
        }
        const ProgramRun result = run(c.program, c.arguments, dir);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err, "");
        if (drain) {
            drain->finish();
            EXPECT_TRUE(isPipe(dir.file(c.output)));
        } else {
            EXPECT_TRUE(isLink(dir.file(c.output)));
            EXPECT_EQ(readFile(dir.file("elsewhere/target")), "old");
            EXPECT_EQ(quarno_test::directoryEntries(dir.file("elsewhere")),
                      std::vector<std::string>{"target"});
        }
    }
}

// Table data goes into a device that can seek, as into a file: the filters
// take it as the importer does. The device is reached through a link in the
// scratch directory; writing to /dev/null is harmless, and it must stay the
// character device it is.
TEST(OutputPlaces, ASeekableDeviceTakesTableDataInPlace)
{
    struct stat nullDevice;
    ASSERT_EQ(stat("/dev/null", &nullDevice), 0);
    ASSERT_TRUE(S_ISCHR(nullDevice.st_mode));
    for (const OutputCase& c : outputCases()) {
        if (!c.tableData)
            continue;
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeInputs(dir);
        ASSERT_EQ(symlink("/dev/null", dir.file(c.output).c_str()), 0);
        const ProgramRun result = run(c.program, c.arguments, dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(isLink(dir.file(c.output)));
        const std::string header = readFile(dir.file(std::string(c.output) + ".head"));
        EXPECT_EQ(header.compare(0, 6, "float\n"), 0) << header;
        struct stat after;
        ASSERT_EQ(stat("/dev/null", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, nullDevice.st_rdev);
    }
}

TEST(ProgramPaths, NamesHoldingBlanksQuotesAndUtf8WorkInEveryRole)
{
    // One odd name, used in each role in turn.
    const std::string odd = "my t\xc3\xa4" "ble 'q\" x";
    struct Case {
        const char* role;
        std::function<void(const ScratchDir&)> prepare;
        Program program;
        std::vector<std::string> arguments;
        std::string output; // must exist afterwards
    };
    const std::string table = odd + ".bin";
    const auto withTable = [table](const ScratchDir& dir) { writeTable(dir.file(table)); };
    const std::string quotedTable = "\"my t\xc3\xa4" "ble 'q\\\" x.bin\"";
    const Case cases[] = {
        {"importer input and --out",
         [odd](const ScratchDir& dir) { writeFile(dir.file(odd + ".csv"), kCsv); },
         Program::Importer, {"--fformat", "csv", "--out", odd, odd + ".csv"}, odd + ".bin"},
        {"table input and --out", withTable, Program::Filters,
         {"--op", "selcolumns", "--field", "a", "--out", odd + " out", "--file", table},
         odd + " out.bin"},
        {"table input given last", withTable, Program::Filters,
         {"--op", "showtable", "--out", odd + ".txt", table}, odd + ".txt"},
        {"append list file and the names in it",
         [&](const ScratchDir& dir) {
             withTable(dir);
             writeFile(dir.file(odd + ".lst"), quotedTable + "\n" + quotedTable + "\n");
         },
         Program::Filters, {"--op", "append", "--out", odd + " app", "--filelist", odd + ".lst"},
         odd + " app.bin"},
        {"merge list file and the names in it",
         [&](const ScratchDir& dir) {
             withTable(dir);
             writeFile(dir.file(odd + ".lst"), quotedTable + " a\n" + quotedTable + " b\n");
         },
         Program::Filters, {"--op", "merge", "--out", odd + " mer", "--filelist", odd + ".lst"},
         odd + " mer.bin"},
        {"limits file and row list",
         [&](const ScratchDir& dir) {
             withTable(dir);
             writeFile(dir.file(odd + ".lim"), "a 0 2.5\n");
         },
         Program::Filters,
         {"--op", "selfield", "--limits", odd + ".lim", "--outlist", odd + ".ids", "--out",
          odd + " sel", table},
         odd + ".ids"},
        {"geometry file",
         [&](const ScratchDir& dir) {
             writeFile(dir.file(table + ".head"), "float\n3\n3\nlittle\nx\ny\nz\n");
             writeFile(dir.file(table), floatBytes({1, 2, 3, 1, 2, 3, 1, 2, 3}));
             writeFile(dir.file(odd + ".geo"), "5.0 1.0\n");
         },
         Program::Filters,
         {"--op", "mres", "--points", "x", "y", "z", "--geometry", odd + ".geo", "--out",
          odd + " mres", table},
         odd + " mres.bin"},
        {"filters parameter file",
         [&](const ScratchDir& dir) {
             withTable(dir);
             writeFile(dir.file("params.txt"), "op = showtable\nout = " + odd + ".txt\nfile = " +
                                                   table + "\n");
         },
         Program::Filters, {"params.txt"}, odd + ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ScratchDir dir;
        c.prepare(dir);
        const ProgramRun result = run(c.program, c.arguments, dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fileExists(dir.file(c.output))) << result.err;
    }
}

TEST(OutputPlaces, AnOutNamingADirectoryIsRefused)
{
    struct Case {
        const char* name;
        Program program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"importer", Program::Importer, {"--fformat", "csv", "--out", "results", "in.csv"}},
        {"filters table", Program::Filters,
         {"--op", "selcolumns", "--field", "a", "--out", "results", "t.bin"}},
        {"filters text", Program::Filters, {"--op", "showtable", "--out", "results", "t.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeInputs(dir);
        ASSERT_EQ(mkdir(dir.file("results").c_str(), 0755), 0);
        const ProgramRun result = run(c.program, c.arguments, dir);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find("results is a directory"), std::string::npos) << result.err;
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"in.csv", "lim.txt", "results", "t.bin", "t.bin.head"}));
        EXPECT_TRUE(quarno_test::directoryEntries(dir.file("results")).empty());
    }
}
