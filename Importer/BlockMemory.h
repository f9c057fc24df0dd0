#ifndef QUARNO_BLOCKMEMORY_H
#define QUARNO_BLOCKMEMORY_H

// Memory for the block buffers of an import. A fresh buffer costs mostly
// its first touch, one fault per 4 KiB page, and under a hypervisor each
// fault is dearer still: an import that keeps several blocks in flight
// spent more time faulting its buffers in than reading its first blocks.
// So the memory asks for 2 MiB pages where it is that large, and its
// users have the pages of a range put in place in one call (populate),
// on the thread that first needs them. Both are only advice: where they
// are refused, pages fault in on first touch as before.

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace quarno {

class BlockMemory {
public:
    BlockMemory() = default;
    ~BlockMemory() { release(); }
    BlockMemory(const BlockMemory&) = delete;
    BlockMemory& operator=(const BlockMemory&) = delete;

    // Room for at least bytes bytes, page-aligned (the kernel copies file
    // pages into page-aligned memory fastest); the contents are not kept.
    // Throws std::bad_alloc.
    void resize(std::size_t bytes)
    {
        release();
        const std::size_t large = std::size_t(2) << 20;
        const bool huge = bytes >= large;
        const std::size_t unit = huge ? large : 4096;
        if (bytes > ~std::size_t(0) - 2 * unit)
            throw std::bad_alloc();
        const std::size_t rounded = (bytes == 0 ? unit : bytes + unit - 1) / unit * unit;
        // A 2 MiB boundary takes a mapping one unit longer, trimmed after.
        const std::size_t mapped = huge ? rounded + unit : rounded;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        unsigned char* start = static_cast<unsigned char*>(p);
        if (huge) {
            const std::size_t misalignment = reinterpret_cast<std::size_t>(start) % unit;
            const std::size_t lead = misalignment == 0 ? 0 : unit - misalignment;
            if (lead > 0)
                munmap(start, lead);
            munmap(start + lead + rounded, unit - lead);
            start += lead;
#ifdef MADV_HUGEPAGE
            madvise(start, rounded, MADV_HUGEPAGE);
#endif
        }
        data_ = start;
        size_ = rounded;
    }

    // Puts the pages of bytes [offset, offset + bytes) in place, from any
    // thread.
    void populate(std::size_t offset, std::size_t bytes) const
    {
#ifdef MADV_POPULATE_WRITE
        const std::size_t page = 4096;
        const std::size_t first = offset / page * page;
        std::size_t end = offset + bytes;
        end = end > size_ ? size_ : (end + page - 1) / page * page;
        if (data_ != nullptr && end > first)
            madvise(data_ + first, end - first, MADV_POPULATE_WRITE);
#else
        (void)offset;
        (void)bytes;
#endif
    }

    unsigned char* bytes() const { return data_; }
    float* floats() const { return reinterpret_cast<float*>(data_); }
    std::size_t size() const { return size_; }

private:
    void release()
    {
        if (data_ != nullptr)
            munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quarno

#endif
