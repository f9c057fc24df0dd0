// Orthogonal slice series: positions in steps, the bound of the volume's
// cell count along the chosen axis, and the refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

using Arguments = std::vector<std::string>;

// A volume of nx x ny x nz cells with one column; the data file is empty,
// which the utility never reads.
void writeVolume(const std::string& path, unsigned nx, unsigned ny, unsigned nz)
{
    // The third header line holds the cell count, then the three dimensions and three further
    // numbers. The total is computed from the dimensions so that the two always agree, as 64 * 48
    // * 32 = 98304.
    writeFile(path + ".head", "float\n1\n" + std::to_string(nx * ny * nz) + " " +
                                  std::to_string(nx) + " " + std::to_string(ny) + " " +
                                  std::to_string(nz) + " 1 1 1\nlittle\nrho\n");
    writeFile(path, "");
}

// The list is copied, so the fixed options can go in front of it without changing the caller's
// arguments.
UtilityRun slices(const ScratchDir& dir, Arguments arguments)
{
    arguments.insert(arguments.begin(), {"--op", "orthoslices", "--out", dir.file("cycle.par")});
    return runUtility(arguments);
}

// Both ends are included: series(60, 64) gives five lines. With from above to the text is empty.
std::string series(int from, int to)
{
    std::string text;
    for (int p = from; p <= to; ++p)
        text += std::to_string(p) + "\n";
    return text;
}

} // namespace

TEST(OrthoSlices, PositionsRunInStepsAndEndWithTheLastOne)
{
    struct Case {
        const char* name;
        Arguments arguments; // the volume "grid.bin" is 64 x 48 x 32 cells
        std::string lines;
        std::string warning;
    };
    // The last position is written even if no step lands on it: 0, 4, 8 and then 10. When a step
    // does land on it, as 7 in steps of 7, it appears once. Without a table nothing bounds the
    // positions, and a first one past the last gives just the two values. In the last case
    // 2147483600 plus the step exceeds the largest 32-bit int, so the next position has to be
    // tested without that addition wrapping round to a negative number.
    const std::vector<Case> cases = {
        {"volume, step 4", {"--pos", "0", "10", "--step", "4", "--file", "@grid.bin"},
         "0\n4\n8\n10\n", ""},
        {"last position lowered to nz", {"--pos", "0", "100", "--zplane", "--file", "@grid.bin"},
         series(0, 32),
         "Invalid pos TO parameter. Lowered to the maximum size in the volume 32\n"},
        {"xplane wins over zplane",
         {"--pos", "60", "100", "--xplane", "--zplane", "--file", "@grid.bin"}, series(60, 64),
         "Invalid pos TO parameter. Lowered to the maximum size in the volume 64\n"},
        {"yplane wins over zplane",
         {"--pos", "40", "100", "--yplane", "--zplane", "--file", "@grid.bin"}, series(40, 48),
         "Invalid pos TO parameter. Lowered to the maximum size in the volume 48\n"},
        {"table name without .bin", {"--pos", "1", "2", "--file", "@grid"}, "1\n2\n", ""},
        {"no table: one position", {"--pos", "3", "3"}, "3\n", ""},
        {"no table: first past last", {"--pos", "10", "5"}, "10\n5\n", ""},
        {"step reaching the end", {"--pos", "0", "7", "--step", "7"}, "0\n7\n", ""},
        {"step passing the end", {"--pos", "0", "7", "--step", "3"}, "0\n3\n6\n7\n", ""},
        {"step that would wrap",
         {"--pos", "2147483600", "2147483647", "--step", "2147483647"},
         "2147483600\n2147483647\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("grid.bin"), 64, 48, 32);
        // The shared case list is constant and the directory is known only here, so the @
        // arguments are turned into paths in a copy.
        Arguments arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument[0] == '@')
                argument = dir.file(argument.substr(1));
        const UtilityRun run = slices(dir, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // A lowered position warns but still succeeds, so status 0 goes together with a non-empty
        // error text in some cases.
        EXPECT_EQ(run.err, c.warning);
        EXPECT_EQ(readFile(dir.file("cycle.par")), c.lines);
    }
}

TEST(OrthoSlices, RefusalsWriteOneLineAndNoFile)
{
    struct Case {
        const char* name;
        Arguments arguments;
        std::string message; // "@" stands for the scratch directory
    };
    // The table is checked before the positions, so the value x next to a plain table draws the
    // message about the table. Equal positions are refused only with a volume; without a table
    // they give one line. Missing positions read as 0 and 0, which a volume refuses for the same
    // reason. From 0 to 19999999 in steps of 2 there are 10000000 even positions, and the odd last
    // one adds the line that passes the limit.
    const std::vector<Case> cases = {
        // The table's own line goes to the process's error stream first.
        {"missing table", {"--pos", "0", "4", "--file", "@nothing"},
         "Invalid filename @/nothing.bin Table does not exist. Operation aborted.\n"},
        {"plain table, pos not looked at", {"--pos", "x", "--file", "@plain.bin"},
         "Table @/plain.bin in not a volume. Operation aborted.\n"},
        {"equal positions in a volume", {"--pos", "5", "5", "--file", "@grid.bin"},
         "Invalid pos: From 5 To 5 Operation aborted.\n"},
        {"no pos with a volume", {"--file", "@grid.bin"},
         "Invalid pos: From 0 To 0 Operation aborted.\n"},
        {"negative position", {"--pos", "-1", "4"},
         "Negative pos values: From -1 To 4 Operation aborted.\n"},
        {"step 0", {"--pos", "0", "4", "--step", "0"},
         "Invalid step value: 0 Operation aborted.\n"},
        {"one line past the line limit", {"--pos", "0", "10000000"},
         "Invalid pos: From 0 To 10000000 in steps of 1 gives more than 10000000 lines. "
         "Operation aborted.\n"},
        {"a missed last position past the line limit", {"--pos", "0", "19999999", "--step", "2"},
         "Invalid pos: From 0 To 19999999 in steps of 2 gives more than 10000000 lines. "
         "Operation aborted.\n"},
        {"step that is no number", {"--pos", "0", "4", "--step", "two"},
         "Invalid value \"two\" of option --step: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("grid.bin"), 64, 48, 32);
        // The count line has only the row count and no dimensions, which is what makes this table
        // plain instead of a volume.
        writeFile(dir.file("plain.bin.head"), "float\n1\n4\nlittle\nrho\n");
        // Four rows of one 4-byte float take 16 bytes, so the data matches the header and the
        // refusal can come only from the missing dimensions.
        writeFile(dir.file("plain.bin"), std::string(16, '\0'));
        Arguments arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument[0] == '@')
                argument = dir.file(argument.substr(1));
        std::string message = c.message;
        // Each pass searches from the start again and ends when no @ is left, so the scratch path
        // put in its place must not contain one.
        for (std::string::size_type at; (at = message.find('@')) != std::string::npos;)
            message.replace(at, 1, dir.path());
        const UtilityRun run = slices(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_FALSE(fileExists(dir.file("cycle.par")));
    }
}
