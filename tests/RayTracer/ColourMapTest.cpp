// Colour maps: interpolation and extrapolation, sorting, lookups that fail,
// palette files, the maps of a run's particle types and the colour bars.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"
#include "scene/kaleiroutils.h"

using namespace quarno;
using namespace kaleiro_test;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// Builds position-to-colour maps in memory, from palette files and from a viewer's table, and
// compares lookups, printed text and painted pixels with values worked out by hand. A map is
// filled with addVal and sorted before it is read: getVal_const insists on an earlier sort, while
// getVal does it itself. Failures are checked by message and unit name through expectFailure. The
// tests share no state, since each makes its own maps, parameters, images and scratch directory.
const char kMapUnit[] = "kaleiro/anything_map";
const char kUtilsUnit[] = "kaleiro/kaleiroutils";

// The tolerance is absolute and applies to each channel on its own; a tolerance of 0 demands exact
// equality.
void expectColour(const COLOUR& c, float r, float g, float b, float tol = 1e-6f)
{
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
}

// Red, green, blue at 0, 0.5, 1.
COLOURMAP rgbMap()
{
    COLOURMAP map;
    map.addVal(0.0, COLOUR(1, 0, 0));
    map.addVal(0.5, COLOUR(0, 1, 0));
    map.addVal(1.0, COLOUR(0, 0, 1));
    // Needed although the entries went in ascending: getVal_const goes by the sorted flag, which
    // addVal leaves unset.
    map.sortMap();
    return map;
}

} // namespace

TEST(ColourMap, InterpolationAndExtrapolation)
{
    const COLOURMAP map = rgbMap();
    // Outside the positions the nearest segment is extended without clamping, so channels may
    // leave 0 to 1. At -0.1 the fraction is -0.1 / 0.5 = -0.2, which gives red 1 + 0.2 = 1.2 and
    // green -0.2.
    struct Case {
        double x;
        float r, g, b;
    } cases[] = {
        {0.0, 1, 0, 0},
        {0.25, 0.5f, 0.5f, 0},
        {0.5, 0, 1, 0}, // an inner position gives its own colour exactly
        {0.75, 0, 0.5f, 0.5f},
        {1.0, 0, 0, 1},
        {1.2, 0, -0.4f, 1.4f}, // entry 1 + 1.4 (entry 2 - entry 1)
        {-0.1, 1.2f, -0.2f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        expectColour(map.getVal_const(c.x), c.r, c.g, c.b);
    }
    // Repeats the middle entry without a tolerance, because the loop would accept an error of
    // 1e-6.
    EXPECT_EQ(map.getVal_const(0.5).g, 1.f);
}

TEST(ColourMap, EntriesAddedInAnyOrderAreSortedWithTheirColours)
{
    COLOURMAP map;
    // Descending order exposes a sort that moves the positions but not the colours: position 0
    // would then still be blue.
    map.addVal(1.0, COLOUR(0, 0, 1));
    map.addVal(0.5, COLOUR(0, 1, 0));
    map.addVal(0.0, COLOUR(1, 0, 0));
    EXPECT_FALSE(map.isSorted());
    expectFailure([&] { map.getVal_const(0.25); }, "map must be sorted", kMapUnit);
    // getVal sorts first.
    expectColour(map.getVal(0.25), 0.5f, 0.5f, 0);
    EXPECT_TRUE(map.isSorted());
    EXPECT_EQ(map.positions(), (std::vector<double>{0, 0.5, 1}));
    expectColour(map.values()[2], 0, 0, 1);
    // An entry added after the sort clears the flag again.
    map.addVal(2.0, COLOUR(1, 1, 1));
    // The new position 2.0 is the largest, so the entries are still in ascending order, yet the
    // lookup is refused: the flag decides, not the actual order.
    expectFailure([&] { map.getVal_const(0.25); }, "map must be sorted", kMapUnit);
}

TEST(ColourMap, EmptyOneEntryAndEqualPositions)
{
    COLOURMAP empty;
    // Neither lookup has a colour to return here, and an empty map that was never sorted must
    // report its emptiness rather than the missing sort.
    expectFailure([&] { empty.getVal(0.3); }, "trying to access an empty map", kMapUnit);
    expectFailure([&] { empty.getVal_const(0.3); }, "trying to access an empty map", kMapUnit);

    COLOURMAP one;
    one.addVal(0.7, COLOUR(0.1f, 0.2f, 0.3f));
    // Even a single entry, which cannot be out of order, has to be sorted before a const lookup.
    expectFailure([&] { one.getVal_const(0.3); }, "map must be sorted", kMapUnit);
    // With one entry there is no slope to extend, so its colour holds unchanged at any distance,
    // hence the tolerance of 0.
    for (double x : {-5.0, 0.7, 42.0})
        expectColour(one.getVal(x), 0.1f, 0.2f, 0.3f, 0);

    // Two entries at the same position: no division by zero, the lower
    // end's colour holds there.
    COLOURMAP twin;
    twin.addVal(0, COLOUR(0, 0, 0));
    twin.addVal(0.5, COLOUR(1, 0, 0));
    twin.addVal(0.5, COLOUR(1, 0, 0));
    twin.addVal(1, COLOUR(0, 0, 1));
    twin.sortMap();
    // 0.25 and 0.75 lie in the segments on either side of the doubled position, and 0.5 hits it
    // directly.
    for (double x : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(x);
        const COLOUR c = twin.getVal_const(x);
        EXPECT_FALSE(std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b));
    }
    expectColour(twin.getVal_const(0.5), 1, 0, 0);

    const std::vector<double> single = {1.0};
    tsize idx;
    double frac;
    // The helper needs two positions to form a segment. idx and frac are outputs, left unset
    // because the call is expected to fail.
    expectFailure([&] { interpol_helper(single.begin(), single.end(), 0.5, idx, frac); },
                  "sequence too small for interpolation", kMapUnit);
}

TEST(PaletteFile, ReadsEntriesAtEvenPositions)
{
    ScratchDir dir;
    // A palette is two words, a count n and n colour triples, split by any white space; text after
    // the last triple is not read. Channels are divided by 255, so 51 gives 0.2. Entry k sits at k
    // / (n - 1), so three entries give 0, 0.5 and 1, and a lone entry sits at 0, where that
    // formula would divide by zero.
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> positions;
        std::vector<float> red;
    } cases[] = {
        {"three on one line", "palette name 3 255 0 0 0 255 0 0 0 255", {0, 0.5, 1}, {1, 0, 0}},
        {"line breaks mean nothing", "a\nb\n2\n51\n0 0\n255 255 255\nignored", {0, 1}, {0.2f, 1}},
        {"one entry", "x y 1 128 64 32", {0}, {128.f / 255.f}},
        {"no entry", "x y 0", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path with a blank is one name.
        const std::string path = dir.file("my palette.pal");
        writeFile(path, c.text);
        COLOURMAP map;
        const Streams s = captureStreams([&] { read_palette_file(path, 4, map); });
        EXPECT_EQ(s.out, " loading " + std::to_string(c.positions.size()) +
                             " entries of color table of ptype 4\n");
        EXPECT_EQ(map.positions(), c.positions);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected length.
        ASSERT_EQ(map.values().size(), c.red.size());
        for (std::size_t k = 0; k < c.red.size(); ++k)
            EXPECT_EQ(map.values()[k].r, c.red[k]);
    }
}

TEST(PaletteFile, UnreadableFilesAreRefused)
{
    ScratchDir dir;
    const std::string path = dir.file("p.pal");
    // Has to run before the loop, which creates a file at this very path; until then there is
    // nothing to open.
    expectFailure(
        [&] {
            COLOURMAP map;
            read_palette_file(path, 0, map);
        },
        "could not open palette file  <" + path + ">", kUtilsUnit);
    // In order: eight of nine channel values, a word among the numbers, no count, a negative count
    // and a count that is not a number.
    for (const std::string& text :
         {std::string("a b 3 255 0 0 0 255 0 0 0"), std::string("a b 2 1 2 3 4 five 6"),
          std::string("a b"), std::string("a b -1"), std::string("a b many 1 2 3")}) {
        SCOPED_TRACE(text);
        writeFile(path, text);
        expectFailure(
            [&] {
                COLOURMAP map;
                read_palette_file(path, 0, map);
            },
            "could not read palette file  <" + path + ">", kUtilsUnit);
    }
}

TEST(GetColourmaps, PaletteFilesViewerTableAndColourVectors)
{
    ScratchDir dir;
    const std::string pal = dir.file("three.pal");
    writeFile(pal, "palette p 3 255 0 0 0 255 0 0 0 255");
    paramfile params;
    // Each type takes a different road: type 0 reads a file, type 1 is a colour vector and needs
    // no map, and type 2 has no palette key and falls back to the viewer's table.
    params.setParam("ptypes", 3);
    params.setParam("palette0", pal);
    params.setParam("color_is_vector1", true);
    int asked = 0;
    const ViewerColourTable viewer = [&] {
        ++asked;
        // One list per channel, red, green and blue, so this runs from blue at 0 to yellow at 1
        // and is 0.5 in every channel halfway.
        return ColourTableEntries{{0, 1}, {0, 1}, {1, 0}};
    };
    std::vector<COLOURMAP> maps(7); // replaced by one per type
    const Streams s = captureStreams([&] { get_colourmaps(params, maps, viewer); });
    EXPECT_EQ(s.out, "building color maps (3)...\n"
                     "paletteFile:" + pal + "\n"
                     " loading 3 entries of color table of ptype 0\n"
                     " color of ptype 1 is vector, so no colormap to load ...\n"
                     "paletteFile:none\n");
    ASSERT_EQ(maps.size(), 3u);
    // This includes type 1's empty map, so a caller can tell it by its size but not by the flag.
    for (const COLOURMAP& m : maps)
        EXPECT_TRUE(m.isSorted());
    expectColour(maps[0].getVal_const(0.25), 0.5f, 0.5f, 0);
    EXPECT_EQ(maps[1].size(), 0u);
    // The viewer is asked for type 2 alone, not once per type.
    EXPECT_EQ(asked, 1);
    expectColour(maps[2].getVal_const(0.5), 0.5f, 0.5f, 0.5f);
    // The default is stored in the parameter set.
    EXPECT_EQ(params.find<std::string>("palette2"), "none");
}

TEST(GetColourmaps, StandAloneFormNeedsEveryPaletteKey)
{
    paramfile params;
    std::vector<COLOURMAP> maps;
    // ptypes is unset as well, yet the failure names palette0, so a missing count defaults to at
    // least one type. Without a viewer there is no "none" to fall back on.
    expectFailure([&] { get_colourmaps(params, maps); }, "Cannot find the key 'palette0'.",
                  "cxxsupport/paramfile");
    params.setParam("ptypes", -2);
    // palette0 is still missing, so the count must be rejected before any palette key is looked
    // up.
    expectFailure([&] { get_colourmaps(params, maps); }, "ptypes must not be negative (-2)",
                  kUtilsUnit);
}

TEST(GetColourmaps, ViewerTableOfOneEntryAndUnevenLists)
{
    paramfile params;
    std::vector<COLOURMAP> maps;
    captureStreams([&] {
        get_colourmaps(params, maps, [] { return ColourTableEntries{{0.5}, {0.25}, {1}}; });
    });
    expectColour(maps[0].getVal_const(0.9), 0.5f, 0.25f, 1);
    // The first call has stored "none" for palette0, and the viewer must still be consulted when
    // that value is found rather than defaulted.
    expectFailure(
        [&] {
            get_colourmaps(params, maps, [] { return ColourTableEntries{{0.5, 1}, {0.25}, {1}}; });
        },
        "the viewer's colour table lists differ in length", kUtilsUnit);
}

namespace {

std::vector<COLOURMAP> barMaps()
{
    // Map 0 stays empty, which is harmless only while type 0 draws no bar. The channels of map 1
    // rise at different rates, so swapped channels would show. Neither map is sorted here.
    std::vector<COLOURMAP> maps(2);
    maps[1].addVal(0, COLOUR(0, 0, 0));
    maps[1].addVal(1, COLOUR(1, 2, 3));
    return maps;
}

} // namespace

// Type 0 is a colour vector, so the only bar is type 1's, in the bottom ten
// rows; every other pixel keeps its rendered value.
TEST(AddColorbar, BarRows)
{
    paramfile params;
    params.setParam("ptypes", 2);
    params.setParam("color_is_vector0", true);
    std::vector<COLOURMAP> maps = barMaps();
    arr2<COLOUR> pic = staleImage(40, 25);
    const Streams s = captureStreams([&] { add_colorbar(params, pic, maps); });
    EXPECT_EQ(s.out, " adding no color bar for type 0 as it is color vector ...\n"
                     " adding color bar for type 1 ...\n");
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 25; ++y) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Column x shows the map at x / 40, so the last column gets 39 / 40 = 0.975 and the
            // end position 1 is not reached.
            if (y >= 15)
                expectColour(pic[x][y], x / 40.f, 2 * x / 40.f, 3 * x / 40.f);
            else
                expectColour(pic[x][y], 7, 7, 7, 0);
        }
}

TEST(AddColorbar, SecondBarAboveTheFirstAndClippedAtTheTop)
{
    paramfile params;
    params.setParam("ptypes", 2);
    std::vector<COLOURMAP> maps = barMaps();
    maps[0].addVal(0, COLOUR(0.5f, 0.5f, 0.5f));
    {
        arr2<COLOUR> pic = staleImage(8, 30);
        captureStreams([&] { add_colorbar(params, pic, maps); });
        for (int y = 0; y < 30; ++y) {
            SCOPED_TRACE(y);
            // Type 0 fills rows 20 to 29 and type 1 rows 10 to 19, where column 5 of 8 has blue 3
            // * 5 / 8 = 1.875. The rows above keep the stale 7.
            const float expected = y >= 20 ? 0.5f : (y >= 10 ? 3 * 5 / 8.f : 7.f);
            EXPECT_FLOAT_EQ(pic[5][y].b, expected);
        }
    }
    {
        // Six rows: the first bar fills them all, the second has no room.
        arr2<COLOUR> pic = staleImage(8, 6);
        captureStreams([&] { add_colorbar(params, pic, maps); });
        for (int y = 0; y < 6; ++y)
            EXPECT_FLOAT_EQ(pic[3][y].r, 0.5f);
    }
    {
        params.setParam("ptypes", 3);
        // Forty rows leave room for three bars of ten, so the failure comes from having two maps
        // for three types, not from the height.
        arr2<COLOUR> pic(8, 40);
        expectFailure([&] { add_colorbar(params, pic, maps); }, "no colour map for particle type 2",
                      kUtilsUnit);
    }
}

TEST(AddColorbar, EmptyMapFails)
{
    paramfile params;
    std::vector<COLOURMAP> maps(1);
    arr2<COLOUR> pic(8, 40);
    // Type 0 is not marked as a colour vector here, so its empty map is really looked up instead
    // of being skipped.
    expectFailure([&] { add_colorbar(params, pic, maps); }, "trying to access an empty map",
                  kMapUnit);
}
