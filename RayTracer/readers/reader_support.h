#ifndef QUARNO_KALEIRO_READER_SUPPORT_H
#define QUARNO_KALEIRO_READER_SUPPORT_H

// Internal to the readers: the checked forms of the stream operations and
// the bulk section read that every reader uses. Every refusal is one line
// that names the file, reported and thrown as VelmarError under the calling
// reader's unit name.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/bifstream.h"
#include "support/datatypes.h"
#include "support/error_handling.h"
#include "readers/particle_sim.h"
#include "scene/host_threads.h"

namespace quarno {
namespace reader_detail {

// Bytes per bulk read: large enough that calls do not count, small enough
// that the buffer stays in cache while its values are spread into the
// particle records.
constexpr tsize kChunkBytes = tsize(1) << 20;

// Opens name with the swap choice; a file that does not open fails with
// message.
void openOrFail(bifstream& file, const std::string& name, bool swap, const char* unit,
                const std::string& message);

// "'<file>' ends before the end of <what>".
[[noreturn]] void failShortFile(const bifstream& file, const char* unit, const std::string& what);

// count elements, refused when the file ends first: nothing is taken from
// bytes that were not read.
template <typename T>
void getChecked(bifstream& file, T* data, tsize count, const char* unit, const std::string& what)
{
    file.get(data, count);
    if (!file || tsize(file.gcount()) != count * sizeof(T))
        failShortFile(file, unit, what);
}

template <typename T>
T readValue(bifstream& file, const char* unit, const std::string& what)
{
    T value;
    getChecked(file, &value, 1, unit, what);
    return value;
}

// Moves to byte offset from the start, refused when the stream cannot.
void seekChecked(bifstream& file, int64 offset, const char* unit, const std::string& what);

// The file's size in bytes; the read position is left at byte 0.
int64 fileSize(bifstream& file, const char* unit);

// Refuses count elements of bytesEach bytes from byte offset on when the
// file has no room for them, before anything is allocated for them: a
// header that announces billions of particles would otherwise have the
// reader allocate them all before the file runs out. Fails with "'<file>'
// ends before the end of <what>"; the read position is kept.
void checkRoom(bifstream& file, int64 offset, std::uint64_t count, std::uint64_t bytesEach,
               const char* unit, const std::string& what);

// Reads a section of count elements of width values of T each from the
// current position, in chunks of about kChunkBytes, byte-reversed as the
// stream's swap state says, and hands elements 0, step, 2 step, ... to
// put(k, element) for k below keep. The section is consumed whole.
template <typename T, typename Put>
void readElements(bifstream& file, tsize count, tsize width, tsize step, tsize keep,
                  const char* unit, const std::string& what, Put put)
{
    if (count == 0)
        return;
    const tsize perChunk = std::max<tsize>(1, kChunkBytes / (width * sizeof(T)));
    const tsize bufferElements = std::min(count, perChunk);
    std::unique_ptr<T[]> buffer(new T[bufferElements * width]);
    tsize k = 0;
    for (tsize first = 0; first < count; first += perChunk) {
        const tsize n = std::min(perChunk, count - first);
        getChecked(file, buffer.get(), n * width, unit, what);
        for (; k < keep && k * step < first + n; ++k)
            put(k, buffer.get() + (k * step - first) * width);
    }
}

// A file opened for positioned reads from several threads at once, closed
// with the object.
class SharedReadFile {
public:
    // Fails with "Cannot open '<name>' for <what>" when it does not open.
    SharedReadFile(const std::string& name, const char* unit, const std::string& what);
    ~SharedReadFile();
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    // Exactly bytes bytes from byte offset on; false when the file ends first
    // or the read fails. Safe to call from several threads.
    bool readAt(void* data, std::size_t bytes, int64 offset) const;

private:
    int fd_;
};

// Elements per thread below which another reading thread costs more than it
// saves.
constexpr tsize kMinReadShare = tsize(1) << 16;

// The chunk of one reading thread: small enough to stay in its core's cache
// between the read and the copy into the particles, and to be taken from the
// heap again by the next section rather than mapped (and faulted in, page by
// page) afresh.
constexpr tsize kSharedChunkBytes = tsize(1) << 16;

// As readElements, for a section that starts at byte offset of file: the
// kept elements are cut into contiguous shares, one per host thread, each
// share read with positioned reads in chunks of about kSharedChunkBytes and handed
// to put, which must therefore take its elements on any thread (each k
// once). The values do not depend on the thread count. A file that ends
// before the last kept element fails with "'<file>' ends before the end of
// <what>", reported once. minShare: the fewest kept elements per thread.
template <typename T, typename Put>
void readElementsShared(const std::string& name, bool swap, int64 offset, tsize count,
                        tsize width, tsize step, tsize keep, const char* unit,
                        const std::string& what, Put put, tsize minShare = kMinReadShare)
{
    keep = std::min(keep, step > 0 ? (count + step - 1) / step : count);
    if (keep == 0)
        return;
    const SharedReadFile file(name, unit, what);
    const tsize elementBytes = width * sizeof(T);
    const tsize perChunk = std::max<tsize>(1, kSharedChunkBytes / elementBytes);
    std::vector<char> failed(shareCount(keep, minShare, 0), 0);
    runInShares(keep, minShare, unsigned(failed.size()), [&](unsigned w, tsize lo, tsize hi) {
        // Elements lo step up to (hi - 1) step, read whole.
        const tsize firstElement = lo * step, endElement = (hi - 1) * step + 1;
        std::unique_ptr<T[]> buffer(
            new T[std::min(perChunk, endElement - firstElement) * width]);
        tsize k = lo;
        for (tsize first = firstElement; first < endElement; first += perChunk) {
            const tsize n = std::min(perChunk, endElement - first);
            if (!file.readAt(buffer.get(), n * elementBytes, offset + int64(first * elementBytes))) {
                failed[w] = 1;
                return;
            }
            if (swap && sizeof(T) > 1)
                for (tsize m = 0; m < n * width; ++m)
                    byteswap(buffer[m]);
            for (; k < hi && k * step < first + n; ++k)
                put(k, buffer.get() + (k * step - first) * width);
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        VELMAR_FAIL(unit, "'" + name + "' ends before the end of " + what);
}

// Calls set(k) for every k in [0, n), in contiguous shares on the host
// threads: a value that every particle of a section gets when the snapshot
// has no block for it. Each write touches a particle record, so a pass over
// millions of them costs as much as reading a block.
template <typename Set> void setEach(tsize n, Set set)
{
    runInShares(n, kMinReadShare, 0, [&](unsigned, tsize lo, tsize hi) {
        for (tsize k = lo; k < hi; ++k)
            set(k);
    });
}

// Asks the kernel to back a large array with huge pages. With transparent
// huge pages in madvise mode, the first touch of a 400 MB particle array
// otherwise takes a page fault every 4 kB, which costs more than reading the
// snapshot. Advice only: nothing changes when it is not taken.
void adviseHugePages(const void* data, tsize bytes);

// Resizes an empty vector to n elements, its storage advised for huge
// pages before any element is written.
template <typename T> void resizeFresh(std::vector<T>& v, tsize n)
{
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
    v.resize(n);
}

// Empties points and lets fill refill it; when fill fails, points is
// emptied again before the failure passes on, so that a refused input
// leaves no particles (and none of the previous scene) behind.
template <typename Fill> void replaceParticles(std::vector<particle_sim>& points, Fill fill)
{
    releaseMemory(points);
    try {
        fill(points);
    } catch (...) {
        releaseMemory(points);
        throw;
    }
}

} // namespace reader_detail
} // namespace quarno

#endif
