#ifndef QUARNO_RANDOMGENERATOR_H
#define QUARNO_RANDOMGENERATOR_H

#include <cstdint>

namespace quarno {

// The additive-feedback generator behind the GNU C library's rand(): a
// lagged Fibonacci sequence r[i] = r[i-3] + r[i-31] (mod 2^32) over a state
// filled from the seed by the Park-Miller generator, its first 310 terms
// discarded, each draw the term shifted right by one. Written out here so
// that a seed selects the same rows on every platform and every operation
// owns its generator: draws in one thread never move another's sequence.
// The same seed gives the same draws as srand(seed); rand() on Linux.
class RandomGenerator {
public:
    static constexpr int32_t kMax = 2147483647; // largest draw

    explicit RandomGenerator(uint32_t seed = 1) { setSeed(seed); }

    // Restarts the sequence; seed 0 is taken as 1, as the C library does.
    void setSeed(uint32_t seed);

    // The next draw, from 0 to kMax.
    int32_t next()
    {
        // The slot at front holds r[i-31], the one at rear r[i-3]; r[i]
        // replaces r[i-31].
        state[front] += state[rear];
        const uint32_t term = state[front];
        front = front + 1 == kDegree ? 0 : front + 1;
        rear = rear + 1 == kDegree ? 0 : rear + 1;
        return static_cast<int32_t>(term >> 1);
    }

private:
    static const int kDegree = 31;
    uint32_t state[kDegree];
    int front = 3;
    int rear = 0;
};

} // namespace quarno

#endif
