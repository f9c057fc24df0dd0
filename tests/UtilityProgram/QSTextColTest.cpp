// Text columns: whitespace of every kind separates words, lines keep their
// count in the output, and refusals leave no output behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"
#include "UtilityTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::runUtility;
using quarno_test::ScratchDir;
using quarno_test::UtilityRun;
using quarno_test::writeFile;

// The header gives the position of the named column, and each data line then gives the word at
// that position, unchanged: 1e-3x is not read as a number.
TEST(TextCol, ColumnValuesAreCopiedAsText)
{
    struct Case {
        const char* name;
        std::string table;
        const char* column;
        std::string expected;
        // Zero by default, which also means that the run must write nothing to the error stream.
        int shortLines = 0; // data lines without a word at the column's position
    };
    // A line is short if it has fewer words than the column's position: 7 8 has no third word for
    // Z, so its last word 8 is written. An empty or blank line has no last word and gives an empty
    // line, which keeps output line n matched to data line n. In the case with three short lines
    // these are 1, 7 8 and the empty one. A carriage return counts as whitespace; otherwise it
    // would stick to the last column's name and values.
    const std::vector<Case> cases = {
        {"middle column", "X Y Z\n1 2 3\n4 5 6\n", "Y", "2\n5\n"},
        {"last column", "X Y Z\n1 2 3\n4 5 6\n", "Z", "3\n6\n"},
        {"words pass as they are", "id name\n1 alpha\n2 1e-3x\n", "name", "alpha\n1e-3x\n"},
        {"tabs separate", "X\tY\tZ\n1\t2\t3\n4 \t 5\t6\n", "Y", "2\n5\n"},
        {"CR LF lines", "X Y Z\r\n1 2 3\r\n4 5 6\r\n", "Z", "3\n6\n"},
        {"no final newline", "X Y Z\n1 2 3\n4 5 6", "Z", "3\n6\n"},
        {"short line gives its last word", "X Y Z\n1 2 3\n7 8\n", "Z", "3\n8\n", 1},
        {"short lines counted once", "X Y Z\n1\n1 2 3\n7 8\n\n", "Z", "1\n3\n8\n\n", 3},
        {"empty line stays a line", "X Y Z\n1 2 3\n\n4 5 6\n", "Y", "2\n\n5\n", 1},
        {"blank line stays a line", "X Y Z\n1 2 3\n \t\r\n4 5 6\n", "X", "1\n\n4\n", 1},
        {"leading blanks", "  X Y\n  1 2\n", "X", "1\n"},
        {"header only", "X Y Z\n", "X", ""},
        {"hash line is data", "X Y\n# 2\n3 4\n", "X", "#\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // The space in the file name checks that the path is used whole, both for opening the file
        // and in the warning.
        writeFile(dir.file("my table.txt"), c.table);
        const UtilityRun run =
            runUtility({"--op", "textcol", "--file", dir.file("my table.txt"), "--colname",
                        c.column, "--out", dir.file("col.txt")});
        EXPECT_EQ(run.status, 0) << run.err;
        // The warning comes once per run with the total, not once per line, and the run still
        // succeeds.
        EXPECT_EQ(run.err, c.shortLines == 0
                               ? std::string()
                               : "Warning: " + std::to_string(c.shortLines) + " data lines of " +
                                     dir.file("my table.txt") + " have no word for column " +
                                     c.column + "; each gave its last word\n");
        EXPECT_EQ(readFile(dir.file("col.txt")), c.expected);
    }
}

TEST(TextCol, ARerunRewritesTheOutput)
{
    ScratchDir dir;
    writeFile(dir.file("t.txt"), "X Y\n1 2\n3 4\n");
    // The old content has more lines than the new output, so anything left over from a file that
    // was not fully replaced would show up.
    writeFile(dir.file("col.txt"), "old\nlines\nthat\nwere\nhere\n");
    const std::vector<std::string> arguments = {"--op", "textcol", "--file", dir.file("t.txt"),
                                                "--colname", "Y", "--out", dir.file("col.txt")};
    ASSERT_EQ(runUtility(arguments).status, 0);
    ASSERT_EQ(runUtility(arguments).status, 0);
    EXPECT_EQ(readFile(dir.file("col.txt")), "2\n4\n");
    // The listing also proves that no temporary file is left beside the output after a successful
    // run.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"col.txt", "t.txt"}));
}

TEST(TextCol, RefusalsWriteOneLineAndLeaveTheOutputAlone)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // "@" names a file in the scratch directory
        std::string message;
    };
    // A file option followed directly by another option has no value and counts as not given.
    // Column names are compared with case, so x does not match X. The header has no W, and the
    // message names the input path as it was passed.
    const std::vector<Case> cases = {
        {"no file", {"--colname", "X"}, "Error. The \"file\" option is not given.\n"},
        {"file as a switch", {"--file", "--colname", "X"},
         "Error. The \"file\" option is not given.\n"},
        {"no colname", {"--file", "@t.txt"}, "Error. The \"colname\" option is not given.\n"},
        {"name in another case", {"--file", "@t.txt", "--colname", "x"},
         "Column x is not in the first line of @t.txt\n"},
        {"name not in the header", {"--file", "@t.txt", "--colname", "W"},
         "Column W is not in the first line of @t.txt\n"},
        {"missing input", {"--file", "@none.txt", "--colname", "X"},
         "Cannot open input file @none.txt: No such file or directory\n"},
        {"input is a directory", {"--file", "@", "--colname", "X"},
         "Cannot open input file @: it is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Arguments and expected messages go through the same expansion, so the paths in both
        // match exactly; a bare @ becomes the directory with its closing slash.
        const auto inDir = [&dir](const std::string& text) {
            return quarno_test::expandDir(text, dir.path() + "/");
        };
        writeFile(dir.file("t.txt"), "X Y Z\n1 2 3\n");
        // The output exists before the run, so a refusal that opened it for writing too early
        // would lose this text.
        writeFile(dir.file("col.txt"), "kept\n");
        std::vector<std::string> arguments = {"--op", "textcol", "--out", dir.file("col.txt")};
        for (const std::string& argument : c.arguments)
            arguments.push_back(inDir(argument));
        const UtilityRun run = runUtility(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, inDir(c.message));
        EXPECT_EQ(readFile(dir.file("col.txt")), "kept\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"col.txt", "t.txt"}));
    }
}

// An output that cannot be written whole leaves the older file as it was and
// nothing beside it: a missing directory, and a disk that fills part way (a
// file may not grow past 4096 bytes).
TEST(TextCol, AnOutputThatCannotBeWrittenLeavesTheOldOne)
{
    ScratchDir dir;
    // Column Y holds row * 7, from 0 to 13993. With newlines that makes 10411 bytes of output,
    // well past the 4096 allowed below, so the write must fail part way. The input is written
    // before the limit applies.
    std::string table = "X Y\n";
    for (int row = 0; row < 2000; ++row)
        table += std::to_string(row) + " " + std::to_string(row * 7) + "\n";
    writeFile(dir.file("t.txt"), table);
    writeFile(dir.file("col.txt"), "kept\n");

    UtilityRun run = runUtility({"--op", "textcol", "--file", dir.file("t.txt"), "--colname",
                                 "Y", "--out", dir.file("no dir/col.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Cannot write output file " + dir.file("no dir/col.txt") +
                           ": No such file or directory\n");

    // Status and message are judged inside the callback, because the test gets back only a wait
    // status; 0 after a normal exit means that both matched.
    const int status = quarno_test::runUnderFileSizeLimit(4096, [&] {
        run = runUtility({"--op", "textcol", "--file", dir.file("t.txt"), "--colname", "Y",
                          "--out", dir.file("col.txt")});
        return run.status == 1 &&
               run.err == "Cannot write output file " + dir.file("col.txt") + ": File too large\n";
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir.file("col.txt")), "kept\n");
    // The partly written output must be gone as well: only the input and the untouched old file
    // may remain.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"col.txt", "t.txt"}));
}
