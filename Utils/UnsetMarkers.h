#ifndef QUARNO_UNSETMARKERS_H
#define QUARNO_UNSETMARKERS_H

#include <cstdint>
#include <cstring>

namespace quarno {

// The importer marks an unset missing-cell value and an unset text-cell value
// with two fixed float32 bit patterns; stored tables carry them as values, so
// the patterns must never change.
inline float unsetMissingValue()
{
    const uint32_t bits = 0xE5B8F677u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline float unsetTextValue()
{
    const uint32_t bits = 0xD8A5421Eu;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace quarno

#endif
