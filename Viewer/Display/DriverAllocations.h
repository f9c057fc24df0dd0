#ifndef QUARNO_DRIVERALLOCATIONS_H
#define QUARNO_DRIVERALLOCATIONS_H

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quarno {

// The GL driver under VTK (Mesa) keeps a few small blocks per context that
// it never frees; in a checking build the leak checker would end every run
// for them. Only the driver's own work runs inside this scope: the drawing
// and the release of a window.
class DriverAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
#else
    DriverAllocations() {}
#endif
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

} // namespace quarno

#endif
