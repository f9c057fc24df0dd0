#ifndef QUARNO_KALEIRO_ARR_H
#define QUARNO_KALEIRO_ARR_H

// The renderer's arrays: a view that owns nothing, owning one-dimensional
// arrays over a storage manager, and owning two-dimensional arrays stored row
// by row. No operation checks an index or an extent: staying in range is the
// caller's duty, so that element access costs what a pointer access costs.
// Every count is a tsize.

#include <algorithm>
#include <new>
#include <utility>

#include "support/alloc_utils.h"
#include "support/datatypes.h"

namespace quarno {

// A view of s elements at d.
template <typename T> class arr_ref {
protected:
    tsize s;
    T* d;

public:
    arr_ref(T* d_, tsize s_) : s(s_), d(d_) {}

    tsize size() const { return s; }
    template <typename T2> T& operator[](T2 n) { return d[n]; }
    template <typename T2> const T& operator[](T2 n) const { return d[n]; }
    void fill(const T& val)
    {
        for (tsize m = 0; m < s; ++m)
            d[m] = val;
    }
    T* begin() { return d; }
    T* end() { return d + s; }
    const T* begin() const { return d; }
    const T* end() const { return d + s; }
};

// An owning array: releases its storage when own is set (every array that
// installed storage, and every empty one).
template <typename T, typename storageManager> class arrT : public arr_ref<T> {
private:
    storageManager stm;
    bool own;

public:
    arrT() : arr_ref<T>(nullptr, 0), own(true) {}
    explicit arrT(tsize sz) : arr_ref<T>(stm.alloc(sz), sz), own(true) {}
    // A deep copy: two arrays never share owned storage.
    arrT(const arrT& other) : arrT(other.s)
    {
        for (tsize m = 0; m < this->s; ++m)
            this->d[m] = other.d[m];
    }
    ~arrT() { dealloc(); }

    // Storage for exactly sz elements, contents not kept; the same count keeps
    // storage and contents untouched. If the allocation fails the array is
    // left empty, safe to destroy and reuse.
    void alloc(tsize sz)
    {
        if (sz == this->s)
            return;
        dealloc();
        this->d = stm.alloc(sz);
        this->s = sz;
        own = true;
    }
    void allocAndFill(tsize sz, const T& inival)
    {
        alloc(sz);
        this->fill(inival);
    }
    void dealloc()
    {
        if (own)
            stm.dealloc(this->d);
        reset();
    }
    // Forgets the storage without releasing it.
    void reset()
    {
        this->d = nullptr;
        this->s = 0;
        own = true;
    }
    // New storage of sz elements keeping the first min(size, sz) values. The
    // new storage is taken first, so a failure leaves the array as it was.
    void resize(tsize sz)
    {
        if (sz == this->s)
            return;
        T* tmp = stm.alloc(sz);
        const tsize keep = std::min(sz, this->s);
        for (tsize m = 0; m < keep; ++m)
            tmp[m] = this->d[m];
        dealloc();
        this->d = tmp;
        this->s = sz;
        own = true;
    }
    // Element-wise copy; storage of the same count is reused.
    arrT& operator=(const arrT& other)
    {
        if (this == &other)
            return *this;
        alloc(other.s);
        for (tsize m = 0; m < this->s; ++m)
            this->d[m] = other.d[m];
        return *this;
    }
    void swap(arrT& other)
    {
        std::swap(this->d, other.d);
        std::swap(this->s, other.s);
        std::swap(own, other.own);
    }
};

// The everyday one-dimensional array.
template <typename T> class arr : public arrT<T, normalAlloc__<T>> {
public:
    arr() : arrT<T, normalAlloc__<T>>() {}
    explicit arr(tsize sz) : arrT<T, normalAlloc__<T>>(sz) {}
    arr(const arr& other) = default;
    arr& operator=(const arr& other)
    {
        arrT<T, normalAlloc__<T>>::operator=(other);
        return *this;
    }
};

// Two dimensions: s1 rows of s2 elements, element (i, j) at storage position
// i * s2 + j. The storage may be larger than s1 * s2 after a shrinking
// fast_alloc.
template <typename T, typename storageManager> class arr2T {
private:
    tsize s1, s2;
    arrT<T, storageManager> d;

    // rows * cols, refused when it does not fit a tsize.
    static tsize cellCount(tsize rows, tsize cols)
    {
        if (cols != 0 && rows > tsize(-1) / cols)
            throw std::bad_array_new_length();
        return rows * cols;
    }

public:
    arr2T() : s1(0), s2(0) {}
    arr2T(tsize sz1, tsize sz2) : s1(sz1), s2(sz2), d(cellCount(sz1, sz2)) {}
    arr2T(tsize sz1, tsize sz2, const T& inival) : arr2T(sz1, sz2) { fill(inival); }

    tsize size1() const { return s1; }
    tsize size2() const { return s2; }

    template <typename T2> T* operator[](T2 n) { return &d[n * s2]; }
    template <typename T2> const T* operator[](T2 n) const { return &d[n * s2]; }

    // The first s1 * s2 elements only.
    void fill(const T& val)
    {
        const tsize n = s1 * s2;
        for (tsize m = 0; m < n; ++m)
            d[m] = val;
    }
    // Storage for sz1 * sz2 elements (re-made, contents lost, unless the
    // count is the same), then the new extents.
    void alloc(tsize sz1, tsize sz2)
    {
        const tsize n = cellCount(sz1, sz2);
        if (n != d.size())
            d.alloc(n);
        s1 = sz1;
        s2 = sz2;
    }
    // Re-shapes within the present storage when it is large enough: the
    // renderer re-shapes one tile buffer for every tile without reallocating.
    void fast_alloc(tsize sz1, tsize sz2)
    {
        if (cellCount(sz1, sz2) <= d.size()) {
            s1 = sz1;
            s2 = sz2;
        } else
            alloc(sz1, sz2);
    }
    void swap(arr2T& other)
    {
        d.swap(other.d);
        std::swap(s1, other.s1);
        std::swap(s2, other.s2);
    }
};

template <typename T> class arr2 : public arr2T<T, normalAlloc__<T>> {
public:
    arr2() : arr2T<T, normalAlloc__<T>>() {}
    arr2(tsize sz1, tsize sz2) : arr2T<T, normalAlloc__<T>>(sz1, sz2) {}
    arr2(tsize sz1, tsize sz2, const T& inival) : arr2T<T, normalAlloc__<T>>(sz1, sz2, inival) {}
};

template <typename T, int align> class arr2_align : public arr2T<T, alignAlloc__<T, align>> {
public:
    arr2_align(tsize sz1, tsize sz2) : arr2T<T, alignAlloc__<T, align>>(sz1, sz2) {}
};

} // namespace quarno

#endif
