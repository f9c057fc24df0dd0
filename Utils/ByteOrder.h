#ifndef QUARNO_BYTEORDER_H
#define QUARNO_BYTEORDER_H

#include <cstddef>
#include <cstdint>

namespace quarno {

// Each swap reads a value stored in the opposite byte order at an address of
// any alignment and returns it in the machine's order; the bytes at the
// address are left unchanged.
float floatSwap(const char* bytes);
double doubleSwap(const char* bytes);
// Reverses the full 16-byte storage of long double, not just its 10 value bytes.
long double longdoubleSwap(const char* bytes);
int32_t intSwap(const char* bytes);
long longintSwap(const char* bytes);
long long longlongintSwap(const char* bytes);

// Reverses the 4 bytes of each of count float32 values in place.
void swapFloatsInPlace(float* values, std::size_t count);

// Copies count float32 values, reversing the bytes of each when swap is set.
// Stores bypass the cache: meant for filling large arrays that the caller
// reads later, from a small buffer that stays in cache.
void copyFloatsStreaming(float* destination, const float* source, std::size_t count, bool swap);

// Stable ascending sort in place; a count of 1 or less leaves the array alone.
void sortarray(int* values, int count);

} // namespace quarno

#endif
