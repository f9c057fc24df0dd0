// Generic slice sweeps: each line holds the moving plane point and the
// plane's normal vector; the refusals write nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "UtilityTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::fileExists;
using quarno_test::linesOf;
using quarno_test::readFile;
using quarno_test::runUtility;
using quarno_test::ScratchDir;
using quarno_test::UtilityRun;
using quarno_test::writeFile;

namespace {

using Arguments = std::vector<std::string>;

// The list is taken by value, so putting the operation and output options in front leaves the
// caller's own arguments unchanged; a test can pass the same list twice.
UtilityRun genericSlices(const ScratchDir& dir, Arguments arguments)
{
    arguments.insert(arguments.begin(),
                     {"--op", "genericslices", "--out", dir.file("cycle.par")});
    return runUtility(arguments);
}

} // namespace

TEST(GenericSlices, HelpExampleMovesThePointOntoTheNormalPoint)
{
    ScratchDir dir;
    const UtilityRun run = genericSlices(
        dir, {"--point", "1", "1", "1", "--normal", "10", "10", "10", "--size", "0.05", "--step",
              "20"});
    // An assertion rather than an expectation, because the lines read below mean nothing after a
    // refused run; the error text is shown if it fails.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
    // Twenty steps give 21 lines, since the start point is written before the first move. The
    // fixed indexes below also rely on this size.
    ASSERT_EQ(lines.size(), 21u);
    // The last three numbers are the normal point minus the start point, 10 - 1 = 9 on each axis,
    // and they stay the same through the sweep.
    EXPECT_EQ(lines[0], "1 1 1 9 9 9");
    // Each move adds size times the vector: 0.05 * 9 = 0.45, so 1 becomes 1.45. After 20 moves it
    // is 1 + 20 * 0.45 = 10, the normal point itself.
    EXPECT_EQ(lines[1], "1.45 1.45 1.45 9 9 9");
    EXPECT_EQ(lines[2], "1.9 1.9 1.9 9 9 9");
    EXPECT_EQ(lines[20], "10 10 10 9 9 9");
}

TEST(GenericSlices, SweepsFollowStepSizeAndDirection)
{
    struct Case {
        const char* name;
        Arguments arguments;
        std::string lines;
    };
    // Without a size, one step covers the whole vector, as 0 to 2 in the first case. Moving down
    // subtracts instead: 0.5 * 2 = 1 per step gives 0, -1, -2, while the written normal keeps its
    // sign. Size 0 still writes step + 1 lines, all at the start point. In the case with missing
    // coordinates the points are read as (5, 0, 0) and (5, 1, 0), hence the vector 0 1 0.
    const std::vector<Case> cases = {
        {"one whole step", {"--point", "0", "0", "0", "--normal", "2", "0", "0", "--step", "1"},
         "0 0 0 2 0 0\n2 0 0 2 0 0\n"},
        {"moving down",
         {"--point", "0", "0", "0", "--normal", "2", "0", "0", "--step", "2", "--size", "0.5",
          "--movedown"},
         "0 0 0 2 0 0\n-1 0 0 2 0 0\n-2 0 0 2 0 0\n"},
        {"size 0 stays", {"--point", "1", "2", "3", "--normal", "1", "2", "4", "--step", "2",
                          "--size", "0"},
         "1 2 3 0 0 1\n1 2 3 0 0 1\n1 2 3 0 0 1\n"},
        {"missing coordinates are 0", {"--point", "5", "--normal", "5", "1", "--step", "1"},
         "5 0 0 0 1 0\n5 1 0 0 1 0\n"},
        {"coordinates past the third ignored",
         {"--point", "0", "0", "0", "7", "--normal", "0", "0", "1", "--step", "1"},
         "0 0 0 0 0 1\n0 0 1 0 0 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, because the utility appends and lines of an earlier case
        // would otherwise stay in the file.
        ScratchDir dir;
        const UtilityRun run = genericSlices(dir, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir.file("cycle.par")), c.lines);
    }
}

TEST(GenericSlices, AppendsAfterWhatTheFileHolds)
{
    ScratchDir dir;
    writeFile(dir.file("cycle.par"), "0  0  1 NULL\n");
    const Arguments sweep = {"--point", "0", "0", "0", "--normal", "1", "1", "1", "--step", "1"};
    ASSERT_EQ(genericSlices(dir, sweep).status, 0);
    ASSERT_EQ(genericSlices(dir, sweep).status, 0);
    // The earlier line comes first and unchanged, then two lines from each of the two runs; the
    // second run starts again from the given point, not from where the first ended.
    EXPECT_EQ(readFile(dir.file("cycle.par")),
              "0  0  1 NULL\n0 0 0 1 1 1\n1 1 1 1 1 1\n0 0 0 1 1 1\n1 1 1 1 1 1\n");
}

TEST(GenericSlices, RefusalsWriteOneLineAndNoFile)
{
    struct Case {
        const char* name;
        Arguments arguments;
        const char* message;
    };
    // Equal points are refused because their difference is a zero vector, which gives no
    // direction. A step option without a value reads as 0 and gets the same message as an explicit
    // 0. The limit counts lines, not steps: 10000000 steps would need 10000001 lines.
    const std::vector<Case> cases = {
        {"no point", {"--normal", "1", "1", "1", "--step", "1"},
         "Error. The point option is not given.\n"},
        {"no normal", {"--point", "1", "1", "1", "--step", "1"},
         "Error. The normal option is not given.\n"},
        {"same points", {"--point", "1", "2", "3", "--normal", "1", "2", "3", "--step", "1"},
         "Error. The normal and the point have the same vaules.\n"},
        {"no step", {"--point", "0", "0", "0", "--normal", "1", "1", "1"},
         "Error. The step option is not given.\n"},
        {"step 0", {"--point", "0", "0", "0", "--normal", "1", "1", "1", "--step", "0"},
         "Invalid step value: 0 Operation aborted.\n"},
        {"step -3", {"--point", "0", "0", "0", "--normal", "1", "1", "1", "--step", "-3"},
         "Invalid step value: -3 Operation aborted.\n"},
        {"step as a switch", {"--point", "0", "0", "0", "--normal", "1", "1", "1", "--step"},
         "Invalid step value: 0 Operation aborted.\n"},
        {"one line past the line limit",
         {"--point", "0", "0", "0", "--normal", "1", "1", "1", "--step", "10000000"},
         "Invalid step value: 10000000 gives more than 10000000 lines. Operation aborted.\n"},
        {"coordinate that is no number",
         {"--point", "0", "y", "0", "--normal", "1", "1", "1", "--step", "1"},
         "Invalid value \"y\" of option --point: a decimal number within the float range is "
         "expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const UtilityRun run = genericSlices(dir, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        // The file must not even exist empty, so the arguments have to be checked before the
        // output is created.
        EXPECT_FALSE(fileExists(dir.file("cycle.par")));
    }
}
