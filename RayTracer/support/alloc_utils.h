#ifndef QUARNO_KALEIRO_ALLOC_UTILS_H
#define QUARNO_KALEIRO_ALLOC_UTILS_H

// The two storage managers of the owning arrays. Both are stateless; a
// request for zero elements gives a null pointer and releasing a null pointer
// is allowed.

#include <cstdint>
#include <cstdlib>

#include "support/datatypes.h"
#include "support/error_handling.h"

namespace quarno {

// Array new and delete: class elements are default-constructed, plain ones
// left uninitialised. A failure throws std::bad_alloc (or
// std::bad_array_new_length for a count whose byte size does not fit).
template <typename T> class normalAlloc__ {
public:
    T* alloc(tsize sz) const { return (sz > 0) ? new T[sz] : nullptr; }
    void dealloc(T* ptr) const { delete[] ptr; }
};

// Raw blocks aligned to align bytes, released with free; no element is
// constructed, so it serves only types that need no construction (the
// renderer's four-lane float tiles). A failure is reported and thrown as
// VelmarError("error in malloc()").
template <typename T, int align> class alignAlloc__ {
public:
    T* alloc(tsize sz) const
    {
        if (sz == 0)
            return nullptr;
        void* block = nullptr;
        // posix_memalign rather than malloc: the blocks must be aligned to
        // align whatever the heap's own guarantee is. Both are freed by free.
        constexpr tsize alignment = align < int(sizeof(void*)) ? sizeof(void*) : tsize(align);
        if (sz > SIZE_MAX / sizeof(T) || posix_memalign(&block, alignment, sz * sizeof(T)) != 0)
            VELMAR_FAIL("cxxsupport/alloc_utils", "error in malloc()");
        return static_cast<T*>(block);
    }
    void dealloc(T* ptr) const { std::free(ptr); }
};

} // namespace quarno

#endif
