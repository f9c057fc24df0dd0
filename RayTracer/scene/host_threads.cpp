#include "scene/host_threads.h"

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <new>
#include <system_error>

#include "RunSettings.h"

namespace quarno {

namespace {

const char kThreadVariable[] = "OMP_NUM_THREADS";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

// One notion of the CPUs a run may use: the host renderer counts them as the
// importer and the filters do.
unsigned availableHostCpus() { return availableCpus(); }

unsigned parseThreadCount(const char* text)
{
    if (!text)
        return 0;
    while (isBlank(*text))
        ++text;
    // strtoul alone would take a sign, a leading blank inside the number
    // or a hexadecimal prefix.
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || value == 0 || value > UINT_MAX)
        return 0;
    while (isBlank(*end))
        ++end;
    return *end == '\0' ? unsigned(value) : 0;
}

unsigned defaultHostThreads()
{
    const unsigned asked = parseThreadCount(std::getenv(kThreadVariable));
    return asked > 0 ? asked : availableHostCpus();
}

std::string threadEnvironmentWarning()
{
    const char* text = std::getenv(kThreadVariable);
    if (!text || parseThreadCount(text) > 0)
        return std::string();
    return std::string("Warning: ") + kThreadVariable + "='" + text +
           "' is not a positive whole number of threads; ignored, using every available CPU";
}

namespace {

// Per thread, so that jobs on several threads of one process (the C
// interface) each keep their own.
thread_local HostThreadPool* innermostPool = nullptr;

} // namespace

HostThreadPool::HostThreadPool(unsigned threads) : capacity_(threads > 0 ? threads : 1) {}

HostThreadPool::~HostThreadPool()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

bool HostThreadPool::startWorkers(unsigned count)
{
    // Only as many as a call has asked for: OMP_NUM_THREADS may ask for far
    // more threads than any phase has work for. A thread the system refuses
    // leaves the call to threads of its own.
    try {
        while (workers_.size() + 1 < count)
            workers_.emplace_back(&HostThreadPool::serve, this, unsigned(workers_.size()) + 1);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return workers_.size() + 1 >= count;
}

void HostThreadPool::serve(unsigned index)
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

bool HostThreadPool::run(unsigned count, const std::function<void(unsigned)>& work)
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

HostPoolScope::HostPoolScope(unsigned threads)
    : pool_(hostThreadCount(threads)), previous_(innermostPool)
{
    innermostPool = &pool_;
}

HostPoolScope::~HostPoolScope() { innermostPool = previous_; }

HostThreadPool* currentHostPool() { return innermostPool; }

} // namespace quarno
