#include "ByteOrder.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace quarno {

namespace {

template <typename T>
T reverseBytes(const char* bytes)
{
    char reversed[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        reversed[i] = bytes[sizeof(T) - 1 - i];
    T value;
    std::memcpy(&value, reversed, sizeof(T));
    return value;
}

} // namespace

float floatSwap(const char* bytes) { return reverseBytes<float>(bytes); }
double doubleSwap(const char* bytes) { return reverseBytes<double>(bytes); }
long double longdoubleSwap(const char* bytes) { return reverseBytes<long double>(bytes); }
int32_t intSwap(const char* bytes) { return reverseBytes<int32_t>(bytes); }
long longintSwap(const char* bytes) { return reverseBytes<long>(bytes); }
long long longlongintSwap(const char* bytes) { return reverseBytes<long long>(bytes); }

#if defined(__SSE2__)
namespace {

// The four bytes of each 32-bit lane reversed, with shifts and masks: SSE2
// is the x86_64 baseline, so every machine runs this (the compiler leaves a
// plain bswap loop scalar).
inline __m128i reverseLaneBytes(__m128i v)
{
    const __m128i outer = _mm_or_si128(_mm_slli_epi32(v, 24), _mm_srli_epi32(v, 24));
    const __m128i inner =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0x00ff0000)),
                     _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0x0000ff00)));
    return _mm_or_si128(outer, inner);
}

} // namespace
#endif

void swapFloatsInPlace(float* values, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(values + i);
        _mm_storeu_si128(at, reverseLaneBytes(_mm_loadu_si128(at)));
    }
#endif
    uint32_t* words = reinterpret_cast<uint32_t*>(values);
    for (; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

void copyFloatsStreaming(float* destination, const float* source, std::size_t count, bool swap)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Scalar until the destination is 16-byte aligned, then four values per
    // streaming store; SSE2 is the x86_64 baseline, so every machine runs this.
    while (i < count && (reinterpret_cast<uintptr_t>(destination + i) & 15) != 0) {
        destination[i] = swap ? floatSwap(reinterpret_cast<const char*>(source + i)) : source[i];
        ++i;
    }
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        if (swap)
            v = reverseLaneBytes(v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i), v);
    }
    _mm_sfence();
#endif
    for (; i < count; ++i)
        destination[i] = swap ? floatSwap(reinterpret_cast<const char*>(source + i)) : source[i];
}

void sortarray(int* values, int count)
{
    if (count > 1)
        std::stable_sort(values, values + count);
}

} // namespace quarno
