#ifndef QUARNO_KALEIRO_MATH_UTILS_H
#define QUARNO_KALEIRO_MATH_UTILS_H

#include <cmath>

namespace quarno {

// True when a lies within a relative distance epsilon of the reference b;
// false when either is NaN. Against b = 0 only a = 0 qualifies.
template <typename F> inline bool approx(F a, F b, F epsilon = F(1e-5))
{
    return std::abs(a - b) <= epsilon * std::abs(b);
}

} // namespace quarno

#endif
