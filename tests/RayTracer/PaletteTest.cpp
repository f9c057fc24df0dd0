// Predefined palettes, and the small parts of the image writers: the chunk
// maker, the binary stream and the byte-order probe.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "KaleiroTestSupport.h"
#include "support/bstream.h"
#include "support/chunk_maker.h"
#include "support/palette.h"

using namespace quarno;

TEST(PaletteTest, PredefinedControlPoints)
{
    // positions and colours run in parallel: entry k of one belongs to entry k of the other.
    const struct {
        int num;
        std::vector<float> positions;
        std::vector<std::vector<float>> colours;
    } cases[] = {
        {0, {0, 1}, {{0, 0, 0}, {1, 1, 1}}},
        {1, {0, 0.4f, 0.75f, 1}, {{0, 0, 0}, {0, 0, 0.5f}, {0, 0.6f, 1}, {1, 1, 1}}},
        {4,
         {0, 0.15f, 0.4f, 0.7f, 0.9f, 1},
         {{0, 0, 0.5f}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0.33f, 0}, {0.5f, 0, 0}}},
    };
    Palette palette;
    // A point added beforehand must be gone after setPredefined, which replaces the points and
    // does not append to them.
    palette.add(0.5f, Colour(1, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.num);
        palette.setPredefined(c.num);
        EXPECT_EQ(palette.positions, c.positions);
        ASSERT_EQ(palette.colours.size(), c.colours.size());
        for (std::size_t k = 0; k < c.colours.size(); ++k)
            EXPECT_EQ((std::vector<float>{palette.colours[k].r, palette.colours[k].g,
                                          palette.colours[k].b}),
                      c.colours[k]);
    }
    for (int num : {2, 3, -1, 5}) {
        SCOPED_TRACE(num);
        // Loads a valid palette first, so that the empty lists below are the work of the failing
        // call: an unknown number clears the old points before it is refused.
        palette.setPredefined(1);
        kaleiro_test::expectFailure([&] { palette.setPredefined(num); },
                                    "Palette #" + std::to_string(num) + " not yet supported.",
                                    "cxxsupport/ls_image");
        EXPECT_TRUE(palette.positions.empty());
        EXPECT_TRUE(palette.colours.empty());
    }
    // Points are kept in the order added, unsorted and unchecked.
    palette.add(2.f, Colour(0, 0, 0));
    palette.add(-1.f, Colour(0, 0, 0));
    EXPECT_EQ(palette.positions, (std::vector<float>{2.f, -1.f}));
}

// The chunks follow each other without gaps, and only the last may be shorter: 300 in chunks of
// 128 gives 128, 128 and 44. A total of 0 gives no chunk at all.
TEST(ChunkMaker, ConsecutiveChunks)
{
    const struct {
        unsigned long total, chunk;
        std::vector<std::pair<unsigned long, unsigned long>> chunks;
    } cases[] = {
        {256, 128, {{0, 128}, {128, 128}}},
        {1, 128, {{0, 1}}},
        {300, 128, {{0, 128}, {128, 128}, {256, 44}}},
        {0, 128, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        chunkMaker maker(c.total, c.chunk);
        std::vector<std::pair<unsigned long, unsigned long>> got;
        unsigned long start = 99, size = 99;
        while (maker.getNext(start, size))
            got.push_back({start, size});
        EXPECT_EQ(got, c.chunks);
        // Once exhausted, the maker keeps returning false and leaves start and size alone, so a
        // caller can still use the values of the last chunk.
        const unsigned long lastStart = start, lastSize = size;
        EXPECT_FALSE(maker.getNext(start, size));
        EXPECT_EQ(start, lastStart);
        EXPECT_EQ(size, lastSize);
    }
}

TEST(Bostream, BytesUnchangedWiderElementsSwappedOnRequest)
{
    std::ostringstream plain, swapped;
    const unsigned char bytes[3] = {1, 2, 3};
    // put returns the stream, so further output can be chained. The bostream objects are
    // temporaries; the bytes end up in the string stream they wrap.
    bostream(plain, false).put(bytes, 3) << char('x');
    EXPECT_EQ(plain.str(), std::string("\x01\x02\x03x", 4));
    bostream(swapped, true).put(bytes, 3);
    const std::uint32_t word = 0x01020304;
    bostream(swapped, true) << word;
    // Reversing the bytes in memory gives the right expectation on any host. On a little-endian
    // one the word lies as 04 03 02 01 and is written as 01 02 03 04.
    std::uint32_t expected = word;
    unsigned char* e = reinterpret_cast<unsigned char*>(&expected);
    std::swap(e[0], e[3]);
    std::swap(e[1], e[2]);
    EXPECT_EQ(swapped.str(), std::string("\x01\x02\x03", 3) +
                                 std::string(reinterpret_cast<const char*>(&expected), 4));
}

TEST(EndianTest, MatchesTheHost)
{
    // The probe works at run time; the compiler's own macros serve as the reference.
    EXPECT_EQ(bool(EndianTest__()), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}
