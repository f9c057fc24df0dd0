/*
 * Maps type codes to element sizes through a fixed table rather than sizeof, and reports and
 * throws for a code without a size.
 */
#include "support/datatypes.h"

#include "support/error_handling.h"

namespace quarno {

namespace {
constexpr char kUnit[] = "cxxsupport/datatypes";
}

int ndt2size(NDT type)
{
    switch (type) {
    case NdtChar:
    case NdtSignedChar:
    case NdtUnsignedChar:
        return 1;
    case NdtShort:
    case NdtUnsignedShort:
        return 2;
    case NdtInt:
    case NdtUnsignedInt:
        return 4;
    case NdtLong:
    case NdtUnsignedLong:
    case NdtLongLong:
    case NdtUnsignedLongLong:
        return 8;
    case NdtFloat:
        return 4;
    case NdtDouble:
        return 8;
    case NdtLongDouble:
        return 16;
    case NdtBool:
        return 1;
    case NdtString:
        // Leaves the switch for the failure below, which values outside the enum also reach, as
        // there is no default label.
        break;
    }
    VELMAR_FAIL(kUnit, "ndt2size: unsupported data type");
}

} // namespace quarno
