#ifndef QUARNO_BLOCKMEMORY_H
#define QUARNO_BLOCKMEMORY_H

// Memory for the block buffers of an import, on large pages where it is
// that large (allocateOnLargePages). An import keeps several blocks in
// flight, and faulting their pages in once cost more than reading the first
// blocks: its users have the pages of a range put in place in one call
// (populate), on the thread that first needs them. Only advice: where it
// is refused, pages fault in on first touch as before.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "LargePages.h"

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
        const std::size_t page = bytes >= kLargePageBytes ? kLargePageBytes : 4096;
        if (bytes > ~std::size_t(0) - page)
            throw std::bad_alloc();
        const std::size_t rounded = (bytes == 0 ? page : bytes + page - 1) / page * page;
        data_ = static_cast<unsigned char*>(allocateOnLargePages(rounded, 1));
        if (data_ == nullptr)
            throw std::bad_alloc();
        size_ = rounded;
    }

    // As resize, on 4 KiB pages whatever the size: for room that threads
    // each put a part of in place, where a 2 MiB page would be zeroed whole
    // by whichever thread touched it first.
    void resizeOnSmallPages(std::size_t bytes)
    {
        release();
        const std::size_t page = 4096;
        if (bytes > ~std::size_t(0) - page)
            throw std::bad_alloc();
        const std::size_t rounded = (bytes == 0 ? page : bytes + page - 1) / page * page;
        void* memory = nullptr;
        if (posix_memalign(&memory, page, rounded) != 0)
            throw std::bad_alloc();
        data_ = static_cast<unsigned char*>(memory);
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
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quarno

#endif
