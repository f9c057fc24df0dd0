#ifndef QUARNO_KALEIRO_VEC3_H
#define QUARNO_KALEIRO_VEC3_H

// Three components x, y, z and nothing else: the renderer's points and
// directions (vec3, double) and the reader's velocities (vec3f, float).

#include <cmath>

namespace quarno {

template <typename T> class vec3_t {
public:
    T x, y, z;

    vec3_t() {}
    vec3_t(T xc, T yc, T zc) : x(xc), y(yc), z(zc) {}

    T Length() const { return std::sqrt(x * x + y * y + z * z); }
    // No test for zero length: a zero vector becomes non-numbers.
    void Normalize()
    {
        const T fct = T(1) / Length();
        x *= fct;
        y *= fct;
        z *= fct;
    }
    vec3_t Norm() const
    {
        vec3_t result(*this);
        result.Normalize();
        return result;
    }
    vec3_t operator+(const vec3_t& o) const { return vec3_t(x + o.x, y + o.y, z + o.z); }
    vec3_t operator-(const vec3_t& o) const { return vec3_t(x - o.x, y - o.y, z - o.z); }
    vec3_t operator-() const { return vec3_t(-x, -y, -z); }
    vec3_t operator*(T fct) const { return vec3_t(x * fct, y * fct, z * fct); }
    // A multiplication by the reciprocal, as the renderer has always divided.
    vec3_t operator/(T fct) const
    {
        const T inv = T(1) / fct;
        return vec3_t(x * inv, y * inv, z * inv);
    }
};

template <typename T> inline T dotprod(const vec3_t<T>& a, const vec3_t<T>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename T> inline vec3_t<T> crossprod(const vec3_t<T>& a, const vec3_t<T>& b)
{
    return vec3_t<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

typedef vec3_t<double> vec3;
typedef vec3_t<float> vec3f;

} // namespace quarno

#endif
