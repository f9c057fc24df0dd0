// Tile splatting: render_new against a brute-force renderer written from the
// formulas, the Gaussian profile of one splat, invariants (particle order,
// translation, mirroring, tile corners, brightness), absorption, and the
// same bits for every thread count.

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "RunSettings.h"
#include "support/exptable.h"
#include "scene/host_threads.h"
#include "scene/kaleiro_host.h"
#include "scene/work_distributor.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

// Truncation toward zero, for the moderate values of the test scenes.
long long trunc(float v) { return (long long)v; }

// Every pixel on its own: for each active particle in array order, the
// pixel's weight as the splatting rules give it (pixel bounds, the circle of
// the reach, separable table exponentials), evaluated in the frame of the
// pixel's 100 x 100 tile.
arr2<COLOUR> referenceRender(const std::vector<particle_sim>& p, int W, int H, bool a_eq_e,
                             float gray)
{
    const exptable<float> xexp(-20.f);
    arr2<COLOUR> pic(W, H, COLOUR(0, 0, 0));
    for (int X = 0; X < W; ++X)
        for (int Y = 0; Y < H; ++Y) {
            const int X0 = X / 100 * 100, Y0 = Y / 100 * 100;
            const int w = std::min(X0 + 100, W) - X0, h = std::min(Y0 + 100, H) - Y0;
            const int x = X - X0, y = Y - Y0;
            float v[3] = {0, 0, 0};
            for (const particle_sim& q : p) {
                if (!q.active)
                    continue;
                const float R = q.r * host_funct::rfac;
                const float px = q.x - float(X0), py = q.y - float(Y0);
                const long long xa = std::max(trunc(px - R + 1), 0LL);
                const long long xb = std::min(trunc(px + R + 1), (long long)w);
                const long long ya = std::max(trunc(py - R + 1), 0LL);
                const long long yb = std::min(trunc(py + R + 1), (long long)h);
                if (x < xa || x >= xb || y < ya || y >= yb)
                    continue;
                const float dx2 = (float(x) - px) * (float(x) - px);
                const float dy = std::sqrt(R * R - dx2);
                if (std::isnan(dy))
                    continue;
                const long long ya2 = std::max(ya, trunc(py - dy + 1));
                const long long yb2 = std::min(yb, trunc(py + dy + 1));
                if (y < ya2 || y >= yb2)
                    continue;
                const float sigma = host_funct::h2sigma * q.r;
                const float s = -1.f / (sigma * sigma);
                const float d = float(y) - py;
                const float f = xexp((s * d) * d) * xexp(s * dx2);
                const float e[3] = {q.e.r, q.e.g, q.e.b};
                const float m = std::max({std::abs(e[0]), std::abs(e[1]), std::abs(e[2])});
                for (int c = 0; c < 3; ++c) {
                    if (a_eq_e) {
                        v[c] += -e[c] * f;
                    } else if (e[c] != 0.f) {
                        // Blend toward the source colour by 1 - exp(-e f), to
                        // first order where every channel's exponent is
                        // below the table's Taylor limit.
                        const float src = e[c] / (e[c] + gray);
                        if (xexp.taylorLimit() > m * f)
                            v[c] += ((v[c] - src) * -e[c]) * f;
                        else
                            v[c] += xexp.expm1(f * -e[c]) * (v[c] - src);
                    }
                }
            }
            pic[X][Y] = COLOUR(v[0], v[1], v[2]);
        }
    return pic;
}

arr2<COLOUR> render(std::vector<particle_sim> p, int W, int H, bool a_eq_e = true,
                    float gray = 0.2f, unsigned threads = 0)
{
    arr2<COLOUR> pic = staleImage(W, H);
    host_funct::render_new(p.data(), p.size(), pic, a_eq_e, gray, threads);
    return pic;
}

} // namespace

TEST(WorkDistributor, RaggedTilesAlongXFirst)
{
    const work_distributor wd(250, 120, 100, 100);
    ASSERT_EQ(wd.nchunks(), 6);
    const int expected[6][6] = {{0, 100, 0, 100, 0, 0},    {100, 200, 0, 100, 1, 0},
                                {200, 250, 0, 100, 2, 0},  {0, 100, 100, 120, 0, 1},
                                {100, 200, 100, 120, 1, 1}, {200, 250, 100, 120, 2, 1}};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        int x0, x1, y0, y1, i, j;
        wd.chunk_info(c, x0, x1, y0, y1);
        wd.chunk_info_idx(c, i, j);
        EXPECT_EQ((std::vector<int>{x0, x1, y0, y1, i, j}),
                  std::vector<int>(expected[c], expected[c] + 6));
    }
}

// Random scenes of 200 particles on a 250 x 120 image, so that the right
// tiles are 50 wide and the bottom ones 20 high, in both light models.
TEST(RenderNew, MatchesBruteForceReference)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
        for (bool a_eq_e : {true, false}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " a_eq_e " << a_eq_e);
            const std::vector<particle_sim> p = randomPixelScene(seed, 200, 250, 120);
            const arr2<COLOUR> pic = render(p, 250, 120, a_eq_e, 0.2f);
            const arr2<COLOUR> ref = referenceRender(p, 250, 120, a_eq_e, 0.2f);
            EXPECT_LT(maxDifference(pic, ref), 1e-5);
            // The scenes are not empty pictures.
            EXPECT_GT(maxDifference(pic, arr2<COLOUR>(250, 120, COLOUR(0, 0, 0))), 0.05);
        }
}

// One splat against the Gaussian itself (not the table): -e exp(-d^2 /
// sigma^2) with sigma = h2sigma r within the reach 0.75 r, 0 beyond it. The
// centre sits on the corner of four tiles, so the profile crosses both tile
// borders.
TEST(RenderNew, SingleSplatIsTheGaussianAcrossTileCorners)
{
    const float r = 30.f, cx = 100.25f, cy = 99.6f;
    const COLOUR e(0.5f, 0.25f, 1.f);
    const arr2<COLOUR> pic = render({makeParticle(cx, cy, 1, r, 1, e)}, 250, 220);
    const double sigma = host_funct::h2sigma * r, reach = host_funct::rfac * r;
    for (int x = 0; x < 250; ++x)
        for (int y = 0; y < 220; ++y) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const double f = std::exp(-d2 / (sigma * sigma));
            const COLOUR& v = pic[x][y];
            if (d2 > reach * reach + 1e-3) {
                ASSERT_EQ(v.r, 0.f) << x << "," << y;
                ASSERT_EQ(v.b, 0.f) << x << "," << y;
            } else if (d2 < reach * reach - 1e-3) {
                // Two table lookups, each with a truncated argument:
                // relative error below 5e-5.
                ASSERT_NEAR(v.r, -0.5 * f, 5e-5 * 0.5 * f + 1e-7) << x << "," << y;
                ASSERT_NEAR(v.g, -0.25 * f, 5e-5 * 0.25 * f + 1e-7) << x << "," << y;
                ASSERT_NEAR(v.b, -1.0 * f, 5e-5 * f + 1e-7) << x << "," << y;
            }
        }
    // The edge of the reach keeps about 3.7 per cent of the centre weight.
    EXPECT_NEAR(std::exp(-(reach * reach) / (sigma * sigma)), 0.037, 0.001);
}

// A particle centred exactly on the corner of four tiles: the picture is
// symmetric about both tile borders, so no tile draws its part differently.
TEST(RenderNew, NoSeamsAtTileCorners)
{
    for (float r : {3.f, 17.f, 60.f}) {
        SCOPED_TRACE(r);
        const arr2<COLOUR> pic = render({makeParticle(99.5f, 99.5f, 1, r)}, 200, 200);
        for (int k = 0; k < 100; ++k)
            for (int m = 0; m < 100; ++m) {
                const float v = pic[99 - k][99 - m].r;
                ASSERT_EQ(pic[100 + k][99 - m].r, v) << k << "," << m;
                ASSERT_EQ(pic[99 - k][100 + m].r, v) << k << "," << m;
                ASSERT_EQ(pic[100 + k][100 + m].r, v) << k << "," << m;
            }
        EXPECT_LT(pic[99][99].r, 0.f);
    }
}

TEST(RenderNew, AdditiveSplatsDoNotDependOnOrder)
{
    std::vector<particle_sim> p = randomPixelScene(11, 200, 250, 120);
    const arr2<COLOUR> before = render(p, 250, 120);
    std::shuffle(p.begin(), p.end(), std::mt19937(5));
    EXPECT_LT(maxDifference(render(p, 250, 120), before), 1e-6);
}

TEST(RenderNew, AbsorptionDependsOnOrder)
{
    // Two opaque particles of different colours on the same spot: the one
    // drawn last dominates.
    const particle_sim red = makeParticle(50, 50, 1, 10, 1, COLOUR(5, 0.01f, 0.01f));
    const particle_sim blue = makeParticle(50, 50, 1, 10, 1, COLOUR(0.01f, 0.01f, 5));
    const arr2<COLOUR> redLast = render({blue, red}, 100, 100, false);
    const arr2<COLOUR> blueLast = render({red, blue}, 100, 100, false);
    EXPECT_GT(redLast[50][50].r, redLast[50][50].b);
    EXPECT_GT(blueLast[50][50].b, blueLast[50][50].r);
}

// Whole-pixel shifts move the picture with them, across tile borders.
TEST(RenderNew, WholePixelTranslationMovesThePicture)
{
    std::vector<particle_sim> p = randomPixelScene(21, 150, 250, 120);
    for (particle_sim& q : p) {
        // Away from the edges, so that nothing is cut off in either picture.
        q.x = 40.f + std::fmod(std::abs(q.x), 150.f);
        q.y = 40.f + std::fmod(std::abs(q.y), 60.f);
        q.r = std::min(q.r, 40.f);
    }
    const arr2<COLOUR> base = render(p, 250, 140);
    for (const auto& shift : std::vector<std::pair<int, int>>{{37, 23}, {-31, 0}, {100, -17}}) {
        SCOPED_TRACE(testing::Message() << shift.first << "," << shift.second);
        std::vector<particle_sim> moved = p;
        for (particle_sim& q : moved) {
            q.x += float(shift.first);
            q.y += float(shift.second);
        }
        const arr2<COLOUR> pic = render(moved, 400, 200);
        double worst = 0;
        for (int x = 0; x < 250; ++x)
            for (int y = 0; y < 140; ++y) {
                const int X = x + shift.first, Y = y + shift.second;
                if (X >= 0 && Y >= 0)
                    worst = std::max(worst, double(std::abs(base[x][y].r - pic[X][Y].r)));
            }
        EXPECT_LT(worst, 1e-5);
    }
}

// Mirroring the particles about the image's centre lines mirrors the
// picture, although the tiles are not symmetric (the last ones are narrow).
TEST(RenderNew, MirrorSymmetry)
{
    const int W = 250, H = 120;
    const std::vector<particle_sim> p = randomPixelScene(31, 200, W, H);
    const arr2<COLOUR> base = render(p, W, H);
    std::vector<particle_sim> mx = p, my = p;
    for (particle_sim& q : mx)
        q.x = float(W - 1) - q.x;
    for (particle_sim& q : my)
        q.y = float(H - 1) - q.y;
    const arr2<COLOUR> px = render(mx, W, H), py = render(my, W, H);
    double worstX = 0, worstY = 0;
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            worstX = std::max(worstX, double(std::abs(px[W - 1 - x][y].g - base[x][y].g)));
            worstY = std::max(worstY, double(std::abs(py[x][H - 1 - y].b - base[x][y].b)));
        }
    EXPECT_LT(worstX, 1e-5);
    EXPECT_LT(worstY, 1e-5);
}

TEST(RenderNew, LinearInBrightness)
{
    const std::vector<particle_sim> p = randomPixelScene(41, 200, 250, 120);
    std::vector<particle_sim> twice = p, third = p;
    for (particle_sim& q : twice)
        q.e *= 2.f;
    for (particle_sim& q : third)
        q.e *= 1.f / 3.f;
    const arr2<COLOUR> base = render(p, 250, 120);
    const arr2<COLOUR> doubled = render(twice, 250, 120);
    const arr2<COLOUR> thirded = render(third, 250, 120);
    for (int x = 0; x < 250; ++x)
        for (int y = 0; y < 120; ++y) {
            // Doubling is exact in binary floating point.
            ASSERT_EQ(doubled[x][y].r, 2.f * base[x][y].r);
            ASSERT_NEAR(thirded[x][y].g, base[x][y].g / 3.f, 1e-6);
        }
}

TEST(RenderNew, EmptyAndInactiveParticlesLeaveBlackPixels)
{
    const arr2<COLOUR> black(250, 120, COLOUR(0, 0, 0));
    EXPECT_TRUE(sameBits(render({}, 250, 120), black));
    EXPECT_TRUE(sameBits(render({}, 250, 120, false), black));
    std::vector<particle_sim> p = randomPixelScene(51, 50, 250, 120);
    for (particle_sim& q : p)
        q.active = false;
    EXPECT_TRUE(sameBits(render(p, 250, 120), black));
}

// One particle of colour e on an empty pixel of weight f gives q (1 -
// exp(-e f)) with q = e / (e + g), channel by channel.
TEST(RenderNew, AbsorptionOfOneParticle)
{
    const COLOUR e(0.8f, 2.f, 0.0005f);
    const float g = 0.2f, r = 12.f;
    const arr2<COLOUR> pic = render({makeParticle(60.3f, 40.6f, 1, r, 1, e)}, 120, 90, false, g);
    const double sigma = host_funct::h2sigma * r;
    const float channels[3] = {e.r, e.g, e.b};
    for (int x : {60, 63, 55, 67})
        for (int y : {40, 41, 36, 45}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const double d2 = (x - 60.3) * (x - 60.3) + (y - 40.6) * (y - 40.6);
            const double f = std::exp(-d2 / (sigma * sigma));
            const float got[3] = {pic[x][y].r, pic[x][y].g, pic[x][y].b};
            for (int c = 0; c < 3; ++c) {
                const double q = channels[c] / (channels[c] + g);
                const double expected = q * (1 - std::exp(-channels[c] * f));
                // The table's exponentials: 5e-5 of the weight, 2e-5 of
                // the blend's step.
                EXPECT_NEAR(got[c], expected, 1e-4 * expected + 2e-5 * q) << "channel " << c;
            }
        }
}

// Without grey absorption a channel of zero emission would be 0 / 0: it is
// left as it was.
TEST(RenderNew, AbsorptionSkipsChannelsWithoutEmission)
{
    const std::vector<particle_sim> p = {makeParticle(30, 30, 1, 10, 1, COLOUR(0.5f, 0.f, 0.f)),
                                         makeParticle(33, 31, 1, 8, 1, COLOUR(0.f, 0.f, 3.f))};
    const arr2<COLOUR> pic = render(p, 60, 60, false, 0.f);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 60; ++y) {
            ASSERT_FALSE(std::isnan(pic[x][y].r) || std::isnan(pic[x][y].g) ||
                         std::isnan(pic[x][y].b))
                << x << "," << y;
            ASSERT_EQ(pic[x][y].g, 0.f);
        }
    EXPECT_GT(pic[30][30].r, 0.f);
    EXPECT_GT(pic[33][31].b, 0.f);
}

// Particles that the projection would never pass but that a caller may hand
// over as active: huge, far away, not numbers. None may reach an undefined
// conversion or spoil a pixel.
TEST(RenderNew, ExtremeParticlesAreHarmless)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<particle_sim> odd = {
        makeParticle(1e30f, 50, 1, 5),     makeParticle(-1e30f, -1e30f, 1, 5),
        makeParticle(50, 50, 1, 1e30f),    makeParticle(nan, 50, 1, 5),
        makeParticle(50, nan, 1, 5),       makeParticle(50, 50, 1, nan),
        makeParticle(inf, 50, 1, 5),       makeParticle(50, 50, 1, inf),
        makeParticle(2e9f, 2e9f, 1, 3e9f), makeParticle(50, 50, 1, -4),
    };
    for (const particle_sim& q : odd)
        for (bool a_eq_e : {true, false}) {
            SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.r << " " << a_eq_e);
            const arr2<COLOUR> pic = render({q, makeParticle(20, 20, 1, 4)}, 120, 110, a_eq_e);
            EXPECT_FALSE(std::isnan(pic[20][20].r));
            EXPECT_NE(pic[20][20].r, 0.f);
            EXPECT_FALSE(std::isnan(pic[100][100].r));
        }
}

// The same bits for every thread count, with enough particles that the tile
// lists are built by several workers too.
TEST(RenderNew, ThreadCountDoesNotChangeTheImage)
{
    std::vector<particle_sim> p = randomPixelScene(61, 120000, 640, 430);
    for (particle_sim& q : p)
        q.r = 0.3f + std::fmod(q.r, 6.f);
    for (bool a_eq_e : {true, false}) {
        SCOPED_TRACE(a_eq_e);
        const arr2<COLOUR> one = render(p, 640, 430, a_eq_e, 0.2f, 1);
        for (unsigned threads : {2u, 3u, 8u, 0u}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(sameBits(render(p, 640, 430, a_eq_e, 0.2f, threads), one));
        }
    }
}

TEST(RenderNew, TinyImages)
{
    const std::vector<particle_sim> p = randomPixelScene(71, 40, 3, 2);
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {101, 1}, {0, 5}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        const arr2<COLOUR> pic = render(p, size.first, size.second);
        EXPECT_LT(maxDifference(pic, referenceRender(p, size.first, size.second, true, 0.2f)),
                  1e-5);
    }
}

// The host pass counts the CPUs a run may use as the importer and the
// filters do: one setting, narrowed by the affinity mask.
TEST(HostThreads, EveryAvailableCpuIsTheRunSettingsCount)
{
    const kaleiro_test::ThreadVariable unset(nullptr);
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &first);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof first, &first), 0);
    const unsigned pinned = hostThreadCount(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(hostThreadCount(0), availableCpus());
    EXPECT_EQ(hostThreadCount(3), 3u);
}

// OMP_NUM_THREADS is read as OpenMP programs read it: a positive whole
// number, blanks around it allowed, taken whatever the CPU count; anything
// else is ignored for every available CPU, with one warning naming it.
TEST(HostThreads, OmpNumThreadsSetsTheCountWhenItIsAWholeNumber)
{
    const struct {
        const char* text;
        unsigned count; // 0: not a thread count
    } cases[] = {{"1", 1},   {"8", 8},     {"64", 64}, {" 3\t", 3}, {"007", 7},
                 {"0", 0},   {"-1", 0},    {"+2", 0},  {"2.5", 0},  {"3x", 0},
                 {"0x10", 0}, {"", 0},     {" ", 0},   {"4,2", 0},  {"4294967295", 4294967295u},
                 {"4294967296", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(parseThreadCount(c.text), c.count);
        const kaleiro_test::ThreadVariable variable(c.text);
        EXPECT_EQ(hostThreadCount(0), c.count > 0 ? c.count : availableCpus());
        EXPECT_EQ(hostThreadCount(5), 5u);
        const std::string warning = threadEnvironmentWarning();
        if (c.count > 0)
            EXPECT_EQ(warning, "");
        else
            EXPECT_EQ(warning, std::string("Warning: OMP_NUM_THREADS='") + c.text +
                                   "' is not a positive whole number of threads; ignored, "
                                   "using every available CPU");
    }
    const kaleiro_test::ThreadVariable unset(nullptr);
    EXPECT_EQ(threadEnvironmentWarning(), "");
    EXPECT_EQ(parseThreadCount(nullptr), 0u);
}
