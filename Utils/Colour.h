#ifndef QUARNO_COLOUR_H
#define QUARNO_COLOUR_H

namespace quarno {

// Hue in full turns (0 to 1), saturation and value in 0 to 1; writes red,
// green and blue in 0 to 1.
void HSVtoRGB(double* red, double* green, double* blue, double hue, double saturation,
              double value);

} // namespace quarno

#endif
