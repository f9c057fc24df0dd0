#ifndef QUARNO_KALEIRO_CU_KERNEL_MATH_H
#define QUARNO_KALEIRO_CU_KERNEL_MATH_H

// The per-particle arithmetic of the device kernels: logarithms, projection
// with normalisation, colouring and tile key, the pixel of a point-like
// particle, and the mapping of a tile buffer's pixel into the image. Each
// kernel runs one of these per thread; the host compiler builds the same
// functions for the tests.
//
// Every contribution to an image is subtracted: the images hold minus the
// accumulated emission, which the scene loop turns into 1 - e^c.

#include "cuda/cu_records.h"
#include "cuda/cuda_qualifiers.h"

namespace quarno {

// The tile geometry of a pass (see CuPolicy).
struct CuTileGeometry {
    int tile_sidex, tile_sidey, width, nxtiles, nytiles;
};

// The image index of pixel l of a tile buffer whose pixel 0 is image pixel
// (x0, y0); the buffer's columns are bufHeight = tile_sidey + 2 width high.
QUARNO_HD inline int pixelLocalToGlobal(int l, int x0, int y0, int bufHeight, int yres)
{
    return (x0 + l / bufHeight) * yres + (y0 + l % bufHeight);
}

// Image origin of the tile buffer of tile key: the tile's corner less the
// border.
QUARNO_HD inline void tileBufferOrigin(int key, const CuTileGeometry& g, int* x0, int* y0)
{
    *x0 = (key / g.nytiles) * g.tile_sidex - g.width;
    *y0 = (key % g.nytiles) * g.tile_sidey - g.width;
}

// Decimal logarithms of the intensity and the colour where the type asks for
// them. A value without a logarithm becomes -38, for the second and third
// components of a colour vector as for the first.
QUARNO_HD inline void rangeParticle(cu_particle_sim& p, const cu_param& par)
{
    const int t = p.type;
    if (par.log_int[t])
        p.I = cu_math::log10OrFloor(p.I);
    if (par.log_col[t]) {
        p.e.r = cu_math::log10OrFloor(p.e.r);
        if (par.col_vector[t]) {
            p.e.g = cu_math::log10OrFloor(p.e.g);
            p.e.b = cu_math::log10OrFloor(p.e.b);
        }
    }
}

// v mapped from [lo, hi] onto [0, 1], clamped; an empty range gives 1.
QUARNO_HD inline float normalise(float v, float lo, float hi)
{
    if (lo == hi)
        return 1.0f;
    return (cu_math::fmax2(lo, cu_math::fmin2(v, hi)) - lo) / (hi - lo);
}

// The colour of position c in the map of type t: linear between the two
// points around c, linear beyond the ends; a map of one point gives its
// colour. Points of equal position give the lower one's colour.
QUARNO_HD inline cu_color lookupColour(float c, int t, int types, const cu_color_map_entry* map,
                                       int mapSize, const int* starts)
{
    const int first = starts[t];
    const int last = (t == types - 1) ? mapSize - 1 : starts[t + 1] - 1;
    if (last <= first)
        return map[first].color;
    int i = first;
    while (i < last - 1 && map[i + 1].val < c)
        ++i;
    const float span = map[i + 1].val - map[i].val;
    const float f = span == 0.0f ? 0.0f : (c - map[i].val) / span;
    // Weighted from both ends, so that a point's own position gives exactly
    // its colour.
    const cu_color a = map[i].color, b = map[i + 1].color;
    cu_color out;
    out.r = (1.0f - f) * a.r + f * b.r;
    out.g = (1.0f - f) * a.g + f * b.g;
    out.b = (1.0f - f) * a.b + f * b.b;
    return out;
}

// Projection, normalisation, footprint, colour and tile key of one particle
// (the logarithms already taken). Returns the key: kCuKeyInvisible when the
// particle misses the depth range or the image; kCuKeyHost when its centre
// lies outside the image or its footprint reaches past the tile border
// (drawn on the host); nxtiles * nytiles when its footprint is at most one
// pixel (point-like); else the tile holding its centre. A visible particle
// leaves with pixel position, pixel radius, final intensity, colour times
// intensity and active set; an invisible one with active cleared and its
// fields as they came.
QUARNO_HD inline int processParticle(cu_particle_sim& p, const cu_param& par,
                                     const cu_color_map_entry* map, int mapSize,
                                     const int* starts, int types, const CuTileGeometry& g)
{
    const int t = p.type;
    const float In = normalise(p.I, par.inorm_mins[t], par.inorm_maxs[t]);
    const float c1 = normalise(p.e.r, par.cnorm_mins[t], par.cnorm_maxs[t]);

    const float* m = par.transform;
    const float xv = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const float yv = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const float zv = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];

    p.active = false;
    if (!(zv > par.zminval && zv < par.zmaxval))
        return kCuKeyInvisible;
    // A particle without extent has no splat, as on the host.
    if (!(p.r > 0.0f))
        return kCuKeyInvisible;

    // Screen position: the view axis on the image centre, one scale for
    // both axes, y shifted by half the difference of the sides.
    const float hx = float(par.xres) * 0.5f;
    const float dy = float(par.yres - par.xres) * 0.5f;
    float s, X, Y;
    if (par.projection) {
        s = cu_math::fastReciprocal(zv * par.fovfct);
        X = (xv + par.fovfct * zv) * hx * s;
        Y = (yv + par.fovfct * zv) * hx * s + dy;
    } else {
        s = par.xfac;
        X = (xv + par.fovfct * par.dist) * hx * par.xfac;
        Y = (yv + par.fovfct * par.dist) * hx * par.xfac + dy;
    }

    // Radius in pixels, grown in quadrature to at least minrad_pix; the
    // intensity drops by the same factor so that radius times intensity
    // stays.
    const float rp = p.r * ((par.sigma0 * 1.4142135f) / par.h2sigma) * (hx * s);
    const float fac = cu_math::fastSqrt(rp * rp + par.minrad_pix * par.minrad_pix) / rp;
    const float R = fac * rp;
    const float Iw = par.brightness[t] * In * ((par.bfak * 0.5f) / p.r) / fac;

    // Footprint, clamped to the image; a footprint that misses it (or a
    // position that is not a number) is invisible.
    const float rr = par.rfac * R;
    const int minx = cu_math::truncClamped(X - rr + 1.0f, 0, par.xres);
    const int maxx = cu_math::truncClamped(X + rr + 1.0f, 0, par.xres);
    if (minx >= maxx)
        return kCuKeyInvisible;
    const int miny = cu_math::truncClamped(Y - rr + 1.0f, 0, par.yres);
    const int maxy = cu_math::truncClamped(Y + rr + 1.0f, 0, par.yres);
    if (miny >= maxy)
        return kCuKeyInvisible;

    p.active = true;
    p.x = X;
    p.y = Y;
    p.r = R;
    p.I = Iw;

    cu_color col;
    if (par.col_vector[t]) {
        col.r = c1;
        col.g = normalise(p.e.g, par.cnorm_mins[t], par.cnorm_maxs[t]);
        col.b = normalise(p.e.b, par.cnorm_mins[t], par.cnorm_maxs[t]);
    } else {
        col = lookupColour(c1, t, types, map, mapSize, starts);
    }
    p.e.r = col.r * Iw;
    p.e.g = col.g * Iw;
    p.e.b = col.b * Iw;

    if (!(X >= 0.0f && X < float(par.xres) && Y >= 0.0f && Y < float(par.yres)))
        return kCuKeyHost;
    int key = int(X / float(g.tile_sidex)) * g.nytiles + int(Y / float(g.tile_sidey));
    if ((maxx - minx) * (maxy - miny) <= 1)
        key = g.nxtiles * g.nytiles;
    // The tile buffer's border holds footprints of reach below width only.
    if (!(rr < float(g.width)))
        key = kCuKeyHost;
    return key;
}

// The one pixel a point-like particle covers: its footprint's corner.
QUARNO_HD inline int pointLikePixel(const cu_particle_sim& p, const cu_param& par)
{
    const float rr = par.rfac * p.r;
    return cu_math::truncClamped(p.x - rr + 1.0f, 0, par.xres) * par.yres +
           cu_math::truncClamped(p.y - rr + 1.0f, 0, par.yres);
}

QUARNO_HD inline void subtractColour(cu_color& pixel, const cu_color& e)
{
    pixel.r -= e.r;
    pixel.g -= e.g;
    pixel.b -= e.b;
}

// pic + (pic3 + (pic1 + pic2)), channel by channel, in this order.
QUARNO_HD inline cu_color sumImages(const cu_color& pic, const cu_color& pic1,
                                    const cu_color& pic2, const cu_color& pic3)
{
    cu_color out;
    out.r = pic.r + (pic3.r + (pic1.r + pic2.r));
    out.g = pic.g + (pic3.g + (pic1.g + pic2.g));
    out.b = pic.b + (pic3.b + (pic1.b + pic2.b));
    return out;
}

} // namespace quarno

#endif
