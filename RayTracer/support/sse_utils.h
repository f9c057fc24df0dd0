#ifndef QUARNO_KALEIRO_SSE_UTILS_H
#define QUARNO_KALEIRO_SSE_UTILS_H

// Four float lanes held as one 16-byte SIMD value: the host renderer's tile
// buffers accumulate all four channels of a pixel with one operation.

namespace quarno {

template <typename T, int len> class svec;

template <> class svec<float, 4> {
public:
    // The compiler's native four-float vector (SSE's __m128 on x86_64).
    typedef float Tv __attribute__((vector_size(16)));

    Tv v;

    svec() {}
    explicit svec(float val) : v(Tv{val, val, val, val}) {}
    svec(float val1, float val2, float val3, float val4) : v(Tv{val1, val2, val3, val4}) {}
    svec(const Tv& b) : v(b) {}

    svec& operator=(const svec& b)
    {
        v = b.v;
        return *this;
    }
    svec& operator+=(const svec& b)
    {
        v += b.v;
        return *this;
    }
    svec operator*(const svec& b) const { return svec(Tv(v * b.v)); }
    svec operator-(const svec& b) const { return svec(Tv(v - b.v)); }

    void writeTo(float& a, float& b, float& c, float& d) const
    {
        a = v[0];
        b = v[1];
        c = v[2];
        d = v[3];
    }
};

static_assert(sizeof(svec<float, 4>) == 16 && alignof(svec<float, 4>) == 16,
              "a four-lane value loads and stores as one aligned operation");

} // namespace quarno

#endif
