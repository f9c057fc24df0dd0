/*
 * Loads one of the fixed gradients into a palette, point by point through add, which keeps
 * positions and colours equally long. Within each gradient the positions rise from 0 to 1.
 */
#include "support/palette.h"

#include "support/error_handling.h"
#include "support/string_utils.h"

namespace quarno {

void Palette::setPredefined(int num)
{
    colours.clear();
    positions.clear();
    // The numbers need not be consecutive: 2 and 3 end in the default branch like any unknown
    // number.
    switch (num) {
    case 0:
        add(0, Colour(0, 0, 0));
        add(1, Colour(1, 1, 1));
        break;
    case 1:
        add(0, Colour(0, 0, 0));
        add(0.4f, Colour(0, 0, 0.5f));
        add(0.75f, Colour(0, 0.6f, 1));
        add(1, Colour(1, 1, 1));
        break;
    case 4:
        add(0, Colour(0, 0, 0.5f));
        add(0.15f, Colour(0, 0, 1));
        add(0.4f, Colour(0, 1, 1));
        add(0.7f, Colour(1, 1, 0));
        add(0.9f, Colour(1, 0.33f, 0));
        add(1, Colour(0.5f, 0, 0));
        break;
    default:
        VELMAR_FAIL("cxxsupport/ls_image", "Palette #" + dataToString(num) + " not yet supported.");
    }
}

} // namespace quarno
