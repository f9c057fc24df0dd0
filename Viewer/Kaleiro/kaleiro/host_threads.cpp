#include "kaleiro/host_threads.h"

#include <sched.h>

#include <thread>

namespace quarno {

unsigned availableHostCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return unsigned(count);
    }
    // More CPUs than a cpu_set_t holds, or no affinity support.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

} // namespace quarno
