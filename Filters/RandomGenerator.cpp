#include "RandomGenerator.h"

namespace quarno {

void RandomGenerator::setSeed(uint32_t seed)
{
    if (seed == 0)
        seed = 1;
    // r[0..30]: Park-Miller steps, r = 16807 r mod (2^31 - 1), by Schrage's
    // method on a signed 32-bit word (a seed above 2^31 - 1 starts negative,
    // as in the C library).
    int32_t word = static_cast<int32_t>(seed);
    state[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0)
            next += 2147483647;
        word = static_cast<int32_t>(next);
        state[i] = static_cast<uint32_t>(word);
    }
    // r[31..33] repeat r[0..2], which the ring holds already; the first 310
    // sums are thrown away.
    front = 3;
    rear = 0;
    for (int i = 0; i < 310; ++i)
        next();
}

} // namespace quarno
