// The extraction operation (QSSphereOp) with a fuzzed geometry file: key and
// value words (RADIUS, BOX, CORNER and column names), then the extraction
// over a tiny fixed table holding a NaN and infinities. Option byte first:
// bits 0-1 the chunk budget of the tuned run, bits 2-3 the table's rows (see
// OperationRun.h), bit 4 names the table's fifth column BOX, so that a key
// can be a mode word and a column at once.

#include <cstdint>

#include "FuzzSupport.h"
#include "OperationRun.h"
#include "QSSphereOp.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t option = fuzz::takeOptionByte(data, size);
    fuzz::runTunedAndReference<QSSphereOp>(option, option & 0x10 ? "BOX" : "w", true,
                                           {reinterpret_cast<const char*>(data), size},
                                           {{"geometry", fuzz::scratchPath("g.txt")}},
                                           "QSSphereOp");
    return 0;
}
