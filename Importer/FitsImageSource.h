#ifndef QUARNO_FITSIMAGESOURCE_H
#define QUARNO_FITSIMAGESOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"

namespace quarno {

// Reader of the format word "fitsimage": one image HDU of two or more axes
// becomes one QBT table that always carries volume geometry. In table mode
// every plane (axes 1 and 2) is one column, with cell counts NAXIS1, NAXIS2,
// 1; in volume mode ("volume" requested) every cube of axes 1 to 3 is one
// column, with cell counts NAXIS1, NAXIS2, NAXIS3. Columns are named after
// the input path, with "_<index>" when the image has more axes than the
// grid. Pixels arrive as float32 as CFITSIO scales them; pixels of an
// integer image equal to its BLANK hold missingValue, NaN stays NaN. A
// primary HDU of random groups is refused.
//
// The HDU is fitsHdu (-1: 1, the primary HDU). One plane is held and written
// at a time, so a plane must have fewer than MAX_LARGE_LOAD pixels.
class FitsImageSource : public AbstractSource {
public:
    // The table an image gives, from its axis lengths.
    struct Layout {
        uint64_t rows = 0;        // cells per column
        uint64_t planePixels = 0; // NAXIS1 * NAXIS2, the pixels read at once
        uint64_t columns = 0;     // planes (table) or cubes (volume) of the image
        double cellComp[3] = {0, 0, 0};
        bool fits = true; // false when a count exceeds 64 bits
    };
    // axes holds NAXIS1, NAXIS2, ...; at least two, three in volume mode.
    static Layout layoutOf(const std::vector<int64_t>& axes, bool volume);

    // Does nothing: every check and refusal happens in readData.
    int readHeader() override;
    // 0 on success; -1 when the file or HDU is refused or cannot be read;
    // 1 when the output cannot be written or the plane buffer allocated.
    // A failed run leaves no data file and no header behind.
    int readData() override;
};

} // namespace quarno

#endif
