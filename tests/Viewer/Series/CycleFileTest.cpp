/*
 * Checks how a cycle file becomes the frames of an image series, and how many images a run then
 * counts. The helper readCycle writes a text to a scratch file, sets the options that choose
 * between camera path, slice positions and slice planes, and returns everything the read produced.
 * The read changes the options as well as filling the frames: it sets the flags for the camera
 * parts in use and can switch the series off. Messages are compared as one whole text, so their
 * number and order count too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Series/CycleFile.h"
#include "Options/OptionsSetter.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::CycleFrames;
using quarno::OptionsSetter;
using quarno::QuarnoServerOptions;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

constexpr float kNoAngle = OptionsSetter::INVALID_READ;
constexpr double kNoCam = OptionsSetter::INVALID_CAM;

// Holds the options as they stand after the read, since the read reports part of its result there.
struct CycleOutcome {
    bool readable = false;
    QuarnoServerOptions options;
    CycleFrames entries;
    std::string errors;
};

// slice: "none" for a camera path, "positions" or "planes" for a series.
CycleOutcome readCycle(const std::string& content, const std::string& series = "none")
{
    ScratchDir dir;
    CycleOutcome outcome;
    outcome.options.cycle = true;
    // The name holds a blank, so the file is found only if the path is used whole.
    outcome.options.cycleFile = dir.file("cycle file.txt");
    // For a camera path, slice keeps its start value "none". With slice set, orthoSlice decides:
    // true reads one position per line, false reads planes.
    if (series != "none") {
        outcome.options.slice = "yes";
        outcome.options.orthoSlice = series == "positions";
    }
    writeFile(outcome.options.cycleFile, content);
    std::ostringstream errors;
    outcome.readable = quarno::readCycleEntries(outcome.options, outcome.entries, errors);
    outcome.errors = errors.str();
    return outcome;
}

const std::string kBadLine = "Invalid line for cycle file , ignored\n";
const std::string kBadType = "Invalid file type for cycle, ignored\n";
const std::string kNoValues = "Invalid values in cycle file.\n";

// Each row: the file, then per accepted line the ten values azimuth,
// elevation, zoom, position, focal point, roll (kNoCam where a list of the
// layout holds a not-given marker; lists the layout does not fill are empty).
TEST(CycleFile, CameraPathLayouts)
{
    struct Case {
        const char* name;
        std::string content;
        std::string errors;
        // Expected flags, which also tell the checks below which optional values each row of lines
        // contains.
        bool position, focal, roll;
        std::vector<std::vector<double>> lines;
    };
    // The number of values on the first line picks the layout: 3 is azimuth, elevation and zoom; 4
    // adds a roll; 7 adds focal point and roll; 8 is zoom, position, focal point and roll with
    // both angles 0; 10 has everything. NULL is accepted for position, focal point and roll, but
    // refuses the line when it stands for an angle or the zoom. In "1 x 1 5" the x reads as 0 and
    // ends the line, so the zoom is missing and the line is refused; in "3 4 1 abc" only the roll
    // is affected, and it becomes 0.
    const std::vector<Case> cases = {
        {"three values", "30 45 1.5\n10 20 2\n", "", false, false, false,
         {{30, 45, 1.5}, {10, 20, 2}}},
        {"four values, NULL roll and missing roll", "10 20 1 5\n10 20 1 NULL\n10 20 1\n", "",
         false, false, true, {{10, 20, 1, 5}, {10, 20, 1, kNoCam}, {10, 20, 1, kNoCam}}},
        {"seven values", "30 45 1 NULL NULL NULL 90\n", "", false, true, true,
         {{30, 45, 1, kNoCam, kNoCam, kNoCam, 90}}},
        {"eight values take no angles", "2 NULL NULL NULL 0 0 0 15\nNULL 1 2 3 4 5 6 7\n",
         kBadLine, true, true, true, {{0, 0, 2, kNoCam, kNoCam, kNoCam, 0, 0, 0, 15}}},
        {"ten values", "1 2 3 4 5 6 7 8 9 10\n", "", true, true, true,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
        {"a required NULL refuses the line", "1 2 3\nNULL 2 3\n1 NULL 3\n1 2 NULL\n",
         kBadLine + kBadLine + kBadLine, false, false, false, {{1, 2, 3}}},
        {"-1e8 counts as not given", "1 2 3\n1 2 -1e8\n", kBadLine, false, false, false,
         {{1, 2, 3}}},
        {"a word that is no number reads as 0 and stops the line",
         "1 2 1 5\n1 x 1 5\n3 4 1 abc\n", kBadLine, false, false, true,
         {{1, 2, 1, 5}, {3, 4, 1, 0}}},
        {"later lines keep the first line's layout", "1 2 3\n4 5 6 7 8\n", "", false, false,
         false, {{1, 2, 3}, {4, 5, 6}}},
        {"CR LF and trailing blanks", "1 2 3 \r\n4 5 6\r\n", "", false, false, false,
         {{1, 2, 3}, {4, 5, 6}}},
        {"an empty line inside the file", "1 2 3\n\n4 5 6\n", kBadLine, false, false, false,
         {{1, 2, 3}, {4, 5, 6}}},
        {"a last line without its line feed", "1 2 3\n4 5 6", "", false, false, false,
         {{1, 2, 3}, {4, 5, 6}}},
        {"every line refused", "NULL 1 1\n", kBadLine + kNoValues, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CycleOutcome outcome = readCycle(c.content);
        EXPECT_TRUE(outcome.readable);
        EXPECT_EQ(outcome.errors, c.errors);
        // The flags follow the layout, not the values: seven values with a focal point of three
        // NULLs still set the focal point flag.
        EXPECT_EQ(outcome.options.camPosSet, c.position);
        EXPECT_EQ(outcome.options.camFocalPointSet, c.focal);
        EXPECT_EQ(outcome.options.camRollSet, c.roll);
        const CycleFrames& e = outcome.entries;
        // The lists run in parallel, index k being the same accepted line in each. The sizes are
        // checked with ASSERT because the loop below indexes by the expected number of lines.
        ASSERT_EQ(e.azimuths.size(), c.lines.size());
        ASSERT_EQ(e.elevations.size(), c.lines.size());
        ASSERT_EQ(e.zooms.size(), c.lines.size());
        ASSERT_EQ(e.posX.size(), c.position ? c.lines.size() : 0);
        ASSERT_EQ(e.focalZ.size(), c.focal ? c.lines.size() : 0);
        ASSERT_EQ(e.rolls.size(), c.roll ? c.lines.size() : 0);
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            SCOPED_TRACE(k);
            const std::vector<double>& line = c.lines[k];
            // Angles and zoom are compared as floats, so the expected doubles are narrowed first;
            // the camera values below are compared as doubles.
            EXPECT_EQ(e.azimuths[k], static_cast<float>(line[0]));
            EXPECT_EQ(e.elevations[k], static_cast<float>(line[1]));
            EXPECT_EQ(e.zooms[k], static_cast<float>(line[2]));
            // Walks over the optional values present in this row: the roll is at index 3 when it
            // stands alone, at 6 after a focal point and at 9 after position and focal point.
            // gtest evaluates each argument once, so the increments inside the macros are sound.
            std::size_t next = 3;
            if (c.position) {
                EXPECT_EQ(e.posX[k], line[next++]);
                EXPECT_EQ(e.posY[k], line[next++]);
                EXPECT_EQ(e.posZ[k], line[next++]);
            }
            if (c.focal) {
                EXPECT_EQ(e.focalX[k], line[next++]);
                EXPECT_EQ(e.focalY[k], line[next++]);
                EXPECT_EQ(e.focalZ[k], line[next++]);
            }
            if (c.roll) {
                EXPECT_EQ(e.rolls[k], line[next++]);
            }
        }
        // Refused lines do not switch the series off, even when none is left; only a first line
        // without a layout does, as the next test shows.
        EXPECT_TRUE(outcome.options.cycle);
    }
}

// Five, six, nine or no values match no layout. The read then stops at the first line, so the good
// "1 2 3" after it is not used, and one message is written. The file still counts as readable; the
// caller learns of the end from cycle being false.
TEST(CycleFile, FirstLineWithoutLayoutEndsTheSeries)
{
    for (const std::string content : {"1 2 3 4 5\n1 2 3\n", "1 2 3 4 5 6\n",
                                      "1 2 3 4 5 6 7 8 9\n", "", "\n1 2 3\n"}) {
        SCOPED_TRACE(content);
        const CycleOutcome outcome = readCycle(content);
        EXPECT_TRUE(outcome.readable);
        EXPECT_EQ(outcome.errors, kBadType);
        EXPECT_FALSE(outcome.options.cycle);
        EXPECT_TRUE(outcome.entries.azimuths.empty());
        EXPECT_FALSE(outcome.options.camRollSet);
    }
}

TEST(CycleFile, SlicePositions)
{
    struct Case {
        std::string content;
        std::vector<int> positions;
        std::string errors;
    };
    // A position equal to the one just before it is dropped, but may return later: 3, 3, 5, 3
    // gives 3, 5, 3. Negative positions and empty lines are left out without a message. Each line
    // is read as a leading int, so "12.5 extra words" gives 12 and "abc" gives 0. Only a file that
    // yields no position at all is reported.
    const std::vector<Case> cases = {
        {"3\n3\n5\n3\n-2\n", {3, 5, 3}, ""},
        {"12.5 extra words\n\n0\n", {12, 0}, ""},
        {"abc\n4\n", {0, 4}, ""},
        {"-1\n-7\n", {}, kNoValues},
        {"", {}, kNoValues},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const CycleOutcome outcome = readCycle(c.content, "positions");
        EXPECT_TRUE(outcome.readable);
        EXPECT_EQ(outcome.entries.slicePositions, c.positions);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_TRUE(outcome.entries.azimuths.empty());
    }
}

TEST(CycleFile, SlicePlanes)
{
    const CycleOutcome outcome =
        readCycle("0 0 0 1 0 0\n1 2 3 4 5\n1 2 3 0 0 1 7\n", "planes");
    // Planes are kept as the text of their lines. The line with five values is dropped silently,
    // while those with six and seven stay whole, the seventh value included.
    EXPECT_EQ(outcome.entries.sliceLines,
              (std::vector<std::string>{"0 0 0 1 0 0", "1 2 3 0 0 1 7"}));
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(readCycle("1 2 3\n", "planes").errors, kNoValues);
}

TEST(CycleFile, UnreadableFileFails)
{
    QuarnoServerOptions options;
    options.cycle = true;
    options.cycleFile = "/nonexistent/cycle.txt";
    CycleFrames entries;
    std::ostringstream errors;
    // A file that cannot be opened is the one case here that returns false, and it leaves cycle
    // set, unlike a bad first line.
    EXPECT_FALSE(quarno::readCycleEntries(options, entries, errors));
    EXPECT_EQ(errors.str(), "Cannot open cycle file.\n");
    EXPECT_TRUE(options.cycle);
}

TEST(CycleFile, ImageCount)
{
    struct Case {
        const char* name;
        bool cycle;
        std::string noDefault;
        double azimuth, elevation, zoom;
        int skipFrom, skipTo;
        std::size_t entries;
        int images;
    };
    // Negative, so it has the same effect as the start of -1 in the table: no range applies and
    // all 12 entries count.
    const int unset = -100000010;
    // Without a series the result is 3, or 4 once the azimuth leaves 0 or the zoom leaves 1, and
    // noDefault "yes" makes it 0 even with an azimuth of 10. With a series the range selects the
    // entries that count, its end excluded: 2 to 5 gives 3. An end past the entries is cut, so 10
    // to 20 of 12 gives 2, and a start past them gives 0. A reversed range is ignored.
    const std::vector<Case> cases = {
        {"default camera", false, "none", 0, 0, 1, unset, unset, 0, 3},
        {"user's azimuth", false, "none", 10, 0, 1, unset, unset, 0, 4},
        {"user's zoom", false, "none", 0, 0, 2, unset, unset, 0, 4},
        {"no default views", false, "yes", 10, 0, 1, unset, unset, 0, 0},
        {"a series counts its entries", true, "yes", 0, 0, 1, unset, unset, 12, 12},
        {"skip range", true, "yes", 0, 0, 1, 2, 5, 12, 3},
        {"reversed skip range", true, "yes", 0, 0, 1, 5, 2, 12, 12},
        {"skip range past the entries is cut", true, "yes", 0, 0, 1, 10, 20, 12, 2},
        {"skip range starting past the entries", true, "yes", 0, 0, 1, 15, 20, 12, 0},
        {"negative start", true, "yes", 0, 0, 1, -1, 5, 12, 12},
        {"empty series", true, "yes", 0, 0, 1, unset, unset, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options;
        options.cycle = c.cycle;
        options.noDefault = c.noDefault;
        options.camAzimuth = c.azimuth;
        options.camElevation = c.elevation;
        options.zoom = c.zoom;
        options.cycleSkipFrom = c.skipFrom;
        options.cycleSkipTo = c.skipTo;
        // Takes the number of entries rather than the frames, so no cycle file is needed here.
        EXPECT_EQ(quarno::countImages(options, c.entries), c.images);
    }
}

} // namespace
