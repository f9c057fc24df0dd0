// The tile kernel run serially (CuEmulation.h): one block per occupied tile,
// the particles in batches, the buffer written out to the four images.
// Whatever the tiling, the images summed must equal every particle's splat
// added straight into one image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CuEmulation.h"
#include "cuda/cu_kernel_math.h"
#include "cuda/cu_tile_render.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

cu_param splatParams(int xres, int yres)
{
    cu_param par = {};
    par.xres = xres;
    par.yres = yres;
    par.h2sigma = 0.41315374f;
    par.rfac = 0.75f;
    return par;
}

// A projected particle: pixel position, pixel radius, colour.
cu_particle_sim splat(float x, float y, float r, cu_color e)
{
    cu_particle_sim p;
    p.e = e;
    p.x = x;
    p.y = y;
    p.z = 1;
    p.r = r;
    p.I = 1;
    p.type = 0;
    p.active = true;
    return p;
}

int tileKeyOf(const cu_particle_sim& p, const CuTileGeometry& g)
{
    return int(p.x / float(g.tile_sidex)) * g.nytiles + int(p.y / float(g.tile_sidey));
}

// Every splat added straight into one image: the definition the tiles must
// reproduce.
std::vector<cu_color> directSplats(const std::vector<cu_particle_sim>& p, const cu_param& par)
{
    std::vector<cu_color> img(par.xres * par.yres, cu_color{0, 0, 0});
    for (const cu_particle_sim& q : p) {
        const SplatSlot s = loadSplatSlot(q, par);
        for (int x = s.minx; x < s.maxx; ++x)
            for (int y = s.miny; y < s.maxy; ++y) {
                const float dx = float(x) - s.posx, dy = float(y) - s.posy;
                const float d2 = dx * dx + dy * dy;
                if (d2 < s.radsq) {
                    const float w = std::exp(s.stp * d2);
                    cu_color& px = img[x * par.yres + y];
                    px.r -= s.e.r * w;
                    px.g -= s.e.g * w;
                    px.b -= s.e.b * w;
                }
            }
    }
    return img;
}

// Sorts the particles by tile as the device does, runs every block and sums
// the four images.
std::vector<cu_color> tiledSplats(std::vector<cu_particle_sim> p, const cu_param& par,
                                  const CuTileGeometry& g, DeviceImages* keep = nullptr)
{
    std::stable_sort(p.begin(), p.end(), [&](const cu_particle_sim& a, const cu_particle_sim& b) {
        return tileKeyOf(a, g) < tileKeyOf(b, g);
    });
    std::vector<int> tileId, tilepart;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const int key = tileKeyOf(p[k], g);
        if (tileId.empty() || tileId.back() != key) {
            tileId.push_back(key);
            tilepart.push_back(0);
        }
        tilepart.back() = int(k) + 1;
    }
    DeviceImages img(par.xres * par.yres);
    for (std::size_t b = 0; b < tileId.size(); ++b)
        emulateTileBlock(int(b), p.data(), tileId.data(), tilepart.data(), img, par, g);
    if (keep)
        *keep = img;
    emulateAddImages(img);
    return img.pic;
}

double worstDifference(const std::vector<cu_color>& a, const std::vector<cu_color>& b)
{
    double worst = 0;
    for (std::size_t m = 0; m < a.size(); ++m)
        worst = std::max({worst, std::abs(double(a[m].r) - b[m].r),
                          std::abs(double(a[m].g) - b[m].g), std::abs(double(a[m].b) - b[m].b)});
    return worst;
}

bool anyNonZero(const std::vector<cu_color>& img)
{
    for (const cu_color& c : img)
        if (c.r != 0 || c.g != 0 || c.b != 0)
            return true;
    return false;
}

} // namespace

TEST(CuTileRender, RandomScenesMatchDirectSplats)
{
    struct Case {
        const char* name;
        int xres, yres;
        CuTileGeometry g;
        int n;
        float maxReach;
    } cases[] = {
        // 100 particles per tile on average: several batches of 64.
        {"defaults, crowded", 48, 36, {12, 12, 8, 4, 3}, 1200, 7.9f},
        {"image not a multiple of the tiles", 50, 41, {12, 12, 8, 5, 4}, 300, 7.9f},
        {"narrow tiles, wide border", 40, 40, {5, 7, 6, 8, 6}, 200, 5.9f},
        {"border 1", 30, 20, {4, 4, 1, 8, 5}, 200, 0.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> ux(0.f, float(c.xres) - 1e-3f),
            uy(0.f, float(c.yres) - 1e-3f), ureach(0.3f, c.maxReach), uc(0.f, 0.2f);
        const cu_param par = splatParams(c.xres, c.yres);
        std::vector<cu_particle_sim> p;
        for (int k = 0; k < c.n; ++k)
            p.push_back(splat(ux(gen), uy(gen), ureach(gen) / par.rfac,
                              cu_color{uc(gen), uc(gen), uc(gen)}));
        const std::vector<cu_color> direct = directSplats(p, par);
        ASSERT_TRUE(anyNonZero(direct));
        EXPECT_LT(worstDifference(tiledSplats(p, par, c.g), direct), 2e-6);
    }
}

TEST(CuTileRender, OverlappingBordersOfTilesTwoApartBothCount)
{
    // Tiles (1, 0) and (1, 2) at the defaults: the upper strip of the first
    // (rows 12 to 19) and the lower strip of the second (rows 16 to 23)
    // share rows 16 to 19.
    const CuTileGeometry g = {12, 12, 8, 4, 4};
    const cu_param par = splatParams(48, 48);
    const std::vector<cu_particle_sim> p = {splat(18.f, 11.5f, 9.f, cu_color{0.3f, 0.f, 0.f}),
                                            splat(18.f, 24.5f, 9.f, cu_color{0.f, 0.f, 0.4f})};
    ASSERT_EQ(tileKeyOf(p[0], g), 4);
    ASSERT_EQ(tileKeyOf(p[1], g), 6);
    DeviceImages parts(48 * 48);
    const std::vector<cu_color> tiled = tiledSplats(p, par, g, &parts);
    const std::vector<cu_color> direct = directSplats(p, par);
    EXPECT_LT(worstDifference(tiled, direct), 1e-7);
    // Row 18 of column 18 lies in both strips: both colours arrive in pic1.
    const cu_color& shared = parts.pic1[18 * 48 + 18];
    EXPECT_LT(shared.r, 0.f);
    EXPECT_LT(shared.b, 0.f);
}

TEST(CuTileRender, EdgeTilesWriteNothingOutsideTheImage)
{
    // 30 x 30 pixels in tiles of 12: the last tiles reach to 36.
    const CuTileGeometry g = {12, 12, 8, 3, 3};
    const cu_param par = splatParams(30, 30);
    const std::vector<cu_particle_sim> p = {splat(29.5f, 29.5f, 10.f, cu_color{0.2f, 0.2f, 0.2f}),
                                            splat(0.2f, 29.9f, 10.f, cu_color{0.1f, 0.f, 0.f})};
    // The images are exactly 30 x 30: AddressSanitizer would see a write past them.
    EXPECT_LT(worstDifference(tiledSplats(p, par, g), directSplats(p, par)), 1e-7);
}
