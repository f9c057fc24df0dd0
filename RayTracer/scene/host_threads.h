#ifndef QUARNO_KALEIRO_HOST_THREADS_H
#define QUARNO_KALEIRO_HOST_THREADS_H

// How many threads the host side of a job (reading, ranging, projection,
// colouring, splatting) keeps busy, and how it runs work on them.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

// Threads kept for the host work of one job, so that its dozen or so phases
// (reading each block, ranging, clamping, projection, colouring, listing,
// splatting) do not each start and join a set of threads, which costs
// milliseconds per phase here. Workers start when a call first needs them
// and wait between phases; only the thread that made the pool hands it
// work.
class HostThreadPool {
public:
    // threads: the most shares one call may run, the caller's included.
    explicit HostThreadPool(unsigned threads);
    ~HostThreadPool();
    HostThreadPool(const HostThreadPool&) = delete;
    HostThreadPool& operator=(const HostThreadPool&) = delete;

    // As runShares: work(w) for w in [0, count), share 0 on the calling
    // thread, the first failure rethrown once every share has ended. false
    // (nothing run) when the pool cannot take the call: more shares than it
    // has threads, or a call from inside one of its own shares.
    bool run(unsigned count, const std::function<void(unsigned)>& work);

private:
    bool startWorkers(unsigned count);
    void serve(unsigned index);

    unsigned capacity_;
    bool busy_ = false;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    const std::function<void(unsigned)>* work_ = nullptr;
    unsigned count_ = 0, pending_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

// Makes a pool of hostThreadCount(threads) threads the one that the host
// work of the calling thread runs on while the scope lasts (runHostShares),
// the one before it again afterwards.
class HostPoolScope {
public:
    explicit HostPoolScope(unsigned threads);
    ~HostPoolScope();
    HostPoolScope(const HostPoolScope&) = delete;
    HostPoolScope& operator=(const HostPoolScope&) = delete;

private:
    HostThreadPool pool_;
    HostThreadPool* previous_;
};

// The pool of the innermost HostPoolScope of the calling thread, or null.
HostThreadPool* currentHostPool();

// runShares on the calling thread's pool when it has one that can take the
// call, on threads of its own otherwise.
template <typename Work> void runHostShares(unsigned count, const Work& work)
{
    if (count > 1) {
        if (HostThreadPool* pool = currentHostPool()) {
            const std::function<void(unsigned)> shares = [&work](unsigned w) { work(w); };
            if (pool->run(count, shares))
                return;
        }
    }
    runShares(count, work);
}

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
    runHostShares(count, [&](unsigned w) {
        int64 lo, hi;
        calcShareGeneral(0, int64(n), count, w, lo, hi);
        body(w, tsize(lo), tsize(hi));
    });
    return count;
}

} // namespace quarno

#endif
