/*
 * Each test writes small FITS files into a scratch directory, imports them as a table or a volume
 * and compares the output bytes, the header text and the error text with exact expectations. Most
 * go through importImage, which runs the reader's calls in order, captures stderr and gathers what
 * was left on disk into one Imported value. One test asks layoutOf directly for sizes too large to
 * write, and the last runs the importer as a separate process. Writers sit in their own inner
 * blocks, so each is destroyed before its file is truncated or imported.
 */
#include "FitsImageSource.h"

#include "FitsWriter.h"
#include "RunProgram.h"
#include "TestSupport.h"

#include <fitsio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::FitsWriter;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// The defaults import as a table, select no HDU and use unit cells, which is why most expected row
// lines end in "1 1 1".
struct Settings {
    int32_t hdu = -1;
    bool volume = false;
    double cellSize[3] = {1, 1, 1};
    float missing = -1.0f;
};

// The codes start at -99, a value no test expects, so a step that never ran differs from one that
// returned 0 or -1. When readHeader fails, data keeps -99.
struct Imported {
    int header = -99;
    int data = -99;
    std::string err;
    uint64_t rows = 0;
    int32_t cols = -1;
    std::vector<std::string> names;
    std::string kind;
    std::string bytes;
    std::string headerText;
};

Imported importImage(const std::string& input, const std::string& output,
                     const Settings& settings = Settings())
{
    FitsImageSource reader;
    ImportOptions options;
    options.input = input;
    options.output = output;
    options.volume = settings.volume;
    std::copy(settings.cellSize, settings.cellSize + 3, options.cellSize.begin());
    options.missingValue = settings.missing;
    // Differs from the default missing value of -1, so a mix-up of the two would show in the
    // output.
    options.textValue = -2.0f;
    options.fitsHdu = settings.hdu;
    reader.setImportOptions(options);
    Imported imported;
    // Capture covers both reader calls, and GetCapturedStderr ends it. The two must stay paired
    // with no return between them, because googletest allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    imported.header = reader.readHeader();
    if (imported.header == 0)
        imported.data = reader.readData();
    imported.err = testing::internal::GetCapturedStderr();
    imported.rows = reader.getNRows();
    imported.cols = reader.getNCols();
    imported.names = reader.getFieldNames();
    imported.kind = reader.getHeaderTableOrVolume();
    // An absent file and an empty one both leave the string empty, so a test that cares about the
    // difference must check the file itself.
    if (fileExists(output))
        imported.bytes = readFile(output);
    if (fileExists(output + ".head"))
        imported.headerText = readFile(output + ".head");
    return imported;
}

// Values stay distinct because float holds integers exactly up to 2^24, and the largest count used
// here is 49152. A moved or repeated pixel therefore changes the bytes.
std::vector<float> iota(std::size_t n)
{
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<float>(i);
    return values;
}

// Builds the expected ".head" text: type, column count, row line, byte order, then one name per
// line. The row line holds the row count, three grid dimensions and three cell sizes, so "6 3 2 1
// 1 1 1" means 6 rows on a 3 x 2 x 1 grid of unit cells.
std::string header(const std::string& rowLine, const std::vector<std::string>& names)
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + rowLine + "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Gives "base_0", "base_1" and so on, counted from 0. This fits only tables of several columns; a
// single column is expected to carry the plain path.
std::vector<std::string> indexedNames(const std::string& base, int count)
{
    std::vector<std::string> names;
    for (int p = 0; p < count; ++p)
        names.push_back(base + "_" + std::to_string(p));
    return names;
}

TEST(FitsImageSource, TwoDimensionalImageIsOneColumnWithItsGrid)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits"), output = dir.file("out.bin");
    std::vector<float> pixels(100 * 200);
    // The first axis varies fastest. Each value encodes its position, so pixel (3, 2) is 2003 at
    // index 203, and swapped axes would change the bytes.
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 100; ++i)
            pixels[i + 100 * j] = static_cast<float>(i + 1000 * j);
    {
        FitsWriter w(input);
        w.image(FLOAT_IMG, {100, 200});
        w.pixels(TFLOAT, pixels);
    }
    Settings settings;
    // Three different sizes reveal a wrong order, and the third must appear in the header even
    // though the image has a single plane.
    settings.cellSize[0] = 0.5;
    settings.cellSize[1] = 2;
    settings.cellSize[2] = 3;
    const Imported imported = importImage(input, output, settings);
    ASSERT_EQ(imported.data, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(imported.names, std::vector<std::string>{input});
    EXPECT_EQ(imported.rows, 20000u);
    // The reader is expected to report 0 columns here, although the header text lists one.
    EXPECT_EQ(imported.cols, 0);
    EXPECT_EQ(imported.kind, "volume");
    EXPECT_EQ(imported.headerText, header("20000 100 200 1 0.5 2 3", {input}));
    EXPECT_EQ(imported.bytes, floatBytes(pixels));
    // The exact listing also proves that no temporary file stays behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.fits", "out.bin", "out.bin.head"}));
}

// Planes (table mode) or cubes (volume mode) become columns; either way the
// data file holds the pixels in FITS order.
TEST(FitsImageSource, HigherAxesBecomeColumns)
{
    ScratchDir dir;
    const std::string cube = dir.file("cube.fits"), hyper = dir.file("hyper.fits");
    {
        FitsWriter w(cube);
        w.image(FLOAT_IMG, {64, 64, 10});
        w.pixels(TFLOAT, iota(64 * 64 * 10));
    }
    {
        FitsWriter w(hyper);
        w.image(FLOAT_IMG, {32, 32, 16, 3});
        w.pixels(TFLOAT, iota(32 * 32 * 16 * 3));
    }
    struct Case {
        const char* name;
        std::string input;
        bool volume;
        std::vector<std::string> names;
        uint64_t rows;
        std::string rowLine;
        std::size_t pixels;
    };
    // A table has one column per plane, a volume one per cube. The 32 x 32 x 16 x 3 file thus
    // gives 16 * 3 = 48 columns of 1024 rows as a table, or 3 columns of 16384 rows as a volume.
    // The third grid number is 1 for a table and the depth for a volume.
    const std::vector<Case> cases = {
        {"3-D, table", cube, false, indexedNames(cube, 10), 4096, "4096 64 64 1 1 1 1", 40960},
        {"3-D, volume", cube, true, {cube}, 40960, "40960 64 64 10 1 1 1", 40960},
        {"4-D, volume", hyper, true, indexedNames(hyper, 3), 16384, "16384 32 32 16 1 1 1",
         49152},
        {"4-D, table", hyper, false, indexedNames(hyper, 48), 1024, "1024 32 32 1 1 1 1", 49152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.volume = c.volume;
        const Imported imported = importImage(c.input, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(imported.names, c.names);
        EXPECT_EQ(imported.rows, c.rows);
        EXPECT_EQ(imported.headerText, header(c.rowLine, c.names));
        // Columns are stored one after another, so the same pixels give the same bytes in both
        // modes.
        EXPECT_EQ(imported.bytes, floatBytes(iota(c.pixels)));
    }
}

// Pixels arrive as CFITSIO scales them: NaN stays NaN bit for bit.
TEST(FitsImageSource, FloatPixelsKeepNaN)
{
    ScratchDir dir;
    const std::string floats = dir.file("nan.fits");
    // A quiet NaN with extra payload bits. It is built through memcpy, which copies the bit
    // pattern without any numeric conversion.
    uint32_t payload = 0x7FC00123u;
    float payloadNan;
    std::memcpy(&payloadNan, &payload, 4);
    const std::vector<float> withNan = {1.5f, NAN, payloadNan, -INFINITY, -0.0f, 1e-42f};
    {
        FitsWriter w(floats);
        w.image(FLOAT_IMG, {3, 2});
        w.pixels(TFLOAT, withNan);
    }
    const Imported nan = importImage(floats, dir.file("nan.bin"));
    ASSERT_EQ(nan.data, 0) << nan.err;
    // Compared as bytes because NaN is unequal to itself and -0.0 equals 0.0. The denormal 1e-42
    // would show a flush to zero, and a NaN treated as missing would turn into -1.
    EXPECT_EQ(nan.bytes, floatBytes(withNan));
}

// Integer images: pixels arrive as CFITSIO scales them (BSCALE, BZERO),
// and those whose stored value equals BLANK hold the missing value, for
// every integer width and in every plane.
TEST(FitsImageSource, BlankPixelsOfIntegerImagesHoldTheMissingValue)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        int bitpix;
        long long blank; // 0: no BLANK keyword
        double scale, zero;
        std::vector<long long> stored; // two planes of 2 x 2
        std::vector<float> expected;   // M: the missing value
    };
    // The fraction keeps it apart from every real pixel, since the stored values, scales and
    // offsets are all whole numbers.
    const float M = 12345.5f;
    // The minimum cannot be written as a literal, because 9223372036854775808 does not fit in long
    // long before the minus sign applies.
    const long long kMin = std::numeric_limits<long long>::min();
    // The expected value is BZERO + BSCALE * stored, so with scale 2 and zero 1 a stored 100
    // becomes 201. BLANK is matched against the stored number: 7 gives M, not 15. Float rounding
    // shows in the wide types, where 2147483647 becomes 2147483648 and 2^53 + 1 becomes 2^53.
    // Blanks sit in both planes of the first four cases.
    const std::vector<Case> cases = {
        {"8 bits", BYTE_IMG, 255, 1, 0, {0, 255, 7, 200, 255, 1, 2, 3},
         {0, M, 7, 200, M, 1, 2, 3}},
        {"16 bits, scaled", SHORT_IMG, 7, 2, 1, {0, 1, 7, 100, -32768, 7, 7, 5},
         {1, 3, M, 201, -65535, M, M, 11}},
        {"32 bits", LONG_IMG, -2147483648LL, 1, 0,
         {-2147483648LL, 5, -6, 2147483647, 0, 0, 0, -2147483648LL},
         {M, 5, -6, 2147483648.0f, 0, 0, 0, M}},
        {"64 bits", LONGLONG_IMG, kMin, 1, 0, {kMin, 9007199254740993LL, -1, 0, 1, 2, kMin, 3},
         {M, 9007199254740992.0f, -1, 0, 1, 2, M, 3}},
        {"16 bits without BLANK", SHORT_IMG, 0, 1, 0, {0, 1, -32768, 32767, 0, 0, 0, 0},
         {0, 1, -32768, 32767, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file("in.fits");
        // All cases share one input path, so the previous file goes before the writer creates the
        // next. On the first pass there is nothing to remove and the result is ignored.
        std::remove(input.c_str());
        {
            FitsWriter w(input);
            w.image(c.bitpix, {2, 2, 2});
            if (c.blank != 0)
                w.key("BLANK", c.blank);
            if (c.scale != 1 || c.zero != 0) {
                // The expected values hold only if c.stored reaches the file as it is. The scaling
                // keywords and the unscaled mode are therefore set before the pixels are written.
                w.keyDouble("BSCALE", c.scale);
                w.keyDouble("BZERO", c.zero);
                w.unscaledPixels();
            }
            w.pixels<long long>(TLONGLONG, c.stored);
        }
        Settings settings;
        settings.missing = M;
        const Imported imported = importImage(input, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(bytesToFloats(imported.bytes), c.expected);
    }
}

// A file: primary 2x2 image, a binary table, an ASCII table, a 3x1 image.
void writeHduFixture(const std::string& path)
{
    // HDUs are numbered from 1 in the order written here, so the images are 1 and 4 and the tables
    // 2 and 3. The two images share no pixel value, which lets a test tell which one was read.
    FitsWriter w(path);
    w.image(FLOAT_IMG, {2, 2});
    w.pixels(TFLOAT, std::vector<float>{1, 2, 3, 4});
    w.table(BINARY_TBL, {"X"}, {"E"});
    w.table(ASCII_TBL, {"X"}, {"F8.2"});
    w.image(FLOAT_IMG, {3, 1});
    w.pixels(TFLOAT, std::vector<float>{7, 8, 9});
}

TEST(FitsImageSource, HduSelection)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    writeHduFixture(input);
    struct Case {
        const char* name;
        std::string path;
        int32_t hdu;
        std::vector<float> values;
    };
    // Numbers of 0 and below do not move the reader. The last case shows this is not a jump to the
    // primary HDU: "[3]" in the name already selected HDU 4, and 0 leaves it there.
    const std::vector<Case> cases = {
        {"default: the primary HDU", input, -1, {1, 2, 3, 4}},
        {"HDU 4", input, 4, {7, 8, 9}},
        {"HDU 0 stays on the primary HDU", input, 0, {1, 2, 3, 4}},
        {"HDU -3 stays on the primary HDU", input, -3, {1, 2, 3, 4}},
                // CFITSIO counts HDUs from 0 in a file name.
        {"HDU 0 stays where the file name moved", input + "[3]", 0, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.hdu = c.hdu;
        const Imported imported = importImage(c.path, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        // The column name is the path as given, including any "[3]" suffix.
        EXPECT_EQ(imported.names, std::vector<std::string>{c.path});
        EXPECT_EQ(bytesToFloats(imported.bytes), c.values);
    }
}

// An 80-character header card.
std::string card(const std::string& key, const std::string& value)
{
    std::string text = key;
    text.resize(8, ' ');
    // Right-aligns the value to end in column 30, as fixed-format FITS cards require: "10000" gets
    // 15 spaces before it. The min keeps the unsigned subtraction from wrapping when a value is
    // longer than 20 characters.
    text += "= " + std::string(20 - std::min<std::size_t>(20, value.size()), ' ') + value;
    text.resize(80, ' ');
    return text;
}

// A primary image header written byte by byte, its data left as a hole in a
// sparse file: large planes cost no disk space.
void writeSparseImage(const std::string& path, const std::vector<long long>& axes)
{
    std::string text = card("SIMPLE", "T") + card("BITPIX", "8") +
                       card("NAXIS", std::to_string(axes.size()));
    // BITPIX is 8, so the product of the axes is also the size in bytes.
    long long bytes = 1;
    for (std::size_t k = 0; k < axes.size(); ++k) {
        text += card("NAXIS" + std::to_string(k + 1), std::to_string(axes[k]));
        bytes *= axes[k];
    }
    std::string end = "END";
    end.resize(80, ' ');
    text += end;
    // The header must fill one 2880-byte block, which holds 36 cards. With SIMPLE, BITPIX, NAXIS
    // and END that leaves room for 32 axes; beyond that, this resize would cut cards off.
    text.resize(2880, ' ');
    writeFile(path, text);
    // Extends the file with zeros, rounding the data up to whole blocks: 100000000 bytes become
    // 34723 blocks, or 100002240 bytes. A failed assertion leaves only this helper, and the
    // calling test runs on.
    ASSERT_EQ(truncate(path.c_str(), 2880 + (bytes + 2879) / 2880 * 2880), 0);
}

TEST(FitsImageSource, RefusalsLeaveNothingBehind)
{
    ScratchDir dir;
    const std::string hdus = dir.file("hdus.fits"), empty = dir.file("empty.fits"),
                      line = dir.file("line.fits"), large = dir.file("large.fits"),
                      hollow = dir.file("hollow.fits"), groups = dir.file("groups.fits");
    writeHduFixture(hdus);
    {
        FitsWriter w(empty);
        w.image(BYTE_IMG, {});
    }
    {
        FitsWriter w(line);
        w.image(FLOAT_IMG, {5});
        w.pixels(TFLOAT, iota(5));
    }
    {
        FitsWriter w(hollow);
        w.image(FLOAT_IMG, {4, 4, 0});
    }
    writeSparseImage(large, {10000, 10000});
    {
        FitsWriter w(groups);
        // The 21 values are 3 groups of 2 parameters plus 5 pixels each.
        w.randomGroups(FLOAT_IMG, {5, 1}, 2, 3);
        w.pixels(TFLOAT, iota(21));
    }
    struct Case {
        const char* name;
        std::string path;
        int32_t hdu;
        bool volume;
        std::string err;
    };
    // Messages are compared in full, punctuation and newline included. The 10000 x 10000 plane
    // shows that the limit itself is already refused.
    const std::vector<Case> cases = {
        {"no such file", dir.file("missing.fits"), -1, false,
         "Invalid open of fitstable file. Importer aborted\n"},
        {"a binary table", hdus, 2, false,
         "Invalid fits hdu type 2 The fits hdu is not an image.\n"},
        {"an ASCII table", hdus, 3, false,
         "Invalid fits hdu type 1 The fits hdu is not an image.\n"},
        {"beyond the last HDU", hdus, 5, false,
         "Invalid fits hdu number 5 The fits table contains only 4 hdus block\n"},
        {"a primary HDU without data", empty, -1, false,
         "Only 0 axes. The fits hdu is not an image.\n"},
        {"a 1-D image", line, -1, false, "Only 1 axes. The fits hdu is not an image.\n"},
        {"a 2-D image as a volume", hdus, 1, true, "Only 2 axes. The fits hdu is not a volume.\n"},
        {"a plane of 100000000 pixels", large, -1, false,
         "Very Large planar image number of pixel 100000000 exceed the maximum planar image "
         "100000000Importer Aborted.\n"},
        {"a third axis of length 0", hollow, -1, false,
         "Cannot import HDU 1 of " + hollow +
             ": an axis beyond the plane has length 0, so it holds no pixels\n"},
        // CFITSIO presents random groups as an image with an empty first axis.
        {"random groups", groups, -1, false,
         "Cannot import HDU 1 of " + groups +
             ": it holds random groups (GROUPS = T, NAXIS1 = 0), not an image\n"},
    };
    const std::vector<std::string> inputs = {"empty.fits", "groups.fits", "hdus.fits",
                                             "hollow.fits", "large.fits", "line.fits"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice: first with no output present, then over output from an earlier
        // import, which a refusal must leave untouched.
        for (bool earlier : {false, true}) {
            if (earlier) {
                writeFile(dir.file("out.bin"), "old data");
                writeFile(dir.file("out.bin.head"), "old header");
            }
            Settings settings;
            settings.hdu = c.hdu;
            settings.volume = c.volume;
            const Imported imported = importImage(c.path, dir.file("out.bin"), settings);
            // A value of -1 rather than -99 shows that readHeader returned 0 and that the refusal
            // came from readData.
            EXPECT_EQ(imported.data, -1);
            EXPECT_EQ(imported.err, c.err);
            if (earlier) {
                EXPECT_EQ(imported.bytes, "old data");
                EXPECT_EQ(imported.headerText, "old header");
                // The old output is removed so that the listing below, and the next case, see only
                // the input files.
                std::remove(dir.file("out.bin").c_str());
                std::remove(dir.file("out.bin.head").c_str());
            }
            EXPECT_EQ(dir.entries(), inputs);
        }
    }
}

// A plane of no pixels gives columns of no rows.
TEST(FitsImageSource, EmptyPlaneGivesEmptyColumns)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        // A zero inside the plane is accepted, unlike the zero third axis among the refusals: two
        // planes still give two columns, each with 0 rows.
        w.image(FLOAT_IMG, {0, 5, 2});
    }
    const Imported imported = importImage(input, dir.file("out.bin"));
    ASSERT_EQ(imported.data, 0) << imported.err;
    EXPECT_EQ(imported.bytes, "");
    // Needed because empty bytes alone would also match a file that was never written.
    EXPECT_TRUE(fileExists(dir.file("out.bin")));
    EXPECT_EQ(imported.headerText, header("0 0 5 1 1 1 1", indexedNames(input, 2)));
}

// layoutOf works from the axis lengths alone, so sizes far beyond any test file can be checked.
TEST(FitsImageSource, LayoutOfLargeImages)
{
    // Just under the plane limit: accepted by the size rule.
    FitsImageSource::Layout plane = FitsImageSource::layoutOf({9999, 10000}, false);
    // 9999 * 10000 is 10000 pixels short of the 100000000 at which a plane is refused.
    EXPECT_EQ(plane.planePixels, 99990000u);
    EXPECT_EQ(plane.rows, 99990000u);
    EXPECT_EQ(plane.columns, 1u);

    // A volume of more than 2^31 cells keeps its exact row count.
    FitsImageSource::Layout volume = FitsImageSource::layoutOf({10000, 9999, 30, 2}, true);
    EXPECT_TRUE(volume.fits);
    // 10000 * 9999 * 30 exceeds 2147483647, so a signed 32-bit count would overflow. The fourth
    // axis gives the 2 columns.
    EXPECT_EQ(volume.rows, 2999700000u);
    EXPECT_EQ(volume.columns, 2u);
    EXPECT_EQ(volume.cellComp[2], 30);

    // The product is 2^70 cells, more than 64 bits can count, and the layout reports this through
    // fits.
    FitsImageSource::Layout huge =
        FitsImageSource::layoutOf({1LL << 40, 1LL << 20, 1LL << 10}, true);
    EXPECT_FALSE(huge.fits);
}

// A data unit cut short: the read of the missing plane fails after earlier
// planes were written, and the partial table goes.
TEST(FitsImageSource, ReadFailureAfterWritingRemovesThePartialTable)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        w.image(FLOAT_IMG, {50, 50, 4});
        w.pixels(TFLOAT, iota(50 * 50 * 4));
    }
    // One plane takes 50 * 50 * 4 = 10000 bytes, the 4 being the size of a float. Keeping the
    // 2880-byte header and 15000 bytes of data leaves plane 1 whole and plane 2 cut in half.
    ASSERT_EQ(truncate(input.c_str(), 2880 + 50 * 50 * 4 * 3 / 2), 0);
    const Imported imported = importImage(input, dir.file("out.bin"));
    EXPECT_EQ(imported.data, -1);
    // A match at position 0 makes this a prefix test, leaving the reason after the colon open.
    // Planes are counted from 1 in the message.
    EXPECT_EQ(imported.err.rfind("Cannot read plane 2 of HDU 1 of " + input + ": ", 0), 0u)
        << imported.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.fits"});
}

TEST(FitsImageSource, ImporterProgramWritesTheTableAndFailsOnABadHdu)
{
    ScratchDir dir;
    {
        FitsWriter w(dir.file("in.fits"));
        w.image(FLOAT_IMG, {3, 2});
        w.pixels(TFLOAT, std::vector<float>{1, 2, 3, 4, 5, 6});
    }
    // The program runs with the scratch directory as its working directory, so the relative names
    // resolve there and the column is called plain "in.fits".
    const quarno_test::ProgramRun ok = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "fitsimage", "--out", "out.bin", "in.fits"},
        dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(dir.file("out.bin")), floatBytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(readFile(dir.file("out.bin.head")), header("6 3 2 1 1 1 1", {"in.fits"}));

    const quarno_test::ProgramRun bad = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH,
        {"--fformat", "fitsimage", "--fitshdunum", "2", "--out", "bad.bin", "in.fits"},
        dir.path());
    EXPECT_EQ(bad.status, 1);
    // Searches for the message instead of comparing the whole text, so other output on stderr does
    // not fail the test.
    EXPECT_NE(bad.err.find("Invalid fits hdu number 2 The fits table contains only 1 hdus block\n"),
              std::string::npos)
        << bad.err;
    EXPECT_FALSE(fileExists(dir.file("bad.bin")));
}

} // namespace
