#ifndef QUARNO_GRIDGEOMETRY_H
#define QUARNO_GRIDGEOMETRY_H

// Internal to the point-to-grid filters (pointdistribute, grid2point,
// pointproperty): where a coordinate lies on a regular grid and which cells
// the NGP, CIC and TSC kernels give it, with their weights.
//
// The arithmetic is fixed step by step (float32 or double as noted) because
// volumes and sampled values are compared bit for bit between runs. Cell
// indices are 64-bit; a position that is not a number, infinite or too far
// from the grid to reach a cell is recognised in floating point, before any
// conversion to an integer.

#include <cmath>
#include <cstdint>

namespace quarno {

struct GridGeometry {
    float origin[3] = {0, 0, 0};  // position of the node of cell 0 per axis
    float spacing[3] = {1, 1, 1}; // cell size per axis
    int64_t cells[3] = {1, 1, 1}; // nx, ny, nz
    bool periodic = false;

    // Cell (i, j, k) is row i + j nx + k nx ny of the volume.
    uint64_t cellIndex(int64_t i, int64_t j, int64_t k) const
    {
        return static_cast<uint64_t>(i) + static_cast<uint64_t>(j) * cells[0] +
               static_cast<uint64_t>(k) * cells[0] * cells[1];
    }
    uint64_t cellCount() const
    {
        return static_cast<uint64_t>(cells[0]) * cells[1] * cells[2];
    }
};

// Grid position of coordinate x on an axis, in float32: node i lies at i.
inline float gridPosition(float x, float origin, float spacing) { return (x - origin) / spacing; }

// floor(p) as an index, or false when p is not a number or lies so far away
// that none of the cells b - 1 .. b + 2 could reach an axis of n cells, even
// after one periodic wrap.
inline bool nearbyFloor(float p, int64_t n, int64_t& index)
{
    const double position = static_cast<double>(p);
    const double cells = static_cast<double>(n);
    if (!(position >= -cells - 4.0 && position < 2.0 * cells + 5.0))
        return false;
    // floor by truncation (exact for these magnitudes): a library call per
    // axis and point would cost more than the rest of the kernel.
    const int64_t truncated = static_cast<int64_t>(position);
    index = truncated - (static_cast<double>(truncated) > position ? 1 : 0);
    return true;
}

// One periodic wrap: an index one period below or above comes back; one
// further out stays outside.
inline int64_t wrapIndex(int64_t i, int64_t n)
{
    if (i < 0)
        i += n;
    if (i < 0 || i > n - 1)
        i -= n;
    return i;
}

inline bool insideAxis(int64_t i, int64_t n) { return i >= 0 && i < n; }

// NGP: the node nearest to p; half-way goes to the lower node. False when
// the point reaches no cell on this axis.
inline bool ngpAxis(float p, int64_t n, bool periodic, int64_t& index)
{
    int64_t i;
    if (!nearbyFloor(p, n, i))
        return false;
    if (p - static_cast<float>(i) > 0.5f)
        ++i;
    if (periodic)
        i = wrapIndex(i, n);
    index = i;
    return insideAxis(i, n);
}

// CIC on one axis: nodes lower = floor(p) and upper = lower + 1, upper's
// share f = p - lower (float32), lower's share g = 1 - f (double, stored as
// float32).
struct CicAxis {
    int64_t index[2]; // lower, upper (wrapped in periodic mode)
    float share[2];   // g, f
    bool inside[2];
};

// False when neither node lies on the axis (the point reaches no cell).
inline bool cicAxis(float p, int64_t n, bool periodic, CicAxis& axis)
{
    int64_t lower;
    if (!nearbyFloor(p, n, lower))
        return false;
    const float f = p - static_cast<float>(lower);
    axis.share[1] = f;
    // 1 - f in double rounded to float: the same number as 1 - f in float,
    // which is exact for f >= 0.5 and otherwise rounds the exact difference
    // once, as the double route does.
    axis.share[0] = 1.0f - f;
    axis.index[0] = lower;
    axis.index[1] = lower + 1;
    if (periodic) {
        axis.index[0] = wrapIndex(axis.index[0], n);
        axis.index[1] = wrapIndex(axis.index[1], n);
    }
    axis.inside[0] = insideAxis(axis.index[0], n);
    axis.inside[1] = insideAxis(axis.index[1], n);
    return axis.inside[0] || axis.inside[1];
}

// Corner c of the eight (bit 0 the x node, bit 1 y, bit 2 z, so the order
// is (0,0,0), (1,0,0), (0,1,0), (1,1,0), (0,0,1), ...), its weight the
// float32 product wx wy wz formed left to right.
inline float cicWeight(const CicAxis axes[3], int corner)
{
    return axes[0].share[corner & 1] * axes[1].share[(corner >> 1) & 1] *
           axes[2].share[(corner >> 2) & 1];
}

inline bool cicCornerInside(const CicAxis axes[3], int corner)
{
    return axes[0].inside[corner & 1] && axes[1].inside[(corner >> 1) & 1] &&
           axes[2].inside[(corner >> 2) & 1];
}

// TSC on one axis: candidates floor(p) - 1 .. floor(p) + 2 with the
// quadratic spline weights of their distance d = |p - c| (the difference in
// float32, widened to double).
struct TscAxis {
    int64_t candidate[4]; // unwrapped
    int64_t index[4];     // wrapped in periodic mode
    double weight[4];
    bool inside[4];
};

inline double tscWeight(double d)
{
    if (d <= 0.5)
        return 0.75 - d * d;
    if (d <= 1.5)
        return 0.5 * (1.5 - d) * (1.5 - d);
    return 0;
}

// In periodic mode TSC first brings the coordinate itself into the box of
// length L = n spacing (float32), once from below and once from above.
inline float wrapCoordinate(float x, float origin, float spacing, int64_t n)
{
    const float length = static_cast<float>(n) * spacing;
    if (x - origin < 0)
        x += length;
    if (x - origin >= length)
        x -= length;
    return x;
}

// False when no candidate lies on the axis.
inline bool tscAxis(float p, int64_t n, bool periodic, TscAxis& axis)
{
    int64_t base;
    if (!nearbyFloor(p, n, base))
        return false;
    bool any = false;
    for (int c = 0; c < 4; ++c) {
        const int64_t candidate = base - 1 + c;
        axis.candidate[c] = candidate;
        axis.weight[c] =
            tscWeight(std::fabs(static_cast<double>(p - static_cast<float>(candidate))));
        axis.index[c] = periodic ? wrapIndex(candidate, n) : candidate;
        axis.inside[c] = insideAxis(axis.index[c], n);
        any = any || axis.inside[c];
    }
    return any;
}

} // namespace quarno

#endif
