#ifndef QUARNO_KALEIRO_SCENEMAKER_SUPPORT_H
#define QUARNO_KALEIRO_SCENEMAKER_SUPPORT_H

// Internal to the scene maker's source files.

#include <limits>

namespace quarno {

constexpr char kSceneUnit[] = "kaleiro/scenemaker";

// Truncation toward zero, clamped in floating point first so that a value
// beyond the int range (or a NaN, which gives 0) never reaches the
// conversion.
inline int truncatedInt(double v)
{
    if (v != v)
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

} // namespace quarno

#endif
