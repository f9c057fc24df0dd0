#include "ValueConversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARNO_AVX2_SWAP 1
#endif
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "OrderedBlocks.h"

namespace quarno {

namespace {

// Loads and byte reversal are inlined here rather than calling the per-value
// swap helpers, and the common types run four values per SSE2 step (the
// x86_64 baseline): a table of tens of millions of values must convert at
// memory speed. SSE2 conversions round exactly as the scalar ones do.
template <typename T, typename Word>
T loadValue(const char* bytes, bool swap)
{
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    if (swap) {
        if constexpr (sizeof(Word) == 8)
            word = __builtin_bswap64(word);
        else
            word = __builtin_bswap32(word);
    }
    T value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

template <typename T, typename Word>
void convertScalar(const char* raw, std::size_t first, std::size_t count, bool swap, float* out)
{
    for (std::size_t i = first; i < count; ++i)
        out[i] = static_cast<float>(loadValue<T, Word>(raw + i * sizeof(T), swap));
}

#if defined(__SSE2__)
// Reverses the bytes of each 32-bit lane.
inline __m128i reverse32(__m128i v)
{
    const __m128i outer = _mm_or_si128(_mm_slli_epi32(v, 24), _mm_srli_epi32(v, 24));
    const __m128i inner =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0x00ff0000)),
                     _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0x0000ff00)));
    return _mm_or_si128(outer, inner);
}

// Reverses the bytes of each 64-bit lane: each half reversed, halves exchanged.
inline __m128i reverse64(__m128i v)
{
    return _mm_shuffle_epi32(reverse32(v), _MM_SHUFFLE(2, 3, 0, 1));
}
#endif

#if QUARNO_AVX2_SWAP
// Eight values per step with one byte shuffle, for processors that have it
// (chosen at run time: the baseline build stays SSE2).
__attribute__((target("avx2"))) std::size_t swapWordsAvx2(uint32_t* words, std::size_t count)
{
    const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                             3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* lane = reinterpret_cast<__m256i*>(words + i);
        _mm256_storeu_si256(lane, _mm256_shuffle_epi8(_mm256_loadu_si256(lane), reverse));
    }
    return i;
}
#endif

void swapFloats(float* values, std::size_t count)
{
    std::size_t i = 0;
#if QUARNO_AVX2_SWAP
    if (__builtin_cpu_supports("avx2"))
        i = swapWordsAvx2(reinterpret_cast<uint32_t*>(values), count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i* lane = reinterpret_cast<__m128i*>(values + i);
        _mm_storeu_si128(lane, reverse32(_mm_loadu_si128(lane)));
    }
#endif
    char* bytes = reinterpret_cast<char*>(values);
    for (; i < count; ++i)
        values[i] = loadValue<float, uint32_t>(bytes + i * 4, true);
}

void convertInt32(const char* raw, std::size_t count, bool swap, float* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i * 4));
        if (swap)
            v = reverse32(v);
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(v));
    }
#endif
    convertScalar<int32_t, uint32_t>(raw, i, count, swap, out);
}

void convertFloat64(const char* raw, std::size_t count, bool swap, float* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i * 8));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i * 8 + 16));
        if (swap) {
            low = reverse64(low);
            high = reverse64(high);
        }
        const __m128 first = _mm_cvtpd_ps(_mm_castsi128_pd(low));
        const __m128 second = _mm_cvtpd_ps(_mm_castsi128_pd(high));
        _mm_storeu_ps(out + i, _mm_movelh_ps(first, second));
    }
#endif
    convertScalar<double, uint64_t>(raw, i, count, swap, out);
}

// The whole 16-byte slot is reversed, as big-endian writers store it: the
// value then sits in the low 10 bytes.
void convertExtended(const char* raw, std::size_t count, bool swap, float* out)
{
    static_assert(sizeof(long double) == 16, "x86 extended precision in a 16-byte slot");
    for (std::size_t i = 0; i < count; ++i) {
        const char* slot = raw + i * 16;
        uint64_t words[2];
        std::memcpy(words, slot, 16);
        if (swap) {
            const uint64_t first = __builtin_bswap64(words[1]);
            words[1] = __builtin_bswap64(words[0]);
            words[0] = first;
        }
        long double value;
        std::memcpy(&value, words, 16);
        out[i] = static_cast<float>(value);
    }
}

} // namespace

std::size_t storedWidth(StoredType type)
{
    switch (type) {
    case StoredType::Float32:
    case StoredType::Int32:
        return 4;
    case StoredType::Float64:
    case StoredType::Int64:
        return 8;
    case StoredType::Extended80:
        return 16;
    }
    return 4;
}

bool namesBigEndian(const std::string& word) { return word == "b" || word == "big"; }

void reverseBytes32(uint32_t* words, std::size_t count)
{
    static_assert(sizeof(float) == sizeof(uint32_t), "float32 slots");
    swapFloats(reinterpret_cast<float*>(words), count);
}

const float* convertToFloats(StoredType type, void* raw, std::size_t count, bool swap,
                             float* out)
{
    const char* bytes = static_cast<const char*>(raw);
    switch (type) {
    case StoredType::Float32:
        if (swap)
            swapFloats(static_cast<float*>(raw), count);
        return static_cast<const float*>(raw);
    case StoredType::Float64:
        convertFloat64(bytes, count, swap, out);
        break;
    case StoredType::Extended80:
        convertExtended(bytes, count, swap, out);
        break;
    case StoredType::Int32:
        convertInt32(bytes, count, swap, out);
        break;
    case StoredType::Int64:
        convertScalar<int64_t, uint64_t>(bytes, 0, count, swap, out);
        break;
    }
    return out;
}

namespace {

// Below this many blocks, reader threads and their buffers cost more than
// they save (measured: 8 MB in 256 KiB blocks went slower on threads).
const uint64_t kLeastBlocksForReaders = 64;
// The readers of a regular input: its reading and conversion take less
// than half as long as its writing.
const unsigned kCopyReaders = 2;

} // namespace

bool ValueCopier::allocate(uint64_t blockValues)
{
    try {
        const unsigned slots = writerPlan(0, blockValues * sizeof(float), kCopyReaders).slots;
        raw_.resize(slots * blockValues * storedWidth(type_));
        if (type_ != StoredType::Float32)
            converted_.resize(slots * blockValues * sizeof(float));
    } catch (const std::bad_alloc&) {
        return false;
    }
    blockValues_ = blockValues;
    return true;
}

bool ValueCopier::copy(const InputFile& input, PendingDataFile& output, uint64_t count)
{
    // Little-endian float32 values are the table's bytes already: the kernel
    // copies them without passing them through user memory.
    uint64_t start = 0;
    if (type_ == StoredType::Float32 && !swap_ && input.regular())
        start = copyInKernel(input.fd(), 0, output.fd(), 0, count * sizeof(float)) / sizeof(float);
    if (start == count)
        return true;

    const uint64_t width = storedWidth(type_);
    const uint64_t blocks = (count - start + blockValues_ - 1) / blockValues_;
    // A pipe or a device is read front to back, on the calling thread.
    const BlockPlan plan =
        writerPlan(blocks, blockValues_ * sizeof(float),
                   input.regular() && blocks >= kLeastBlocksForReaders ? kCopyReaders : 0);
    std::vector<const float*> values(plan.slots);
    const auto valuesIn = [&](uint64_t block) {
        return std::min(blockValues_, count - start - block * blockValues_);
    };
    const auto readBlock = [&](uint64_t block, unsigned slot, unsigned, std::string& failure) {
        const uint64_t first = start + block * blockValues_;
        const uint64_t n = valuesIn(block);
        unsigned char* raw = raw_.bytes() + slot * blockValues_ * width;
        if (!input.readExactly(raw, n * width, first * width, failure))
            return false;
        float* out = type_ == StoredType::Float32 ? nullptr
                                                  : converted_.floats() + slot * blockValues_;
        values[slot] = convertToFloats(type_, raw, n, swap_, out);
        return true;
    };
    std::vector<iovec> pieces;
    const auto writeBlocks = [&](uint64_t first, uint64_t n) {
        pieces.clear();
        for (uint64_t block = first; block < first + n; ++block)
            pieces.push_back({const_cast<float*>(values[block % plan.slots]),
                              valuesIn(block) * sizeof(float)});
        return output.writePiecesAt(pieces, (start + first * blockValues_) * sizeof(float));
    };
    return runOrderedBlocks(plan, readBlock, writeBlocks) == 0;
}

} // namespace quarno
