#include "PointDeposit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "GridWindows.h"
#include "RunShares.h"

namespace quarno {

// The banded deposit of a whole table with constant values. The chunked one
// waits twice per batch for its slowest thread (all parts sorted, then all
// bands filled); here the rows are read in parts on the threads that sort
// them, into buffers of their own, and the work runs as one list of tasks
// taken in order by whichever thread is free:
//   sort the parts of batch 0;
//   then for each batch k: fill its bands, interleaved with sorting the
//   parts of batch k + 1.
// A task waits only for tasks earlier in the list, which have all been
// taken, so the list always moves: filling band b of batch k waits for the
// parts of batch k as it reaches them, and for band b of batch k - 1 (each
// cell gets its shares in row order); sorting a part of batch k into entry
// store k % 2 waits until the bands of batch k - 2 are all filled.

namespace {

enum class TaskKind : uint8_t { Sort, Fill };

struct Task {
    TaskKind kind;
    uint32_t item; // part or band
    uint64_t batch;
};

// The task list: each batch's fills interleaved evenly with the next
// batch's sorts.
std::vector<Task> listTasks(uint64_t batches, unsigned parts, uint64_t bands)
{
    std::vector<Task> tasks;
    tasks.reserve(static_cast<std::size_t>(batches * (parts + bands)));
    for (unsigned p = 0; p < parts; ++p)
        tasks.push_back(Task{TaskKind::Sort, p, 0});
    for (uint64_t k = 0; k < batches; ++k) {
        const uint64_t sorts = k + 1 < batches ? parts : 0;
        uint64_t fill = 0, sort = 0;
        while (fill < bands || sort < sorts) {
            if (sort >= sorts || (fill < bands && fill * sorts <= sort * bands))
                tasks.push_back(Task{TaskKind::Fill, static_cast<uint32_t>(fill++), k});
            else
                tasks.push_back(Task{TaskKind::Sort, static_cast<uint32_t>(sort++), k + 1});
        }
    }
    return tasks;
}

// Completion flags that threads wait on.
class Progress {
public:
    Progress(std::size_t flags) : done(flags) {}

    void finish(std::size_t flag)
    {
        done[flag].store(true, std::memory_order_release);
        std::lock_guard<std::mutex> hold(lock);
        changed.notify_all();
    }
    // Returns false when the run stopped first.
    bool waitFor(std::size_t flag)
    {
        if (done[flag].load(std::memory_order_acquire))
            return true;
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] {
            return stopped.load() || done[flag].load(std::memory_order_acquire);
        });
        return done[flag].load(std::memory_order_acquire);
    }
    void stop()
    {
        stopped.store(true);
        std::lock_guard<std::mutex> hold(lock);
        changed.notify_all();
    }
    bool isStopped() const { return stopped.load(std::memory_order_relaxed); }

private:
    std::vector<std::atomic<bool>> done;
    std::atomic<bool> stopped{false};
    std::mutex lock;
    std::condition_variable changed;
};

} // namespace

bool PointDeposit::startStream(const CellWindow& window, uint64_t n)
{
    const uint64_t cells = grid.cellCount();
    const bool wholeGrid = window.firstCell() == 0 && window.lastCell() == cells - 1;
    if (!constantMode || !wholeGrid || cells < kMinCellsForBands || n < kMinRowsForBands ||
        grid.cells[2] <= 1)
        return false;
    if (!planBands(window, std::min(batchRows, n), n > batchRows ? 2 : 1))
        return false;
    // Each thread reads the parts it sorts into a buffer of its own.
    const uint64_t partRows = (std::min(batchRows, n) + bandParts - 1) / bandParts;
    readBuffers = allocateLarge<float>(3 * partRows * bandThreads);
    readBufferRows = readBuffers ? partRows : 0;
    return readBuffers != nullptr;
}

bool PointDeposit::addStream(uint64_t n, CellWindow& window, const CoordinateReader& read,
                             const std::function<void()>& loaded)
{
    bool firstBatchRead = false;
    const Status status = addStreamed(n, window, read, firstBatchRead);
    if (firstBatchRead)
        loaded();
    return reportStatus(status);
}

PointDeposit::Status PointDeposit::addStreamed(uint64_t n, CellWindow& window,
                                               const CoordinateReader& read,
                                               bool& firstBatchRead)
{
    coordinates = nullptr;
    values = nullptr;
    const uint64_t batches = (n + batchRows - 1) / batchRows;
    const unsigned parts = bandParts;
    const uint64_t bands = bandCount;
    std::vector<Task> tasks;
    try {
        tasks = listTasks(batches, parts, bands);
    } catch (const std::bad_alloc&) {
        return Status::NoRoom;
    }
    // Flags: part p of batch k sorted at k * parts + p; band b of batch k
    // filled at sortFlags + k * bands + b; all threads started at
    // startFlag.
    const std::size_t sortFlags = static_cast<std::size_t>(batches * parts);
    const std::size_t startFlag = sortFlags + static_cast<std::size_t>(batches * bands);
    std::unique_ptr<Progress> progress;
    // Entries of each batch taken so far from its store.
    std::unique_ptr<std::atomic<uint64_t>[]> taken;
    try {
        progress.reset(new Progress(startFlag + 1));
        taken.reset(new std::atomic<uint64_t>[batches]);
    } catch (const std::bad_alloc&) {
        return Status::NoRoom;
    }
    for (uint64_t k = 0; k < batches; ++k)
        taken[k].store(0);
    std::atomic<std::size_t> next(0);
    std::mutex failureLock;
    std::size_t failedTask = tasks.size();
    Status failure = Status::Done;
    const auto fail = [&](std::size_t task, Status status) {
        {
            std::lock_guard<std::mutex> hold(failureLock);
            if (task < failedTask) {
                failedTask = task;
                failure = status;
            }
        }
        progress->stop();
    };
    std::atomic<unsigned> firstBatchParts(0);

    runShares(bandThreads, [&](unsigned w) {
        // Nothing starts before the calling thread has started the others
        // (it runs share 0 once they are up): a thread start maps a stack,
        // which waits while the threads already running fault in the pages
        // of their buffers, and the last threads would start late.
        if (w == 0)
            progress->finish(startFlag);
        else
            progress->waitFor(startFlag);
        float* const buffer = readBuffers.get() + 3 * readBufferRows * w;
        float* const xyz[3] = {buffer, buffer + readBufferRows, buffer + 2 * readBufferRows};
        for (std::size_t t = next++; t < tasks.size() && !progress->isStopped(); t = next++) {
            const Task task = tasks[t];
            const uint64_t base = task.batch * batchRows;
            const unsigned set = static_cast<unsigned>(task.batch % 2);
            if (task.kind == TaskKind::Sort) {
                const uint64_t count = std::min(batchRows, n - base);
                const uint64_t first = count * task.item / parts;
                const uint64_t partRows = count * (task.item + 1) / parts - first;
                // The store is free once batch k - 2 has filled every band.
                if (task.batch >= 2) {
                    const std::size_t before = sortFlags + (task.batch - 2) * bands;
                    for (uint64_t b = 0; b < bands; ++b)
                        if (!progress->waitFor(before + b))
                            return;
                }
                if (!read(base + first, partRows, xyz)) {
                    fail(t, Status::LoadFailed);
                    return;
                }
                if (task.batch == 0)
                    ++firstBatchParts;
                const float* const points[3] = {xyz[0], xyz[1], xyz[2]};
                sortIntoBands(points, first, partRows, partBounds(set, task.item),
                              taken[task.batch], set);
                progress->finish(static_cast<std::size_t>(task.batch * parts + task.item));
                continue;
            }
            if (task.batch >= 1 &&
                !progress->waitFor(sortFlags + (task.batch - 1) * bands + task.item))
                return;
            for (unsigned p = 0; p < parts; ++p) {
                if (!progress->waitFor(static_cast<std::size_t>(task.batch * parts + p)))
                    return;
                const Status status = fillBandPart(task.item, p, set, base, window);
                if (status != Status::Done) {
                    fail(t, status);
                    return;
                }
            }
            progress->finish(sortFlags + static_cast<std::size_t>(task.batch * bands + task.item));
        }
    });
    firstBatchRead = firstBatchParts.load() == parts;
    return failure;
}

} // namespace quarno
