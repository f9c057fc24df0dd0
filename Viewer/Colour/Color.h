#ifndef QUARNO_COLOR_H
#define QUARNO_COLOR_H

// One colour held both as red, green, blue (0..255) and as hue (whole
// degrees, 0..360, where 360 is the same colour as 0), saturation and value
// (0..255); setting either form derives the other, within integer
// truncation. Alpha (0..255) is never touched by the conversions.
//
// The conversions mix single and double precision in a fixed way, and the
// named colour tables are defined through them: the precision of each step
// decides some table bytes (a double-precision hue of (100, 50, 25) would be
// 19, not 20), so it must not be "improved".

namespace quarno {

class Color {
public:
    int red = 0;
    int green = 0;
    int blue = 0;
    int hue = 0;
    int saturation = 0;
    int value = 0;
    int alpha = 0;

    Color() = default;
    Color(int r, int g, int b, int a) { setRGB(r, g, b, a); }

    // Clamps the components into 0..255; an alpha of -1 keeps the alpha held.
    void setRGB(int r, int g, int b, int a);
    // Clamps s and v into 0..255 and brings h into 0..360.
    void setHSV(int h, int s, int v);
    void getHSV(int* h, int* s, int* v) const;

    void RGBToHSV();
    void HSVToRGB();
    // The conversions on values already in range.
    static void RGBToHSV(int r, int g, int b, int* h, int* s, int* v);
    static void HSVToRGB(int h, int s, int v, int* r, int* g, int* b);
};

} // namespace quarno

#endif
