/*
 * Checks conversion between RGB and HSV in both directions on a Color, which holds the two forms
 * and an alpha at once: setting one form must bring the other up to date. The two helpers copy a
 * form into an array, so one comparison covers three channels and a failure prints them together.
 * The expected numbers rest on cutting off fractions, not on rounding.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Colour/Color.h"

namespace quarno {}
using namespace quarno;

using quarno::Color;

namespace {

using Triple = std::array<int, 3>;

Triple rgbOf(const Color& c) { return {c.red, c.green, c.blue}; }
Triple hsvOf(const Color& c) { return {c.hue, c.saturation, c.value}; }

TEST(Color, FromHsv)
{
    struct Case {
        Triple hsv;
        Triple rgb;
        int storedHue;
    };
    // {30, 128, 200} lies halfway through the first 60 degree sector, so the low channel is 200 *
    // (1 - 128/255) = 99.6, stored as 99, and the middle one 149.8, stored as 149. A hue of -30
    // wraps to 330, while 360 and 720 are both stored as 360, not 0.
    const std::vector<Case> cases = {
        {{0, 255, 255}, {255, 0, 0}, 0},       {{60, 255, 255}, {255, 255, 0}, 60},
        {{120, 255, 255}, {0, 255, 0}, 120},   {{180, 255, 255}, {0, 255, 255}, 180},
        {{240, 255, 255}, {0, 0, 255}, 240},   {{300, 255, 255}, {255, 0, 255}, 300},
        {{359, 255, 255}, {255, 0, 4}, 359},   {{30, 128, 200}, {200, 149, 99}, 30},
        {{200, 100, 50}, {30, 43, 50}, 200},   {{-30, 255, 255}, {255, 0, 127}, 330},
        {{360, 255, 255}, {255, 0, 0}, 360},   {{720, 255, 255}, {255, 0, 0}, 360},
        {{77, 0, 90}, {90, 90, 90}, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hsv[0]);
        Color colour;
        // An odd alpha shows that setHSV leaves it alone.
        colour.alpha = 17;
        colour.setHSV(c.hsv[0], c.hsv[1], c.hsv[2]);
        EXPECT_EQ(rgbOf(colour), c.rgb);
        EXPECT_EQ(colour.hue, c.storedHue);
        EXPECT_EQ(colour.alpha, 17);
    }
}

TEST(Color, HsvIsClampedAndWrapped)
{
    Color colour;
    colour.setHSV(725, 300, -5);
    EXPECT_EQ(hsvOf(colour), (Triple{5, 255, 0}));
    EXPECT_EQ(rgbOf(colour), (Triple{0, 0, 0}));
}

TEST(Color, FromRgb)
{
    struct Case {
        Triple rgb;
        Triple hsv;
    };
    // {255, 0, 128} gives -30.1 degrees, which must lose its fraction before 360 is added: that
    // makes 330, where cutting 329.9 would give 329.
    const std::vector<Case> cases = {
        {{255, 128, 0}, {30, 255, 255}},
        {{255, 0, 128}, {330, 255, 255}},
        // 20 only because the sector position and the product are single
        // precision; double precision gives 19.
        {{100, 50, 25}, {20, 191, 100}},
        {{128, 128, 128}, {0, 0, 128}},
        {{200, 149, 99}, {29, 128, 200}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb[0] * 65536 + c.rgb[1] * 256 + c.rgb[2]);
        const Color colour(c.rgb[0], c.rgb[1], c.rgb[2], 255);
        EXPECT_EQ(hsvOf(colour), c.hsv);
    }
}

TEST(Color, RgbClampingAndAlpha)
{
    Color colour;
    colour.setRGB(300, -5, 128, 999);
    EXPECT_EQ(rgbOf(colour), (Triple{255, 0, 128}));
    EXPECT_EQ(colour.alpha, 255);
    // After -1 alpha still reads 255, as it did before the call, while -2 gives 0, so the two must
    // not be treated alike.
    colour.setRGB(1, 2, 3, -1);
    EXPECT_EQ(colour.alpha, 255);
    colour.setRGB(1, 2, 3, -2);
    EXPECT_EQ(colour.alpha, 0);

    const Color grey(128, 128, 128, 0);
    EXPECT_EQ(hsvOf(grey), (Triple{0, 0, 128}));
    EXPECT_EQ(grey.alpha, 0);
    EXPECT_EQ(hsvOf(Color()), (Triple{0, 0, 0}));
}

// Truncation may lose a step on the way to HSV and back.
TEST(Color, RoundTripLosesAtMostTruncation)
{
    Color colour(200, 149, 99, 255);
    int h = 0, s = 0, v = 0;
    colour.getHSV(&h, &s, &v);
    colour.setHSV(h, s, v);
    // The hue of 29.7 was cut to 29, so green comes back as 148.1 and is cut to 148.
    EXPECT_EQ(rgbOf(colour), (Triple{200, 148, 99}));
}

} // namespace
