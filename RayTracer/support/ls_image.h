#ifndef QUARNO_KALEIRO_LS_IMAGE_H
#define QUARNO_KALEIRO_LS_IMAGE_H

// The renderer's output raster: an 8-bit RGB image with a built-in bitmap
// font for text and three writers (uncompressed TGA, run-length TGA, binary
// PPM). Pixel (x, y) has x from 0 (left) to width - 1 and y from 0 to
// height - 1; y = 0 is the top row of every file written.
//
// Writer failures ("could not create file '<name>'", "error writing output
// file '<name>'") are reported and thrown as VelmarError; a file that failed
// while being written is removed, so a failed write leaves no partial image.

#include <string>

#include "support/arr.h"

namespace quarno {

// Three float channels, nominally 0 to 1 (nothing enforces it).
class Colour {
public:
    float r, g, b;

    Colour() {}
    Colour(float rv, float gv, float bv) : r(rv), g(gv), b(bv) {}
};

// Three 8-bit channels. From a Colour each channel becomes
// clamp(int(256 * c), 0, 255): 1.0 gives 255, 0.5 gives 128; negative values
// and NaN give 0, anything from 255/256 up gives 255.
class Colour8 {
public:
    unsigned char r, g, b;

    void import(const Colour& col);

    Colour8() {}
    Colour8(unsigned char rv, unsigned char gv, unsigned char bv) : r(rv), g(gv), b(bv) {}
    Colour8(const Colour& col) { import(col); }
    const Colour8& operator=(const Colour& col)
    {
        import(col);
        return *this;
    }
    bool operator==(const Colour8& that) const { return r == that.r && g == that.g && b == that.b; }
    bool operator!=(const Colour8& that) const { return !(*this == that); }
};

// A bitmap font: glyph_width x glyph_height characters per glyph, glyphs in
// code order from first_char, rows top down, each row left to right; a space
// is an unset pixel, anything else a set one. glyph_data is not owned.
struct MP_Font {
    int first_char;
    int char_count;
    int glyph_width;
    int glyph_height;
    const char* glyph_data;
};

// The built-in fonts, 128 glyphs each: 7 x 13 bold and 9 x 15.
extern const char medium_bold_font_data[];
extern const char giant_font_data[];
extern const MP_Font medium_bold_font;
extern const MP_Font giant_font;

class LS_Image {
private:
    MP_Font font;
    arr2<Colour8> pixels; // [x][y]

    // One glyph with its top-left corner at (xpos, ypos); positions are
    // 64-bit so that a long text or a large scale cannot overflow them.
    void drawChar(int64 xpos, int64 ypos, const Colour& col, char c, int scale);
    void drawText(int64 xpos, int64 ypos, const Colour& col, const std::string& text, int scale);

public:
    // 0 x 0.
    LS_Image();
    // xres x yres black pixels; a negative extent is refused.
    LS_Image(int xres, int yres);

    int width() const { return int(pixels.size1()); }
    int height() const { return int(pixels.size2()); }

    void set_font(const MP_Font& fnt) { font = fnt; }
    // Drops pixels outside the image silently.
    void put_pixel(unsigned long x, unsigned long y, const Colour& col)
    {
        if (x < pixels.size1() && y < pixels.size2())
            pixels[x][y] = col;
    }
    const Colour8& get_pixel(unsigned long x, unsigned long y) const { return pixels[x][y]; }

    // Text, each glyph pixel a scale x scale block, clipped at the borders;
    // a character outside the font fails with
    // "write_char: character out of range" (earlier characters stay drawn).
    void write_char(int xpos, int ypos, const Colour& col, char c, int scale = 1);
    void annotate(int xpos, int ypos, const Colour& col, const std::string& text, int scale = 1);
    void annotate_centered(int xpos, int ypos, const Colour& col, const std::string& text,
                           int scale = 1);

    // The TGA writers refuse images wider or taller than 65535 pixels, which
    // the 16-bit extent fields of the header cannot hold.
    void write_TGA(const std::string& file) const;
    void write_TGA_rle(const std::string& file) const;
    void write_PPM(const std::string& file) const;
};

} // namespace quarno

#endif
