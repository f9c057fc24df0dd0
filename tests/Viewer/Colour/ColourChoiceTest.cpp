/*
 * Checks how a colour table name and a glyph name in QuarnoServerOptions become numbers in the
 * same record. A known table name gives its index; a different text is taken as the path of a
 * palette file, whose points land in five parallel lists with index -1, or whose faults end in a
 * warning and index 0. chooseTable runs one choice on a fresh record and keeps the warnings as
 * text; choosePalette first writes the file to be read. An unknown glyph name gives no warning
 * here and just leaves the shape as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Colour/ColourChoice.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// One finished choice: the record after the call and the text written to the error stream, which
// is empty when there was nothing to warn about.
struct ChoiceOutcome {
    QuarnoServerOptions options;
    std::string errors;
};

// The record starts from its defaults on each call, so no index or palette points carry over from
// an earlier choice.
ChoiceOutcome chooseTable(const std::string& name)
{
    ChoiceOutcome outcome;
    outcome.options.colorTable = name;
    std::ostringstream errors;
    quarno::chooseColourTable(outcome.options, errors);
    outcome.errors = errors.str();
    return outcome;
}

struct PaletteOutcome {
    ChoiceOutcome choice;
    std::string path;
};

// Writes the palette into a scratch file and chooses it; the path appears in
// the messages, so they are checked with it.
PaletteOutcome choosePalette(const ScratchDir& dir, const std::string& content)
{
    // The blank in the name checks that the path is taken whole, not split into words.
    const std::string path = dir.file("palette file.txt");
    writeFile(path, content);
    return {chooseTable(path), path};
}

TEST(ColourChoice, NamedTables)
{
    // The position in this list is the expected index, so the order matters: a name put in the
    // middle would shift those after it.
    const std::vector<std::string> names = {
        "default",      "default_step", "efield",          "glow",       "gray",
        "min_max",      "physics_contour", "pure_red",     "pure_green", "pure_blue",
        "run1",         "run2",         "sar",             "temperature", "tensteps",
        "volren_glow",  "volren_green", "volren_rgb",      "volren_twolevel", "all_yellow",
        "all_cyane",    "all_violet",   "all_white",       "all_black",  "all_red",
        "all_green",    "all_blu"};
    for (std::size_t index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(names[index]);
        const ChoiceOutcome outcome = chooseTable(names[index]);
        EXPECT_EQ(outcome.options.colorTableIndex, static_cast<int>(index));
        EXPECT_EQ(outcome.errors, "");
        EXPECT_TRUE(outcome.options.paletteIds.empty());
    }
}

TEST(ColourChoice, NoneKeepsTheIndex)
{
    QuarnoServerOptions options;
    // 5 differs from 0, the index a refused palette gets, so a reset would show.
    options.colorTableIndex = 5;
    std::ostringstream errors;
    quarno::chooseColourTable(options, errors);
    EXPECT_EQ(options.colorTableIndex, 5);
    EXPECT_EQ(errors.str(), "");
}

// A name is compared exactly; anything else is a palette path.
TEST(ColourChoice, UnknownNameIsAPalettePath)
{
    const ChoiceOutcome outcome = chooseTable("Temperature");
    EXPECT_EQ(outcome.options.colorTableIndex, 0);
    EXPECT_EQ(outcome.errors, "Warning: Invalid filename for external palette Temperature\n"
                              "Defaul palette will be used\n");
}

TEST(ColourChoice, PaletteFiles)
{
    struct Entry {
        int id;
        double r, g, b, a;
    };
    // entries lists what stays in the record even when index is 0: points accepted before the
    // faulty line are kept, so it is the index, not the lists, that tells a usable palette from a
    // refused one.
    struct Case {
        const char* name;
        std::string content;
        int index;
        std::vector<Entry> entries;
        std::string errors; // PATH stands for the file's path
    };
    // Messages are compared whole, so their wording here must change together with the code that
    // prints them.
    const std::string valueCount =
        "Warning: Invalid  external palette PATH\n"
        "Palette file must contain the same number of entry (5,4 or 3) for each line\n"
        "5 Values: IdRGBA; 4 Values RGBA; 3 Values RGB only\n"
        "5 Values: IdHSVA; 4 Values HSVA; 3 Values HSV only\n"
        "Default palette will be used\n";
    // Expected for a file with one entry or none, as a palette needs at least two.
    const std::string tooFew =
        "Warning: Invalid filename for external palette PATH\nDefaul palette will be used\n";
    // Lines of three or four values get ids counted from 0, and three values imply alpha 1. With
    // five, the first is the id, cut to an integer (7.9 becomes 7). HSV at the end of a line
    // before the first entry switches the colour model, so 0.5 1 1 becomes cyan, 0 1 1; in a
    // comment after an entry it changes nothing. A word that is no number, such as x, reads as 0.
    // Ids must rise, and the first must be above -1.
    const std::vector<Case> cases = {
        {"three values", "0 0 0\n1 0.5 0.25\n", -1,
         {{0, 0, 0, 0, 1}, {1, 1, 0.5, 0.25, 1}}, ""},
        {"four values", "RGB\n0 0 1 0.5\n1 1 1 1\n", -1,
         {{0, 0, 0, 1, 0.5}, {1, 1, 1, 1, 1}}, ""},
        {"five values with ids", "0 1 0 0 1\n10 0 1 0 0.5\n255 0 0 1 1\n", -1,
         {{0, 1, 0, 0, 1}, {10, 0, 1, 0, 0.5}, {255, 0, 0, 1, 1}}, ""},
        {"ids are read as integers", "0.9 1 0 0 1\n7.9 0 0 1 1\n", -1,
         {{0, 1, 0, 0, 1}, {7, 0, 0, 1, 1}}, ""},
        {"HSV", "HSV\n0 1 1\n0.5 1 1\n", -1, {{0, 1, 0, 0, 1}, {1, 0, 1, 1, 1}}, ""},
        {"a comment ending in HSV before the first entry", "# hue saturation value HSV\n"
                                                           "0.5 1 1\n0.5 0 0.25\n",
         -1, {{0, 0, 1, 1, 1}, {1, 0.25, 0.25, 0.25, 1}}, ""},
        {"the same comment after an entry is only a comment",
         "0.5 1 1\n# now HSV\n0.5 0 0.25\n", -1, {{0, 0.5, 1, 1, 1}, {1, 0.5, 0, 0.25, 1}}, ""},
        {"values are limited to 0..1", "-0.5 1.7 0.3 2\nx 1 1 -1\n", -1,
         {{0, 0, 1, 0.3, 1}, {1, 0, 1, 1, 0}}, ""},
        {"blank lines and lines of blanks are skipped", "\n  \n0 0 0\n\t\n1 1 1\n\n", -1,
         {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}}, ""},
        {"CR LF lines", "RGB\r\n0 0 0\r\n1 1 1\r\n", -1, {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}}, ""},
        {"RGB after the first entry is a one-word line", "0 0 0\nRGB\n1 1 1\n", 0,
         {{0, 0, 0, 0, 1}}, valueCount},
        {"a first line of two words", "0 0\n1 1\n", 0, {}, valueCount},
        {"a first line of six words", "0 0 0 0 0 0\n", 0, {}, valueCount},
        {"mixed counts", "0 0 0\n1 1 1 1\n", 0, {{0, 0, 0, 0, 1}}, valueCount},
        {"ids out of order", "0 1 0 0 1\n10 0 1 0 1\n5 0 0 1 1\n", 0,
         {{0, 1, 0, 0, 1}, {10, 0, 1, 0, 1}},
         "Warning invalid palette Id sequence is given: 55 is lower or equal to previous "
         "value 10\nDefault palette will be used\n"},
        {"a negative first id", "-1 1 0 0 1\n3 0 0 1 1\n", 0, {},
         "Warning invalid palette Id sequence is given: -1-1 is lower or equal to previous "
         "value -1\nDefault palette will be used\n"},
        // The lookup table holds a colour for every id up to the largest.
        {"the largest id makes 65536 colours", "0 1 0 0 1\n65535 0 0 1 1\n", -1,
         {{0, 1, 0, 0, 1}, {65535, 0, 0, 1, 1}}, ""},
        {"an id one past the largest", "0 1 0 0 1\n65536 0 0 1 1\n", 0, {{0, 1, 0, 0, 1}},
         "Warning: external palette PATH gives the id 65536, above 65535: default palette "
         "will be used\n"},
        {"an id that would ask for 64 GiB", "0 1 0 0 1\n2147483646 0 0 1 1\n", 0,
         {{0, 1, 0, 0, 1}},
         "Warning: external palette PATH gives the id 2147483646, above 65535: default "
         "palette will be used\n"},
        {"one entry", "1 0 0\n", 0, {{0, 1, 0, 0, 1}}, tooFew},
        {"empty file", "", 0, {}, tooFew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const PaletteOutcome outcome = choosePalette(dir, c.content);
        const QuarnoServerOptions& options = outcome.choice.options;
        EXPECT_EQ(options.colorTableIndex, c.index);
        std::string errors = c.errors;
        // The path is known only once the file is written. Each expected text holds PATH at most
        // once, so one replacement of its 4 characters is enough.
        const std::size_t at = errors.find("PATH");
        if (at != std::string::npos)
            errors.replace(at, 4, outcome.path);
        EXPECT_EQ(outcome.choice.errors, errors);
        // The five lists are indexed together below, so a wrong length has to stop the test before
        // an access past the end.
        ASSERT_EQ(options.paletteIds.size(), c.entries.size());
        ASSERT_EQ(options.paletteR.size(), c.entries.size());
        ASSERT_EQ(options.paletteG.size(), c.entries.size());
        ASSERT_EQ(options.paletteB.size(), c.entries.size());
        ASSERT_EQ(options.paletteA.size(), c.entries.size());
        for (std::size_t k = 0; k < c.entries.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(options.paletteIds[k], c.entries[k].id);
            EXPECT_DOUBLE_EQ(options.paletteR[k], c.entries[k].r);
            EXPECT_DOUBLE_EQ(options.paletteG[k], c.entries[k].g);
            EXPECT_DOUBLE_EQ(options.paletteB[k], c.entries[k].b);
            EXPECT_DOUBLE_EQ(options.paletteA[k], c.entries[k].a);
        }
    }
}

// A palette path that leads to no regular file is refused with one line,
// never read (a named pipe would keep the parse waiting).
TEST(ColourChoice, PaletteThatIsNoFile)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("pal.d").c_str(), 0700), 0);
    // Nothing writes to this pipe, so opening it for reading would block the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(dir.file("pal.pipe").c_str(), 0600), 0);
    // The target is relative to the link's own directory, so it reaches the pipe beside it. The
    // warning must name what the link leads to, not the link.
    ASSERT_EQ(symlink("pal.pipe", dir.file("pal.link").c_str()), 0);
    struct Case {
        const char* name;
        const char* kind;
    };
    // Case is spelled out because bare nested braces would give the loop no element type to
    // deduce.
    for (const Case& c : {Case{"pal.d", "a directory"}, Case{"pal.pipe", "a named pipe"},
                          Case{"pal.link", "a named pipe"}}) {
        SCOPED_TRACE(c.name);
        const ChoiceOutcome outcome = chooseTable(dir.file(c.name));
        EXPECT_EQ(outcome.options.colorTableIndex, 0);
        EXPECT_TRUE(outcome.options.paletteIds.empty());
        EXPECT_EQ(outcome.errors, "Warning: external palette " + dir.file(c.name) + " is " +
                                      c.kind + ": default palette will be used\n");
    }
}

TEST(ColourChoice, GlyphShapes)
{
    struct Case {
        const char* name;
        int shape;
    };
    const std::vector<Case> cases = {
        {"pixel", 0}, {"sphere", 1}, {"cone", 2}, {"cylinder", 3}, {"cube", 4},
        {"Cube", 9},  {"", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options;
        options.glyphs = c.name;
        // 9 is the number of no listed shape, so finding it afterwards means the call did not set
        // the field. Cube with a capital ends that way, as names are compared exactly.
        options.glyphShape = 9;
        quarno::chooseGlyphShape(options);
        EXPECT_EQ(options.glyphShape, c.shape);
    }
}

} // namespace
