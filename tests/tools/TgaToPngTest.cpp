// The demonstration's TGA-to-PNG converter: the PNG holds the TGA's pixels
// in the same places whatever the TGA's origin and coding, and a failed run
// leaves no PNG.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngPicture.h"
#include "RunProgram.h"
#include "TestSupport.h"

using quarno_test::runProgram;
using quarno_test::ScratchDir;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// A 3 x 2 image, top row first: each pixel different, so that a flip or a
// shift shows.
const std::vector<Rgb> kPixels = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                  {10, 20, 30}, {10, 20, 30}, {200, 100, 50}};
const int kWidth = 3, kHeight = 2;

std::string tgaHeader(int type, bool topOrigin)
{
    std::string h(18, '\0');
    h[2] = char(type);
    h[12] = char(kWidth);
    h[14] = char(kHeight);
    h[16] = 24;
    h[17] = char(topOrigin ? 0x20 : 0);
    return h;
}

std::string bgr(const Rgb& p) { return {char(p.b), char(p.g), char(p.r)}; }

// Uncompressed, rows stored in the order the origin gives.
std::string plainTga(bool topOrigin)
{
    std::string bytes = tgaHeader(2, topOrigin);
    for (int stored = 0; stored < kHeight; ++stored) {
        const int y = topOrigin ? stored : kHeight - 1 - stored;
        for (int x = 0; x < kWidth; ++x)
            bytes += bgr(kPixels[std::size_t(y) * kWidth + x]);
    }
    return bytes;
}

// Run-length coded, bottom row first: a run of 2 and a raw packet of 1,
// then a raw packet of 3.
std::string runLengthTga()
{
    return tgaHeader(10, false) + char(0x81) + bgr(kPixels[3]) + char(0x00) + bgr(kPixels[5]) +
           char(0x02) + bgr(kPixels[0]) + bgr(kPixels[1]) + bgr(kPixels[2]);
}

TEST(TgaToPng, KeepsEveryPixelInPlace)
{
    const struct {
        const char* name;
        std::string tga;
    } cases[] = {{"bottom origin", plainTga(false)},
                 {"top origin", plainTga(true)},
                 {"run-length", runLengthTga()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        quarno_test::writeFile(dir.file("in put.tga"), c.tga);
        const auto run = runProgram(TGA_TO_PNG_PATH, {"in put.tga", "out put.png"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const quarno_test::Picture picture = quarno_test::readPicture(dir.file("out put.png"));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        for (std::size_t i = 0; i < kPixels.size(); ++i) {
            // kPixels runs from the top row, the picture from the bottom one.
            const int x = int(i) % kWidth, y = kHeight - 1 - int(i) / kWidth;
            const quarno_test::Rgb expected = {kPixels[i].r, kPixels[i].g, kPixels[i].b};
            EXPECT_EQ(picture.at(x, y), expected) << "pixel " << i;
        }
    }
}

TEST(TgaToPng, FailedRunLeavesTheOldOutputAlone)
{
    const struct {
        const char* name;
        std::string tga;
        const char* message;
    } cases[] = {{"truncated", plainTga(false).substr(0, 30), "in.tga"},
                 {"not a TGA", "P6\n1 1\n255\nabc", "in.tga"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        quarno_test::writeFile(dir.file("in.tga"), c.tga);
        quarno_test::writeFile(dir.file("out.png"), "old");
        const auto run = runProgram(TGA_TO_PNG_PATH, {"in.tga", "out.png"}, dir.path());
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(quarno_test::readFile(dir.file("out.png")), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.png"}));
    }
    ScratchDir dir;
    quarno_test::writeFile(dir.file("a.tga"), plainTga(false));
    const auto same = runProgram(TGA_TO_PNG_PATH, {"a.tga", "a.tga"}, dir.path());
    EXPECT_NE(same.status, 0);
    EXPECT_NE(same.err.find("are the same file"), std::string::npos) << same.err;
    EXPECT_EQ(quarno_test::readFile(dir.file("a.tga")), plainTga(false));
}

} // namespace
