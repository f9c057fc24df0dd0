// The GPU pass emulated on the host: the kernels' per-particle functions,
// the chunk split with Thrust's CPP system, the tile kernel run serially,
// the host renderer for the big particles, chunk after chunk. Its image is
// compared with the host pass's of the same scene.
//
// The two differ by design in three small ways: the device's footprint
// reach per unit radius is 0.75 (float) where the host's is 0.74999994
// (double then float), the device takes exp where the host takes its table
// (relative error below 2e-5), and a particle whose footprint covers one
// pixel is added whole to that pixel on the device. The scenes below keep
// every footprint larger than one pixel (minrad_pix 1.5), and the stated
// tolerance is 1e-4 of the pixel's value plus 1e-6.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CuEmulation.h"
#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "cuda/cu_chunk_split.h"
#include "cuda/cu_kernel_math.h"
#include "cuda/cu_setup.h"
#include "scene/kaleiro_host.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

const vec3 kCamera(0, -30, 5), kLookAt(0, 0, 0), kSky(0, 0, 1);

paramfile sceneParams(float minrad)
{
    paramfile params;
    params.setParam("xres", 160);
    params.setParam("yres", 120);
    params.setParam("fov", 40.0);
    params.setParam("minrad_pix", double(minrad));
    params.setParam("ptypes", 2);
    params.setParam("color_is_vector1", true);
    params.setParam("brightness1", 0.5);
    for (int t = 0; t < 2; ++t) {
        const std::string ts = std::to_string(t);
        params.setParam("intensity_min" + ts, 0.0);
        params.setParam("intensity_max" + ts, 1.0);
        params.setParam("color_min" + ts, 0.0);
        params.setParam("color_max" + ts, 1.0);
    }
    return params;
}

std::vector<COLOURMAP> sceneMaps()
{
    COLOURMAP map;
    map.addVal(0.0, COLOUR(0.f, 0.f, 1.f));
    map.addVal(1.0, COLOUR(1.f, 0.2f, 0.f));
    map.addVal(0.4, COLOUR(0.f, 1.f, 0.f));
    map.sortMap();
    return {map, COLOURMAP()};
}

// Particles around the look-at point: most small enough for the tiles, some
// too large for them (host), some centred beside the view, some behind the
// camera; one in ten of type 1 with a colour vector.
std::vector<particle_sim> randomScene(unsigned seed, int n)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> ux(-14.f, 14.f), uy(-10.f, 60.f), uz(-10.f, 10.f),
        u01(0.f, 1.f), usmall(0.02f, 0.4f), ubig(0.5f, 3.f);
    std::vector<particle_sim> p;
    for (int k = 0; k < n; ++k) {
        const bool vector = u01(gen) < 0.1f;
        const float r = u01(gen) < 0.15f ? ubig(gen) : usmall(gen);
        p.push_back(particle_sim(COLOUR(u01(gen), u01(gen), u01(gen)), ux(gen), uy(gen), uz(gen),
                                 r, u01(gen), vector ? 1 : 0, true));
    }
    return p;
}

// The device's state and steps of one pass, on the host.
class EmulatedPass {
public:
    EmulatedPass(paramfile& params, std::vector<COLOURMAP>& maps)
        : par(makeParams(params)),
          flat(flattenColourMaps(2, maps, {false, true})),
          g{12, 12, 8, (par.xres + 11) / 12, (par.yres + 11) / 12},
          images(par.xres * par.yres)
    {
    }

    // cu_draw_chunk: returns the particles drawn; chunkImage receives the
    // host particles.
    int drawChunk(const particle_sim* particles, int n, arr2<COLOUR>& chunkImage)
    {
        std::vector<cu_particle_sim> d(n);
        std::memcpy(d.data(), particles, sizeof(cu_particle_sim) * std::size_t(n));
        std::vector<int> keys(n);
        for (int k = 0; k < n; ++k) {
            rangeParticle(d[k], par);
            keys[k] = processParticle(d[k], par, flat.entries.data(), int(flat.entries.size()),
                                      flat.starts.data(), 2, g);
        }
        const int pointLike = g.nxtiles * g.nytiles;
        std::vector<cu_particle_sim> scratch(n);
        std::vector<int> tileId(pointLike + 1), tilepart(pointLike + 1);
        const ChunkSplit s = splitChunk(d.data(), keys.data(), n, scratch.data(), tileId.data(),
                                        tilepart.data(), pointLike,
                                        [](const int* q) { return *q; });
        int tiles = s.K, nMerged = 0;
        std::vector<int> pixel(s.nC3), mergedPixel(s.nC3);
        std::vector<cu_particle_sim> merged(s.nC3);
        if (s.nC3 > 0) {
            cu_particle_sim* first = d.data() + (s.nDev - s.nC3);
            for (int m = 0; m < s.nC3; ++m)
                pixel[m] = pointLikePixel(first[m], par);
            nMerged = mergePointLike(first, pixel.data(), s.nC3, mergedPixel.data(),
                                     merged.data());
            tiles = s.K - 1;
        }
        for (int b = 0; b < tiles; ++b)
            emulateTileBlock(b, d.data(), tileId.data(), tilepart.data(), images, par, g);
        if (s.nHost > 0) {
            std::vector<particle_sim> host(s.nHost);
            std::memcpy(static_cast<void*>(host.data()), scratch.data(), sizeof(particle_sim) * host.size());
            host_funct::render_new(host.data(), host.size(), chunkImage, true, 0.2f);
        } else {
            chunkImage.fill(COLOUR(0.f, 0.f, 0.f));
        }
        for (int m = 0; m < nMerged; ++m)
            subtractColour(images.pic[mergedPixel[m]], merged[m].e);
        hostParticles += s.nHost;
        return s.nDev + s.nHost;
    }

    // cuda_rendering's chunk loop and add_device_image.
    arr2<COLOUR> render(const std::vector<particle_sim>& particles, int chunk, int& rendered)
    {
        arr2<COLOUR> image(par.xres, par.yres, COLOUR(0.f, 0.f, 0.f));
        arr2<COLOUR> chunkImage(par.xres, par.yres);
        rendered = 0;
        for (int start = 0; start < int(particles.size());) {
            const int end = std::min(start + chunk, int(particles.size()));
            rendered += drawChunk(particles.data() + start, end - start, chunkImage);
            for (int x = 0; x < par.xres; ++x)
                for (int y = 0; y < par.yres; ++y)
                    image[x][y] = image[x][y] + chunkImage[x][y];
            start = end;
        }
        emulateAddImages(images);
        for (int x = 0; x < par.xres; ++x)
            for (int y = 0; y < par.yres; ++y) {
                const cu_color& c = images.pic[x * par.yres + y];
                image[x][y] = image[x][y] + COLOUR(c.r, c.g, c.b);
            }
        return image;
    }

    cu_param par;
    FlatColourMaps flat;
    CuTileGeometry g;
    DeviceImages images;
    int hostParticles = 0;

private:
    static cu_param makeParams(paramfile& params)
    {
        vec3 sky = kSky;
        bool doLogs;
        return makeCuParams(params, kCamera, kLookAt, sky, 1.0f, doLogs);
    }
};

arr2<COLOUR> hostImage(std::vector<particle_sim> p)
{
    paramfile params = sceneParams(1.5f);
    std::vector<COLOURMAP> maps = sceneMaps();
    arr2<COLOUR> pic(160, 120);
    captureStreams(
        [&] { host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, 1.0f, 40.0, 1); });
    return pic;
}

// Largest difference beyond the tolerance's relative part, in units of it.
double worstExcess(const arr2<COLOUR>& got, const arr2<COLOUR>& want)
{
    double worst = 0;
    for (tsize x = 0; x < got.size1(); ++x)
        for (tsize y = 0; y < got.size2(); ++y) {
            const float a[3] = {got[x][y].r, got[x][y].g, got[x][y].b};
            const float b[3] = {want[x][y].r, want[x][y].g, want[x][y].b};
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(double(a[c]) - b[c]) /
                                            (1e-4 * std::abs(double(b[c])) + 1e-6));
        }
    return worst;
}

} // namespace

TEST(CuEmulatedPass, MatchesTheHostPassWithinTheStatedTolerance)
{
    const std::vector<particle_sim> scene = randomScene(31, 3000);
    paramfile params = sceneParams(1.5f);
    std::vector<COLOURMAP> maps = sceneMaps();
    EmulatedPass pass(params, maps);
    int rendered = 0;
    arr2<COLOUR> device;
    captureStreams([&] { device = pass.render(scene, 1 << 30, rendered); });
    const arr2<COLOUR> host = hostImage(scene);

    EXPECT_LE(worstExcess(device, host), 1.0);
    // The scene reaches every road: tiles, the host, and the invisible.
    EXPECT_GT(pass.hostParticles, 50);
    EXPECT_LT(pass.hostParticles, rendered);
    EXPECT_LT(rendered, int(scene.size()));
    EXPECT_GT(maxDifference(host, arr2<COLOUR>(160, 120, COLOUR(0.f, 0.f, 0.f))), 0.5);
}

TEST(CuEmulatedPass, ChunksAddUpToOnePass)
{
    const std::vector<particle_sim> scene = randomScene(5, 1000);
    paramfile params = sceneParams(1.5f);
    std::vector<COLOURMAP> maps = sceneMaps();
    EmulatedPass whole(params, maps), chunked(params, maps);
    int renderedWhole = 0, renderedChunked = 0;
    arr2<COLOUR> a, b;
    captureStreams([&] {
        a = whole.render(scene, 1000, renderedWhole);
        // 2.5 chunks: 400, 400 and 200 particles.
        b = chunked.render(scene, 400, renderedChunked);
    });
    EXPECT_EQ(renderedChunked, renderedWhole);
    EXPECT_EQ(chunked.hostParticles, whole.hostParticles);
    EXPECT_LT(maxDifference(a, b), 1e-5);
}

TEST(CuEmulatedPass, PointLikeParticlesOnOnePixelAddTheirSumOnce)
{
    // minrad_pix 0.8 with a tiny radius: a reach of 0.6, one pixel.
    paramfile params = sceneParams(0.8f);
    std::vector<COLOURMAP> maps = sceneMaps();
    EmulatedPass pass(params, maps);
    // Camera frame: world (x, 0, 0) -> view (x, ~0.16, ~30.4); both land on
    // the same pixel.
    std::vector<particle_sim> p = {
        particle_sim(COLOUR(0.f, 0.3f, 0.1f), 0.01f, 0.f, 0.f, 1e-4f, 1.f, 1, true),
        particle_sim(COLOUR(0.f, 0.1f, 0.2f), 0.011f, 0.f, 0.f, 1e-4f, 1.f, 1, true)};
    cu_particle_sim probe;
    std::memcpy(&probe, &p[0], sizeof probe);
    ASSERT_EQ(processParticle(probe, pass.par, pass.flat.entries.data(),
                              int(pass.flat.entries.size()), pass.flat.starts.data(), 2, pass.g),
              pass.g.nxtiles * pass.g.nytiles);
    const int at = pointLikePixel(probe, pass.par);
    int rendered = 0;
    arr2<COLOUR> image;
    captureStreams([&] { image = pass.render(p, 10, rendered); });
    EXPECT_EQ(rendered, 2);
    double total = 0;
    for (int x = 0; x < 160; ++x)
        for (int y = 0; y < 120; ++y)
            total += image[x][y].g;
    const COLOUR& px = image[at / 120][at % 120];
    EXPECT_LT(px.g, 0.f);
    EXPECT_EQ(total, double(px.g));
}
