#ifndef QUARNO_RUNSHARES_H
#define QUARNO_RUNSHARES_H

// Work split into shares that run side by side.

#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "KeptThreads.h"

namespace quarno {

// Calls work(w) for w in [0, count): count - 1 other threads and the
// calling thread, which runs share 0 first; the shares run side by side.
// The other threads are the calling thread's kept ones (KeptThreadsScope)
// where it has a set that can take the call, each share then run by
// whichever of them (or the caller) takes it first; else new threads, and
// one that cannot be started (refused by the system, or no memory for its
// start) leaves its share to the calling thread. Every thread is joined whatever a share throws, since a thread
// left joinable ends the process; the first failure of any share is then
// rethrown.
template <typename Work> void runShares(unsigned count, const Work& work)
{
    if (count > 1) {
        if (KeptThreads* kept = currentKeptThreads()) {
            const std::function<void(unsigned)> shares = [&work](unsigned w) { work(w); };
            if (kept->run(count, shares))
                return;
        }
    }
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
    unsigned started = 1;
    try {
        // Reserved first: a vector that grows between two thread starts could
        // fail with threads running.
        pool.reserve(count);
        for (; started < count; ++started)
            pool.emplace_back(guarded, started);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    guarded(0);
    for (unsigned w = started; w < count; ++w)
        guarded(w);
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quarno

#endif
