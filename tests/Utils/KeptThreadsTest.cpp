#include "KeptThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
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

// Calls of one scope run on the same threads, none started again; the
// scope before comes back when one ends.
TEST(KeptThreads, CallsOfAScopeShareTheirThreads)
{
    EXPECT_EQ(currentKeptThreads(), nullptr);
    {
        const KeptThreadsScope outer(3);
        KeptThreads* const outerThreads = currentKeptThreads();
        std::vector<std::thread::id> first(3), again(3);
        runShares(3, [&](unsigned w) { first[w] = std::this_thread::get_id(); });
        runShares(3, [&](unsigned w) { again[w] = std::this_thread::get_id(); });
        EXPECT_EQ(first, again);
        EXPECT_EQ(first[0], std::this_thread::get_id());
        {
            const KeptThreadsScope inner(2);
            EXPECT_NE(currentKeptThreads(), outerThreads);
        }
        EXPECT_EQ(currentKeptThreads(), outerThreads);
    }
    EXPECT_EQ(currentKeptThreads(), nullptr);
}
