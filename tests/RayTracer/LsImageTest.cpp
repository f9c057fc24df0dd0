// The 8-bit output image: colour conversion, text, and the TGA, run-length
// TGA and PPM files as an independent reader sees them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ImageDecoders.h"
#include "KaleiroTestSupport.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "support/ls_image.h"

using namespace quarno;
using kaleiro_test::decodePpm;
using kaleiro_test::decodeTga;
using kaleiro_test::expectFailure;
using kaleiro_test::Rgb;
using quarno_test::readFile;

namespace {

// Passed to expectFailure, which wants the captured error text to start with "Error encountered at
// ", this name and ", line ", so a report raised from another unit fails the test.
const char kUnit[] = "cxxsupport/ls_image";

// A colour whose channels convert to exactly these bytes.
Colour exact(int r, int g, int b) { return Colour(r / 256.f, g / 256.f, b / 256.f); }

// Builds the string one byte at a time, so zero bytes stay in it; a string built from a plain
// literal would end at the first zero. Values from 128 to 255 keep their bit pattern in the cast.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The writers share one const signature, so tests can loop over member pointers and hold each
// format to the same checks.
typedef void (LS_Image::*Writer)(const std::string&) const;
const struct {
    const char* name;
    Writer write;
} kWriters[] = {{"TGA", &LS_Image::write_TGA},
                {"run-length TGA", &LS_Image::write_TGA_rle},
                {"PPM", &LS_Image::write_PPM}};

// Picks the decoder by comparing the member pointer: write_PPM goes to decodePpm, and both TGA
// writers go to decodeTga, which must cope with raw and run-length data.
kaleiro_test::DecodedImage writeAndDecode(const LS_Image& image, Writer write,
                                          const std::string& path)
{
    (image.*write)(path);
    const std::string bytes = readFile(path);
    return write == &LS_Image::write_PPM ? decodePpm(bytes) : decodeTga(bytes);
}

// A one-row image of these pixels, written as run-length TGA.
std::string rleRow(const std::vector<Rgb>& row, const std::string& path)
{
    // With a height of 1, the packets come from this row alone. The returned string still has the
    // 18-byte header in front, which callers skip.
    LS_Image image(int(row.size()), 1);
    for (std::size_t x = 0; x < row.size(); ++x)
        image.put_pixel(x, 0, exact(row[x].r, row[x].g, row[x].b));
    image.write_TGA_rle(path);
    return readFile(path);
}

} // namespace

TEST(Colour8Test, TimesTwoHundredFiftySixTruncatedAndClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Traced: 0.99 x 256 = 253.44 gives 253, 0.996 x 256 = 254.976 gives 254, and 1 x 256 = 256 is
    // clamped to 255. 3e9 and the infinities exceed what an int holds after scaling, so the clamp
    // has to come before the conversion to an integer. NaN compares false with everything and must
    // still end as 0.
    const struct {
        float value;
        int expected;
    } cases[] = {{1.f, 255},    {0.5f, 128},  {0.99f, 253},     {0.996f, 254}, {255.f / 256, 255},
                 {254.99f / 256, 254}, {1.f / 256, 1}, {0.f, 0}, {-0.001f, 0}, {-5.f, 0},
                 {nan, 0},      {1e10f, 255}, {inf, 255},       {-inf, 0},     {3e9f, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Green stays at 0.5, which gives 128, while red and blue carry the case, so a channel
        // that takes green's value by mistake shows up.
        const Colour8 converted(Colour(c.value, 0.5f, c.value));
        EXPECT_EQ(int(converted.r), c.expected);
        EXPECT_EQ(int(converted.g), 128);
        EXPECT_EQ(int(converted.b), c.expected);
    }
    Colour8 assigned;
    assigned = Colour(0.25f, 0.f, 1.f);
    EXPECT_TRUE(assigned == Colour8(64, 0, 255));
    // Differs from the assigned colour in green alone, by one, so a comparison that skips that
    // channel is caught.
    EXPECT_TRUE(assigned != Colour8(64, 1, 255));
}

TEST(LsImage, SmallTgaIsHeaderAndBlackPixels)
{
    quarno_test::ScratchDir dir;
    LS_Image image(3, 2);
    image.write_TGA(dir.file("small.tga"));
    const std::string bytes = readFile(dir.file("small.tga"));
    // 18 header bytes plus 3 x 2 pixels of 3 bytes each make 36.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 18), bytesOf({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20}));
    // No pixel was put, so this also fixes that a new image starts out black.
    EXPECT_EQ(bytes.substr(18), std::string(18, '\0'));
    image.write_PPM(dir.file("small.ppm"));
    EXPECT_EQ(readFile(dir.file("small.ppm")), "P6\n3\n2\n255\n" + std::string(18, '\0'));
}

TEST(LsImage, HeaderExtentsLowByteFirst)
{
    quarno_test::ScratchDir dir;
    LS_Image image(800, 600);
    image.write_TGA(dir.file("big.tga"));
    image.write_TGA_rle(dir.file("big_rle.tga"));
    const std::string raw = readFile(dir.file("big.tga"));
    const std::string rle = readFile(dir.file("big_rle.tga"));
    EXPECT_EQ(raw.size(), 18u + 3u * 800 * 600);
    // 800 is 0x0320 and 600 is 0x0258, so the bytes are 20 03 and 58 02. Both extents need a
    // second byte here, which the 3 x 2 image could not show.
    EXPECT_EQ(raw.substr(12, 4), bytesOf({0x20, 0x03, 0x58, 0x02}));
    EXPECT_EQ(rle.substr(0, 18),
              bytesOf({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 24, 0x20}));
    // The packed bytes differ from the raw ones, so the two files are compared after decoding.
    EXPECT_EQ(decodeTga(rle).pixels, decodeTga(raw).pixels);
}

TEST(LsImage, EveryWriterKeepsPixelPositions)
{
    quarno_test::ScratchDir dir;
    const int w = 5, h = 3;
    LS_Image image(w, h);
    // Red encodes the column and green the row, so a shifted, mirrored or transposed pixel gets a
    // colour that does not belong at its place.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.put_pixel(x, y, exact(10 * x, 50 * y, x == y ? 255 : 0));
    // Row 1 now ends in two equal pixels after differing ones, the same shape as the "P Q P Q Q"
    // case of RunLengthPackets.
    image.put_pixel(3, 1, exact(7, 7, 7)); // a short run inside a row
    image.put_pixel(4, 1, exact(7, 7, 7));
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        // The name has a space and no extension, and the file is read back under the same name, so
        // the writers must use the path unchanged.
        const auto decoded = writeAndDecode(image, writer.write, dir.file("pos image"));
        ASSERT_EQ(decoded.width, w);
        ASSERT_EQ(decoded.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The image's own bytes are the reference, so this loop tests the file layout and
                // leaves the colour conversion to Colour8Test.
                const Colour8& p = image.get_pixel(x, y);
                EXPECT_TRUE(decoded.at(x, y) == (Rgb{p.r, p.g, p.b})) << x << "," << y;
            }
    }
    // The pixel (0, 0) comes first and (w - 1, 0) ends the first row.
    image.write_TGA(dir.file("order.tga"));
    // These checks read raw offsets without a decoder, so a channel or row order that writer and
    // decoder both got wrong cannot cancel out. Pixel (4, 0) starts at 18 + 3 x 4 = 30.
    const std::string tga = readFile(dir.file("order.tga"));
    EXPECT_EQ(tga.substr(18, 3), bytesOf({255, 0, 0}));          // b, g, r of (0, 0)
    EXPECT_EQ(tga.substr(18 + 3 * (w - 1), 3), bytesOf({0, 0, 40})); // (4, 0)
    image.write_PPM(dir.file("order.ppm"));
    const std::string ppm = readFile(dir.file("order.ppm"));
    // The header "P6\n5\n3\n255\n" takes 3 + 2 + 2 + 4 = 11 bytes, so the pixels start at offset
    // 11. This offset holds only while both extents have one digit.
    EXPECT_EQ(ppm.substr(11, 3), bytesOf({0, 0, 255})); // r, g, b of (0, 0)
    EXPECT_EQ(ppm.substr(11 + 3 * (w - 1), 3), bytesOf({40, 0, 0}));
}

TEST(LsImage, RunLengthPackets)
{
    quarno_test::ScratchDir dir;
    const Rgb P{1, 2, 3}, Q{4, 5, 6}, R{7, 8, 9};
    // 300 equal pixels: three run packets, each with the pixel once.
    const std::string run = rleRow(std::vector<Rgb>(300, Q), dir.file("run.tga"));
    // 300 splits into 128 + 128 + 44. A run's first byte is 0x80 plus the length less one: 0x80 +
    // 127 = 0xFF and 0x80 + 43 = 0xAB. The pixel follows as blue, green, red.
    EXPECT_EQ(run.substr(18), bytesOf({0xFF, 6, 5, 4, 0xFF, 6, 5, 4, 0xAB, 6, 5, 4}));
    // 200 pixels each different from its left neighbour: literal 128 + 72.
    std::vector<Rgb> alternating;
    for (int x = 0; x < 200; ++x)
        alternating.push_back(x % 2 ? P : R);
    const std::string literal = rleRow(alternating, dir.file("lit.tga"));
    // A literal's first byte is the length less one, without the 0x80: 127 = 0x7F and 71 = 0x47.
    // The second packet starts at 18 + 1 + 384 = 403.
    ASSERT_EQ(literal.size(), 18u + 1 + 3 * 128 + 1 + 3 * 72);
    EXPECT_EQ(static_cast<unsigned char>(literal[18]), 0x7F);
    EXPECT_EQ(static_cast<unsigned char>(literal[18 + 1 + 3 * 128]), 0x47);
    EXPECT_EQ(decodeTga(literal).pixels, alternating);

    // These rows fix the exact split, not just a file that decodes correctly. A literal takes in
    // the first pixel of a following run: P Q R R R becomes a literal of three (0x02) and a run of
    // two (0x81), and P Q Q a literal of two and a literal of one. The 129th equal pixel is left
    // over as a run of one, 0x80, whereas a lone pixel is the literal 0x00.
    const struct {
        const char* name;
        std::vector<Rgb> row;
        std::vector<unsigned char> packets;
    } cases[] = {
        {"P Q R R R", {P, Q, R, R, R}, {0x02, 0x81}},
        {"P Q Q", {P, Q, Q}, {0x01, 0x00}},
        {"P P Q", {P, P, Q}, {0x81, 0x00}},
        {"single", {P}, {0x00}},
        {"129 equal", std::vector<Rgb>(129, R), {0xFF, 0x80}},
        {"130 equal", std::vector<Rgb>(130, R), {0xFF, 0x81}},
        {"P Q P Q Q", {P, Q, P, Q, Q}, {0x03, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeTga(rleRow(c.row, dir.file("case.tga")));
        EXPECT_EQ(decoded.packets, c.packets);
        EXPECT_EQ(decoded.pixels, c.row);
    }
}

TEST(LsImage, PacketsNeverSpanRows)
{
    quarno_test::ScratchDir dir;
    LS_Image narrow(1, 4);
    // Rows 0 and 1 stay equal, so a packer that ignored row ends would join them into one run.
    narrow.put_pixel(0, 2, exact(9, 9, 9));
    narrow.write_TGA_rle(dir.file("narrow.tga"));
    EXPECT_EQ(decodeTga(readFile(dir.file("narrow.tga"))).packets,
              (std::vector<unsigned char>{0, 0, 0, 0}));
    // Each row gives 0x80 + 2 = 0x82; one run across both rows would have been a single 0x85.
    LS_Image black(3, 2); // every row one run of its own
    black.write_TGA_rle(dir.file("black.tga"));
    EXPECT_EQ(decodeTga(readFile(dir.file("black.tga"))).packets,
              (std::vector<unsigned char>{0x82, 0x82}));
}

TEST(LsImage, EmptyImage)
{
    quarno_test::ScratchDir dir;
    // A default-made image and a 0 x 0 one must behave alike: writing succeeds and leaves a
    // complete header with no pixel bytes.
    const LS_Image made(0, 0), empty;
    for (const LS_Image* image : {&made, &empty}) {
        image->write_TGA(dir.file("e.tga"));
        EXPECT_EQ(readFile(dir.file("e.tga")).size(), 18u);
        image->write_TGA_rle(dir.file("e.tga"));
        EXPECT_EQ(readFile(dir.file("e.tga")).size(), 18u);
        image->write_PPM(dir.file("e.ppm"));
        EXPECT_EQ(readFile(dir.file("e.ppm")), "P6\n0\n0\n255\n");
    }
}

TEST(LsImage, PixelsOutsideAreDropped)
{
    LS_Image image(2, 2);
    // In a buffer stored row by row, (2, 0) would land on (0, 1) and (0, 2) would lie past the
    // end. Checking a flat index alone would miss the first, so each coordinate needs its own
    // bound.
    image.put_pixel(2, 0, Colour(1, 1, 1));
    image.put_pixel(0, 2, Colour(1, 1, 1));
    // The cast gives the largest unsigned long, which has to be dropped just like a column one
    // past the edge.
    image.put_pixel(static_cast<unsigned long>(-1), 0, Colour(1, 1, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(image.get_pixel(x, y) == Colour8(0, 0, 0));
    expectFailure([] { LS_Image(-1, 3); }, "LS_Image: negative image size", kUnit);
}

TEST(LsImage, RefusedWritesLeaveNoFile)
{
    quarno_test::ScratchDir dir;
    LS_Image image(4, 4);
    // The parent directory is not created, so opening the file must fail, and the message has to
    // quote the full path.
    const std::string missingDir = dir.file("no dir/x.tga");
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        expectFailure([&] { (image.*writer.write)(missingDir); },
                      "could not create file '" + missingDir + "'", kUnit);
    }
    // Two header bytes hold at most 65535, and 65536 would wrap to 0. One image exceeds the width
    // and the other the height, so both checks are exercised.
    LS_Image wide(65536, 1), tall(1, 65536);
    for (const LS_Image* tooBig : {&wide, &tall})
        for (Writer write : {&LS_Image::write_TGA, &LS_Image::write_TGA_rle}) {
            const std::string path = dir.file("big.tga");
            expectFailure([&] { (tooBig->*write)(path); },
                          "image extents above 65535 do not fit a TGA header: '" + path + "'",
                          kUnit);
        }
    EXPECT_TRUE(dir.entries().empty());
    // A binary PPM has no such limit.
    wide.write_PPM(dir.file("wide.ppm"));
    // The PPM header spells its extents in decimal digits; with five digits it is 3 + 6 + 2 + 4 =
    // 15 bytes long.
    EXPECT_EQ(readFile(dir.file("wide.ppm")).substr(0, 15), "P6\n65536\n1\n255\n");
}

TEST(LsImage, FailedWriteKeepsTheOlderFileWhole)
{
    quarno_test::ScratchDir dir;
    // Big enough to pass the 100-byte limit in each format: even packed, 64 black rows of one
    // 4-byte run each take 256 bytes plus the header.
    LS_Image image(64, 64);
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string path = dir.file("partial image");
        quarno_test::writeFile(path, "an older image");
        // The body gives its verdict through the exit status, where 0 stands for true. A write
        // that succeeds returns false, so the test fails if the limit did not bite.
        const int status = quarno_test::runUnderFileSizeLimit(100, [&] {
            try {
                testing::internal::CaptureStderr();
                (image.*writer.write)(path);
            } catch (const VelmarError& e) {
                const std::string err = testing::internal::GetCapturedStderr();
                return std::string(e.what()) == "error writing output file '" + path + "'" &&
                       err.find("Error encountered at cxxsupport/ls_image") == 0;
            }
            return false;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readFile(path), "an older image");
        // The older file must be the only entry, so a temporary file left behind also fails the
        // test.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"partial image"});
    }
    // A device is written to, never removed.
    struct stat st;
    // This device fails writes as a full disk would. The check is skipped where it does not exist
    // or is not a character device.
    if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        expectFailure([&] { image.write_PPM("/dev/full"); },
                      "error writing output file '/dev/full'", kUnit);
        EXPECT_EQ(stat("/dev/full", &st), 0);
    }
}

TEST(LsImageText, GlyphPixelsBecomeScaledBlocks)
{
    const Colour white(1, 1, 1);
    LS_Image once(9, 15), twice(20, 30);
    once.write_char(1, 1, white, 'A', 1);
    twice.write_char(2, 2, white, 'A', 2);
    const MP_Font& f = medium_bold_font;
    for (int j = 0; j < f.glyph_height; ++j)
        for (int i = 0; i < f.glyph_width; ++i) {
            // Glyphs lie one after another, each as glyph_height rows of glyph_width characters,
            // and a space marks an unset pixel. The font is indexed here directly by character
            // code.
            const bool set = f.glyph_data[('A' * f.glyph_height + j) * f.glyph_width + i] != ' ';
            SCOPED_TRACE(testing::Message() << i << "," << j);
            // Comparing the equality with set tests both directions: set pixels must be white and
            // unset ones must not be.
            EXPECT_EQ(once.get_pixel(1 + i, 1 + j) == Colour8(255, 255, 255), set);
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    EXPECT_EQ(twice.get_pixel(2 + 2 * i + k, 2 + 2 * j + l) ==
                                  Colour8(255, 255, 255),
                              set);
        }
    // Unset glyph pixels leave the background; scale 0 draws nothing.
    LS_Image grey(9, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 9; ++x)
            grey.put_pixel(x, y, exact(9, 9, 9));
    grey.write_char(0, 0, white, ' ', 1);
    grey.write_char(0, 0, white, 'W', 0);
    grey.write_char(0, 0, white, 'W', -3);
    EXPECT_TRUE(grey.get_pixel(0, 0) == Colour8(9, 9, 9));
    EXPECT_TRUE(grey.get_pixel(4, 7) == Colour8(9, 9, 9));
}

TEST(LsImageText, TextIsClippedAndPlacedEdgeToEdge)
{
    const Colour red(1, 0, 0);
    LS_Image a(40, 20), b(40, 20);
    a.annotate(3, 2, red, "AB", 1);
    b.write_char(3, 2, red, 'A', 1);
    b.write_char(3 + 7, 2, red, 'B', 1);
    LS_Image c(40, 20);
    // Half of 14 is 7 and half of 13, truncated, is 6, so the text starts at (3, 2) like the other
    // two.
    c.annotate_centered(3 + 7, 2 + 6, red, "AB", 1); // box 14 x 13 centred
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_TRUE(a.get_pixel(x, y) == b.get_pixel(x, y));
            EXPECT_TRUE(a.get_pixel(x, y) == c.get_pixel(x, y));
        }
    // Partly or wholly outside: clipped, no failure.
    LS_Image clipped(5, 5);
    // At scale 3 the first M spans columns -4 to 16, so the later letters start beyond the 5
    // pixels and a single M is a full reference.
    clipped.annotate(-4, -6, red, "MMMM", 3);
    // Here 7 x 2000000000 exceeds a 32-bit int, and so does the right end of the centred text
    // below. Positions must be worked out without overflow, and neither call may add a pixel.
    clipped.annotate(2000000000, 2000000000, red, "MMMM", 2000000000);
    clipped.annotate_centered(2000000000, 0, red, std::string(100, 'M'), 1000000);
    LS_Image shifted(5, 5);
    shifted.write_char(-4, -6, red, 'M', 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(clipped.get_pixel(x, y) == shifted.get_pixel(x, y));
}

TEST(LsImageText, CharacterOutsideTheFontFailsAfterEarlierOnes)
{
    const Colour white(1, 1, 1);
    LS_Image image(30, 15), reference(30, 15);
    expectFailure([&] { image.annotate(0, 0, white, "AB\xC3\xA9", 1); },
                  "write_char: character out of range", kUnit);
    // The failing text must still have drawn A and B, since characters are checked one by one as
    // they are drawn.
    reference.annotate(0, 0, white, "AB", 1);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_TRUE(image.get_pixel(x, y) == reference.get_pixel(x, y));
    // Scale 0 draws nothing, yet the character is still checked, so the range test must come
    // before any early return.
    expectFailure([&] { image.write_char(0, 0, white, char(200), 0); },
                  "write_char: character out of range", kUnit);
    // A font of ten glyphs starting at code 48, the digit 0, with the data pointer moved on by 48
    // glyphs of 7 x 13. '9' is glyph 57 - 48 = 9, the last one; 'A' would be glyph 17.
    const MP_Font narrow = {48, 10, 7, 13, medium_bold_font.glyph_data + 48 * 7 * 13};
    image.set_font(narrow);
    image.write_char(0, 0, white, '9', 1);
    expectFailure([&] { image.write_char(0, 0, white, 'A', 1); },
                  "write_char: character out of range", kUnit);
}

TEST(LsImageText, GiantFont)
{
    LS_Image image(9, 15);
    image.set_font(giant_font);
    image.write_char(0, 0, Colour(1, 1, 1), 'A', 1);
    // The giant A's apex: row 2, column 4.
    EXPECT_TRUE(image.get_pixel(4, 2) == Colour8(255, 255, 255));
    // The row above the apex must stay black, which pins the glyph's vertical position.
    EXPECT_TRUE(image.get_pixel(4, 1) == Colour8(0, 0, 0));
}
