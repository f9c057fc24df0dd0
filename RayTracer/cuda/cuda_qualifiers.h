#ifndef QUARNO_KALEIRO_CUDA_QUALIFIERS_H
#define QUARNO_KALEIRO_CUDA_QUALIFIERS_H

// The per-element arithmetic of the device kernels is written once and
// compiled twice: by nvcc for the device, and by the host compiler for the
// tests that check it on machines without a GPU. These macros and helpers
// hide the difference.

#include <cmath>

#ifdef __CUDACC__
#define QUARNO_HD __host__ __device__
#else
#define QUARNO_HD
#endif

namespace quarno {

namespace cu_math {

// The device's fast single-precision functions where the kernels run, the
// exact host functions elsewhere. The host results therefore match the
// device's to a few units in the last place, not bit for bit.
QUARNO_HD inline float fastReciprocal(float v)
{
#ifdef __CUDA_ARCH__
    return __frcp_rn(v);
#else
    return 1.0f / v;
#endif
}

QUARNO_HD inline float fastSqrt(float v)
{
#ifdef __CUDA_ARCH__
    return __fsqrt_rn(v);
#else
    return std::sqrt(v);
#endif
}

QUARNO_HD inline float fastExp(float v)
{
#ifdef __CUDA_ARCH__
    return __expf(v);
#else
    return std::exp(v);
#endif
}

QUARNO_HD inline float log10OrFloor(float v)
{
    // The natural logarithm times log10(e): the device has no faster base-10
    // form. A value that has no logarithm becomes the floor -38, about the
    // decimal exponent of the smallest normal float.
    return v > 0.0f ? logf(v) * 0.4342945f : -38.0f;
}

QUARNO_HD inline int imin(int a, int b) { return a < b ? a : b; }
QUARNO_HD inline int imax(int a, int b) { return a > b ? a : b; }
QUARNO_HD inline float fmin2(float a, float b) { return a < b ? a : b; }
QUARNO_HD inline float fmax2(float a, float b) { return a > b ? a : b; }

// int(v) (truncation toward zero) limited to [lo, hi]; NaN gives lo. Pixel
// bounds of a particle close to the camera plane lie far outside the int
// range, and converting those is undefined, so the clamp comes first.
QUARNO_HD inline int truncClamped(float v, int lo, int hi)
{
    if (!(v > float(lo)))
        return lo;
    if (!(v < float(hi)))
        return hi;
    return int(v);
}

} // namespace cu_math

} // namespace quarno

#endif
