#ifndef QUARNO_KALEIRO_HOST_THREADS_H
#define QUARNO_KALEIRO_HOST_THREADS_H

// How many threads the host renderer keeps busy, and how it runs work on
// them.

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// Calls work(w) for w in [0, count): count - 1 new threads and the calling
// thread. A thread that cannot be started leaves its share to the caller.
// The first failure of any share is rethrown after all have ended.
template <typename Work> void runShares(unsigned count, const Work& work)
{
    std::exception_ptr failure;
    std::mutex failureLock;
    auto guarded = [&](unsigned w) {
        try {
            work(w);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    std::vector<unsigned> leftOver;
    // Reserved first: a vector that grows between two thread starts could
    // fail with threads running.
    pool.reserve(count);
    leftOver.reserve(count);
    for (unsigned w = 1; w < count; ++w) {
        try {
            pool.emplace_back(guarded, w);
        } catch (const std::system_error&) {
            leftOver.push_back(w);
        }
    }
    guarded(0);
    for (unsigned w : leftOver)
        guarded(w);
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quarno

#endif
