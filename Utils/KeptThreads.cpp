#include "KeptThreads.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quarno {

namespace {

// The stack size the process gives its threads (the stack limit, as
// pthread_create takes it), in whole pages.
std::size_t workerStackBytes(std::size_t page)
{
    std::size_t bytes = 0;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &bytes);
        pthread_attr_destroy(&defaults);
    }
    const std::size_t least = std::size_t(2) << 20;
    if (bytes < least)
        bytes = least;
    return (bytes + page - 1) / page * page;
}

// A guard page that takes no mapping call of its own: since Linux 6.13 a
// page can be made to fault in place, under the lock that page faults share
// rather than the one that holds them all up. Older systems refuse the
// advice, and the page is protected instead.
bool makeGuardPage(void* page, std::size_t bytes)
{
    const int kGuardInstall = 102; // MADV_GUARD_INSTALL, newer than these headers
    return madvise(page, bytes, kGuardInstall) == 0 || mprotect(page, bytes, PROT_NONE) == 0;
}

} // namespace

KeptThreads::KeptThreads(unsigned threads) : capacity_(threads > 0 ? threads : 1) {}

KeptThreads::~KeptThreads()
{
    // A start still under way writes the lists and starts more threads.
    waitForStarts();
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // A failed start may have sized only some of the lists; threads only
    // start once all of them are.
    for (std::size_t w = 0; w < joinable_.size(); ++w)
        if (joinable_[w])
            pthread_join(workers_[w], nullptr);
    for (const StackBlock& block : stacks_)
        munmap(block.base, block.bytes);
}

void* KeptThreads::serveWorker(void* start)
{
    const WorkerStart* worker = static_cast<const WorkerStart*>(start);
    worker->threads->startChildren(worker->place, worker->places);
    worker->threads->serve();
    return nullptr;
}

void KeptThreads::settle(unsigned places, bool failed)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        plan_.settled += places;
        plan_.failed = plan_.failed || failed;
    }
    settled_.notify_all();
}

void KeptThreads::waitForStarts()
{
    std::unique_lock<std::mutex> hold(lock_);
    settled_.wait(hold, [&] { return plan_.settled >= plan_.count; });
    broken_ = broken_ || plan_.failed;
}

void KeptThreads::startChildren(unsigned place, unsigned places)
{
    unsigned step = 1;
    while (step < place)
        step <<= 1;
    for (; step != 0 && place + step <= places; step <<= 1)
        startPlace(place + step);
}

void KeptThreads::startPlace(unsigned place)
{
    const unsigned index = plan_.first + place - 1;
    // Stacks grow down: a thread that runs past its own reaches the guard
    // below it, not the stack of the next.
    char* const guard = plan_.slots + (place - 1) * plan_.slotBytes;
    starts_[index - 1] = {this, place, plan_.count};
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = makeGuardPage(guard, plan_.page) &&
                  pthread_attr_setstack(&attributes, guard + plan_.page, plan_.stackBytes) == 0 &&
                  pthread_create(&workers_[index - 1], &attributes, &KeptThreads::serveWorker,
                                 &starts_[index - 1]) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started) {
        joinable_[index - 1] = 1;
        settle(1, false);
        return;
    }
    // Nor are the places this one would have started: those after it that
    // are congruent to it modulo the first power of two from it on.
    unsigned step = 1;
    while (step < place)
        step <<= 1;
    settle((plan_.count - place) / step + 1, true);
}

bool KeptThreads::startWorkers(unsigned count)
{
    // The lists may only grow once the start before has ended.
    waitForStarts();
    if (broken_)
        return false;
    // Only as many as a call has asked for: a set may be made for far more
    // threads than any call has work for. A thread or a mapping the system
    // refuses leaves every later call to threads of its own.
    if (running_ + 1 >= count)
        return true;
    const unsigned wanted = count - 1 - running_;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t stackBytes = workerStackBytes(page);
    const std::size_t slot = stackBytes + page;
    try {
        workers_.resize(running_ + wanted);
        starts_.resize(running_ + wanted);
        joinable_.resize(running_ + wanted);
        stacks_.reserve(stacks_.size() + 1);
    } catch (const std::bad_alloc&) {
        broken_ = true;
        return false;
    }
    void* base = mmap(nullptr, wanted * slot, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) {
        broken_ = true;
        return false;
    }
    stacks_.push_back({base, wanted * slot});
    {
        std::lock_guard<std::mutex> hold(lock_);
        plan_.slots = static_cast<char*>(base);
        plan_.slotBytes = slot;
        plan_.stackBytes = stackBytes;
        plan_.page = page;
        plan_.first = running_ + 1;
        plan_.count = wanted;
        plan_.settled = 0;
        plan_.failed = false;
    }
    running_ += wanted;
    startPlace(1);
    return true;
}

bool KeptThreads::claim(std::uint64_t generation, unsigned count, unsigned& share)
{
    std::uint64_t now = claims_.load(std::memory_order_relaxed);
    for (;;) {
        if ((now >> 32) != (generation & 0xffffffffu) || (now & 0xffffffffu) >= count)
            return false;
        if (claims_.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
            share = static_cast<unsigned>(now & 0xffffffffu);
            return true;
        }
    }
}

void KeptThreads::runClaimed(const std::function<void(unsigned)>& work, unsigned share)
{
    std::exception_ptr failed;
    try {
        work(share);
    } catch (...) {
        failed = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (failed && !failure_)
        failure_ = failed;
    if (--pending_ == 0)
        done_.notify_one();
}

void KeptThreads::serve()
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        // Started or woken after the call ended: nothing to take.
        if (!work_)
            continue;
        const std::function<void(unsigned)>* const work = work_;
        const unsigned count = count_;
        hold.unlock();
        // A share taken keeps the call, and so its work, from ending.
        unsigned share = 0;
        while (claim(seen, count, share))
            runClaimed(*work, share);
        hold.lock();
    }
}

bool KeptThreads::run(unsigned count, const std::function<void(unsigned)>& work)
{
    if (busy_ || broken_ || count > capacity_ || !startWorkers(count))
        return false;
    busy_ = true;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        work_ = &work;
        count_ = count;
        pending_ = count - 1;
        failure_ = nullptr;
        generation = ++generation_;
        claims_.store((generation & 0xffffffffu) << 32 | 1, std::memory_order_release);
    }
    wake_.notify_all();
    std::exception_ptr failed;
    try {
        work(0);
    } catch (...) {
        failed = std::current_exception();
    }
    unsigned share = 0;
    while (claim(generation, count, share))
        runClaimed(work, share);
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return pending_ == 0; });
    work_ = nullptr;
    if (!failed)
        failed = failure_;
    failure_ = nullptr;
    hold.unlock();
    busy_ = false;
    if (failed)
        std::rethrow_exception(failed);
    return true;
}

namespace {

thread_local KeptThreads* innermostThreads = nullptr;

} // namespace

KeptThreadsScope::KeptThreadsScope(unsigned threads)
    : threads_(threads), previous_(innermostThreads)
{
    innermostThreads = &threads_;
}

KeptThreadsScope::~KeptThreadsScope() { innermostThreads = previous_; }

KeptThreads* currentKeptThreads() { return innermostThreads; }

} // namespace quarno
