#ifndef QUARNO_KALEIRO_COLOUR_H
#define QUARNO_KALEIRO_COLOUR_H

// The renderer's colour triple: red, green, blue and nothing else, so that an
// array of them is the float image the renderer accumulates into.

#include <type_traits>

namespace quarno {

template <typename T> class RGB_tuple {
public:
    T r, g, b;

    RGB_tuple() {}
    RGB_tuple(T rv, T gv, T bv) : r(rv), g(gv), b(bv) {}

    void Set(T rv, T gv, T bv)
    {
        r = rv;
        g = gv;
        b = bv;
    }
    RGB_tuple operator+(const RGB_tuple& o) const { return RGB_tuple(r + o.r, g + o.g, b + o.b); }
    RGB_tuple& operator*=(T fct)
    {
        r *= fct;
        g *= fct;
        b *= fct;
        return *this;
    }
};

// A scaled copy, formed at the factor's precision (the renderer passes a
// double) and stored as T.
template <typename F, typename T,
          typename = typename std::enable_if<std::is_arithmetic<F>::value>::type>
inline RGB_tuple<T> operator*(const F& fct, const RGB_tuple<T>& c)
{
    return RGB_tuple<T>(T(fct * c.r), T(fct * c.g), T(fct * c.b));
}

typedef RGB_tuple<float> COLOUR;

} // namespace quarno

#endif
