#ifndef QUARNO_KEPTTHREADS_H
#define QUARNO_KEPTTHREADS_H

// Threads kept for the phases of one job, so that its phases do not each
// start and join a set of threads: a thread start costs a good part of a
// millisecond here, the starts of one phase come one after another, and
// every thread's end flushes the address translations of every CPU that
// runs another thread of the process, which is what held back jobs running
// side by side on threads of one process. The workers' stacks come from one
// mapping per start, each below a guard page: the system's own stacks cost
// four mapping calls a thread, each holding up the page faults of every
// other thread of the process.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace quarno {

// Workers start when a call first needs them and wait between calls; only
// the thread that made the set hands it work. A call does not wait for the
// workers it starts: every thread of the set takes the next share not yet
// taken until none is left, so a share whose thread is slow to start or to
// wake is run by another.
class KeptThreads {
public:
    // threads: the most shares one call may run, the caller's included.
    explicit KeptThreads(unsigned threads);
    ~KeptThreads();
    KeptThreads(const KeptThreads&) = delete;
    KeptThreads& operator=(const KeptThreads&) = delete;

    // As runShares: work(w) for w in [0, count), share 0 on the calling
    // thread first, the others on whichever of the set's threads takes
    // them (the calling thread too), the first failure rethrown once every
    // share has ended. false (nothing run) when the set cannot take the
    // call: more shares than it has threads, a call from inside one of its
    // own shares, or a set whose threads could not all be started.
    bool run(unsigned count, const std::function<void(unsigned)>& work);

private:
    // One mapping of stacks, unmapped once the threads on it are joined.
    struct StackBlock {
        void* base;
        std::size_t bytes;
    };

    // What a worker's thread starts from: its place in the start that made
    // it and that start's count of places (a copy: a worker may read it once
    // the start has ended and another begun).
    struct WorkerStart {
        KeptThreads* threads;
        unsigned place;
        unsigned places;
    };

    // The start in progress. Its workers start one another: the caller
    // starts the first, and each started thread starts a child at every
    // step, so that n workers are running after about log2(n) thread
    // starts, not n one after another (a start takes a good part of a
    // millisecond under a hypervisor), and the caller pays for one. Places
    // run from 1 to count; the children of place p are p + 2^k for every
    // 2^k from p on.
    struct StartPlan {
        char* slots = nullptr;
        std::size_t slotBytes = 0, stackBytes = 0, page = 0;
        unsigned first = 0; // the index of place 1
        unsigned count = 0;
        unsigned settled = 0; // places started or given up, under lock_
        bool failed = false;  // under lock_
    };

    bool startWorkers(unsigned count);
    void startChildren(unsigned place, unsigned places);
    void startPlace(unsigned place);
    void settle(unsigned places, bool failed);
    // Until every place of the last start is started or given up.
    void waitForStarts();
    void serve();
    // The next share of the call of that generation not yet taken, if any.
    bool claim(std::uint64_t generation, unsigned count, unsigned& share);
    void runClaimed(const std::function<void(unsigned)>& work, unsigned share);
    static void* serveWorker(void* start);

    unsigned capacity_;
    bool busy_ = false;
    // A start that failed leaves the set to threads of each call's own.
    bool broken_ = false;
    // Sized before each start for the workers it adds, each slot written by
    // the thread that starts it. The start entries stay where they are as
    // more are added: a worker may read its own after its start ended.
    std::vector<pthread_t> workers_;
    std::vector<unsigned char> joinable_;
    std::deque<WorkerStart> starts_;
    unsigned running_ = 0; // workers started or starting, indices 1 to running_
    StartPlan plan_;
    std::condition_variable settled_;
    std::vector<StackBlock> stacks_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    // The call in progress (null between calls) and its shares not yet ended.
    const std::function<void(unsigned)>* work_ = nullptr;
    unsigned count_ = 0, pending_ = 0;
    std::uint64_t generation_ = 0;
    // The low 32 bits of the call's generation, then the next share to take.
    std::atomic<std::uint64_t> claims_{0};
    bool stop_ = false;
    std::exception_ptr failure_;
};

// Makes a set of threads kept for one job the one that runShares uses on
// the calling thread while the scope lasts, the one before it again
// afterwards. Per thread: jobs on several threads of one process (the C
// interface) each keep their own, and the threads of a share, having none,
// start threads of their own.
class KeptThreadsScope {
public:
    explicit KeptThreadsScope(unsigned threads);
    ~KeptThreadsScope();
    KeptThreadsScope(const KeptThreadsScope&) = delete;
    KeptThreadsScope& operator=(const KeptThreadsScope&) = delete;

private:
    KeptThreads threads_;
    KeptThreads* previous_;
};

// The set of the innermost KeptThreadsScope of the calling thread, or null.
KeptThreads* currentKeptThreads();

} // namespace quarno

#endif
