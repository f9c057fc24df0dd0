// Camera paths: the worked example of the help text, the line forms of the
// four types, elevation clamping, the zoom phase, and refusals that leave
// the cycle file as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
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

// The operation and the output file go in front of the case's own options; the by-value list keeps
// the caller's copy free for a rerun.
UtilityRun createPath(const ScratchDir& dir, Arguments arguments)
{
    arguments.insert(arguments.begin(), {"--op", "createpath", "--out", dir.file("cycle.par")});
    return runUtility(arguments);
}

} // namespace

// The count is made up of 20 seconds at the default 10 frames, 200 motion lines, then one closing
// line with the end values, then three zoom lines: 200 + 1 + 3 = 204.
TEST(CreatePath, HelpExampleGivesTwoHundredFourLinesAndARerunAppends)
{
    ScratchDir dir;
    const Arguments example = {"--type", "1", "--azimuth", "0.0", "60.", "--elevation", "0.0",
                               "10.0", "--zoom", "1.0", "1.5", "--zoomend", "--camfp", "35",
                               "35", "35", "0", "0", "0", "--length", "20"};
    const UtilityRun run = createPath(dir, example);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
    ASSERT_EQ(lines.size(), 204u);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {1, "0  0  1 35 35 35 NULL"},
        {2, "0.3  0.05  1 34.825 34.825 34.825 NULL"},
        {199, "59.3999  9.90002  1 0.35 0.35 0.35 NULL"},
        {200, "59.6999  9.95002  1 0.175 0.175 0.175 NULL"},
        {201, "60  10  1 0 0 0 NULL"},
        {202, "60  10  1.2 0 0 0 NULL"},
        {204, "60  10  1.6 0 0 0 NULL"},
    };
    for (const auto& [number, text] : expected)
        EXPECT_EQ(lines[number - 1], text) << "line " << number;

    // The first result is kept as the reference, so the check after the rerun covers both that the
    // old text is untouched and that the same arguments give the same text again.
    const std::string first = readFile(dir.file("cycle.par"));
    ASSERT_EQ(createPath(dir, example).status, 0);
    EXPECT_EQ(readFile(dir.file("cycle.par")), first + first);
}

// Every line of a run has the form of its type; groups not given, or given
// with too few values, are NULL tokens.
TEST(CreatePath, LineFormsFollowTheTypeAndGroupsGiven)
{
    // Only the first and last lines are compared, which is enough to show the line form together
    // with the start and end values.
    struct Case {
        const char* name;
        Arguments arguments;
        const char* firstLine;
        const char* lastLine;
    };
    // Types 0 and 1 begin with azimuth, elevation and zoom; type 1 adds the focal point. Type 2
    // drops both angles, so the azimuth given in its case does not show up, and writes zoom,
    // position and focal point. Type 3 has the angles, zoom, position and focal point. Roll is the
    // last token in all four. A group is taken whole or not at all: five position values instead
    // of six give three NULL tokens. Numbers have six significant digits, which turns 1234567 into
    // 1.23457e+06.
    const std::vector<Case> cases = {
        {"no options: type 0", {}, "0  0  1 NULL", "0  0  1 NULL"},
        {"type 7 is type 0", {"--type", "7"}, "0  0  1 NULL", "0  0  1 NULL"},
        {"type as a switch is type 0", {"--type"}, "0  0  1 NULL", "0  0  1 NULL"},
        {"one roll value is no roll", {"--camroll", "30"}, "0  0  1 NULL", "0  0  1 NULL"},
        {"roll moves", {"--camroll", "30", "40"}, "0  0  1 30", "0  0  1 40"},
        {"type 1 leaves the position out",
         {"--type", "1", "--campos", "1", "2", "3", "4", "5", "6"},
         "0  0  1 NULL NULL NULL NULL",
         "0  0  1 NULL NULL NULL NULL"},
        {"type 2 with the focal point only",
         {"--type", "2", "--camfp", "1", "2", "3", "4", "5", "6", "--azimuth", "10", "20"},
         "1 NULL NULL NULL 1 2 3 NULL",
         "1 NULL NULL NULL 4 5 6 NULL"},
        {"type 3 with five position values",
         {"--type", "3", "--campos", "1", "2", "3", "4", "5", "--camfp", "0", "0", "0", "1", "1",
          "1"},
         "0  0  1 NULL NULL NULL 0 0 0 NULL",
         "0  0  1 NULL NULL NULL 1 1 1 NULL"},
        {"large coordinates in exponent form",
         {"--type", "2", "--campos", "1234567", "0", "0", "1234567", "0", "0", "--camfp", "0",
          "0", "0", "0", "0", "0"},
         "1 1.23457e+06 0 0 0 0 0 NULL",
         "1 1.23457e+06 0 0 0 0 0 NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const UtilityRun run = createPath(dir, c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
        // The defaults of 10 seconds and 10 frames per second give 100 motion lines and the
        // closing line.
        ASSERT_EQ(lines.size(), 101u);
        EXPECT_EQ(lines.front(), c.firstLine);
        EXPECT_EQ(lines.back(), c.lastLine);
    }
}

// One second at 4 frames makes four steps of 90 / 4 = 22.5 degrees, written from the start value
// on, and the closing line then holds 90. These values are exact in binary, so the whole file can
// be compared as text.
TEST(CreatePath, MotionIsLinearOverLengthTimesFramesPerSecond)
{
    ScratchDir dir;
    const UtilityRun run =
        createPath(dir, {"--azimuth", "0", "90", "--length", "1", "--framesec", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("cycle.par")),
              "0  0  1 NULL\n22.5  0  1 NULL\n45  0  1 NULL\n67.5  0  1 NULL\n90  0  1 NULL\n");
}

// Clamping is a warning and not a refusal: the status stays 0 and the path is written. The message
// shows the values as given, -95 and 100, while the lines run between the clamped ends -90 and 90.
TEST(CreatePath, ElevationOutsideTheRangeIsClampedWithAMessage)
{
    ScratchDir dir;
    const UtilityRun run = createPath(dir, {"--elevation", "-95", "100", "--length", "1"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "Elevation invalid range -95 100 Values are set to the interval extreme [-90,90].\n");
    const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
    // One second at the default 10 frames gives 10 motion lines plus the closing line.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "0  -90  1 NULL");
    EXPECT_EQ(lines.back(), "0  90  1 NULL");
}

// The zoom phase after the closing line: its zooms, in steps from the start
// zoom; the last may pass the end zoom.
TEST(CreatePath, ZoomPhaseStepsFromTheStartZoom)
{
    struct Case {
        const char* name;
        Arguments arguments;
        std::vector<std::string> zoomLines; // after the closing line
    };
    // Steps continue until the end zoom is reached or passed, so the line count is the zoom range
    // divided by the step, rounded up: 0.5 / 0.2 = 2.5 gives three lines ending at 1.6, and 1 /
    // 0.3 gives four ending at 0.8. A positive step follows the direction of the zoom, falling
    // from 2 to 1. A negative step keeps the count, 1 / 0.2 = 5, but moves the other way; its last
    // value is the float remainder near 0, not a plain 0.
    const std::vector<Case> cases = {
        {"switch: step 0.2", {"--zoom", "1", "1.5", "--zoomend"}, {"1.2", "1.4", "1.6"}},
        {"step given", {"--zoom", "1", "2", "--zoomend", "0.5"}, {"1.5", "2"}},
        {"falling zoom passes the end",
         {"--zoom", "2", "1", "--zoomend", "0.3"},
         {"1.7", "1.4", "1.1", "0.8"}},
        {"equal zooms: no phase", {"--zoom", "3", "3", "--zoomend"}, {}},
        {"negative step moves away",
         {"--zoom", "1", "2", "--zoomend", "-0.2"},
         {"0.8", "0.6", "0.4", "0.2", "2.98023e-08"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Arguments arguments = c.arguments;
        // One second at 2 frames keeps the motion part to two lines plus the closing line, so the
        // zoom phase starts at index 3 in each case.
        arguments.insert(arguments.end(), {"--length", "1", "--framesec", "2"});
        const UtilityRun run = createPath(dir, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
        // This must stop the test on a mismatch, because the loop below indexes the lines by the
        // expected count.
        ASSERT_EQ(lines.size(), 3 + c.zoomLines.size());
        // Motion and closing lines keep the start zoom.
        EXPECT_EQ(lines[2], lines[0]);
        for (std::size_t i = 0; i < c.zoomLines.size(); ++i)
            EXPECT_EQ(lines[3 + i], "0  0  " + c.zoomLines[i] + " NULL") << "zoom line " << i;
    }
}

// A refused run writes one line and leaves the cycle file as it was (or
// absent).
TEST(CreatePath, RefusedRunsLeaveTheCycleFileAlone)
{
    struct Case {
        const char* name;
        Arguments arguments;
        const char* message;
    };
    // Length and frame rate are each checked by sign: -2 times -5 is a positive 10, so testing the
    // product alone would let that case through. The closing line counts towards the limit,
    // 10000000 * 1 + 1 being one too many. 100000 * 100000 is 10^10, which does not fit in 32
    // bits. The zoom lines are added to the same total: 1 motion line, 1 closing line and 9999999
    // zoom lines make 10000001. A step of 1e-30 asks for about 10^30 lines, more than an integer
    // type could count.
    const std::vector<Case> cases = {
        {"length 0", {"--length", "0"}, "Wrong parameters: length= 0 Frame for seconds= 10\n"},
        {"negative frames", {"--framesec", "-2"},
         "Wrong parameters: length= 10 Frame for seconds= -2\n"},
        {"negative length and frame rate", {"--length", "-2", "--framesec", "-5"},
         "Wrong parameters: length= -2 Frame for seconds= -5\n"},
        {"one line past the line limit", {"--length", "10000000", "--framesec", "1"},
         "Wrong parameters: length= 10000000 Frame for seconds= 1 A path holds at most "
         "10000000 lines\n"},
        {"frame count past 32 bits",
         {"--length", "100000", "--framesec", "100000"},
         "Wrong parameters: length= 100000 Frame for seconds= 100000 A path holds at most "
         "10000000 lines\n"},
        {"zoom step 0", {"--zoom", "1", "2", "--zoomend", "0"},
         "Invalid zoom step: 0 Operation aborted.\n"},
        {"zoom step too small for the line count", {"--zoom", "1", "2", "--zoomend", "1e-30"},
         "Invalid zoom step: 1e-30 gives more than 10000000 lines. Operation aborted.\n"},
        {"zoom phase one line past the line limit",
         {"--length", "1", "--framesec", "1", "--zoom", "0", "9999999", "--zoomend", "1"},
         "Invalid zoom step: 1 gives more than 10000000 lines. Operation aborted.\n"},
        {"length that is no number", {"--length", "2.5"},
         "Invalid value \"2.5\" of option --length: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"azimuth word that is no number", {"--azimuth", "0", "ten"},
         "Invalid value \"ten\" of option --azimuth: a decimal number within the float range "
         "is expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Arguments arguments = c.arguments;
        // Each case runs twice, first with no cycle file and then with an existing one, as a
        // refusal must neither create the file nor touch its content.
        UtilityRun run = createPath(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(fileExists(dir.file("cycle.par")));

        writeFile(dir.file("cycle.par"), "0  0  1 NULL\n");
        run = createPath(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readFile(dir.file("cycle.par")), "0  0  1 NULL\n");
    }
}

TEST(CreatePath, AnOutputThatCannotBeOpenedFailsTheRun)
{
    ScratchDir dir;
    // The helper is bypassed because it always names a file inside the directory, while here the
    // directory itself is the output.
    const UtilityRun run =
        runUtility({"--op", "createpath", "--out", dir.path(), "--length", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Cannot open cycle file " + dir.path() + ": it is a directory\n");
}

// A write that fails part way (the file may not grow past 200 bytes) takes
// back what the run had appended: the file keeps its earlier lines only.
TEST(CreatePath, AWriteThatFailsPartWayTakesTheRunBack)
{
    ScratchDir dir;
    // This line is 13 bytes. The default path adds 101 lines of the same length, 1313 bytes, so
    // the 200-byte limit is met after some of the output would already fit.
    writeFile(dir.file("cycle.par"), "0  0  1 NULL\n");
    // The message is checked inside the callback, since only a wait status comes back to the test.
    const int status = quarno_test::runUnderFileSizeLimit(200, [&] {
        const UtilityRun run = createPath(dir, {});
        return run.status == 1 &&
               run.err == "Cannot write cycle file " + dir.file("cycle.par") +
                              ": File too large\n";
    });
    // A process ended by a signal also fails here, because the exit code counts only after a
    // normal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir.file("cycle.par")), "0  0  1 NULL\n");
}
