// The per-particle arithmetic of the device kernels, built by the host
// compiler: logarithms, normalisation, colour lookup, projection and tile
// keys, the pixel of a point-like particle and the tile buffer's mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "cuda/cu_kernel_math.h"
#include "cuda/cu_setup.h"
#include "scene/kaleiro_host.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

// The camera of the host pass's oracles: at z = -10 looking at the origin,
// y up, field of view 90 degrees, a 200 x 100 image. A world point (x, y, 0)
// lands on X = 10 x + 100, Y = 10 y + 50, and a world radius r becomes about
// 20 r pixels.
const vec3 kCamera(0, 0, -10), kLookAt(0, 0, 0);

// Both ranges run from 0 to 1, so normalising leaves values within them as they are. A test that
// needs depth limits adds zmin and zmax before building the block.
paramfile cameraParams(float minrad = 1.0f)
{
    paramfile params;
    params.setParam("xres", 200);
    params.setParam("yres", 100);
    params.setParam("fov", 90.0);
    params.setParam("minrad_pix", double(minrad));
    params.setParam("intensity_min0", 0.0);
    params.setParam("intensity_max0", 1.0);
    params.setParam("color_min0", 0.0);
    params.setParam("color_max0", 1.0);
    return params;
}

// makeCuParams normalises the sky vector in place and writes doLogs, so both have to be variables;
// neither result is used here.
cu_param blockOf(paramfile& params)
{
    vec3 sky(0, 1, 0);
    bool doLogs;
    return makeCuParams(params, kCamera, kLookAt, sky, 1.0f, doLogs);
}

// 12 x 12 tiles with an 8-pixel border on the 200 x 100 image: 17 x 9 tiles.
const CuTileGeometry kTiles = {12, 12, 8, 17, 9};
// Tile keys are column * 9 + row, so the last tile has 16 * 9 + 8 = 152, and 153, the tile count,
// is the first value free to mark a point-like particle.
const int kPointLike = 17 * 9;

// A grey ramp from black at 0 to white at 1, with red at 0.5.
const cu_color_map_entry kMap[] = {{0.f, {0, 0, 0}}, {0.5f, {1, 0, 0}}, {1.f, {1, 1, 1}}};
const int kStarts[] = {0};

cu_particle_sim particle(float x, float y, float z, float r, float I = 1.f, float c = 0.5f)
{
    cu_particle_sim p;
    p.e = cu_color{c, 0.f, 0.f};
    p.x = x;
    p.y = y;
    p.z = z;
    p.r = r;
    p.I = I;
    p.type = 0;
    p.active = true;
    return p;
}

// Overwrites p: a visible particle comes back with its pixel position, pixel radius and final
// colour, so a caller that needs the world values must copy them first.
int keyOf(cu_particle_sim& p, const cu_param& par, const CuTileGeometry& g = kTiles)
{
    return processParticle(p, par, kMap, 3, kStarts, 1, g);
}

} // namespace

// The key is that of the tile holding the centre: X = 100, Y = 50 gives column 100 / 12 = 8 and
// row 50 / 12 = 4, hence 76. With a tiny radius the reach is 0.75 * minrad, which is how the cases
// steer the footprint: 0.8 gives 0.6, 0.4 gives 0.3. Both depth limits are exclusive: a centre at
// depth 10 is invisible with zmin = 10 and with zmax = 10.
TEST(CuKernelMath, TileKeys)
{
    struct Case {
        const char* name;
        float minrad, zmin, zmax;
        cu_particle_sim p;
        int key;
    } cases[] = {
        {"centre of the image", 1.f, 0.f, 1e23f, particle(0, 0, 0, 0.1f), 8 * 9 + 4},
        {"at the near limit", 1.f, 10.f, 1e23f, particle(0, 0, 0, 0.1f), kCuKeyInvisible},
        {"at the far limit", 1.f, 0.f, 10.f, particle(0, 0, 0, 0.1f), kCuKeyInvisible},
        {"behind the camera", 1.f, 0.f, 1e23f, particle(0, 0, -20, 0.1f), kCuKeyInvisible},
        {"footprint beside the image", 1.f, 0.f, 1e23f, particle(30, 0, 0, 0.1f),
         kCuKeyInvisible},
        {"no radius", 1.f, 0.f, 1e23f, particle(0, 0, 0, 0.f), kCuKeyInvisible},
        // X = 100.1, Y = 50.1, reach 0.6: one pixel.
        {"one-pixel footprint", 0.8f, 0.f, 1e23f, particle(0.01f, 0.01f, 0, 1e-5f), kPointLike},
        // X = 100.5: two pixels along x.
        {"two-pixel footprint", 0.8f, 0.f, 1e23f, particle(0.05f, 0.01f, 0, 1e-5f), 8 * 9 + 4},
        // Reach 0.3 between two pixel centres: no pixel at all.
        {"footprint between pixels", 0.4f, 0.f, 1e23f, particle(0.06f, 0.01f, 0, 1e-5f),
         kCuKeyInvisible},
        {"centre at X = xres", 1.f, 0.f, 1e23f, particle(10, 0, 0, 0.1f), kCuKeyHost},
        {"centre below Y = 0", 1.f, 0.f, 1e23f, particle(0, -5.05f, 0, 0.1f), kCuKeyHost},
        {"last tile", 1.f, 0.f, 1e23f, particle(9.95f, 4.95f, 0, 0.1f), 16 * 9 + 8},
        // Reach just below and just at the border width 8.
        {"reach 7.9999", 10.6666f, 0.f, 1e23f, particle(0, 0, 0, 1e-6f), 8 * 9 + 4},
        {"reach 8.0001", 10.6668f, 0.f, 1e23f, particle(0, 0, 0, 1e-6f), kCuKeyHost},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params = cameraParams(c.minrad);
        params.setParam("zmin", double(c.zmin));
        params.setParam("zmax", double(c.zmax));
        const cu_param par = blockOf(params);
        const cu_particle_sim before = c.p;
        const int key = keyOf(c.p, par);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(c.p.active, key != kCuKeyInvisible);
        if (key == kCuKeyInvisible) {
            // An invisible particle keeps what it came with.
            EXPECT_EQ(c.p.x, before.x);
            EXPECT_EQ(c.p.r, before.r);
        }
    }
}

// Runs the same 2000 particles through both passes. At depth 10 the image ends at x = 10 and y =
// 5, and the positions go beyond both, so culling is compared too.
TEST(CuKernelMath, ProjectionAndColourMatchTheHostPass)
{
    std::mt19937 gen(31);
    std::uniform_real_distribution<float> ux(-11.f, 11.f), uy(-6.f, 6.f), uz(-5.f, 5.f),
        ur(0.01f, 0.5f), u01(0.f, 1.f);
    paramfile params = cameraParams();
    const cu_param par = blockOf(params);

    COLOURMAP map;
    for (const cu_color_map_entry& m : kMap)
        map.addVal(m.val, COLOUR(m.color.r, m.color.g, m.color.b));
    map.sortMap();
    std::vector<COLOURMAP> maps = {map};

    std::vector<particle_sim> host;
    std::vector<cu_particle_sim> dev;
    for (int k = 0; k < 2000; ++k) {
        // C++ leaves the order of these draws within one call open, so compilers may differ in the
        // scene. The comparison doesn't suffer, since the host particle is copied from the same p.
        const cu_particle_sim p = particle(ux(gen), uy(gen), uz(gen), ur(gen), u01(gen), u01(gen));
        dev.push_back(p);
        host.push_back(particle_sim(COLOUR(p.e.r, 0, 0), p.x, p.y, p.z, p.r, p.I, 0, true));
    }
    paramfile hostParams = cameraParams();
    captureStreams([&] {
        host_funct::particle_project(hostParams, host, kCamera, kLookAt, vec3(0, 1, 0), 90.0);
        host_funct::particle_colorize(hostParams, host, maps, 1.0f);
    });
    int visible = 0;
    for (std::size_t k = 0; k < dev.size(); ++k) {
        SCOPED_TRACE(k);
        const int key = keyOf(dev[k], par);
        ASSERT_EQ(dev[k].active, host[k].active);
        if (key == kCuKeyInvisible)
            continue;
        ++visible;
        const particle_sim& h = host[k];
        // The relative part allows for rounding in large coordinates, 0.018 at X = 180, and the
        // absolute part keeps the bound from vanishing near 0.
        EXPECT_NEAR(dev[k].x, h.x, 1e-4f * std::abs(h.x) + 1e-4f);
        EXPECT_NEAR(dev[k].y, h.y, 1e-4f * std::abs(h.y) + 1e-4f);
        EXPECT_NEAR(dev[k].r, h.r, 1e-5f * h.r);
        EXPECT_NEAR(dev[k].e.r, h.e.r, 1e-5f * std::abs(h.e.r) + 1e-12f);
        EXPECT_NEAR(dev[k].e.g, h.e.g, 1e-5f * std::abs(h.e.g) + 1e-12f);
        EXPECT_NEAR(dev[k].e.b, h.e.b, 1e-5f * std::abs(h.e.b) + 1e-12f);
    }
    EXPECT_GT(visible, 500);
}

// A range of no width yields 1, which avoids a division by 0. Otherwise the result is (v - lo) /
// (hi - lo) cut to 0..1: 3 in [2, 4] gives 0.5 and 5 gives 1.
TEST(CuKernelMath, Normalisation)
{
    struct Case {
        float v, lo, hi, expected;
    } cases[] = {{5, 2, 2, 1}, {-7, 2, 2, 1}, {1, 2, 4, 0}, {5, 2, 4, 1}, {3, 2, 4, 0.5f},
                 {2, 2, 4, 0}, {4, 2, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " in [" + std::to_string(c.lo) + ", " +
                     std::to_string(c.hi) + "]");
        EXPECT_EQ(normalise(c.v, c.lo, c.hi), c.expected);
    }
}

// Zero and negative values have no logarithm and become -38 instead. The flags decide per type:
// type 0 converts the intensity, type 1 all three colour components, type 2 just the red one, and
// type 3 nothing.
TEST(CuKernelMath, RangeTakesDecimalLogarithms)
{
    cu_param par = {};
    par.log_int[0] = true;
    par.log_col[1] = true;
    par.col_vector[1] = true;
    par.log_col[2] = true;
    struct Case {
        int type;
        float I, r, g, b;
        float I2, r2, g2, b2;
    } cases[] = {
        {0, 100, 5, 5, 5, 2, 5, 5, 5},
        {0, 0, 5, 5, 5, -38, 5, 5, 5},
        {0, -3, 5, 5, 5, -38, 5, 5, 5},
        {1, 100, 1000, 0.01f, 0, 100, 3, -2, -38},
        {1, 1, -1, 10, -2, 1, -38, 1, -38},
        // A colour-mapped type has only one colour value.
        {2, 1, 10, 0, -1, 1, 1, 0, -1},
        {3, 100, 100, 100, 100, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cu_particle_sim p = particle(0, 0, 0, 1, c.I);
        p.type = std::uint16_t(c.type);
        p.e = cu_color{c.r, c.g, c.b};
        rangeParticle(p, par);
        EXPECT_NEAR(p.I, c.I2, 1e-6f);
        EXPECT_NEAR(p.e.r, c.r2, 1e-6f);
        EXPECT_NEAR(p.e.g, c.g2, 1e-6f);
        EXPECT_NEAR(p.e.b, c.b2, 1e-6f);
    }
}

TEST(CuKernelMath, ColourLookup)
{
    // Type 0: the ramp; type 1: one point; type 2: two points of equal position.
    const cu_color_map_entry map[] = {
        {0.f, {0, 0, 0}}, {0.5f, {1, 0, 0}},  {1.f, {1, 1, 1}},
        {0.3f, {0.2f, 0.4f, 0.6f}},
        {0.5f, {0, 1, 0}}, {0.5f, {0, 0, 1}},
    };
    // Type t owns the entries from starts[t] up to the next start, and the last type those up to
    // the total of 6.
    const int starts[] = {0, 3, 4};
    struct Case {
        int type;
        float c;
        cu_color expected;
    } cases[] = {
        {0, 0.5f, {1, 0, 0}},     {0, 1.f, {1, 1, 1}},       {0, 0.f, {0, 0, 0}},
        {0, 0.25f, {0.5f, 0, 0}}, {0, 0.75f, {1, 0.5f, 0.5f}},
        // Beyond the ends the map goes on linearly, as the host map does.
        {0, 1.5f, {1, 2, 2}},
        {1, 0.9f, {0.2f, 0.4f, 0.6f}},
        {2, 0.5f, {0, 1, 0}},
    };
    // At 1.5 the segment from 0.5 to 1 is extended: the fraction (1.5 - 0.5) / 0.5 = 2 takes green
    // and blue from 0 to 2. Two points at one position give the first one's colour, with no
    // division by their zero distance.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.c));
        const cu_color got = lookupColour(c.c, c.type, 3, map, 6, starts);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
    }
}

TEST(CuKernelMath, PixelOfAPointLikeParticle)
{
    paramfile params = cameraParams(0.8f);
    const cu_param par = blockOf(params);
    cu_particle_sim p = particle(0.01f, 0.01f, 0, 1e-5f);
    // keyOf has to run first, because pointLikePixel reads the projected position it leaves in p:
    // X = 100.1, Y = 50.1. Images are stored column by column, so pixel (100, 50) is at 100 * yres
    // + 50 = 10050.
    ASSERT_EQ(keyOf(p, par), kPointLike);
    EXPECT_EQ(pointLikePixel(p, par), 100 * 100 + 50);
}

TEST(CuKernelMath, TileBufferToImage)
{
    // The buffer is 12 + 2 * 8 = 28 rows high and stored by columns. Key 5 is column 0, row 5, so
    // its origin is (-8, 5 * 12 - 8 = 52); l = 2 * 28 + 27 then adds (2, 27) and gives (-6, 79).
    const int bufHeight = 12 + 16;
    struct Case {
        int key, l, x, y;
    } cases[] = {
        {0, 0, -8, -8},
        {0, bufHeight + 3, -7, -5},
        {5, 0, -8, 52},
        {5, 2 * bufHeight + bufHeight - 1, -6, 52 + 27},
        {9 + 1, 8 * bufHeight + 8, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.l));
        int x0, y0;
        tileBufferOrigin(c.key, kTiles, &x0, &y0);
        // No clipping takes place here: the first case gives -8 * 100 - 8 = -808, so code that
        // writes to the image must test the coordinates first.
        EXPECT_EQ(pixelLocalToGlobal(c.l, x0, y0, bufHeight, 100), c.x * 100 + c.y);
    }
}
