// The GPU pass's tiling policy and chunk budget, with device properties the
// test chooses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KaleiroTestSupport.h"
#include "cuda/cu_policy.h"
#include "cuda/cu_records.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

const char kUnit[] = "cuda/cu_policy";
const std::uint64_t kGiB = 1073741824;

// The last two limits are 1024 threads and 49152 bytes of shared memory per block. The default
// gridX is the largest int, so the launch grid hardly binds unless a test passes a smaller one.
DeviceLimits device(std::uint64_t memory, int gridX = 2147483647)
{
    return DeviceLimits{gridX, memory, 1024, 49152};
}

struct Tiles {
    int sidex, sidey, width, nx, ny;
};

Tiles tilesOf(const CuPolicy& p)
{
    Tiles t;
    p.GetTileInfo(&t.sidex, &t.sidey, &t.width, &t.nx, &t.ny);
    return t;
}

} // namespace

// 800 / 12 = 66.7 rounds up to 67 tiles each way. The image takes 800 * 800 * 12 bytes, the tile
// buffer (12 + 2 * 8)^2 = 784 pixels of 12 bytes, and a block (2 * 8)^2 = 256 threads.
TEST(CuPolicy, DefaultsAt800By800)
{
    paramfile params;
    const CuPolicy p(800, 800, params, device(kGiB));
    const Tiles t = tilesOf(p);
    EXPECT_EQ(t.sidex, 12);
    EXPECT_EQ(t.sidey, 12);
    EXPECT_EQ(t.width, 8);
    EXPECT_EQ(t.nx, 67);
    EXPECT_EQ(t.ny, 67);
    EXPECT_EQ(p.GetNumTiles(), 4489);
    EXPECT_EQ(p.GetImageSize(), 7680000u);
    EXPECT_EQ(p.GetBlockSize(), 512);
    EXPECT_EQ(p.GetTileThreads(), 256);
    EXPECT_EQ(p.GetTileBufferBytes(), 9408u);
    // The defaults are stored, as every lookup with a default does.
    EXPECT_EQ(params.find<int>("tile_y-side"), 12);
}

// 100 / 7 = 14.3 gives 15 columns and 101 / 20 = 5.05 gives 6 rows, while 804 / 12 = 67 adds none.
// A null side leaves its key unset, so tile_y-side takes the x side's value, 10 in the second
// case.
TEST(CuPolicy, TileCountsRoundUpAndTheYSideFollowsTheXSide)
{
    struct Case {
        int xres, yres;
        const char* sidex;
        const char* sidey;
        int nx, ny, sy;
    } cases[] = {
        {804, 805, nullptr, nullptr, 67, 68, 12},
        {100, 100, "10", nullptr, 10, 10, 10},
        {100, 101, "7", "20", 15, 6, 20},
        {1, 1, "12", nullptr, 1, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xres) + " x " + std::to_string(c.yres));
        paramfile params;
        if (c.sidex)
            params.setParamString("tile_x-side", c.sidex);
        if (c.sidey)
            params.setParamString("tile_y-side", c.sidey);
        const Tiles t = tilesOf(CuPolicy(c.xres, c.yres, params, device(kGiB)));
        EXPECT_EQ(t.nx, c.nx);
        EXPECT_EQ(t.ny, c.ny);
        EXPECT_EQ(t.sidey, c.sy);
    }
}

// The divisor is the particle record plus 8 bytes, times the factor: 1022014392 / 132 = 7742533.
// At factor 1 the quotient 23227599.8 lies where floats are 2 apart and becomes 23227600. The sum
// is signed, so images that outgrow the memory give a negative count, here -1106710, and a caller
// must expect that.
TEST(CuPolicy, ChunkBudget)
{
    struct Case {
        const char* name;
        int xres, yres;
        std::uint64_t memory;
        int gridX;
        float factor;
        int64 expected;
    } cases[] = {
        // (1073741824 - 8 * 4489 - 4 * 7680000 - 20971520) / ((36 + 8) * 3)
        {"1 GiB at the defaults", 800, 800, kGiB, 2147483647, 3.0f, 7742533},
        // The same memory at factor 1: 1022014392 / 44, rounded in float.
        {"factor 1", 800, 800, kGiB, 2147483647, 1.0f, 23227600},
        {"one launch grid at most", 800, 800, 64 * kGiB, 65535, 3.0f, int64(65535) * 512},
        // 2000 x 2000: four images of 48000000 bytes outgrow 64 MiB.
        {"images larger than the memory", 2000, 2000, 64 * 1048576, 65535, 3.0f,
         (int64(67108864) - 8 * 167 * 167 - 4 * 48000000 - 20971520) / 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params;
        const CuPolicy p(c.xres, c.yres, params, device(c.memory, c.gridX));
        const int64 count =
            cu_get_chunk_particle_count(p, sizeof(cu_particle_sim), p.GetNumTiles(), c.factor);
        EXPECT_EQ(count, c.expected);
    }
}

TEST(CuPolicy, ChunkBudgetOfATinyFactorStaysOneGrid)
{
    paramfile params;
    const CuPolicy p(800, 800, params, device(std::uint64_t(1) << 62, 65535));
    // 2^62 bytes over 44 * 1e-30 is about 1e47, past the range of both float and int64, so the
    // grid limit has to apply before the conversion to an integer.
    EXPECT_EQ(cu_get_chunk_particle_count(p, 36, p.GetNumTiles(), 1e-30f), int64(65535) * 512);
    expectFailure([&] { cu_get_chunk_particle_count(p, 36, p.GetNumTiles(), 0.0f); },
                  "particle_mem_factor must be above 0 (0)", kUnit);
}

// Blocks are the count over 512, rounded up, so 513 needs 2 and 0 needs none. Past the grid limit
// of 1000 the call prints a message yet still fills in the 1001 blocks.
TEST(CuPolicy, LaunchShapes)
{
    paramfile params;
    const CuPolicy p(800, 800, params, device(kGiB, 1000));
    struct Case {
        int64 n;
        unsigned blocks;
        bool reported;
    } cases[] = {{0, 0, false}, {1, 1, false}, {512, 1, false}, {513, 2, false},
                 {512000, 1000, false}, {512001, 1001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        LaunchDims grid, block;
        const Streams s = captureStreams([&] { p.GetDimsBlockGrid(c.n, &grid, &block); });
        EXPECT_EQ(grid.x, c.blocks);
        EXPECT_EQ(grid.y, 1u);
        EXPECT_EQ(block.x, 512u);
        EXPECT_EQ(s.out, c.reported ? "Error: dim grid = 1001too large!\n" : "");
    }
}

// 65536 * 32768 is 2^31, one more than the largest 32-bit int. A border of 17 needs (2 * 17)^2 =
// 1156 threads. With side 20 the y side follows, and 36 * 36 pixels take 15552 bytes; these alone
// would fit in 16384, but the full 18368 do not.
TEST(CuPolicy, RefusesSettingsNoLaunchCanServe)
{
    struct Case {
        const char* name;
        int xres, yres;
        const char* key;
        const char* value;
        DeviceLimits limits;
        std::string message;
    } cases[] = {
        {"tile side 0", 800, 800, "tile_x-side", "0", device(kGiB),
         "tile_x-side must be at least 1 (0)"},
        {"negative tile height", 800, 800, "tile_y-side", "-3", device(kGiB),
         "tile_y-side must be at least 1 (-3)"},
        {"no border", 800, 800, "tile_boundary_width", "0", device(kGiB),
         "tile_boundary_width must be at least 1 (0)"},
        {"no pixels", 0, 800, nullptr, nullptr, device(kGiB), "xres must be at least 1 (0)"},
        {"pixels past 32-bit indices", 65536, 32768, nullptr, nullptr, device(kGiB),
         "image of 65536 x 32768 pixels too large for the device pass"},
        {"more threads than a block has", 800, 800, "tile_boundary_width", "17", device(kGiB),
         "tile_boundary_width 17 needs 1156 threads per block, the device allows 1024"},
        {"tile buffer past shared memory", 800, 800, "tile_x-side", "20",
         DeviceLimits{65535, kGiB, 1024, 16384},
         "tile buffer of 18368 bytes exceeds the device's shared memory per block (16384 "
         "bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params;
        if (c.key)
            params.setParamString(c.key, c.value);
        // The constructor itself refuses, so no policy object with such settings comes to exist.
        expectFailure([&] { CuPolicy(c.xres, c.yres, params, c.limits); }, c.message, kUnit);
    }
}
