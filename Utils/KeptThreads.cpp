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
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t t : workers_)
        pthread_join(t, nullptr);
    for (const StackBlock& block : stacks_)
        munmap(block.base, block.bytes);
}

void* KeptThreads::serveWorker(void* start)
{
    const WorkerStart* worker = static_cast<const WorkerStart*>(start);
    worker->threads->serve(worker->index);
    return nullptr;
}

bool KeptThreads::startWorkers(unsigned count)
{
    // Only as many as a call has asked for: a set may be made for far more
    // threads than any call has work for. A thread or a mapping the system
    // refuses leaves the call to threads of its own.
    if (workers_.size() + 1 >= count)
        return true;
    const std::size_t wanted = count - 1 - workers_.size();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t stackBytes = workerStackBytes(page);
    const std::size_t slot = stackBytes + page;
    try {
        workers_.reserve(capacity_ - 1);
        starts_.reserve(capacity_ - 1);
        stacks_.reserve(stacks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    void* base = mmap(nullptr, wanted * slot, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return false;
    stacks_.push_back({base, wanted * slot});
    char* const slots = static_cast<char*>(base);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    for (std::size_t s = 0; s < wanted; ++s) {
        // Stacks grow down: a thread that runs past its own reaches the
        // guard below it, not the stack of the next.
        char* const guard = slots + s * slot;
        if (!makeGuardPage(guard, page) ||
            pthread_attr_setstack(&attributes, guard + page, stackBytes) != 0)
            break;
        starts_.push_back({this, static_cast<unsigned>(workers_.size()) + 1});
        pthread_t thread;
        if (pthread_create(&thread, &attributes, &KeptThreads::serveWorker, &starts_.back()) != 0) {
            starts_.pop_back();
            break;
        }
        workers_.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    return workers_.size() + 1 >= count;
}

void KeptThreads::serve(unsigned index)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        if (index >= count_)
            continue;
        const std::function<void(unsigned)>& work = *work_;
        hold.unlock();
        std::exception_ptr failed;
        try {
            work(index);
        } catch (...) {
            failed = std::current_exception();
        }
        hold.lock();
        if (failed && !failure_)
            failure_ = failed;
        if (--pending_ == 0)
            done_.notify_one();
    }
}

bool KeptThreads::run(unsigned count, const std::function<void(unsigned)>& work)
{
    if (busy_ || count > capacity_ || !startWorkers(count))
        return false;
    busy_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        work_ = &work;
        count_ = count;
        pending_ = count - 1;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr failed;
    try {
        work(0);
    } catch (...) {
        failed = std::current_exception();
    }
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return pending_ == 0; });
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
