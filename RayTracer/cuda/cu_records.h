#ifndef QUARNO_KALEIRO_CU_RECORDS_H
#define QUARNO_KALEIRO_CU_RECORDS_H

// What the host driver and the device kernels of the GPU pass share: the
// particle and colour records, the read-only parameter block every kernel
// reads from constant memory, the flattened colour maps and the record of
// one pass's device buffers. Plain records only, so that nvcc and the host
// compiler lay them out alike.

#include <cstdint>

namespace quarno {

class CuPolicy;

// Capacities of the device's constant tables. The per-type arrays of the
// parameter block hold kCuMaxTypes types; more types, or more colour-map
// points than dmap holds, are refused before any device work.
constexpr int kCuMaxTypes = 8;
constexpr int kCuMaxMapEntries = 1000;
constexpr int kCuMaxTypeStarts = 10;

// Keys of the tile split besides the tile numbers 0 .. tiles-1; the
// point-like key is the number of tiles itself.
constexpr int kCuKeyInvisible = -1;
constexpr int kCuKeyHost = -2;

struct cu_color {
    float r, g, b;
};

// Byte for byte the host particle_sim (cu_setup.cpp asserts it), so
// that a chunk of host particles is copied to the device as it is. On
// arrival: raw colour, world position, world radius, raw intensity, type.
// After projection: pixel position, pixel radius, final intensity, colour
// times intensity, and active when the particle touches the image.
struct cu_particle_sim {
    cu_color e;
    float x, y, z, r, I;
    std::uint16_t type;
    bool active;
};

// One point of a colour map: its position and its colour.
struct cu_color_map_entry {
    float val;
    cu_color color;
};

// The colour maps of all types one after another; ptype_points[t] is the
// index of type t's first entry.
struct cu_colormap_info {
    cu_color_map_entry* map;
    int mapSize;
    int* ptype_points;
    int ptypes;
};

// The rendering parameters of one pass; per-type arrays indexed by type.
struct cu_param {
    float transform[12];  // world to view, rows (a, b, c, t): k = a x + b y + c z + t
    bool projection;      // perspective (true) or orthographic
    int xres, yres;       // image size in pixels
    float fovfct;         // tan(fov / 2)
    float dist;           // camera to look-at point, world units
    float xfac;           // 1 / (fovfct dist): the orthographic scale
    float minrad_pix;     // smallest footprint radius, pixels
    float zmaxval, zminval;  // view depth limits (both excluded)
    bool col_vector[kCuMaxTypes];  // colour is three components, not a map position
    float brightness[kCuMaxTypes]; // brightness<t> times the pass's brightness factor
    bool log_int[kCuMaxTypes];     // intensities arrive as values to take log10 of
    bool log_col[kCuMaxTypes];     // colours likewise
    float inorm_mins[kCuMaxTypes], inorm_maxs[kCuMaxTypes];  // intensity range
    float cnorm_mins[kCuMaxTypes], cnorm_maxs[kCuMaxTypes];  // colour range
    float bfak;     // 1 / (2 sqrt(pi) pi^(1/3)): intensity normalisation
    float h2sigma;  // 0.5 pi^(-1/6): Gaussian width per unit radius
    float sigma0;   // pi^(1/3) / sqrt(2 pi)
    float rfac;     // 1.5 h2sigma / (sqrt(2) sigma0): footprint reach per unit radius
};

// The state of one GPU pass: device buffers sized once for the largest chunk
// and the tiling policy. Zero-filled with the policy set before cu_init;
// cu_end frees whatever is set and deletes the policy.
struct cu_gpu_vars {
    CuPolicy* policy;
    cu_particle_sim* d_particles;  // chunk capacity records
    int* d_active;                 // chunk capacity: tile key per particle
    int* d_index;                  // chunk capacity: pixel of each point-like particle
    cu_color* d_pic;               // xres x yres: tile interiors and point-like particles
    cu_color* d_pic1;              // tile boundary strips along y
    cu_color* d_pic2;              // tile boundary strips along x
    cu_color* d_pic3;              // tile boundary corners
    int* d_tilepart;               // tiles + 1: particles per occupied tile, then running ends
    int* d_tileId;                 // tiles + 1: the occupied tiles' keys, ascending
    int colormap_size;             // entries in dmap
    int colormap_ptypes;           // types in ptype_points
};

} // namespace quarno

#endif
