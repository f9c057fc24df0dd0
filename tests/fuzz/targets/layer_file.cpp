// The multi-resolution sampling operation (QSMRCamPos) with a fuzzed layer
// file (its geometry option: radius and fraction words), over a tiny fixed
// table with the points X Y Z. Option byte first: bits 0-1 the chunk budget
// of the tuned run, bits 2-3 the table's rows (see OperationRun.h), bit 4
// a camera position instead of the default one, bits 5-6 the background
// fraction (none given, 0.5, 0.1, 1e-30), bit 7 the table's NaN and
// infinities (which move the default camera to infinity).

#include <cstdint>

#include "FuzzSupport.h"
#include "OperationRun.h"
#include "QSMRCamPos.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kBackgrounds[] = {nullptr, "0.5", "0.1", "1e-30"};
    const uint8_t option = fuzz::takeOptionByte(data, size);
    ParameterMap parameters = {{"geometry", fuzz::scratchPath("g.txt")}, {"points", "X Y Z"}};
    if (option & 0x10)
        parameters["pos"] = "0.5 1 0.25";
    if (const char* background = kBackgrounds[(option >> 5) & 3])
        parameters["background"] = background;
    fuzz::runTunedAndReference<QSMRCamPos>(option, "w", option & 0x80,
                                           {reinterpret_cast<const char*>(data), size}, parameters,
                                           "QSMRCamPos");
    return 0;
}
