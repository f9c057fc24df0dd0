#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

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

void swapFloatsInPlace(float* values, std::size_t count)
{
    // Plain bswap over 32-bit words: the compiler turns this loop into vector
    // shuffles, so a column swaps at memory speed.
    uint32_t* words = reinterpret_cast<uint32_t*>(values);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

void sortarray(int* values, int count)
{
    if (count > 1)
        std::stable_sort(values, values + count);
}
