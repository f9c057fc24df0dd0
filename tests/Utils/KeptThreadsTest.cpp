#include "KeptThreads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RunShares.h"

namespace quarno {}
using namespace quarno;

// The kept threads of a job run every share of every call once, for the
// thread that made them only; a share that throws reaches the caller after
// the others ended and leaves the set usable; calls with more shares than
// the set has threads, nested calls and calls from other threads still run
// (on threads of their own).
TEST(KeptThreads, RunEveryShareOnce)
{
    const KeptThreadsScope scope(4);
    ASSERT_NE(currentKeptThreads(), nullptr);
    for (unsigned count : {1u, 4u, 2u, 6u, 4u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        runShares(count, [&](unsigned w) {
            ++runs[w];
            // Nested inside a share: the set is busy, or this is not its thread.
            std::vector<std::atomic<int>> inner(3);
            runShares(3, [&](unsigned v) { ++inner[v]; });
            for (const std::atomic<int>& n : inner)
                EXPECT_EQ(n.load(), 1);
        });
        for (const std::atomic<int>& n : runs)
            EXPECT_EQ(n.load(), 1);
    }

    std::atomic<int> ended(0);
    const auto failing = [&](unsigned w) {
        if (w == 2)
            throw std::runtime_error("share 2");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ended;
    };
    try {
        runShares(4, failing);
        ADD_FAILURE() << "no failure passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "share 2");
    }
    EXPECT_EQ(ended.load(), 3);
    std::atomic<int> after(0);
    runShares(4, [&](unsigned) { ++after; });
    EXPECT_EQ(after.load(), 4);

    std::thread other([] { EXPECT_EQ(currentKeptThreads(), nullptr); });
    other.join();
}

namespace {

// Holds each share of a call until all of its shares are running at once
// (true), or gives up after ten seconds (false): a call whose shares wait on
// one another must not run them one after another.
class AllAtOnce {
public:
    explicit AllAtOnce(unsigned shares) : shares(shares) {}
    bool arrive()
    {
        std::unique_lock<std::mutex> hold(lock);
        if (++arrived == shares)
            all.notify_all();
        return all.wait_for(hold, std::chrono::seconds(10), [&] { return arrived >= shares; });
    }

private:
    const unsigned shares;
    unsigned arrived = 0;
    std::mutex lock;
    std::condition_variable all;
};

// The threads that have run a share since the last startCounting(), each
// counted once.
std::atomic<int> threadsSeen(0);
std::atomic<int> countingRound(0);
thread_local int roundSeenHere = 0;
void startCounting()
{
    threadsSeen = 0;
    ++countingRound;
}
void countThisThread()
{
    if (roundSeenHere != countingRound.load()) {
        roundSeenHere = countingRound.load();
        ++threadsSeen;
    }
}

} // namespace

// Calls of one scope run on its threads, none started again: whatever
// thread takes a share, no more threads than the set holds ever run one,
// share 0 runs on the caller, and the shares of a call all run at once.
// The scope before comes back when one ends. A call with more shares than
// any before it starts only the threads it lacks.
TEST(KeptThreads, CallsOfAScopeShareTheirThreads)
{
    EXPECT_EQ(currentKeptThreads(), nullptr);
    {
        const KeptThreadsScope outer(12);
        KeptThreads* const outerThreads = currentKeptThreads();
        startCounting();
        const std::thread::id caller = std::this_thread::get_id();
        for (unsigned shares : {3u, 3u, 12u}) {
            for (int call = 0; call < 10; ++call) {
                AllAtOnce rendezvous(shares);
                std::vector<int> together(shares, 0);
                runShares(shares, [&](unsigned w) {
                    countThisThread();
                    if (w == 0) {
                        EXPECT_EQ(std::this_thread::get_id(), caller);
                    }
                    together[w] = rendezvous.arrive();
                });
                EXPECT_EQ(together, std::vector<int>(shares, 1));
            }
            EXPECT_LE(threadsSeen.load(), static_cast<int>(shares));
        }
        EXPECT_EQ(threadsSeen.load(), 12);
        {
            const KeptThreadsScope inner(2);
            EXPECT_NE(currentKeptThreads(), outerThreads);
        }
        EXPECT_EQ(currentKeptThreads(), outerThreads);
    }
    EXPECT_EQ(currentKeptThreads(), nullptr);
}

namespace {

// Uses about depth KiB of the stack: each frame is written after the call
// below it returns, so the calls cannot become a loop.
__attribute__((noinline)) unsigned useStack(unsigned depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    const unsigned below = depth == 0 ? 0 : useStack(depth - 1);
    frame[1] = static_cast<char>(below);
    return below + static_cast<unsigned char>(frame[0]) + static_cast<unsigned char>(frame[1]);
}

} // namespace

// The stack size threads of this process get by default, in KiB.
unsigned defaultStackKiB()
{
    std::size_t bytes = 0;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &bytes);
        pthread_attr_destroy(&defaults);
    }
    return static_cast<unsigned>(bytes / 1024);
}

// A kept worker has a whole thread's stack, and one that runs a little past
// it stops the process at its guard page rather than writing over the
// stack of the worker started before it.
TEST(KeptThreads, WorkersHaveGuardedStacksOfTheUsualSize)
{
    const unsigned stackKiB = defaultStackKiB();
    ASSERT_GT(stackKiB, 256u);
    {
        const KeptThreadsScope scope(3);
        std::vector<unsigned> used(3);
        runShares(3, [&](unsigned w) { used[w] = useStack(stackKiB / 2); });
        EXPECT_EQ(used[1], used[0]);
        EXPECT_EQ(used[2], used[0]);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const KeptThreadsScope scope(3);
            runShares(3, [&](unsigned w) {
                if (w == 2)
                    useStack(stackKiB + 64);
            });
        },
        "");
}

// With no room for the workers' stacks, every share of every call still runs
// once: the set gives the calls up to threads of their own, and those that
// cannot start either leave their shares to the calling thread.
TEST(KeptThreads, SharesRunWhenNoStackCanBeMapped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            // Room for what the process has mapped and a few megabytes more.
            std::ifstream status("/proc/self/status");
            std::string word;
            std::size_t mappedKiB = 0;
            while (status >> word)
                if (word == "VmSize:" && status >> mappedKiB)
                    break;
            limit.rlim_cur = (mappedKiB + 4096) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            bool allOnce = true;
            {
                const KeptThreadsScope scope(4);
                for (int call = 0; call < 2; ++call) {
                    std::vector<std::atomic<int>> runs(4);
                    runShares(4, [&](unsigned w) { ++runs[w]; });
                    for (const std::atomic<int>& n : runs)
                        allOnce = allOnce && n.load() == 1;
                }
            }
            std::_Exit(allOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A set may be made for far more threads than any call asks for (a run
// given no limit): it holds only what its calls started, and keeps those.
TEST(KeptThreads, ASetForAnyNumberOfThreadsKeepsTheFewItStarted)
{
    const KeptThreadsScope scope(1u << 30);
    startCounting();
    for (int call = 0; call < 2; ++call) {
        AllAtOnce rendezvous(3);
        std::atomic<int> together(0);
        runShares(3, [&](unsigned) {
            countThisThread();
            together += rendezvous.arrive();
        });
        EXPECT_EQ(together.load(), 3);
    }
    EXPECT_EQ(threadsSeen.load(), 3);
}
