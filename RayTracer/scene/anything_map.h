#ifndef QUARNO_KALEIRO_ANYTHING_MAP_H
#define QUARNO_KALEIRO_ANYTHING_MAP_H

// A piecewise-linear map from a double to values of T (a colour map when T is
// COLOUR): control points added in any order, sorted once, looked up by
// linear interpolation between the two bracketing points and by linear
// extrapolation from the first or last two outside them.

#include <algorithm>
#include <functional>
#include <vector>

#include "support/colour.h"
#include "support/datatypes.h"
#include "support/error_handling.h"
#include "support/sort_utils.h"

namespace quarno {

// The segment of the sorted sequence [first, last) (at least two elements)
// that x falls in or beyond: idx its lower end (0 to n - 2), frac the position
// of x along it (below 0 or above 1 outside the sequence). x equal to an inner
// element gives the end of the segment below it (frac 1). Equal neighbours
// give a segment of length 0: frac is then 0, so the lower end's value holds.
template <typename Iter, typename T, typename Comp>
inline void interpol_helper(const Iter& first, const Iter& last, const T& x, Comp comp,
                            tsize& idx, T& frac)
{
    const tsize n = tsize(last - first);
    if (n < 2)
        VELMAR_FAIL("kaleiro/anything_map", "sequence too small for interpolation");
    idx = tsize(std::lower_bound(first, last, x, comp) - first);
    if (idx > 0)
        --idx;
    idx = std::min(idx, n - 2);
    const T lo = first[idx];
    const T span = first[idx + 1] - lo;
    frac = (span == T(0)) ? T(0) : (x - lo) / span;
}

template <typename Iter, typename T>
inline void interpol_helper(const Iter& first, const Iter& last, const T& x, tsize& idx,
                            T& frac)
{
    interpol_helper(first, last, x, std::less<T>(), idx, frac);
}

// Replaces [first, last) by its permuted copy: element i takes the old element
// idx[i]. idx must be a permutation of 0 .. n-1.
template <typename It, typename T2>
inline void sortByIndex(It first, It last, const std::vector<T2>& idx)
{
    typedef typename std::iterator_traits<It>::value_type T;
    const std::vector<T> tmp(first, last);
    for (tsize i = 0; i < idx.size(); ++i)
        first[i] = tmp[idx[i]];
}

template <typename T> class anythingMap {
private:
    bool sorted;
    std::vector<double> x;
    std::vector<T> val;

    T lookup(double xval) const
    {
        if (x.size() == 1)
            return val[0];
        tsize idx;
        double frac;
        interpol_helper(x.begin(), x.end(), xval, idx, frac);
        return (1. - frac) * val[idx] + frac * val[idx + 1];
    }

public:
    anythingMap() : sorted(false) {}

    bool isSorted() const { return sorted; }
    tsize size() const { return x.size(); }
    const std::vector<double>& positions() const { return x; }
    const std::vector<T>& values() const { return val; }

    void addVal(double pos, const T& value)
    {
        sorted = false;
        x.push_back(pos);
        val.push_back(value);
    }

    // One permutation orders both lists (not stable: equal positions come in
    // no fixed order).
    void sortMap()
    {
        std::vector<tsize> idx;
        buildIndex(x.begin(), x.end(), idx);
        sortByIndex(x.begin(), x.end(), idx);
        sortByIndex(val.begin(), val.end(), idx);
        sorted = true;
    }

    T getVal(double xval)
    {
        if (x.empty())
            VELMAR_FAIL("kaleiro/anything_map", "trying to access an empty map");
        if (!sorted)
            sortMap();
        return lookup(xval);
    }

    T getVal_const(double xval) const
    {
        if (x.empty())
            VELMAR_FAIL("kaleiro/anything_map", "trying to access an empty map");
        if (!sorted)
            VELMAR_FAIL("kaleiro/anything_map", "map must be sorted");
        return lookup(xval);
    }
};

typedef anythingMap<COLOUR> COLOURMAP;

} // namespace quarno

#endif
