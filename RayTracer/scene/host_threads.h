#ifndef QUARNO_KALEIRO_HOST_THREADS_H
#define QUARNO_KALEIRO_HOST_THREADS_H

// How many threads the host side of a job (reading, ranging, projection,
// colouring, splatting) keeps busy, and how it runs work on them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RunShares.h"
#include "support/datatypes.h"
#include "support/mpi_support.h"

namespace quarno {

// The CPUs this process may run on, as its affinity mask says (narrowed by
// taskset, a container's CPU set or the host program), not the machine's
// processor count. At least 1.
unsigned availableHostCpus();

// The thread count that the text of OMP_NUM_THREADS asks for, as OpenMP
// programs read it: a positive decimal integer, blanks around it allowed,
// taken as it is (not capped by the CPUs). 0 for any other text.
unsigned parseThreadCount(const char* text);

// OMP_NUM_THREADS when it is set to a valid count, otherwise every
// available CPU. Reads the environment on every call and reports nothing.
unsigned defaultHostThreads();

// The one warning line for an OMP_NUM_THREADS that is set but not a valid
// count, "" when there is nothing to say. The program says it once, when the
// job starts.
std::string threadEnvironmentWarning();

// requested, or the default when requested is 0.
inline unsigned hostThreadCount(unsigned requested)
{
    return requested > 0 ? requested : defaultHostThreads();
}

// How many contiguous shares runInShares cuts n items into: at most
// hostThreadCount(threads), none with fewer than minShare items, at least 1.
// Per-share results are sized by it (OMP_NUM_THREADS may ask for far more
// threads than there are items).
inline unsigned shareCount(tsize n, tsize minShare, unsigned threads)
{
    const tsize byShare = minShare > 0 ? n / minShare : n;
    const tsize workers = std::min<tsize>(hostThreadCount(threads), byShare);
    return unsigned(workers > 0 ? workers : 1);
}

// Runs body(w, lo, hi) over [0, n) cut into shareCount(n, minShare, threads)
// contiguous shares in order, one per worker. Returns the share count, so
// that per-share results can be combined in share order, which makes them
// independent of the count.
template <typename Body>
unsigned runInShares(tsize n, tsize minShare, unsigned threads, const Body& body)
{
    const unsigned count = shareCount(n, minShare, threads);
    runShares(count, [&](unsigned w) {
        int64 lo, hi;
        calcShareGeneral(0, int64(n), count, w, lo, hi);
        body(w, tsize(lo), tsize(hi));
    });
    return count;
}

} // namespace quarno

#endif
