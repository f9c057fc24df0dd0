// The ray-tracer's palette files (read_palette_file, then the map's
// sorting and lookups) and its predefined palettes (Palette::setPredefined,
// numbered by the first input byte).
// Checks: a refusal is a VelmarError; after a success the map holds the
// announced count of entries, which sit in [0, 1], and lookups anywhere in
// the sorted map run without fault.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "KaleiroTarget.h"
#include "support/palette.h"
#include "scene/kaleiroutils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t option = fuzz::takeOptionByte(data, size);
    quarno::Palette palette;
    try {
        palette.setPredefined(int(int8_t(option)) % 8);
        if (palette.positions.size() != palette.colours.size() || palette.positions.empty())
            fuzz::fail("a predefined palette has unpaired or no control points");
    } catch (const quarno::VelmarError&) {
        if (!palette.positions.empty() || !palette.colours.empty())
            fuzz::fail("a refused predefined palette left control points");
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::scratchPath("palette.pal");
    fuzz::writeFile(path, text);
    quarno::COLOURMAP map;
    try {
        quarno::read_palette_file(path, 0, map);
    } catch (const quarno::VelmarError& e) {
        fuzz::trace(std::string("refused: ") + e.what());
        return 0;
    }

    // What the file announces: two words, then the count.
    std::istringstream in(text);
    std::string w1, w2;
    long long n = 0;
    in >> w1 >> w2 >> n;
    if (n < 0 || map.size() != std::size_t(n))
        fuzz::fail("the map holds " + std::to_string(map.size()) + " entries, the file announces " +
                   std::to_string(n));
    for (double x : map.positions())
        if (!(x >= 0.0 && x <= 1.0))
            fuzz::fail("an entry sits at " + std::to_string(x) + ", outside [0, 1]");
    if (n == 0)
        return 0;
    map.sortMap();
    for (int k = -2; k <= 12; ++k) {
        const quarno::COLOUR c = map.getVal(double(k) / 10.0);
        (void)c;
    }
    return 0;
}
