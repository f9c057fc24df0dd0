#ifndef QUARNO_KALEIRO_EXPTABLE_H
#define QUARNO_KALEIRO_EXPTABLE_H

// e to the x for x from maxexp (negative) up to 0, from two tables of 1024
// entries: the argument is scaled to an integer k in [0, 2^20), and e^x is
// coarse[k / 1024] * fine[k % 1024]. The splatting loop calls it for every
// pixel of every particle, so a lookup is one multiplication, one truncation,
// two table reads and one multiplication.

#include <cmath>

#include "support/arr.h"

namespace quarno {

template <typename T> class exptable {
private:
    T expfac, taylorlimit;
    arr<T> tab1, tab2;
    enum { nbits = 10, dim1 = 1 << nbits, mask1 = dim1 - 1, dim2 = (1 << nbits) << nbits };

public:
    explicit exptable(T maxexp) : expfac(T(dim2) / maxexp), tab1(dim1), tab2(dim1)
    {
        for (int m = 0; m < dim1; ++m) {
            tab1[m] = std::exp(T(m * dim1) / expfac);
            tab2[m] = std::exp(T(m) / expfac);
        }
        taylorlimit = std::sqrt(T(2) * std::abs(maxexp) / T(dim2));
    }

    T taylorLimit() const { return taylorlimit; }

    T operator()(T arg) const
    {
        const T p = arg * expfac;
        // Compared in floating point before any conversion, so that a huge
        // or NaN product never reaches the integer: above 0 gives 1, at or
        // below maxexp (and NaN) gives 0.
        if (p < T(0))
            return T(1);
        if (!(p < T(dim2)))
            return T(0);
        const int iarg = int(p);
        return tab1[iarg >> nbits] * tab2[iarg & mask1];
    }

    T expm1(T arg) const
    {
        return (std::abs(arg) < taylorlimit) ? arg : (*this)(arg) - T(1);
    }
};

} // namespace quarno

#endif
