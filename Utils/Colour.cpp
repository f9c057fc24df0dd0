/*
 * Converts a hue given as a fraction of a turn, with saturation and value, to red, green and blue.
 * The hue picks one of six sectors, and its position within the sector blends the channels. Zero
 * saturation gives grey whatever the hue.
 */
#include "Colour.h"

#include <cmath>

namespace quarno {

void HSVtoRGB(double* red, double* green, double* blue, double hue, double saturation,
              double value)
{
    if (saturation == 0.0) {
        *red = *green = *blue = value;
        return;
    }
    const double h = hue * 6.0;
    const int sector = static_cast<int>(std::floor(h));
    const double f = h - sector;
    // With hue 0.5 and the others 1, sector is 3, f 0, p 0 and q 1: cyan.
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (sector) {
    case 0: *red = value; *green = t; *blue = p; break;
    case 1: *red = q; *green = value; *blue = p; break;
    case 2: *red = p; *green = value; *blue = t; break;
    case 3: *red = p; *green = q; *blue = value; break;
    case 4: *red = t; *green = p; *blue = value; break;
    case 6: *red = value; *green = p; *blue = p; break; // a full turn: sector 0 with f = 0
    default: *red = value; *green = p; *blue = q; break;
    }
}

} // namespace quarno
