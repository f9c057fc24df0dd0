#ifndef QUARNO_KALEIRO_HOST_THREADS_H
#define QUARNO_KALEIRO_HOST_THREADS_H

// How many threads the host renderer keeps busy, and how it runs work on
// them.

#include "RunShares.h"

namespace quarno {

// The CPUs this process may run on, as its affinity mask says (narrowed by
// taskset, a container's CPU set or the host program), not the machine's
// processor count. At least 1.
unsigned availableHostCpus();

// requested, or every available CPU when requested is 0.
inline unsigned hostThreadCount(unsigned requested)
{
    return requested > 0 ? requested : availableHostCpus();
}

} // namespace quarno

#endif
