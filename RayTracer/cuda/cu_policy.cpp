/*
 * Works out how an image is tiled and how many particles fit in one chunk. The constructor reads
 * the tile settings, rejects values below 1 and only then divides by them, so the order of its
 * steps matters. It then compares a tile's thread count and buffer size with the device's limits.
 * The chunk count is computed from a finished policy, using its image size, memory size and launch
 * grid.
 */
#include "cuda/cu_policy.h"

#include <climits>
#include <iostream>

#include "cuda/cu_records.h"
#include "cuda/cu_tile_render.h"
#include "support/error_handling.h"
#include "support/string_utils.h"

namespace quarno {

namespace {

const char kUnit[] = "cuda/cu_policy";
const int kBlockSize = 512;
const int64 kReserveBytes = 20971520;

// Rounds up without forming pixels + side - 1, which could overflow int. 100 pixels at side 12
// give 8 + 1 = 9 tiles.
int tilesAlong(int pixels, int side) { return pixels / side + (pixels % side != 0 ? 1 : 0); }

void requirePositive(int value, const std::string& what)
{
    if (value < 1)
        VELMAR_FAIL(kUnit, what + " must be at least 1 (" + dataToString(value) + ")");
}

} // namespace

CuPolicy::CuPolicy(int xres_, int yres_, paramfile& params, const DeviceLimits& device)
    : gridSize(device.maxGridSizeX), blockSize(kBlockSize), xres(xres_), yres(yres_),
      gMemSize(device.totalGlobalMem)
{
    width = params.find<int>("tile_boundary_width", 8);
    tile_sidex = params.find<int>("tile_x-side", 12);
    tile_sidey = params.find<int>("tile_y-side", tile_sidex);
    requirePositive(xres, "xres");
    requirePositive(yres, "yres");
    requirePositive(tile_sidex, "tile_x-side");
    requirePositive(tile_sidey, "tile_y-side");
    requirePositive(width, "tile_boundary_width");

    // The kernels index pixels and tiles with 32-bit integers, and the
    // point-like key is the number of tiles itself.
    if (int64(xres) * int64(yres) > int64(INT_MAX))
        VELMAR_FAIL(kUnit, "image of " + dataToString(xres) + " x " + dataToString(yres) +
                               " pixels too large for the device pass");
    nxtiles = tilesAlong(xres, tile_sidex);
    nytiles = tilesAlong(yres, tile_sidey);
    // Equality is refused too, so that the number of tiles plus one still fits an int.
    if (int64(nxtiles) * int64(nytiles) >= int64(INT_MAX))
        VELMAR_FAIL(kUnit, "too many tiles for the device pass");

    // A tile block the device cannot launch would draw nothing without a
    // word: refused here instead.
    if (int64(GetTileThreads()) > int64(device.maxThreadsPerBlock))
        VELMAR_FAIL(kUnit, "tile_boundary_width " + dataToString(width) + " needs " +
                               dataToString(int64(4) * width * width) +
                               " threads per block, the device allows " +
                               dataToString(device.maxThreadsPerBlock));
    const std::uint64_t shared = GetTileBufferBytes() + sizeof(TileBatch);
    if (shared > device.sharedMemPerBlock)
        VELMAR_FAIL(kUnit, "tile buffer of " + dataToString(shared) +
                               " bytes exceeds the device's shared memory per block (" +
                               dataToString(device.sharedMemPerBlock) + " bytes)");
}

void CuPolicy::GetTileInfo(int* tsx, int* tsy, int* w, int* nx, int* ny) const
{
    *tsx = tile_sidex;
    *tsy = tile_sidey;
    *w = width;
    *nx = nxtiles;
    *ny = nytiles;
}

std::uint64_t CuPolicy::GetImageSize() const
{
    return std::uint64_t(xres) * std::uint64_t(yres) * sizeof(cu_color);
}

std::uint64_t CuPolicy::GetTileBufferBytes() const
{
    // The border counts on both sides: sides of 12 and a width of 8 give 28 x 28 pixels of 12
    // bytes, 9408 bytes.
    return std::uint64_t(tile_sidex + 2 * width) * std::uint64_t(tile_sidey + 2 * width) *
           sizeof(cu_color);
}

void CuPolicy::GetDimsBlockGrid(int64 n, LaunchDims* dimGrid, LaunchDims* dimBlock) const
{
    *dimBlock = LaunchDims{unsigned(blockSize), 1, 1};
    // Rounds up so a partly filled last block is launched: 1025 items need 3 blocks of 512. Zero
    // or negative n gives no blocks.
    const int64 blocks = n > 0 ? (n + blockSize - 1) / blockSize : 0;
    *dimGrid = LaunchDims{unsigned(blocks), 1, 1};
    if (blocks > gridSize)
        std::cout << "Error: dim grid = " << blocks << "too large!" << std::endl;
}

int64 cu_get_chunk_particle_count(const CuPolicy& policy, std::uint64_t psize, int ntiles,
                                  float pfactor)
{
    // Negated so that a NaN factor is refused as well.
    if (!(pfactor > 0.0f))
        VELMAR_FAIL(kUnit, "particle_mem_factor must be above 0 (" + dataToString(pfactor) + ")");
    const float bytesPerParticle = float(psize + 8) * pfactor;
    // Signed arithmetic, so a device too small for the images yields a negative number instead of
    // wrapping to a huge one.
    const int64 freeBytes = int64(policy.GetGMemSize()) - 8 * int64(ntiles) -
                            4 * int64(policy.GetImageSize()) - kReserveBytes;
    // Clamped in floating point before the conversion: a tiny factor must
    // not carry the quotient past the int64 range.
    const float count = float(freeBytes) / bytesPerParticle;
    // At this cap GetDimsBlockGrid returns exactly gridSize blocks, its widest grid without an
    // error message.
    const int64 cap = int64(policy.GetMaxGridSize()) * int64(policy.GetBlockSize());
    if (!(count < float(cap)))
        return cap;
    // Truncates toward zero: a shortfall smaller than one particle gives 0, a larger one a
    // negative count.
    return int64(count);
}

} // namespace quarno
