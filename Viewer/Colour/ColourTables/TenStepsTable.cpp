#include "Colour/ColourTables/ColourTables.h"

namespace quarno {

// "tensteps": ten flat steps from dark blue through green to red.
const std::array<Rgb8, 10> kTenStepsTable = {{
    { 29,   0, 134}, {  0,  18, 163}, {  0,  74, 188}, {  0, 159, 195}, {  0, 201, 150},
    {  0, 209,  12}, {141, 217,   0}, {220, 221,   0}, {226, 138,   0}, {231,  48,   0},
}};

} // namespace quarno
