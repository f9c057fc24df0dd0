#ifndef QUARNO_KALEIRO_PALETTE_H
#define QUARNO_KALEIRO_PALETTE_H

// A palette's control points: positions and colours in the order they were
// added. It offers no lookup between them.

#include <vector>

#include "support/ls_image.h"

namespace quarno {

class Palette {
public:
    std::vector<Colour> colours;
    std::vector<float> positions;

    // Appends one control point; no sorting, no test of the position.
    void add(float pos, const Colour& col)
    {
        positions.push_back(pos);
        colours.push_back(col);
    }
    // Replaces the contents by predefined palette 0, 1 or 4; any other
    // number fails with "Palette #<num> not yet supported." and leaves the
    // palette empty.
    void setPredefined(int num);
};

} // namespace quarno

#endif
