#include "KeptThreads.h"

#include <new>
#include <system_error>

namespace quarno {

KeptThreads::KeptThreads(unsigned threads) : capacity_(threads > 0 ? threads : 1) {}

KeptThreads::~KeptThreads()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

bool KeptThreads::startWorkers(unsigned count)
{
    // Only as many as a call has asked for: a set may be made for far more
    // threads than any call has work for. A thread the system refuses
    // leaves the call to threads of its own.
    try {
        while (workers_.size() + 1 < count)
            workers_.emplace_back(&KeptThreads::serve, this, unsigned(workers_.size()) + 1);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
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
