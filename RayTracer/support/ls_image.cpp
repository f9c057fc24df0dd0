#include "support/ls_image.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "FileIO.h"
#include "support/bstream.h"
#include "support/chunk_maker.h"
#include "support/error_handling.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "cxxsupport/ls_image";

// The largest extent a TGA header's 16-bit fields hold.
constexpr tsize kTgaMaxExtent = 65535;

// An image file being written: a fresh file beside the named one, renamed
// over it by finish(), so that a write that fails (a full disk) leaves an
// older image of that name whole and no partial file behind. A device or
// pipe is written where it is; a link stays a link. The bytes go out row by
// row through the stream.
class ImageFile {
public:
    explicit ImageFile(const std::string& name) : name_(name), buffer_(std::ios::binary)
    {
        if (!file_.open(name))
            VELMAR_FAIL(kUnit, "could not create file '" + name + "'");
    }
    std::ostream& stream() { return buffer_; }
    // Hands what the stream holds to the file.
    void flush()
    {
        const std::string bytes = buffer_.str();
        if (!file_.write(bytes.data(), bytes.size()))
            failWrite();
        buffer_.str(std::string());
    }
    void finish()
    {
        flush();
        if (!file_.commit())
            failWrite();
    }

private:
    [[noreturn]] void failWrite()
    {
        VELMAR_FAIL(kUnit, "error writing output file '" + name_ + "'");
    }

    std::string name_;
    OutputFile file_;
    std::ostringstream buffer_;
};

void writeTgaHeader(bostream& file, unsigned char type, tsize width, tsize height)
{
    const unsigned char header[18] = {0,
                                      0,
                                      type,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(width % 256),
                                      static_cast<unsigned char>(width / 256 % 256),
                                      static_cast<unsigned char>(height % 256),
                                      static_cast<unsigned char>(height / 256 % 256),
                                      24,
                                      0x20};
    file.put(header, 18);
}

void putBgr(std::vector<unsigned char>& out, const Colour8& c)
{
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
}

// Literal packets: a count byte n - 1, then the n pixels.
void write_unequal_range(const arr<Colour8>& px, unsigned long begin, unsigned long end,
                         bostream& file)
{
    chunkMaker cm(end - begin, 128);
    unsigned long cbeg, csz;
    std::vector<unsigned char> packet;
    while (cm.getNext(cbeg, csz)) {
        packet.clear();
        packet.push_back(static_cast<unsigned char>(csz - 1));
        for (unsigned long m = begin + cbeg; m < begin + cbeg + csz; ++m)
            putBgr(packet, px[m]);
        file.put(packet.data(), packet.size());
    }
}

// Run packets: 0x80 | (n - 1), then the pixel once.
void write_equal_range(const arr<Colour8>& px, unsigned long begin, unsigned long end,
                       bostream& file)
{
    chunkMaker cm(end - begin, 128);
    unsigned long cbeg, csz;
    std::vector<unsigned char> packet;
    while (cm.getNext(cbeg, csz)) {
        packet.clear();
        packet.push_back(static_cast<unsigned char>(0x80 | (csz - 1)));
        putBgr(packet, px[begin]);
        file.put(packet.data(), packet.size());
    }
}

// One row as run-length packets. A literal range ends just after the first
// pixel whose right neighbour equals it; that pixel stays in the literal
// range and the run starts with the neighbour.
void writeRleRow(const arr<Colour8>& line, unsigned long width, bostream& file)
{
    unsigned long i = 0;
    while (i < width) {
        if (i == width - 1) {
            write_unequal_range(line, i, i + 1, file);
            return;
        }
        if (line[i + 1] == line[i]) {
            unsigned long j = i + 2;
            while (j < width && line[j] == line[i])
                ++j;
            write_equal_range(line, i, j, file);
            i = j;
        } else {
            unsigned long k = i + 2;
            while (k < width && line[k] != line[k - 1])
                ++k;
            write_unequal_range(line, i, k, file);
            i = k;
        }
    }
}

// x >> 1 rounded toward minus infinity, for the centring offset.
int64 floorHalf(int64 x) { return (x >= 0) ? x / 2 : -((-x + 1) / 2); }

} // namespace

void Colour8::import(const Colour& col)
{
    // Clamped in float before the conversion, so that NaN and values too
    // large for an int never reach it.
    const auto channel = [](float c) -> unsigned char {
        const float p = c * 256.f;
        if (!(p > 0.f))
            return 0;
        if (p >= 255.f)
            return 255;
        return static_cast<unsigned char>(static_cast<int>(p));
    };
    r = channel(col.r);
    g = channel(col.g);
    b = channel(col.b);
}

LS_Image::LS_Image() : font(medium_bold_font) {}

LS_Image::LS_Image(int xres, int yres) : font(medium_bold_font)
{
    if (xres < 0 || yres < 0)
        VELMAR_FAIL(kUnit, "LS_Image: negative image size");
    pixels.alloc(tsize(xres), tsize(yres));
    pixels.fill(Colour8(0, 0, 0));
}

void LS_Image::drawChar(int64 xpos, int64 ypos, const Colour& col, char c, int scale)
{
    const int64 code = static_cast<signed char>(c);
    if (code < font.first_char || code >= int64(font.first_char) + font.char_count)
        VELMAR_FAIL(kUnit, "write_char: character out of range");
    if (scale <= 0)
        return;
    const int64 w = int64(pixels.size1()), h = int64(pixels.size2());
    const Colour8 c8(col);
    const char* glyph =
        font.glyph_data + (code - font.first_char) * font.glyph_height * int64(font.glyph_width);
    for (int64 i = 0; i < font.glyph_width; ++i)
        for (int64 j = 0; j < font.glyph_height; ++j) {
            if (glyph[j * font.glyph_width + i] == ' ')
                continue;
            // The block's part inside the image; the rest is clipped.
            const int64 x0 = xpos + scale * i, y0 = ypos + scale * j;
            const int64 kbeg = std::max<int64>(0, -x0), kend = std::min<int64>(scale, w - x0);
            const int64 lbeg = std::max<int64>(0, -y0), lend = std::min<int64>(scale, h - y0);
            for (int64 k = kbeg; k < kend; ++k)
                for (int64 l = lbeg; l < lend; ++l)
                    pixels[x0 + k][y0 + l] = c8;
        }
}

void LS_Image::drawText(int64 xpos, int64 ypos, const Colour& col, const std::string& text,
                        int scale)
{
    for (tsize n = 0; n < text.size(); ++n)
        drawChar(xpos + int64(n) * scale * font.glyph_width, ypos, col, text[n], scale);
}

void LS_Image::write_char(int xpos, int ypos, const Colour& col, char c, int scale)
{
    drawChar(xpos, ypos, col, c, scale);
}

void LS_Image::annotate(int xpos, int ypos, const Colour& col, const std::string& text, int scale)
{
    drawText(xpos, ypos, col, text, scale);
}

void LS_Image::annotate_centered(int xpos, int ypos, const Colour& col, const std::string& text,
                                 int scale)
{
    drawText(xpos - floorHalf(int64(scale) * int64(text.size()) * font.glyph_width),
             ypos - floorHalf(int64(scale) * font.glyph_height), col, text, scale);
}

// Bytes of rows held before they are handed to the file.
const tsize kTgaFlushBytes = tsize(1) << 16;

void LS_Image::write_TGA(const std::string& file) const
{
    const tsize xres = pixels.size1(), yres = pixels.size2();
    if (xres > kTgaMaxExtent || yres > kTgaMaxExtent)
        VELMAR_FAIL(kUnit, "image extents above 65535 do not fit a TGA header: '" + file + "'");
    ImageFile out(file);
    bostream bo(out.stream(), false);
    writeTgaHeader(bo, 2, xres, yres);
    std::vector<unsigned char> row;
    row.reserve(3 * xres);
    // Rows go to the file some 64 KiB at a time: one write per row of an
    // 800-pixel image was 800 system calls.
    tsize held = 0;
    for (tsize y = 0; y < yres; ++y) {
        row.clear();
        for (tsize x = 0; x < xres; ++x)
            putBgr(row, pixels[x][y]);
        bo.put(row.data(), row.size());
        held += row.size();
        if (held >= kTgaFlushBytes) {
            out.flush();
            held = 0;
        }
    }
    out.finish();
}

void LS_Image::write_TGA_rle(const std::string& file) const
{
    const tsize xres = pixels.size1(), yres = pixels.size2();
    if (xres > kTgaMaxExtent || yres > kTgaMaxExtent)
        VELMAR_FAIL(kUnit, "image extents above 65535 do not fit a TGA header: '" + file + "'");
    ImageFile out(file);
    bostream bo(out.stream(), false);
    writeTgaHeader(bo, 10, xres, yres);
    arr<Colour8> line(xres);
    for (tsize y = 0; y < yres; ++y) {
        for (tsize x = 0; x < xres; ++x)
            line[x] = pixels[x][y];
        writeRleRow(line, xres, bo);
        out.flush();
    }
    out.finish();
}

void LS_Image::write_PPM(const std::string& file) const
{
    const tsize xres = pixels.size1(), yres = pixels.size2();
    ImageFile out(file);
    bostream bo(out.stream(), false);
    const std::string header =
        "P6\n" + std::to_string(xres) + "\n" + std::to_string(yres) + "\n255\n";
    bo.put(header.data(), header.size());
    std::vector<unsigned char> row;
    row.reserve(3 * xres);
    for (tsize y = 0; y < yres; ++y) {
        row.clear();
        for (tsize x = 0; x < xres; ++x) {
            row.push_back(pixels[x][y].r);
            row.push_back(pixels[x][y].g);
            row.push_back(pixels[x][y].b);
        }
        bo.put(row.data(), row.size());
        out.flush();
    }
    out.finish();
}

} // namespace quarno
