#include "RunSettings.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <string>

namespace quarno {}
using namespace quarno;

TEST(AvailableCpus, FollowsTheAffinityMask)
{
    // The mask of the calling thread is narrowed to its first k CPUs in
    // turn and given back at the end; the machine's processor count would
    // give the same answer for every k.
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    const int count = CPU_COUNT(&own);
    EXPECT_EQ(availableCpus(), static_cast<unsigned>(count));
    for (int k = 1; k <= count && k <= 4; ++k) {
        SCOPED_TRACE("first " + std::to_string(k) + " CPUs");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < k; ++cpu) {
            if (CPU_ISSET(cpu, &own)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const unsigned available = availableCpus();
        const RunSettings settings;
        ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
        EXPECT_EQ(available, static_cast<unsigned>(k));
        EXPECT_EQ(settings.threadCount(), static_cast<unsigned>(k));
    }
}

TEST(RunSettings, NoThreadsMeansTheCallingThreadAlone)
{
    EXPECT_EQ(RunSettings{0}.threadCount(), 1u);
    EXPECT_EQ(RunSettings{3}.threadCount(), 3u);
}
