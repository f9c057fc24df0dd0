// The three-way split of a chunk and the merge of point-like particles,
// built with Thrust's sequential CPP system in place of the device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cuda/cu_chunk_split.h"

using namespace quarno;

namespace {

// Runs splitChunk and mergePointLike on small hand-written arrays and compares their outputs with
// expected lists. splitChunk reorders particles and keys in place, copies the host's share
// elsewhere and describes the tile groups by id and running end; mergePointLike sums colours per
// pixel into separate arrays. The two are tested apart, both on particles made by numbered.
const int kPointLike = 20;

// Particle k carries k in its intensity, so that its travels can be followed.
std::vector<cu_particle_sim> numbered(int n)
{
    std::vector<cu_particle_sim> p(n);
    for (int k = 0; k < n; ++k) {
        p[k] = cu_particle_sim{};
        p[k].I = float(k);
        // Red adds up the numbers of merged particles and green counts them.
        p[k].e = cu_color{float(k), 1.f, 0.f};
    }
    return p;
}

std::vector<int> numbersOf(const cu_particle_sim* p, int n)
{
    std::vector<int> out;
    for (int k = 0; k < n; ++k)
        out.push_back(int(p[k].I));
    return out;
}

} // namespace

TEST(CuChunkSplit, ThreeWays)
{
    // Key -1 drops a particle, -2 sends it to the host, lower non-negative keys are tiles and 20
    // is point-like. The ends are exclusive: in the mixed case tiles 0, 1 and 3 hold 1, 2 and 2
    // particles and the point-like group 2, giving 1, 3, 5, 7. As the largest key, the point-like
    // group comes last.
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> host, device, tileId, ends;
        int nC3;
    } cases[] = {
        {"every particle misses the image", {-1, -1, -1}, {}, {}, {}, {}, 0},
        {"every particle point-like", {20, 20, 20}, {}, {0, 1, 2}, {20}, {3}, 3},
        {"every particle on the host", {-2, -2}, {0, 1}, {}, {}, {}, 0},
        {"one tile", {7, 7, 7}, {}, {0, 1, 2}, {7}, {3}, 0},
        {"mixed, sorted stably by tile",
         {3, -1, 20, 1, -2, 3, 20, 0, -2, 1},
         {4, 8},
         {7, 3, 9, 0, 5, 2, 6},
         {0, 1, 3, 20},
         {1, 3, 5, 7},
         2},
        {"empty chunk", {}, {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.keys.size());
        std::vector<cu_particle_sim> p = numbered(n), hostOut(n);
        // -99 is no valid key or end, so an entry left unwritten shows up in the comparisons.
        std::vector<int> keys = c.keys, tileId(n + 1, -99), tilepart(n + 1, -99);
        const ChunkSplit s = splitChunk(p.data(), keys.data(), n, hostOut.data(), tileId.data(),
                                        tilepart.data(), kPointLike,
                                        [](const int* q) { return *q; });
        EXPECT_EQ(numbersOf(hostOut.data(), s.nHost), c.host);
        // Only the first nDev particles count after the split: 7 of 10 in the mixed case, with two
        // on the host and one dropped.
        EXPECT_EQ(numbersOf(p.data(), s.nDev), c.device);
        EXPECT_EQ(std::vector<int>(tileId.begin(), tileId.begin() + s.K), c.tileId);
        EXPECT_EQ(std::vector<int>(tilepart.begin(), tilepart.begin() + s.K), c.ends);
        EXPECT_EQ(s.nC3, c.nC3);
        // The keys stay aligned with the particles they sort.
        for (int k = 0; k < s.nDev; ++k)
            EXPECT_EQ(keys[k], c.keys[int(p[k].I)]);
    }
}

TEST(CuChunkSplit, PointLikeParticlesMergePerPixel)
{
    // The outputs have room for six entries, as every particle could fall on a pixel of its own.
    std::vector<cu_particle_sim> p = numbered(6), merged(6);
    std::vector<int> pixel = {5, 3, 5, 9, 3, 5}, mergedPixel(6);
    const int distinct = mergePointLike(p.data(), pixel.data(), 6, mergedPixel.data(),
                                        merged.data());
    ASSERT_EQ(distinct, 3);
    EXPECT_EQ(std::vector<int>(mergedPixel.begin(), mergedPixel.begin() + 3),
              (std::vector<int>{3, 5, 9}));
    // Colour sums: pixel 3 from particles 1 and 4, pixel 5 from 0, 2 and 5.
    EXPECT_EQ(merged[0].e.r, 5.f);
    EXPECT_EQ(merged[0].e.g, 2.f);
    EXPECT_EQ(merged[1].e.r, 7.f);
    EXPECT_EQ(merged[1].e.g, 3.f);
    EXPECT_EQ(merged[2].e.r, 3.f);
    EXPECT_EQ(merged[2].e.g, 1.f);
}
