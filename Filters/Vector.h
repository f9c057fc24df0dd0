#ifndef QUARNO_VECTOR_H
#define QUARNO_VECTOR_H

#include <cstdint>

namespace quarno {

// A point or direction in space, in float32 components. Operations never
// change the object: they return new values, or write into the output vector
// given (the two discretisation methods). Steps that name double precision
// widen, compute and round back.
class Vector {
public:
    Vector() = default;
    Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // (x·v.x + y·v.y) + z·v.z, in float32.
    float dotProduct(const Vector* v) const;
    // Length: the float32 sum of squares, its root taken in double.
    float module() const;
    // Unit vector; (0, 0, 0) for the null vector.
    Vector norm() const;
    Vector diffP(const Vector* v) const;
    Vector addP(const Vector* v) const;
    Vector multP(double factor) const;
    // (0, 0, 0) for a divisor of 0.
    Vector divP(double divisor) const;
    // Midpoint of this and v.
    Vector mediumP(const Vector* v) const;

    // Row index of the cell holding this point in a grid of extents a, b, c
    // (x, y, z) centred on the origin, with cubic cells of edge d:
    // i + (j·a)/d + (k·a·b)/(d·d), each axis coordinate truncated toward zero.
    // No bounds test: a point up to one edge below the lower face shares the
    // coordinate 0 with the first layer. The caller decides what is valid.
    int32_t Point2Voxel(int32_t a, int32_t b, int32_t c, int32_t d) const;

    // Per axis, snaps the component to the half-integer grid around
    // n = trunc(v + e/2) (e the extent of the axis) and writes it to out:
    // n - 0.5, n or n + 0.5 by the fraction of |v| above |n|; a fraction of
    // exactly 0.25 or 0.75 leaves the component of out as it was.
    void discretization(Vector* out, int32_t a, int32_t b, int32_t c) const;
    // Per axis, rounds to the nearest of n and n ± 0.5 (n = trunc(v)) and
    // writes it to out.
    void Eulerodiscretization(Vector* out) const;

    float x = 0;
    float y = 0;
    float z = 0;
};

// float to signed 32-bit, truncated toward zero; a value that is not a
// number or lies outside the range gives INT32_MIN, as the processor's own
// conversion does.
int32_t truncateToInt32(double value);

} // namespace quarno

#endif
