#ifndef QUARNO_ORDEREDBLOCKS_H
#define QUARNO_ORDEREDBLOCKS_H

// Blocks of an import made on worker threads and used on the calling thread
// in block order: readers read and convert the blocks ahead while the
// calling thread writes them. Writes to one file go one at a time anyway
// (the file system locks the file for each), so a single writer that never
// waits for a read is what shortens an import.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quarno {

// How runOrderedBlocks shares out its blocks.
struct BlockPlan {
    uint64_t blocks = 0;  // blocks [0, blocks) to make and use
    unsigned workers = 0; // threads making blocks; 0: the calling thread makes them
    unsigned slots = 1;   // blocks held at once, from their making to their use
    unsigned batch = 1;   // blocks used together at most
};

// Reader threads that keep the one writer of a copy busy, on threads
// threads in all: reading and converting a block takes less than half as
// long as writing it, and more readers only wait for free slots. None on
// one thread.
inline unsigned blockReaders(unsigned threads)
{
    return threads < 2 ? 0 : std::min(threads - 1, 2u);
}

// The plan of a copy of blocks blocks made by readers threads, whose piece
// of a column is pieceBytes bytes a block. Consecutive blocks are written
// together, about 1 MiB of a column a call: calls of 1 MiB took a fifth
// less time than calls of 256 KiB for the same bytes, and calls of 4 MiB
// were slower again. Twice as many blocks wait as go at once, so that the
// readers fill the slots the writes have left.
inline BlockPlan writerPlan(uint64_t blocks, uint64_t pieceBytes, unsigned readers)
{
    const uint64_t kWriteBytes = uint64_t(1) << 20;
    const uint64_t kMostBatch = 8;
    BlockPlan plan;
    plan.blocks = blocks;
    plan.workers = readers;
    plan.batch = static_cast<unsigned>(std::max<uint64_t>(
        1, std::min<uint64_t>(kMostBatch, kWriteBytes / std::max<uint64_t>(pieceBytes, 1))));
    plan.slots = readers == 0 ? 1 : 2 * plan.batch + readers;
    return plan;
}

// Makes each block with make(block, slot, worker, failure) and hands the
// blocks, in order, to use(first, count) on the calling thread, count
// consecutive blocks at a time (up to plan.batch of those made by then).
// Block b lives in slot b % slots from its making until the use that
// takes it returns; worker, in [0, workers), names the thread making it
// (for buffers of a thread's own). make returns false with a one-line
// reason in failure; use prints its own message and returns false.
//
// With no worker, or no thread started, the calling thread makes and uses
// each block in turn, as worker 0. The result: 0 when every block was
// used, -1 when a block could not be made (the reason of the first such
// block, in block order, printed once on the calling thread, the blocks
// before it all used), 1 when a use failed. No thread outlives the call.
template <typename Make, typename Use>
int runOrderedBlocks(BlockPlan plan, const Make& make, const Use& use)
{
    const auto madeSafely = [&make](uint64_t block, unsigned slot, unsigned worker,
                                    std::string& failure) {
        try {
            return make(block, slot, worker, failure);
        } catch (const std::exception& error) {
            failure = error.what();
            return false;
        }
    };
    const uint64_t blocks = plan.blocks;
    const unsigned workers =
        static_cast<unsigned>(std::min<uint64_t>(plan.workers, blocks));
    const unsigned slots = std::max(plan.slots, 1u);
    const unsigned batch = std::max(std::min(plan.batch, slots), 1u);

    if (workers == 0) {
        for (uint64_t block = 0; block < blocks; ++block) {
            std::string failure;
            if (!madeSafely(block, static_cast<unsigned>(block % slots), 0, failure)) {
                std::cerr << failure << std::endl;
                return -1;
            }
            if (!use(block, 1))
                return 1;
        }
        return 0;
    }

    struct Slot {
        uint64_t block = UINT64_MAX; // the block made in it, once made
        bool made = false;
        std::string failure;
        std::condition_variable freed; // for the worker waiting for this slot
    };
    std::mutex lock;
    std::condition_variable madeSignal; // for the calling thread
    const std::unique_ptr<Slot[]> held(new Slot[slots]);
    uint64_t nextBlock = 0;        // the next block a worker takes
    uint64_t used = 0;             // blocks used so far
    uint64_t awaited = UINT64_MAX; // the block the calling thread waits for
    bool stop = false;

    // Every wake-up goes to the one thread that waits for it, and only when
    // it waits: with the writes the slower side, the readers wait for free
    // slots all along, and waking them all for every block kept the lock
    // busy.
    const auto work = [&](unsigned worker) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (stop || nextBlock >= blocks)
                return;
            const uint64_t block = nextBlock++;
            const unsigned slot = static_cast<unsigned>(block % slots);
            // The slot is free once the block slots before this one is used.
            held[slot].freed.wait(hold, [&] { return stop || block < used + slots; });
            if (stop)
                return;
            hold.unlock();
            std::string failure;
            const bool made = madeSafely(block, slot, worker, failure);
            hold.lock();
            held[slot].block = block;
            held[slot].made = made;
            held[slot].failure = std::move(failure);
            if (awaited == block)
                madeSignal.notify_one();
        }
    };
    const auto stopWorkers = [&]() {
        std::lock_guard<std::mutex> stopping(lock);
        stop = true;
        for (unsigned s = 0; s < slots; ++s)
            held[s].freed.notify_all();
    };

    std::vector<std::thread> pool;
    try {
        pool.reserve(workers);
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back(work, w);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (pool.empty()) {
        BlockPlan alone = plan;
        alone.workers = 0;
        return runOrderedBlocks(alone, make, use);
    }

    int result = 0;
    std::unique_lock<std::mutex> hold(lock);
    while (used < blocks) {
        const auto isMade = [&](uint64_t block) {
            return held[block % slots].block == block;
        };
        awaited = used;
        madeSignal.wait(hold, [&] { return isMade(used); });
        awaited = UINT64_MAX;
        // The blocks made by now that follow on, each made well.
        uint64_t count = 0;
        while (count < batch && used + count < blocks && isMade(used + count) &&
               held[(used + count) % slots].made)
            ++count;
        if (count == 0) {
            std::cerr << held[used % slots].failure << std::endl;
            result = -1;
            break;
        }
        hold.unlock();
        bool usedWell = false;
        try {
            usedWell = use(used, count);
        } catch (...) {
            stopWorkers();
            for (std::thread& t : pool)
                t.join();
            throw;
        }
        hold.lock();
        if (!usedWell) {
            result = 1;
            break;
        }
        used += count;
        for (uint64_t b = used - count; b < used; ++b)
            held[b % slots].freed.notify_all();
    }
    hold.unlock();
    stopWorkers();
    for (std::thread& t : pool)
        t.join();
    return result;
}

} // namespace quarno

#endif
