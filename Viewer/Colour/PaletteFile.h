#ifndef QUARNO_PALETTEFILE_H
#define QUARNO_PALETTEFILE_H

// A palette file: colour points, one per line, that the lookup table
// interpolates between. Each data line holds 3 values (red green blue), 4
// (red green blue alpha) or 5 (id red green blue alpha), the same count on
// every line; without ids the points are numbered 0, 1, 2, ... A line whose
// last word is "RGB" or "HSV" before the first point sets how the three
// components are read (hue, saturation and value are turned into red, green
// and blue); a line whose first word begins with "#" is a comment. Every
// component is limited to 0..1; ids must rise strictly from 0 or more; at
// least two points make a palette, and no id may exceed kLargestPaletteId.
//
// The points are appended to paletteIds and paletteR, G, B, A of the record.
// A file that breaks a rule is reported on the error stream (its lines end
// with the word that the default table will be used) and the points read
// before the fault stay in the lists.

#include <iosfwd>
#include <string>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// The largest id a palette may give: the lookup table built from it holds
// (largest id + 1) colours.
constexpr int kLargestPaletteId = 65535;

// True when the file gave a usable palette. A path that is no regular file
// and an id above kLargestPaletteId are refused with one line each.
bool readPaletteFile(const std::string& path, QuarnoServerOptions& options,
                     std::ostream& errors);

} // namespace quarno

#endif
