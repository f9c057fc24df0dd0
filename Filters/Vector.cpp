/*
 * Float32 vector arithmetic and the placing of points in a grid. The basic operations stay in
 * float32 except where a double operand or cast widens a step, so the grouping and the casts
 * decide the last bits of a result. Point2Voxel and the two discretisation helpers convert through
 * truncateToInt32, which keeps NaN and far values from becoming undefined conversions.
 */
#include "Vector.h"

#include <cmath>
#include <limits>

namespace quarno {

int32_t truncateToInt32(double value)
{
    // Negated so that NaN, which fails both comparisons, takes the sentinel too. The lower bound
    // lies one below INT32_MIN because -2147483648.9 still truncates into range.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float Vector::dotProduct(const Vector* v) const { return (x * v->x + y * v->y) + z * v->z; }

float Vector::module() const
{
    const float squares = (x * x + y * y) + z * z;
    return static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

Vector Vector::norm() const
{
    const float m = module();
    // Also met by components so small that their float32 squares vanish, such as 1e-30.
    if (m == 0)
        return Vector();
    return Vector(x / m, y / m, z / m);
}

Vector Vector::diffP(const Vector* v) const { return Vector(x - v->x, y - v->y, z - v->z); }

Vector Vector::addP(const Vector* v) const { return Vector(x + v->x, y + v->y, z + v->z); }

Vector Vector::multP(double factor) const
{
    return Vector(static_cast<float>(x * factor), static_cast<float>(y * factor),
                  static_cast<float>(z * factor));
}

Vector Vector::divP(double divisor) const
{
    if (divisor == 0)
        return Vector();
    return Vector(static_cast<float>(x / divisor), static_cast<float>(y / divisor),
                  static_cast<float>(z / divisor));
}

Vector Vector::mediumP(const Vector* v) const
{
    return Vector((x + v->x) / 2, (y + v->y) / 2, (z + v->z) / 2);
}

int32_t Vector::Point2Voxel(int32_t a, int32_t b, int32_t c, int32_t d) const
{
    // The integer divisions by d and dd below need a nonzero edge.
    if (d == 0)
        return std::numeric_limits<int32_t>::min();
    const float edge = static_cast<float>(d);
    // The half extent is an integer division, so an extent of 5 shifts by 2, not 2.5.
    const __int128 i = truncateToInt32((x + static_cast<float>(a / 2)) / edge);
    const __int128 j = truncateToInt32((y + static_cast<float>(b / 2)) / edge);
    const __int128 k = truncateToInt32((z + static_cast<float>(c / 2)) / edge);
    // Formed wide and wrapped to 32 bits, so that a far point gives some
    // index instead of undefined behaviour; the caller tests it.
    const __int128 dd = static_cast<__int128>(d) * d;
    // Multiplies before dividing, so truncation falls on the whole product. With a = b = c = 4, d
    // = 2 and the point (1, 1, 1), i, j and k are 1 and the index is 1 + 4/2 + 16/4 = 7.
    const __int128 index = i + (j * a) / d + (k * a * b) / dd;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(index)));
}

namespace {

float snapHalf(float v, int32_t extent, float current)
{
    const int32_t n = truncateToInt32(v + static_cast<float>(extent / 2));
    const double magnitude = std::fabs(static_cast<double>(v));
    const double whole = std::fabs(static_cast<double>(n));
    if (magnitude < whole + 0.25)
        return static_cast<float>(n - 0.5);
    if (magnitude > whole + 0.25 && magnitude < whole + 0.75)
        return static_cast<float>(n);
    if (magnitude > whole + 0.75)
        return static_cast<float>(n + 0.5);
    // NaN arrives here as well, since it fails the three comparisons.
    return current;
}

float roundHalf(float v)
{
    const int32_t n = truncateToInt32(v);
    const float fraction = v - static_cast<float>(n);
    // The sign comes from v because n is 0 on both sides of zero: 0.7 gives 0.5 and -0.7 gives
    // -0.5.
    if (std::fabs(static_cast<double>(fraction)) > 0.5)
        return static_cast<float>(v > 0 ? n + 0.5 : n - 0.5);
    return static_cast<float>(n);
}

} // namespace

void Vector::discretization(Vector* out, int32_t a, int32_t b, int32_t c) const
{
    // out must hold meaningful values beforehand, as snapHalf may hand the current component back.
    out->x = snapHalf(x, a, out->x);
    out->y = snapHalf(y, b, out->y);
    out->z = snapHalf(z, c, out->z);
}

void Vector::Eulerodiscretization(Vector* out) const
{
    out->x = roundHalf(x);
    out->y = roundHalf(y);
    out->z = roundHalf(z);
}

} // namespace quarno
