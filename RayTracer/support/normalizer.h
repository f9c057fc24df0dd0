#ifndef QUARNO_KALEIRO_NORMALIZER_H
#define QUARNO_KALEIRO_NORMALIZER_H

// A running minimum and maximum of a quantity, and the mapping of a value to
// its clamped position between them (0 at the minimum, 1 at the maximum).

namespace quarno {

template <typename T> class Normalizer {
public:
    T minv, maxv;

    // Empty range (minimum above maximum): every value maps to 0 until one is
    // collected.
    Normalizer() : minv(T(1e37)), maxv(T(-1e37)) {}

    // A NaN changes neither end.
    void collect(T val)
    {
        if (val < minv)
            minv = val;
        if (val > maxv)
            maxv = val;
    }
    void collect(const Normalizer& other)
    {
        if (other.minv < minv)
            minv = other.minv;
        if (other.maxv > maxv)
            maxv = other.maxv;
    }
    // A collapsed range maps everything to 1; otherwise the value is clamped
    // to the range (a NaN to the maximum) and scaled.
    void normAndClamp(T& val) const
    {
        if (minv == maxv) {
            val = T(1);
            return;
        }
        T c = (val < maxv) ? val : maxv;
        if (!(minv < c))
            c = minv;
        val = (c - minv) / (maxv - minv);
    }
};

} // namespace quarno

#endif
