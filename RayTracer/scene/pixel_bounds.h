#ifndef QUARNO_KALEIRO_PIXEL_BOUNDS_H
#define QUARNO_KALEIRO_PIXEL_BOUNDS_H

// Pixel and tile bounds from float positions. A particle close to the camera
// plane or with a huge radius gives bounds far outside the int range, and a
// NaN gives no bound at all; converting those is undefined behaviour. So the
// value is clamped in floating point first and only a value inside the range
// is truncated.

namespace quarno {

// int(v) (truncation toward zero) limited to [lo, hi]; NaN gives lo.
inline int truncToRange(float v, int lo, int hi)
{
    if (!(v > float(lo)))
        return lo;
    if (!(v < float(hi)))
        return hi;
    return int(v);
}

} // namespace quarno

#endif
