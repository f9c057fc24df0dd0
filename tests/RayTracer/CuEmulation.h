#ifndef QUARNO_KALEIRO_CU_EMULATION_H
#define QUARNO_KALEIRO_CU_EMULATION_H

// The tile kernel run serially on the host: one block after another, and in
// a block every step for thread 0, 1, ... in turn, so that each block
// barrier of the kernel falls between two steps here. The steps are the
// kernel's own functions (cuda/cu_tile_render.h).

#include <vector>

#include "cuda/cu_kernel_math.h"
#include "cuda/cu_records.h"
#include "cuda/cu_tile_render.h"

namespace kaleiro_test {

using quarno::cu_color;
using quarno::cu_param;
using quarno::cu_particle_sim;
using quarno::CuTileGeometry;

// The four device images of a pass, xres x yres each, pixel (x, y) at
// x * yres + y.
struct DeviceImages {
    std::vector<cu_color> pic, pic1, pic2, pic3;
    explicit DeviceImages(int pixels)
        : pic(pixels, cu_color{0, 0, 0}), pic1(pic), pic2(pic), pic3(pic)
    {
    }
};

// Block b of the tile kernel: the tile tileId[b], its particles ending at
// tilepart[b] (exclusive end = tilepart[b], as the running sums give).
inline void emulateTileBlock(int b, const cu_particle_sim* part, const int* tileId,
                             const int* tilepart, DeviceImages& img, const cu_param& par,
                             const CuTileGeometry& g)
{
    using namespace quarno;
    const int bs = 4 * g.width * g.width;
    const int length = tilepart[b] - (b > 0 ? tilepart[b - 1] : 0);
    const int end = tilepart[b] - 1;
    const TileBlock blk = tileBlockOf(tileId[b], g);
    std::vector<cu_color> buf(blk.bufWidth * blk.bufHeight);
    for (int k = 0; k < bs; ++k)
        tileClear(k, bs, buf.data(), int(buf.size()));
    TileBatch batch;
    for (int done = 0; done < length;) {
        int fill = 0;
        for (int k = 0; k < bs; ++k)
            fill = tileLoadSlot(k, bs, part, end, done, length, par, batch);
        for (int j = 0; j < fill; ++j)
            for (int k = 0; k < bs; ++k)
                tileSplatPixel(k, batch.slot[j], blk, buf.data());
        done += fill;
    }
    for (int k = 0; k < bs; ++k)
        tileWriteInterior(k, bs, g, blk, buf.data(), img.pic.data(), par.xres, par.yres);
    for (int k = 0; k < bs; ++k)
        tileWriteStripsY(k, bs, g, blk, buf.data(), img.pic1.data(), par.xres, par.yres);
    for (int k = 0; k < bs; ++k)
        tileWriteStripsX(k, bs, g, blk, buf.data(), img.pic2.data(), par.xres, par.yres);
    for (int k = 0; k < bs; ++k)
        tileWriteCorner(k, g, blk, buf.data(), img.pic3.data(), par.xres, par.yres);
}

// k_add_images: the boundary images into pic.
inline void emulateAddImages(DeviceImages& img)
{
    for (std::size_t m = 0; m < img.pic.size(); ++m)
        img.pic[m] = quarno::sumImages(img.pic[m], img.pic1[m], img.pic2[m], img.pic3[m]);
}

} // namespace kaleiro_test

#endif
