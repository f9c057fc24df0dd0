#ifndef QUARNO_KALEIRO_CU_POLICY_H
#define QUARNO_KALEIRO_CU_POLICY_H

// The tiling and memory policy of one GPU pass. The image is cut into tiles
// of tile_sidex x tile_sidey pixels; each tile is rendered by one thread
// block in a local buffer that adds a border of width pixels on every side,
// so that a particle near the tile's edge is splatted whole. Tile (i, j) is
// number i * nytiles + j and covers x in [i tile_sidex, (i+1) tile_sidex),
// y in [j tile_sidey, (j+1) tile_sidey); the last tiles may reach past the
// image. Images, on the device and the host, keep pixel (x, y) at x * yres
// + y.
//
// Keys read: tile_boundary_width (8), tile_x-side (12), tile_y-side (the x
// side). Refused (VelmarError): an image without pixels, tile sides or a
// border below 1, more pixels or tiles than 32-bit indices reach, and a tile
// block that the device cannot launch (more threads or more shared memory
// than one block may have), so that no launch is silently skipped.

#include <cstdint>

#include "support/datatypes.h"
#include "support/paramfile.h"

namespace quarno {

// What the policy needs of the device; the GPU pass fills it from the CUDA
// runtime, the tests inject their own.
struct DeviceLimits {
    int maxGridSizeX;              // blocks along x in one launch grid
    std::uint64_t totalGlobalMem;  // bytes
    int maxThreadsPerBlock;
    std::uint64_t sharedMemPerBlock;  // bytes
};

// A launch shape, as dim3 holds it.
struct LaunchDims {
    unsigned x, y, z;
};

class CuPolicy {
public:
    CuPolicy(int xres, int yres, paramfile& params, const DeviceLimits& device);

    void GetTileInfo(int* tile_sidex, int* tile_sidey, int* width, int* nxtiles,
                     int* nytiles) const;
    int GetNumTiles() const { return nxtiles * nytiles; }
    std::uint64_t GetGMemSize() const { return gMemSize; }
    int GetMaxGridSize() const { return gridSize; }
    int GetBlockSize() const { return blockSize; }
    // Bytes of one device image: three floats per pixel.
    std::uint64_t GetImageSize() const;
    // One thread per item in blocks of GetBlockSize(); a grid wider than the
    // device allows is reported ("Error: dim grid = <n>too large!") and
    // returned as it is.
    void GetDimsBlockGrid(int64 n, LaunchDims* dimGrid, LaunchDims* dimBlock) const;
    // Bytes of block-shared memory of the tile kernel: the tile buffer.
    std::uint64_t GetTileBufferBytes() const;
    // Threads per tile block: a footprint has at most (2 width)^2 pixels.
    int GetTileThreads() const { return 4 * width * width; }

private:
    int gridSize;
    int blockSize;
    int xres, yres;
    int tile_sidex, tile_sidey;
    int width;
    int nxtiles, nytiles;
    std::uint64_t gMemSize;
};

// Particles per chunk: what fits into the device memory left after the four
// images, the two tile arrays and a 20 MiB reserve, at (psize + 8) pfactor
// bytes each (the record, its key and index entries, and room for the
// sorting's temporaries), and never more than one launch grid of threads. 0
// or less means the images alone do not fit.
int64 cu_get_chunk_particle_count(const CuPolicy& policy, std::uint64_t psize, int ntiles,
                                  float pfactor);

} // namespace quarno

#endif
