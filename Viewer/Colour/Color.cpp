/*
 * Keeps one colour in two forms that agree: each setter brings its input into range, stores it and
 * then runs the conversion that overwrites the other form. The static conversions do the
 * arithmetic, and the member versions pass them the object's own fields. Code that writes the
 * public fields directly has to call the matching conversion itself.
 */
#include "Colour/Color.h"

#include <algorithm>

namespace quarno {

namespace {

int clampByte(int component)
{
    return std::clamp(component, 0, 255);
}

} // namespace

void Color::setRGB(int r, int g, int b, int a)
{
    red = clampByte(r);
    green = clampByte(g);
    blue = clampByte(b);
    if (a != -1)
        alpha = clampByte(a);
    RGBToHSV();
}

void Color::setHSV(int h, int s, int v)
{
    while (h < 0)
        h += 360;
    // The test is > 360, so 360 is stored as it is, while 725 ends as 5 and -30 as 330.
    while (h > 360)
        h -= 360;
    hue = h;
    saturation = clampByte(s);
    value = clampByte(v);
    HSVToRGB();
}

void Color::getHSV(int* h, int* s, int* v) const
{
    *h = hue;
    *s = saturation;
    *v = value;
}

void Color::RGBToHSV()
{
    RGBToHSV(red, green, blue, &hue, &saturation, &value);
}

void Color::HSVToRGB()
{
    HSVToRGB(hue, saturation, value, &red, &green, &blue);
}

void Color::RGBToHSV(int r, int g, int b, int* h, int* s, int* v)
{
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    *v = max;
    const int d = max - min;
    // Grey has no hue. Returning here also keeps a zero span, and the zero max of black, out of
    // the divisions below.
    if (d == 0) {
        *h = 0;
        *s = 0;
        return;
    }
    *s = 255 * d / max;
    // Sector position and hue in single precision (see the header).
    const float span = static_cast<float>(d);
    float sector = 0.0f;
    if (max == r)
        sector = 0.0f + static_cast<float>(g - b) / span;
    else if (max == g)
        sector = 2.0f + static_cast<float>(b - r) / span;
    else
        sector = 4.0f + static_cast<float>(r - g) / span;
    const float degrees = 60.0f * sector;
    *h = static_cast<int>(degrees);
    // Red as the maximum with blue above green gives a negative angle: (255, 0, 128) yields -30.1,
    // cut to -30 and stored as 330.
    if (*h < 0)
        *h += 360;
}

void Color::HSVToRGB(int h, int s, int v, int* r, int* g, int* b)
{
    *r = *g = *b = v;
    if (s == 0)
        return;
    if (h == 360)
        h = 0;
    const float hf = static_cast<float>(h / 60.0);
    const float sf = static_cast<float>(s / 255.0);
    int sector = 0;
    for (int i = 1; i <= 5; ++i) {
        if (hf >= static_cast<float>(i))
            sector = i;
    }
    const float f = hf - static_cast<float>(sector);
    // The products with sf are single precision, the rest double, each
    // result rounded to single precision and then truncated.
    const float sfTimesF = sf * f;
    const float sfTimesRest = sf * (1.0f - f);
    const int p = static_cast<int>(static_cast<float>(v * (1.0 - static_cast<double>(sf))));
    const int q = static_cast<int>(static_cast<float>(v * (1.0 - static_cast<double>(sfTimesF))));
    const int t =
        static_cast<int>(static_cast<float>(v * (1.0 - static_cast<double>(sfTimesRest))));
    // For hue 30 with s and v at 255, the sector is 0 and f is 0.5, so p is 0, t is 127 and the
    // result is (255, 127, 0).
    switch (sector) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
    }
}

} // namespace quarno
