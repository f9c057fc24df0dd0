// The built-in bitmap fonts: layout, the bold 7 x 13 capital A pixel for
// pixel, and the generated table matching its generator.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RunProgram.h"
#include "TestSupport.h"
#include "support/ls_image.h"

using namespace quarno;

namespace {

// The glyphs lie one after another, each stored row by row with one character per pixel. Row 2 of
// 'A' (65) in the 7 x 13 font starts at (65 * 13 + 2) * 7 = 5929. The code is used directly as the
// index, which relies on first_char being 0, and neither code nor row is checked against its
// range.
std::string glyphRow(const MP_Font& font, int code, int row)
{
    return std::string(font.glyph_data + (code * font.glyph_height + row) * font.glyph_width,
                       font.glyph_width);
}

// A glyph is blank only if all its rows consist of spaces, so any other character counts as ink
// here.
bool glyphBlank(const MP_Font& font, int code)
{
    for (int row = 0; row < font.glyph_height; ++row)
        if (glyphRow(font, code, row).find_first_not_of(' ') != std::string::npos)
            return false;
    return true;
}

// First and last rows with a set pixel.
std::pair<int, int> inkRows(const MP_Font& font, int code)
{
    // Both stay -1 for a glyph without ink; otherwise first is set once and last moves down with
    // every inked row.
    int first = -1, last = -1;
    for (int row = 0; row < font.glyph_height; ++row)
        if (glyphRow(font, code, row).find('X') != std::string::npos) {
            if (first < 0)
                first = row;
            last = row;
        }
    return {first, last};
}

} // namespace

TEST(Fonts, Layout)
{
    const struct {
        const MP_Font* font;
        int width, height;
        const char* data;
        bool blank127;
    } fonts[] = {{&medium_bold_font, 7, 13, medium_bold_font_data, false},
                 {&giant_font, 9, 15, giant_font_data, true}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.width);
        EXPECT_EQ(f.font->first_char, 0);
        EXPECT_EQ(f.font->char_count, 128);
        EXPECT_EQ(f.font->glyph_width, f.width);
        EXPECT_EQ(f.font->glyph_height, f.height);
        EXPECT_EQ(f.font->glyph_data, f.data);
        // This is 11648 characters for the 7 x 13 font and 17280 for the 9 x 15 one. Equality with
        // strlen also shows that no zero byte cuts the table short.
        const std::size_t size = std::size_t(128) * f.width * f.height;
        EXPECT_EQ(std::strlen(f.data), size);
        EXPECT_EQ(std::string(f.data, size).find_first_not_of(" X"), std::string::npos);
        for (int code = 0; code < 128; ++code) {
            SCOPED_TRACE(code);
            // Code 127 is the one place where the fonts differ: it has ink in the bold font and
            // none in the giant one.
            const bool blank = code == 0 || code == 32 || (code == 127 && f.blank127);
            EXPECT_EQ(glyphBlank(*f.font, code), blank);
        }
        // The next three loops pin the vertical alignment shared by both fonts: capitals start at
        // row 2, small letters without ascenders at row 5, and descenders reach the bottom row.
        for (int code = 'A'; code <= 'Z'; ++code)
            EXPECT_EQ(inkRows(*f.font, code).first, 2) << char(code);
        for (char c : std::string("acemnorsuvwxz"))
            EXPECT_EQ(inkRows(*f.font, c).first, 5) << c;
        for (char c : std::string("gjpqy"))
            EXPECT_EQ(inkRows(*f.font, c).second, f.height - 1) << c;
    }
}

TEST(Fonts, MediumBoldCapitalA)
{
    // The ink fills rows 2 to 10, with the crossbar in row 6, and the last column stays clear.
    const char* expected[13] = {"       ", "       ", " XXXX  ", "XX  XX ", "XX  XX ",
                                "XX  XX ", "XXXXXX ", "XX  XX ", "XX  XX ", "XX  XX ",
                                "XX  XX ", "       ", "       "};
    for (int row = 0; row < 13; ++row)
        EXPECT_EQ(glyphRow(medium_bold_font, 'A', row), expected[row]) << "row " << row;
}

// The committed table is what its generator makes of the fonts it names.
TEST(Fonts, TableMatchesItsGenerator)
{
    const std::string fontDir = "/usr/share/fonts/X11/misc";
    // The comparison needs the system's font files and Python, so a machine without them skips the
    // test instead of failing it.
    if (!quarno_test::fileExists(fontDir + "/7x13B.pcf.gz") ||
        !quarno_test::fileExists("/usr/bin/python3"))
        GTEST_SKIP() << "xfonts-base or /usr/bin/python3 missing";
    quarno_test::ScratchDir dir;
    const std::string sourceDir = QUARNO_KALEIRO_CXXSUPPORT_DIR;
    const auto run = quarno_test::runProgram(
        "/usr/bin/python3",
        {sourceDir + "/make_font_tables.py", fontDir, dir.file("font_data.cpp")}, dir.path());
    // Stopping here shows the generator's own error output rather than a puzzling difference
    // between files.
    ASSERT_EQ(run.status, 0) << run.err;
    // The files are compared whole, so a change to the generator's output needs the table to be
    // regenerated with it.
    EXPECT_EQ(quarno_test::readFile(dir.file("font_data.cpp")),
              quarno_test::readFile(sourceDir + "/font_data.cpp"));
}
