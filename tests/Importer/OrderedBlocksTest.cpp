#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrderedBlocks.h"

using namespace quarno;

namespace {

struct BlockRun {
    int result = -99;
    std::vector<uint64_t> used; // blocks in the order their use saw them
    bool slotsKept = true;      // every block still in its slot when used
    bool batchesFit = true;     // no use took more blocks than the batch
    std::string err;
};

// Blocks of 16 values, each made as block * 1000 + value in slot block % slots;
// makeFails / useFails name a block whose making or use fails (UINT64_MAX:
// none); makeThrows has that making throw instead.
BlockRun runBlocks(uint64_t blocks, unsigned workers, unsigned slots, unsigned batch,
              uint64_t makeFails = UINT64_MAX, uint64_t useFails = UINT64_MAX,
              bool makeThrows = false)
{
    std::vector<std::vector<uint64_t>> held(slots, std::vector<uint64_t>(16));
    BlockRun run;
    BlockPlan plan;
    plan.blocks = blocks;
    plan.workers = workers;
    plan.slots = slots;
    plan.batch = batch;
    testing::internal::CaptureStderr();
    run.result = runOrderedBlocks(
        plan,
        [&](uint64_t block, unsigned slot, unsigned, std::string& failure) {
            if (block == makeFails) {
                if (makeThrows)
                    throw std::runtime_error("thrown at block " + std::to_string(block));
                failure = "cannot make block " + std::to_string(block);
                return false;
            }
            for (uint64_t v = 0; v < 16; ++v)
                held[slot][v] = block * 1000 + v;
            return true;
        },
        [&](uint64_t first, uint64_t count) {
            run.batchesFit = run.batchesFit && count >= 1 && count <= batch;
            for (uint64_t b = first; b < first + count; ++b) {
                if (b == useFails)
                    return false;
                const std::vector<uint64_t>& values = held[b % slots];
                for (uint64_t v = 0; v < 16; ++v)
                    run.slotsKept = run.slotsKept && values[v] == b * 1000 + v;
                run.used.push_back(b);
            }
            return true;
        });
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

std::vector<uint64_t> upTo(uint64_t n)
{
    std::vector<uint64_t> blocks;
    for (uint64_t b = 0; b < n; ++b)
        blocks.push_back(b);
    return blocks;
}

} // namespace

// Whatever the threads, slots and batches, every block is used once, in
// order, while its slot still holds it; a failed making is reported once,
// on the calling thread, after the blocks before it were all used.
TEST(OrderedBlocks, BlocksAreUsedInOrderAndFailuresStopTheRun)
{
    struct Case {
        unsigned workers, slots, batch;
    };
    const std::vector<Case> cases = {{0, 1, 1}, {1, 2, 1}, {1, 3, 4}, {3, 4, 2},
                                     {3, 11, 4}, {5, 2, 1}, {2, 17, 8}};
    for (const Case& c : cases) {
        for (uint64_t blocks : {0, 1, 5, 64}) {
            SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.slots) +
                         " slots, batch " + std::to_string(c.batch) + ", " +
                         std::to_string(blocks) + " blocks");
            const BlockRun whole = runBlocks(blocks, c.workers, c.slots, c.batch);
            EXPECT_EQ(whole.result, 0);
            EXPECT_EQ(whole.used, upTo(blocks));
            EXPECT_TRUE(whole.slotsKept);
            EXPECT_TRUE(whole.batchesFit);
            EXPECT_EQ(whole.err, "");
            if (blocks < 5)
                continue;
            const BlockRun unmade = runBlocks(blocks, c.workers, c.slots, c.batch, 3);
            EXPECT_EQ(unmade.result, -1);
            EXPECT_EQ(unmade.used, upTo(3));
            EXPECT_EQ(unmade.err, "cannot make block 3\n");
            const BlockRun thrown = runBlocks(blocks, c.workers, c.slots, c.batch, 4, UINT64_MAX, true);
            EXPECT_EQ(thrown.result, -1);
            EXPECT_EQ(thrown.used, upTo(4));
            EXPECT_EQ(thrown.err, "thrown at block 4\n");
            const BlockRun unused = runBlocks(blocks, c.workers, c.slots, c.batch, UINT64_MAX, 2);
            EXPECT_EQ(unused.result, 1);
            EXPECT_EQ(unused.used, upTo(2));
            EXPECT_EQ(unused.err, "");
        }
    }
}
