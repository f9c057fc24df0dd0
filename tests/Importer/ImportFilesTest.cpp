#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ImportFiles.h"

namespace quarno {
namespace {

// Every item is copied by exactly one part, parts start on block
// boundaries, and a copy of few blocks is not cut at all.
TEST(CopyInParts, RangesCoverEveryItemOnce)
{
    for (const uint64_t count : {0, 1, 7, 63, 64, 65, 191, 1000}) {
        for (const uint64_t block : {1, 3, 4, 64}) {
            SCOPED_TRACE(std::to_string(count) + " items in blocks of " + std::to_string(block));
            std::mutex mutex;
            std::vector<std::pair<uint64_t, uint64_t>> ranges;
            const bool copied = copyInParts(count, block, [&](CopyPart& part) {
                std::lock_guard<std::mutex> lock(mutex);
                ranges.emplace_back(part.begin, part.end);
                return true;
            });
            EXPECT_TRUE(copied);
            std::sort(ranges.begin(), ranges.end());
            ASSERT_FALSE(ranges.empty());
            ASSERT_LE(ranges.size(), kMostCopyParts);
            uint64_t next = 0;
            for (const auto& range : ranges) {
                EXPECT_EQ(range.first, next);
                EXPECT_EQ(range.first % block, 0u);
                next = range.second;
            }
            EXPECT_EQ(next, count);
            const uint64_t blocks = (count + block - 1) / block;
            EXPECT_EQ(ranges.size() > 1, blocks >= kMostCopyParts * kLeastBlocksPerCopyPart);
        }
    }
}

// Whichever parts fail, and in whatever order their threads get there, the
// one line printed is the first failing part's in file order, as a front to
// back copy would print it; parts after a failure may stop early, parts
// before it run to their end.
TEST(CopyInParts, PrintsTheFirstFailureInFileOrderOnly)
{
    struct Case {
        const char* name;
        std::vector<bool> fails; // by part
        std::string expected;
    };
    const Case cases[] = {
        {"none", {false, false}, ""},
        {"first", {true, false}, "part 0 failed\n"},
        {"second", {false, true}, "part 1 failed\n"},
        {"both", {true, true}, "part 0 failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        uint64_t firstPartEnd = 0;
        testing::internal::CaptureStderr();
        const bool copied = copyInParts(100, 1, [&](CopyPart& part) {
            if (c.fails[part.index()]) {
                part.failure = "part " + std::to_string(part.index()) + " failed";
                return false;
            }
            uint64_t done = part.begin;
            while (done < part.end && !part.stopped())
                ++done;
            if (part.index() == 0) {
                std::lock_guard<std::mutex> lock(mutex);
                firstPartEnd = done;
            }
            return true;
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_EQ(copied, c.expected.empty());
        if (!c.fails[0]) {
            EXPECT_EQ(firstPartEnd, 50u);
        }
    }
}

} // namespace
} // namespace quarno
