#ifndef QUARNO_KALEIRO_CU_TILE_RENDER_H
#define QUARNO_KALEIRO_CU_TILE_RENDER_H

// The steps of the tile kernel. One thread block draws one occupied tile
// into a block-shared buffer (the tile and a border of width pixels), then
// adds the buffer to the images: the interior to pic, the border strips
// along y to pic1, along x to pic2 and the corners to pic3. Tiles never
// share interior pixels; their borders do overlap whenever 2 width exceeds
// a tile side, which is why those go to separate images with atomic
// additions.
//
// Every step is a function of the thread number k and the block size; the
// kernel calls it on every thread between block barriers, and the tests
// call it for k = 0 .. block size - 1 in turn. Between two particles of a
// batch all threads meet at a barrier, so no buffer addition is lost
// without atomics inside the block.

#include "cuda/cu_kernel_math.h"
#include "cuda/cu_records.h"
#include "cuda/cuda_qualifiers.h"

namespace quarno {

// Particles loaded per batch at most.
constexpr int kCuTileBatch = 64;

// One particle's splat, ready to draw.
struct SplatSlot {
    cu_color e;
    float posx, posy;
    float radsq;  // squared reach
    float stp;    // -1 / (r h2sigma)^2: the Gaussian's exponent per squared pixel
    int minx, maxx, miny, maxy;  // footprint, clamped to the image
};

struct TileBatch {
    SplatSlot slot[kCuTileBatch];
};

// The geometry of one tile block.
struct TileBlock {
    int x0, y0;       // image pixel of buffer pixel (0, 0)
    int bufWidth;     // tile_sidex + 2 width
    int bufHeight;    // tile_sidey + 2 width
};

QUARNO_HD inline TileBlock tileBlockOf(int key, const CuTileGeometry& g)
{
    TileBlock b;
    tileBufferOrigin(key, g, &b.x0, &b.y0);
    b.bufWidth = g.tile_sidex + 2 * g.width;
    b.bufHeight = g.tile_sidey + 2 * g.width;
    return b;
}

QUARNO_HD inline int tileBatchSize(int blockSize) { return cu_math::imin(blockSize, kCuTileBatch); }

QUARNO_HD inline SplatSlot loadSplatSlot(const cu_particle_sim& p, const cu_param& par)
{
    SplatSlot s;
    const float rr = par.rfac * p.r;
    s.e = p.e;
    s.posx = p.x;
    s.posy = p.y;
    s.radsq = rr * rr;
    s.stp = -1.0f / (p.r * p.r * par.h2sigma * par.h2sigma);
    s.minx = cu_math::imax(cu_math::truncClamped(p.x - rr + 1.0f, 0, par.xres), 0);
    s.maxx = cu_math::imin(cu_math::truncClamped(p.x + rr + 1.0f, 0, par.xres), par.xres);
    s.miny = cu_math::imax(cu_math::truncClamped(p.y - rr + 1.0f, 0, par.yres), 0);
    s.maxy = cu_math::imin(cu_math::truncClamped(p.y + rr + 1.0f, 0, par.yres), par.yres);
    return s;
}

// Step 1, thread k: clears its share of the buffer (n pixels).
QUARNO_HD inline void tileClear(int k, int blockSize, cu_color* buf, int n)
{
    for (int i = k; i < n; i += blockSize)
        buf[i].r = buf[i].g = buf[i].b = 0.0f;
}

// Step 2, thread k: loads particle end - done - k into slot k when the tile
// has it and k is below the batch size. Returns the slots the batch fills.
QUARNO_HD inline int tileLoadSlot(int k, int blockSize, const cu_particle_sim* part, int end,
                                  int done, int tileLength, const cu_param& par,
                                  TileBatch& batch)
{
    const int fill = cu_math::imin(tileLength - done, tileBatchSize(blockSize));
    if (k < fill)
        batch.slot[k] = loadSplatSlot(part[end - done - k], par);
    return fill;
}

// Step 3, thread k: draws pixel k of slot s's footprint into the buffer.
QUARNO_HD inline void tileSplatPixel(int k, const SplatSlot& s, const TileBlock& b, cu_color* buf)
{
    const int h = s.maxy - s.miny;
    if (h <= 0 || k >= (s.maxx - s.minx) * h)
        return;
    const int x = s.minx + k / h;
    const int y = s.miny + k % h;
    const float dx = float(x) - s.posx, dy = float(y) - s.posy;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < s.radsq))
        return;
    const float w = cu_math::fastExp(s.stp * d2);
    cu_color& px = buf[(x - b.x0) * b.bufHeight + (y - b.y0)];
    px.r -= s.e.r * w;
    px.g -= s.e.g * w;
    px.b -= s.e.b * w;
}

// Adds buffer pixel (lx, ly) to image pic when its image pixel lies inside
// the image. atomic: other blocks may add to the same pixel.
QUARNO_HD inline void tileAddPixel(int lx, int ly, const TileBlock& b, const cu_color* buf,
                                   cu_color* pic, int xres, int yres, bool atomic)
{
    const int x = b.x0 + lx, y = b.y0 + ly;
    if (x < 0 || x >= xres || y < 0 || y >= yres)
        return;
    const int l = lx * b.bufHeight + ly;
    const int idx = pixelLocalToGlobal(l, b.x0, b.y0, b.bufHeight, yres);
    const cu_color v = buf[l];
#ifdef __CUDA_ARCH__
    if (atomic) {
        atomicAdd(&pic[idx].r, v.r);
        atomicAdd(&pic[idx].g, v.g);
        atomicAdd(&pic[idx].b, v.b);
        return;
    }
#else
    (void)atomic;
#endif
    pic[idx].r += v.r;
    pic[idx].g += v.g;
    pic[idx].b += v.b;
}

// Write-out step 1, thread k: the interior, to pic (blocks never share it).
QUARNO_HD inline void tileWriteInterior(int k, int blockSize, const CuTileGeometry& g,
                                        const TileBlock& b, const cu_color* buf, cu_color* pic,
                                        int xres, int yres)
{
    const int n = g.tile_sidex * g.tile_sidey;
    for (int i = k; i < n; i += blockSize)
        tileAddPixel(g.width + i / g.tile_sidey, g.width + i % g.tile_sidey, b, buf, pic, xres,
                     yres, false);
}

// Write-out step 2, thread k: the strips along y (below and above the
// interior), to pic1; the first half of the block takes the lower strip.
QUARNO_HD inline void tileWriteStripsY(int k, int blockSize, const CuTileGeometry& g,
                                       const TileBlock& b, const cu_color* buf, cu_color* pic1,
                                       int xres, int yres)
{
    const int half = blockSize / 2;
    const bool upper = k >= half;
    const int kk = upper ? k - half : k;
    const int yoff = upper ? g.tile_sidey + g.width : 0;
    const int n = g.tile_sidex * g.width;
    for (int i = kk; i < n; i += half)
        tileAddPixel(g.width + i / g.width, yoff + i % g.width, b, buf, pic1, xres, yres, true);
}

// Write-out step 3, thread k: the strips along x (left and right of the
// interior), to pic2; the first half of the block takes the left strip.
QUARNO_HD inline void tileWriteStripsX(int k, int blockSize, const CuTileGeometry& g,
                                       const TileBlock& b, const cu_color* buf, cu_color* pic2,
                                       int xres, int yres)
{
    const int half = blockSize / 2;
    const bool right = k >= half;
    const int kk = right ? k - half : k;
    const int xoff = right ? g.tile_sidex + g.width : 0;
    const int n = g.width * g.tile_sidey;
    for (int i = kk; i < n; i += half)
        tileAddPixel(xoff + i / g.tile_sidey, g.width + i % g.tile_sidey, b, buf, pic2, xres,
                     yres, true);
}

// Write-out step 4, thread k: one corner pixel, to pic3; the block's four
// quarters (width^2 threads each) take the corners (low x, low y), (low x,
// high y), (high x, low y), (high x, high y).
QUARNO_HD inline void tileWriteCorner(int k, const CuTileGeometry& g, const TileBlock& b,
                                      const cu_color* buf, cu_color* pic3, int xres, int yres)
{
    const int quarter = g.width * g.width;
    const int q = k / quarter;
    if (q > 3)
        return;
    const int kk = k % quarter;
    const int xoff = (q >= 2) ? g.tile_sidex + g.width : 0;
    const int yoff = (q % 2 == 1) ? g.tile_sidey + g.width : 0;
    tileAddPixel(xoff + kk / g.width, yoff + kk % g.width, b, buf, pic3, xres, yres, true);
}

} // namespace quarno

#endif
