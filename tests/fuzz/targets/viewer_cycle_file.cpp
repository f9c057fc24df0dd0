// The viewer's cycle file reader (readCycleEntries) and the image count of
// the series (countImages).
//
// Input: an option byte, then the cycle file. The byte chooses the series
// (bit 0: slice "yes", bit 1: an axis plane, so slice positions rather than
// slice planes) and the skip range (bits 2-3: none, 2..5, 0..huge, 7..3).
// Checks: the lists a camera layout fills have one element per accepted
// line, and the others none; slice positions are never negative and never
// repeat the one before; slice lines hold at least six words; the image
// count of a series lies between 0 and the entries read.

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

#include "Series/CycleFile.h"
#include "FuzzSupport.h"
#include "ViewerTarget.h"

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
    fuzz::resetScratch();
    const std::string path = fuzz::scratchPath("c.txt");
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    QuarnoServerOptions options;
    options.cycle = true;
    options.cycleFile = path;
    options.slice = (option & 1) ? "yes" : "none";
    options.orthoSlice = (option & 2) != 0;
    const int skips[4][2] = {{-100000010, -100000010}, {2, 5}, {0, INT_MAX}, {7, 3}};
    options.cycleSkipFrom = skips[(option >> 2) & 3][0];
    options.cycleSkipTo = skips[(option >> 2) & 3][1];

    CycleFrames entries;
    std::ostringstream errors;
    if (!readCycleEntries(options, entries, errors))
        fuzz::fail("a readable cycle file was refused: " + errors.str());
    fuzz::trace(errors.str());

    std::size_t count = 0;
    switch (cycleSeriesOf(options)) {
    case CycleSeries::SlicePositions:
        count = entries.slicePositions.size();
        for (std::size_t i = 0; i < count; ++i)
            if (entries.slicePositions[i] < 0 ||
                (i > 0 && entries.slicePositions[i] == entries.slicePositions[i - 1]))
                fuzz::fail("a negative or repeated slice position");
        if (!entries.azimuths.empty() || !entries.sliceLines.empty())
            fuzz::fail("a slice-position series filled other lists");
        break;
    case CycleSeries::SlicePlanes:
        count = entries.sliceLines.size();
        for (const std::string& line : entries.sliceLines)
            if (fuzz::blankWords(line).size() < 6)
                fuzz::fail("a slice plane line with fewer than six words");
        if (!entries.azimuths.empty() || !entries.slicePositions.empty())
            fuzz::fail("a slice-plane series filled other lists");
        break;
    case CycleSeries::CameraPath: {
        count = entries.azimuths.size();
        const auto filled = [count](std::size_t n) { return n == 0 || n == count; };
        if (entries.elevations.size() != count || entries.zooms.size() != count ||
            !filled(entries.posX.size()) || entries.posY.size() != entries.posX.size() ||
            entries.posZ.size() != entries.posX.size() || !filled(entries.focalX.size()) ||
            entries.focalY.size() != entries.focalX.size() ||
            entries.focalZ.size() != entries.focalX.size() || !filled(entries.rolls.size()))
            fuzz::fail("camera path lists of different lengths");
        if (count > 0 && ((entries.posX.size() == count) != options.camPosSet ||
                          (entries.focalX.size() == count) != options.camFocalPointSet ||
                          (entries.rolls.size() == count) != options.camRollSet))
            fuzz::fail("camera flags that do not match the lists filled");
        break;
    }
    }
    // A camera path without a known layout is no series: the default views.
    const int images = countImages(options, count);
    if (images < 0 || (options.cycle && static_cast<std::size_t>(images) > count))
        fuzz::fail("image count " + std::to_string(images) + " for " + std::to_string(count) +
                   " entries");
    return 0;
}
