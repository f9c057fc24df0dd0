#include "RunSettings.h"

#include <sched.h>

#include <thread>

namespace quarno {

unsigned availableCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // A mask wider than cpu_set_t (more than 1024 CPUs) cannot be read into
    // it: the processor count is the best bound then.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

} // namespace quarno
