#ifndef QUARNO_LARGEPAGES_H
#define QUARNO_LARGEPAGES_H

// Memory for large working buffers. A fresh buffer costs mostly its first
// touch, one fault per 4 KiB page (each page zeroed by the system, about
// ten microseconds apiece under a hypervisor), so buffers of 2 MiB or more
// start on a 2 MiB boundary and ask for 2 MiB pages, which fault in 512
// times less often. Only advice: where the system refuses, small pages
// serve as before. Smaller buffers start on a page, as the kernel copies
// file pages into page-aligned memory fastest.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quarno {

const std::size_t kLargePageBytes = std::size_t(2) << 20;

// Room for count values of size bytes each, released with std::free; null
// when there is no memory or the size does not fit.
inline void* allocateOnLargePages(std::size_t count, std::size_t size)
{
    if (size == 0 || count > (SIZE_MAX - kLargePageBytes) / size)
        return nullptr;
    const std::size_t bytes = (count == 0 ? 1 : count) * size;
    const bool large = bytes >= kLargePageBytes;
    const std::size_t page = large ? kLargePageBytes : 4096;
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void* memory = nullptr;
    if (posix_memalign(&memory, page, rounded) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    if (large)
        madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

// Puts the pages of [memory, memory + bytes) in place from this thread, each
// with a zero at its start, before the kernel copies file data into them: a
// page fault taken while the kernel copies waits on the lock of the whole
// address space, behind the mapping calls of every other thread of the
// process (other jobs of an interface host), where a fault taken here needs
// only its own mapping's lock. For buffers whose content is about to be
// replaced.
inline void touchPages(void* memory, std::size_t bytes)
{
    volatile char* const start = static_cast<volatile char*>(memory);
    for (std::size_t b = 0; b < bytes; b += 4096)
        start[b] = 0;
    if (bytes > 0)
        start[bytes - 1] = 0;
}

// Releases what allocateOnLargePages gave.
struct ReleaseLargePages {
    void operator()(void* memory) const { std::free(memory); }
};

// A float array from allocateOnLargePages.
using ValueArray = std::unique_ptr<float[], ReleaseLargePages>;

} // namespace quarno

#endif
