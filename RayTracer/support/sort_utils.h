#ifndef QUARNO_KALEIRO_SORT_UTILS_H
#define QUARNO_KALEIRO_SORT_UTILS_H

// Sorting by index: the permutation that orders a range of values, leaving
// the values where they are.

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "support/error_handling.h"

namespace quarno {

// Compares two indices by the values they point at; checks nothing.
template <typename It, typename Comp> class IdxComp__ {
private:
    It begin;
    Comp comp;

public:
    IdxComp__(It begin_, Comp comp_) : begin(begin_), comp(comp_) {}
    bool operator()(std::size_t a, std::size_t b) const { return comp(*(begin + a), *(begin + b)); }
};

// idx becomes 0 .. n-1 sorted so that the values first[idx[0]], first[idx[1]],
// ... are in comp order (not stable: equal values come in no fixed order).
// A range longer than the index type can count is refused.
template <typename It, typename T2, typename Comp>
inline void buildIndex(It begin, It end, std::vector<T2>& idx, Comp comp)
{
    const auto num = std::distance(begin, end);
    if (num < 0 || static_cast<unsigned long long>(num) >
                       static_cast<unsigned long long>(std::numeric_limits<T2>::max()))
        VELMAR_FAIL("cxxsupport/sort_utils", "buildIndex: too many values for the index type");
    const T2 n = static_cast<T2>(num);
    idx.resize(n);
    for (T2 i = 0; i < n; ++i)
        idx[i] = i;
    std::sort(idx.begin(), idx.end(), IdxComp__<It, Comp>(begin, comp));
}

template <typename It, typename T2>
inline void buildIndex(It begin, It end, std::vector<T2>& idx)
{
    typedef typename std::iterator_traits<It>::value_type T;
    buildIndex(begin, end, idx, std::less<T>());
}

} // namespace quarno

#endif
