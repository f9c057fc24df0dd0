// The viewer's palette file reader (readPaletteFile).
//
// Input: the palette file. Checks: the five lists keep one length; a usable
// palette has at least two points, ids rising strictly from 0 or more and
// every component within 0..1; so do the points kept from a refused file.

#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "Colour/PaletteFile.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::resetScratch();
    const std::string path = fuzz::scratchPath("p.txt");
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    QuarnoServerOptions options;
    std::ostringstream errors;
    const bool usable = readPaletteFile(path, options, errors);
    fuzz::trace(errors.str());
    const std::size_t n = options.paletteIds.size();
    if (options.paletteR.size() != n || options.paletteG.size() != n ||
        options.paletteB.size() != n || options.paletteA.size() != n)
        fuzz::fail("palette lists of different lengths");
    if (usable && n < 2)
        fuzz::fail("a usable palette with fewer than two points");
    if (usable != errors.str().empty())
        fuzz::fail("a usable palette with a message, or a refusal without one");
    for (std::size_t i = 0; i < n; ++i) {
        if (options.paletteIds[i] < 0 ||
            (i > 0 && options.paletteIds[i] <= options.paletteIds[i - 1]))
            fuzz::fail("palette ids not rising strictly from 0 or more");
        for (double c : {options.paletteR[i], options.paletteG[i], options.paletteB[i],
                         options.paletteA[i]})
            if (!(c >= 0.0 && c <= 1.0))
                fuzz::fail("a palette component outside 0..1");
    }
    return 0;
}
