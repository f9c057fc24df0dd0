#include "Colour.h"

#include <gtest/gtest.h>

namespace quarno {}
using namespace quarno;

namespace {

struct Rgb {
    double red, green, blue;
};

// Every input and result below is a short binary fraction, so the arithmetic
// is exact and the results can be compared exactly.
TEST(Colour, HSVtoRGB)
{
    struct Case {
        const char* name;
        double hue, saturation, value;
        Rgb expected;
    };
    const Case cases[] = {
        // Primaries and secondaries at full saturation and value.
        {"red", 0.0, 1.0, 1.0, {1, 0, 0}},
        {"yellow", 1.0 / 6, 1.0, 1.0, {1, 1, 0}},
        {"green", 1.0 / 3, 1.0, 1.0, {0, 1, 0}},
        {"cyan", 0.5, 1.0, 1.0, {0, 1, 1}},
        {"blue", 2.0 / 3, 1.0, 1.0, {0, 0, 1}},
        {"magenta", 5.0 / 6, 1.0, 1.0, {1, 0, 1}},
        {"full turn is red", 1.0, 1.0, 1.0, {1, 0, 0}},

        // No saturation: grey of the value, whatever the hue.
        {"grey at hue 0", 0.0, 0.0, 0.625, {0.625, 0.625, 0.625}},
        {"grey at hue 0.3", 0.3, 0.0, 0.625, {0.625, 0.625, 0.625}},
        {"grey at a full turn", 1.0, 0.0, 0.625, {0.625, 0.625, 0.625}},

        // Inside each sector, with v = 0.5 and s = 0.5 (so p = 0.25); the
        // hues put 6h on exact binary fractions.
        {"sector 0, f = 0.75", 0.125, 0.5, 0.5, {0.5, 0.4375, 0.25}},
        {"sector 1, f = 0.5", 0.25, 0.5, 0.5, {0.375, 0.5, 0.25}},
        {"sector 2, f = 0.25", 0.375, 0.5, 0.5, {0.25, 0.5, 0.3125}},
        {"sector 3, f = 0.375", 0.5625, 0.5, 0.5, {0.25, 0.40625, 0.5}},
        {"sector 4, f = 0.125", 0.6875, 0.5, 0.5, {0.28125, 0.25, 0.5}},
        {"sector 5, f = 0.25", 0.875, 0.5, 0.5, {0.5, 0.25, 0.4375}},
        {"hue 0", 0.0, 0.5, 0.5, {0.5, 0.25, 0.25}},
        {"hue 1 equals hue 0", 1.0, 0.5, 0.5, {0.5, 0.25, 0.25}},

        // Hues outside 0..1 (callers clamp, but the sectors are still defined).
        {"sector 6 ignores f", 1.125, 0.5, 0.5, {0.5, 0.25, 0.25}},
        {"sector 7 as sector 5", 1.25, 0.5, 0.5, {0.5, 0.25, 0.375}},
        {"sector -1 as sector 5", -0.125, 0.5, 0.5, {0.5, 0.25, 0.4375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb rgb{-1, -1, -1};
        HSVtoRGB(&rgb.red, &rgb.green, &rgb.blue, c.hue, c.saturation, c.value);
        EXPECT_EQ(rgb.red, c.expected.red);
        EXPECT_EQ(rgb.green, c.expected.green);
        EXPECT_EQ(rgb.blue, c.expected.blue);
    }
}

} // namespace
