#ifndef QUARNO_KALEIRO_DATATYPES_H
#define QUARNO_KALEIRO_DATATYPES_H

// The renderer's fixed-width type aliases and the type codes shared by the
// parameter set and the message-passing facade.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarno {

typedef std::size_t tsize;     // every array count and extent
typedef std::int64_t int64;
typedef std::uint32_t uint32;
typedef float float32;

static_assert(sizeof(tsize) == 8, "the renderer counts in 64 bits");

// Native data type codes. The numbers are part of the interface (they travel
// with transfers and lookups); code 15 is a string and has no element size.
enum NDT {
    NdtChar = 0,
    NdtSignedChar = 1,
    NdtUnsignedChar = 2,
    NdtShort = 3,
    NdtUnsignedShort = 4,
    NdtInt = 5,
    NdtUnsignedInt = 6,
    NdtLong = 7,
    NdtUnsignedLong = 8,
    NdtLongLong = 9,
    NdtUnsignedLongLong = 10,
    NdtFloat = 11,
    NdtDouble = 12,
    NdtLongDouble = 13,
    NdtBool = 14,
    NdtString = 15
};

// The code of T; only the fifteen types of the table have one (plain char
// has none on purpose: no lookup or transfer uses it).
template <typename T> NDT nativeType();
template <> inline NDT nativeType<signed char>() { return NdtSignedChar; }
template <> inline NDT nativeType<unsigned char>() { return NdtUnsignedChar; }
template <> inline NDT nativeType<short>() { return NdtShort; }
template <> inline NDT nativeType<unsigned short>() { return NdtUnsignedShort; }
template <> inline NDT nativeType<int>() { return NdtInt; }
template <> inline NDT nativeType<unsigned int>() { return NdtUnsignedInt; }
template <> inline NDT nativeType<long>() { return NdtLong; }
template <> inline NDT nativeType<unsigned long>() { return NdtUnsignedLong; }
template <> inline NDT nativeType<long long>() { return NdtLongLong; }
template <> inline NDT nativeType<unsigned long long>() { return NdtUnsignedLongLong; }
template <> inline NDT nativeType<float>() { return NdtFloat; }
template <> inline NDT nativeType<double>() { return NdtDouble; }
template <> inline NDT nativeType<long double>() { return NdtLongDouble; }
template <> inline NDT nativeType<bool>() { return NdtBool; }
template <> inline NDT nativeType<std::string>() { return NdtString; }

// Size in bytes of one element of a code; fails with
// "ndt2size: unsupported data type" for the string code and any other value.
int ndt2size(NDT type);

} // namespace quarno

#endif
