/*
 * The tests write small FITS files with FitsWriter in a scratch directory, import them with
 * FitsTableSource and compare the data file, its ".head" companion, the return codes and the
 * printed messages with known results. importTable() is the usual path: it turns a Settings into
 * reader options, runs the header step and then the data step, and returns what can be observed as
 * an Imported. Expected values are either spelled out or, for the large pseudo-random tables,
 * gathered by ExpectedTable from CFITSIO's own reads in the column-after-column order of the data
 * file. A fixture must be finished before the import opens it, so writers live in inner blocks
 * that end first. Comparisons that involve NaN or signed zeros go through bitsOf(), because float
 * equality cannot judge them.
 */
#include "FitsTableSource.h"

#include "FitsWriter.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <fitsio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::bitsOf;
using quarno_test::FitsWriter;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// Inputs of one import, with defaults that leave the choices to the reader, so that a test sets
// just the fields it is about. The two markers are the values an element gets when the caller has
// chosen none.
struct Settings {
    // The default -1 leads to HDU 2, the first extension, which is where most fixtures put their
    // table; 0 and other negative numbers behave differently, as HduSelection shows.
    int32_t hdu = -1;
    float missing = unsetMissingValue();
    float text = unsetTextValue();
    // Rows per block; 0 leaves the block size to the reader's own element budget.
    uint64_t chunkRows = 0;
    unsigned threads = 0; // 0: the default
    std::string kind = "table";
    double cellComp[3] = {0, 0, 0};
};

// What an import left behind: return codes, captured output, the reader's counts and names, and
// both files as raw bytes. It holds copies, so it stays usable after the reader is gone and the
// files are removed.
struct Imported {
    // -99 marks a step that did not run. Because the data step runs after a header result of 0, a
    // test that finds data equal to -1 also knows that readHeader() returned 0.
    int header = -99;
    int data = -99;
    std::string err;
    std::string out;
    uint64_t rows = 0;
    int32_t cols = 0;
    std::vector<std::string> names;
    std::string bytes;      // the data file, "" when absent
    std::string headerText; // the header file, "" when absent

    // Cuts output column j out of the data file, which stores whole columns one after another:
    // with 4 rows, column 2 is floats 8 to 11. Nothing checks the bounds, so the file must hold at
    // least (j + 1) * rows values; tests assert the import's result first.
    std::vector<float> column(std::size_t j) const
    {
        const std::vector<float> all = bytesToFloats(bytes);
        return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(j * rows),
                                  all.begin() + static_cast<std::ptrdiff_t>((j + 1) * rows));
    }
};

// The loader's protocol on one reader.
Imported importTable(const std::string& input, const std::string& output,
                     const Settings& settings = Settings())
{
    // A fresh reader for each call, so nothing carries over between the imports of a loop. The
    // settings go in before readHeader(), since that call already works from them.
    FitsTableSource reader;
    ImportOptions options;
    options.input = input;
    options.output = output;
    options.volume = settings.kind == "volume";
    std::copy(settings.cellComp, settings.cellComp + 3, options.cellComp.begin());
    options.missingValue = settings.missing;
    options.textValue = settings.text;
    options.fitsHdu = settings.hdu;
    reader.setImportOptions(options);
    reader.setChunkRows(settings.chunkRows);
    // With 0 threads the run settings are not touched at all, which exercises the reader's own
    // default instead of an explicit value.
    if (settings.threads > 0) {
        RunSettings run;
        run.threads = settings.threads;
        reader.setRunSettings(run);
    }
    Imported imported;
    // The messages are part of what is tested, so both streams are captured around the two read
    // calls. GoogleTest allows one capture per stream at a time for the whole process: both must
    // be ended before the next call, and this function cannot run in several threads at once.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    imported.header = reader.readHeader();
    if (imported.header == 0)
        imported.data = reader.readData();
    imported.err = testing::internal::GetCapturedStderr();
    imported.out = testing::internal::GetCapturedStdout();
    // The counts and names are taken whether or not the import succeeded; after a refusal they say
    // nothing about a table.
    imported.rows = reader.getNRows();
    imported.cols = reader.getNCols();
    imported.names = reader.getFieldNames();
    // A missing file and an empty one both leave "" here, so a test that must tell them apart asks
    // fileExists() itself.
    if (fileExists(output))
        imported.bytes = readFile(output);
    if (fileExists(output + ".head"))
        imported.headerText = readFile(output + ".head");
    return imported;
}

// Builds the header text of a plain table: value type, column count, row count, byte order, then
// one name per line. For 0 rows and the names A, B_0, B_1 it gives
// "float\n3\n0\nlittle\nA\nB_0\nB_1\n". A volume has a longer row line, so its test spells the
// text out.
std::string tableHeader(uint64_t rows, const std::vector<std::string>& names)
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                       "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Covers the conversion of each plain storage type to float32, with the extremes of each integer
// range or values that float32 cannot hold exactly.
TEST(FitsTableSource, ScalarColumnsOfEveryNumericTypeBecomeFloatColumns)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits"), output = dir.file("out.bin");
    {
        // The block around the writer ends its life, and with it the writing of the file, before
        // importTable() opens the same path.
        FitsWriter w(input);
        w.table(BINARY_TBL, {"b", "i", "j", "k", "e", "d"}, {"B", "I", "J", "K", "E", "D"});
        w.column<uint8_t>(TBYTE, 1, {0, 7, 255});
        w.column<short>(TSHORT, 2, {-32768, 12, 32767});
        w.column<int>(TINT, 3, {std::numeric_limits<int32_t>::min(), -5, 2147483647});
        // 9007199254740993 is 2^53 + 1, which has no exact float32; the nearest one is 2^53, or
        // 9007199254740992. The negative power of two is exact.
        w.column<long long>(TLONGLONG, 4, {-(1LL << 62), 9007199254740993LL, 42});
        w.column<float>(TFLOAT, 5, {1.5f, -2.25e-30f, 3.4e38f});
        // -1e300 is finite but beyond the float32 range, so it is expected as -infinity and not as
        // the missing value; a stored infinity, in contrast, counts as undefined.
        w.column<double>(TDOUBLE, 6, {0.1, -1e300, 123456789.0});
    }
    const Imported imported = importTable(input, output);
    ASSERT_EQ(imported.data, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    const std::vector<std::string> names = {"b", "i", "j", "k", "e", "d"};
    EXPECT_EQ(imported.names, names);
    EXPECT_EQ(imported.rows, 3u);
    EXPECT_EQ(imported.cols, 6);
    EXPECT_EQ(imported.headerText, tableHeader(3, names));
    const std::vector<float> expected = {
        0, 7, 255,                                                     //
        -32768, 12, 32767,                                             //
        -2147483648.0f, -5, 2147483647.0f,                             //
        -4611686018427387904.0f, 9007199254740992.0f, 42,              //
        1.5f, -2.25e-30f, 3.4e38f,                                     //
        0.1f, -std::numeric_limits<float>::infinity(), 123456789.0f};
    // Bit patterns are compared so that 0.0 and -0.0 differ and a NaN can equal itself.
    EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)), bitsOf(expected));
    // The exact directory listing also proves that no temporary file stays behind after a
    // successful import.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.fits", "out.bin", "out.bin.head"}));
}

// An element count above 1 adds "_0", "_1" and so on to the column's name, while a single element
// keeps the plain name, as ID does.
TEST(FitsTableSource, VectorColumnsGiveOneColumnPerElement)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits"), output = dir.file("out.bin");
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"ID", "FLUX", "POS"}, {"J", "3E", "2D"});
        w.column<int>(TINT, 1, {1, 2, 3, 4});
        // CFITSIO takes the elements row by row: 10, 11, 12 are the first row. The import has to
        // transpose them, so FLUX_0 becomes 10, 20, 30, 40.
        w.column<float>(TFLOAT, 2, {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
        w.column<double>(TDOUBLE, 3, {-1, -2, -3, -4, -5, -6, -7, -8});
    }
    const Imported imported = importTable(input, output);
    ASSERT_EQ(imported.data, 0) << imported.err;
    const std::vector<std::string> names = {"ID",   "FLUX_0", "FLUX_1", "FLUX_2",
                                            "POS_0", "POS_1"};
    EXPECT_EQ(imported.names, names);
    EXPECT_EQ(imported.cols, 6);
    EXPECT_EQ(imported.headerText, tableHeader(4, names));
    EXPECT_EQ(imported.column(0), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(imported.column(1), (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(imported.column(2), (std::vector<float>{11, 21, 31, 41}));
    EXPECT_EQ(imported.column(3), (std::vector<float>{12, 22, 32, 42}));
    EXPECT_EQ(imported.column(4), (std::vector<float>{-1, -3, -5, -7}));
    EXPECT_EQ(imported.column(5), (std::vector<float>{-2, -4, -6, -8}));
}

// Undefined elements, a TNULL code in integer columns (the extreme codes
// that writers use among them), NaN or infinity in floating-point ones,
// hold the missing value whatever the column's type.
TEST(FitsTableSource, UndefinedElementsHoldTheMissingValue)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int32_t jMin = std::numeric_limits<int32_t>::min();
    {
        FitsWriter w(input);
        // "kmin" has two elements per row, so that a null code is also met at the second position
        // of a vector; "b0" uses 0 as its code, a value that is easily confused with having no
        // code.
        w.table(BINARY_TBL, {"b", "i", "j", "k", "e", "d", "jmin", "kmin", "b0"},
                {"B", "I", "J", "K", "E", "D", "J", "2K", "B"});
        w.key("TNULL1", 99);
        w.key("TNULL2", -1);
        w.key("TNULL3", 7);
        w.key("TNULL4", -2);
        w.key("TNULL7", jMin);
        w.key("TNULL8", kMin);
        w.key("TNULL9", 0);
        w.column<uint8_t>(TBYTE, 1, {99, 1, 99});
        w.column<short>(TSHORT, 2, {5, -1, -1});
        w.column<int>(TINT, 3, {7, 8, 7});
        w.column<long long>(TLONGLONG, 4, {-2, -2, 3});
        w.column<float>(TFLOAT, 5, {NAN, INFINITY, -INFINITY});
        w.column<double>(TDOUBLE, 6, {2.5, NAN, -INFINITY});
        // jMin + 1 is a real value beside the null code jMin, yet both become -2147483648.0f as
        // float32. The comparison with TNULL therefore has to happen on the integer, before
        // conversion; afterwards the two could not be told apart.
        w.column<int>(TINT, 7, {jMin, jMin + 1, 0});
        // Two values per row: (kMin, kMin + 1), (4, kMin), (0, kMin). Hence kmin_0 is missing, 4,
        // 0 and kmin_1 is a number followed by two missing values.
        w.column<long long>(TLONGLONG, 8, {kMin, kMin + 1, 4, kMin, 0, kMin});
        w.column<uint8_t>(TBYTE, 9, {0, 255, 0});
    }
    // 0.0f shows that a missing value may coincide with ordinary data, and NaN shows that its bits
    // are stored unchanged. All rounds write the same output path, so each later import must
    // replace the table of the one before.
    for (const float m : {unsetMissingValue(), -999.5f, 0.0f, static_cast<float>(NAN)}) {
        SCOPED_TRACE("missing value " + std::to_string(m));
        Settings settings;
        settings.missing = m;
        const std::vector<float> expected = {
            m, 1, m,                                                   // b
            5, m, m,                                                   // i
            m, 8, m,                                                   // j
            m, m, 3,                                                   // k
            m, m, m,                                                   // e
            2.5f, m, m,                                                // d
            m, static_cast<float>(jMin + 1), 0,                        // jmin
            m, 4, 0,                                                   // kmin_0
            static_cast<float>(kMin + 1), m, m,                        // kmin_1
            m, 255, m};                                                // b0
        const Imported imported = importTable(input, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)), bitsOf(expected));
    }
}

// The largest 64-bit integers convert to their nearest float32, whichever
// way the column is read: decoded here, through CFITSIO beside a column
// that keeps the reader from decoding the rows itself, or parsed from the
// text of an ASCII table.
TEST(FitsTableSource, LargestIntegersKeepTheirNearestFloat)
{
    ScratchDir dir;
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const std::vector<long long> values = {kMax, kMin, (1LL << 53) + 1, kMax - 1, -1};
    // kMax and kMax - 1 both round up to 2^63, and 2^53 + 1 rounds to 2^53. The literals are
    // rounded by the language to those same floats.
    const std::vector<float> expected = {9223372036854775807.0f, -9223372036854775808.0f,
                                         9007199254740992.0f, 9223372036854775807.0f, -1};
    struct Case {
        const char* name;
        int type;
        std::vector<std::string> names, forms;
    };
    // The same values go through three routes. The "P" field is a variable-length column, there
    // just to change the route; I20 is as wide as kMin printed, 19 digits and a sign.
    const Case cases[] = {
        {"binary table", BINARY_TBL, {"K"}, {"K"}},
        {"binary table read through CFITSIO", BINARY_TBL, {"K", "P"}, {"K", "1PE(2)"}},
        {"ASCII table", ASCII_TBL, {"K"}, {"I20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file("in.fits");
        // The cases share one file name, and CFITSIO's file creation fails on an existing file, so
        // the fixture of the previous case has to go first.
        std::remove(input.c_str());
        {
            FitsWriter w(input);
            w.table(c.type, c.names, c.forms);
            w.column(TLONGLONG, 1, values);
        }
        const Imported imported = importTable(input, dir.file("out.bin"));
        ASSERT_EQ(imported.data, 0) << imported.err;
        // Column 0 alone is compared, because the second case has a further output column for "P".
        // No expected value is NaN, so plain equality is enough.
        EXPECT_EQ(imported.column(0), expected);
    }
}

// ASCII-table fields that hold no number: the column's TNULL text, with
// blanks on either side, and fields of asterisks (another writer's mark of
// a value too wide for its field). They hold the missing value, in blocks
// of every size; the numbers between them are read as usual.
TEST(FitsTableSource, AsciiFieldsWithoutANumberHoldTheMissingValue)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    // N I6 (TNULL '-99'), X F8.2 (TNULL 'NULL'), K I20 (no TNULL), one
    // blank between fields.
    const std::vector<std::string> rows = {
        "    12     2.50  9223372036854775807",
        "   -99 NULL     -9223372036854775808",
        "-99    ********                    7",
        "******    -1.25                   -7",
        "   -98     NULL   ******************",
        "     *     12.5 ********************",
    };
    {
        FitsWriter w(input);
        w.table(ASCII_TBL, {"N", "X", "K"}, {"I6", "F8.2", "I20"});
        // In an ASCII table TNULL is a text to match against the field and not an integer as in a
        // binary table, hence the string keyword.
        w.keyString("TNULL1", "-99");
        w.keyString("TNULL2", "NULL");
        // The rows are written as raw bytes, since a numeric write could not produce left-aligned
        // codes or asterisks. Each string must therefore be exactly 6 + 1 + 8 + 1 + 20 = 36
        // characters long. FITS rows count from 1.
        for (std::size_t r = 0; r < rows.size(); ++r)
            w.rowBytes(static_cast<long long>(r + 1), rows[r]);
    }
    const float m = -5.0f;
    // In N, "-99" is missing at either end of its field, whereas "-98" is a number; a lone
    // asterisk among blanks is missing just like a full field of them.
    const std::vector<float> expected = {
        12, m, m, m, -98, m,                                                    // N
        2.5f, m, m, -1.25f, m, 12.5f,                                           // X
        9223372036854775807.0f, -9223372036854775808.0f, 7, -7, m, m};          // K
    // Six rows in blocks of 1, 2 and 4 put fields without a number at the start, in the middle and
    // at the end of a block; with 4, the last block holds 2 rows.
    for (uint64_t chunk : {1, 2, 4, 0}) {
        SCOPED_TRACE("block rows " + std::to_string(chunk));
        Settings settings;
        settings.missing = m;
        settings.chunkRows = chunk;
        const Imported imported = importTable(input, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        // Undefined fields are ordinary data, so they must not print a message.
        EXPECT_EQ(imported.err, "");
        EXPECT_EQ(imported.rows, rows.size());
        EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)), bitsOf(expected));
    }
}

// CFITSIO reads a zero or subnormal exponent as 0 and flags an all-ones
// exponent: the reader's own decoding must agree bit for bit.
TEST(FitsTableSource, FloatSpecialValuesReadAsCfitsioReadsThem)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    // Five times the smallest subnormal: its exponent bits are all zero, but its fraction is not.
    const float subnormal = std::numeric_limits<float>::denorm_min() * 5;
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"e", "d"}, {"E", "D"});
        // 1.17549435e-38f is the smallest normal float32, so it must survive while the subnormals
        // beside it turn into 0. -0.0f also has a zero exponent and so comes back as +0.0, a
        // difference that the bit comparison sees.
        w.column<float>(TFLOAT, 1, {-0.0f, subnormal, -subnormal, 1.17549435e-38f, -7.0f});
        // The rule looks at the stored exponent and not at the result. 1e-310 is a subnormal
        // double and reads as 0, but 1e-40 is a normal double and keeps its value, although it is
        // subnormal once it is a float32.
        w.column<double>(TDOUBLE, 2, {-0.0, 1e-310, 1e-320, 1e-40, 1e300});
    }
    const Imported imported = importTable(input, dir.file("out.bin"));
    ASSERT_EQ(imported.data, 0) << imported.err;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)),
              bitsOf(std::vector<float>{0.0f, 0.0f, 0.0f, 1.17549435e-38f, -7.0f,  //
                                        0.0f, 0.0f, 0.0f, static_cast<float>(1e-40), inf}));
}

// Types that are not numbers: a message per column, then missingValue in
// every element column; characters hold textValue without a message.
TEST(FitsTableSource, ColumnsThatAreNotNumbersHoldMissingOrTextValues)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        // The forms give 1 + 16 + 8 + 1 + 2 + 1 + 1 = 30 output columns. The numeric column N
        // stands last, so its values are right only if the columns before it take up exactly their
        // places.
        w.table(BINARY_TBL, {"FLAG", "MASK", "LABEL", "Z", "FLAGS", "SPEC", "N"},
                {"L", "16X", "8A", "C", "2L", "1PE(4)", "I"});
        w.column<char>(TLOGICAL, 1, {1, 0});
        w.strings(3, {"alpha", "beta"});
        w.column<char>(TLOGICAL, 5, {1, 0, 0, 1});
        w.column<short>(TSHORT, 7, {3, 4});
    }
    Settings settings;
    settings.missing = -1.0f;
    settings.text = -2.0f;
    const Imported imported = importTable(input, dir.file("out.bin"), settings);
    ASSERT_EQ(imported.data, 0) << imported.err;
    // One message per column and not per element, in column order; LABEL is absent from the list
    // because characters are accepted silently.
    EXPECT_EQ(imported.err,
              "Invalid Type: Logical in column 'FLAG' ... putting MISSING_VALUE \n"
              "Invalid Type: Bit in column 'MASK' ... putting MISSING_VALUE \n"
              "Invalid Type: Complex in column 'Z' ... putting MISSING_VALUE \n"
              "Invalid Type: Logical in column 'FLAGS' ... putting MISSING_VALUE \n"
              "Invalid Type: Unknown in column 'SPEC' ... putting MISSING_VALUE \n");
    std::vector<std::string> names = {"FLAG"};
    for (int e = 0; e < 16; ++e)
        names.push_back("MASK_" + std::to_string(e));
    for (int e = 0; e < 8; ++e)
        names.push_back("LABEL_" + std::to_string(e));
    // SPEC yields a single column although its form allows up to 4 elements: a variable-length
    // field is not spread out.
    for (const char* name : {"Z", "FLAGS_0", "FLAGS_1", "SPEC", "N"})
        names.push_back(name);
    EXPECT_EQ(imported.names, names);
    EXPECT_EQ(imported.cols, 30);
    // Two rows each of FLAG and the 16 MASK columns, then the 8 LABEL columns with the text value,
    // then Z, FLAGS_0, FLAGS_1 and SPEC, then N. That is 34 + 16 + 8 + 2 = 60 floats.
    std::vector<float> expected(2 * 17, -1.0f);
    expected.insert(expected.end(), 2 * 8, -2.0f);
    expected.insert(expected.end(), 2 * 4, -1.0f);
    expected.insert(expected.end(), {3, 4});
    EXPECT_EQ(bytesToFloats(imported.bytes), expected);
}

TEST(FitsTableSource, AsciiTableColumnsAreReadThroughCfitsio)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        // In an ASCII table A8 is one text field and gives the single column NAME, unlike the
        // binary form 8A, which gives eight.
        w.table(ASCII_TBL, {"N", "X", "Y", "Z", "NAME"}, {"I10", "F10.3", "E15.7", "D25.17", "A8"});
        w.keyString("TNULL1", "*");
        w.column<long>(TLONG, 1, {-12, 34, 0});
        // Marks row 3 of column 1 as undefined, replacing the 0 written just above; the expected
        // third value of N is therefore the missing value.
        w.nulls(1, 3, 1);
        w.column<double>(TDOUBLE, 2, {1.25, -2.5, 3.125});
        w.column<double>(TDOUBLE, 3, {1e10, -2e-5, 7});
        w.column<double>(TDOUBLE, 4, {0.5, 1e300, -3});
        w.strings(5, {"a", "bb", "ccc"});
    }
    const Imported imported = importTable(input, dir.file("out.bin"));
    ASSERT_EQ(imported.data, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(imported.names, (std::vector<std::string>{"N", "X", "Y", "Z", "NAME"}));
    // Text in an ASCII table follows the same rule as in a binary one: one text value per row,
    // whatever the string holds.
    const float t = unsetTextValue();
    EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)),
              bitsOf(std::vector<float>{-12, 34, unsetMissingValue(),                //
                                        1.25f, -2.5f, 3.125f,                            //
                                        1e10f, -2e-5f, 7,                                //
                                        0.5f, std::numeric_limits<float>::infinity(), -3, //
                                        t, t, t}));
}


// Scaled columns (TSCALn/TZEROn, which include the unsigned conventions) are
// read as their physical values, not truncated to their storage type.
TEST(FitsTableSource, ScaledColumnsKeepTheirPhysicalValues)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        // U, V, S and W are CFITSIO's codes for integers of the opposite signedness, kept in the
        // file as the ordinary type plus a TZERO offset. Reading the stored integers without that
        // offset would give wrong numbers.
        w.table(BINARY_TBL, {"u", "v", "s", "half", "w"}, {"U", "V", "S", "I", "W"});
        w.keyDouble("TSCAL4", 0.5);
        w.keyDouble("TZERO4", 10);
        // The null code is compared with the stored integer and not with the scaled value: the
        // stored -32768 is missing and does not become -32768 * 0.5 + 10 = -16374.
        w.key("TNULL4", -32768);
        // Turns scaling off for the writes to this column, so that the numbers given below are
        // stored as they are; the stored -4 then reads as -4 * 0.5 + 10 = 8.
        w.unscaled(4);
        w.column<unsigned short>(TUSHORT, 1, {0, 40000, 65535});
        w.column<unsigned int>(TUINT, 2, {0, 3000000000u, 4294967295u});
        w.column<signed char>(TSBYTE, 3, {-128, 5, 127});
        w.column<short>(TSHORT, 4, {1, -32768, -4}); // stored 1 scales to 10.5
        // The middle value is larger than a signed 64-bit integer can hold, so a route through
        // int64 would fail here.
        w.column<unsigned long long>(TULONGLONG, 5, {0, 10000000000000000000ull, 1});
    }
    const Imported imported = importTable(input, dir.file("out.bin"));
    ASSERT_EQ(imported.data, 0) << imported.err;
    const float m = unsetMissingValue();
    EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)),
              bitsOf(std::vector<float>{0, 40000, 65535,                          //
                                        0, 3000000000.0f, 4294967295.0f,          //
                                        -128, 5, 127,                             //
                                        10.5f, m, 8,                              //
                                        0, 10000000000000000000.0f, 1}));
}

// Reads every numeric column as the reader's own decoder should: through
// CFITSIO, in the column's type (physical values as float64 for scaled
// columns), undefined elements replaced by the missing value.
template <typename T>
std::vector<float> referenceColumn(fitsfile* file, int datatype, int col, long long rows,
                                   long long repeat, float nullValue)
{
    std::vector<T> values(static_cast<std::size_t>(rows * repeat));
    std::vector<char> nulls(values.size());
    int anyNull = 0, status = 0;
    // This CFITSIO call flags undefined elements in a separate array instead of replacing them,
    // which keeps a real value that happens to equal nullValue apart from a null. It starts at row
    // 1, element 1 and runs on across row ends, so one call fetches the whole column.
    fits_read_colnull(file, datatype, col, 1, 1, static_cast<long long>(values.size()),
                      values.data(), nulls.data(), &anyNull, &status);
    EXPECT_EQ(status, 0);
    std::vector<float> columns(values.size());
    for (long long k = 0; k < rows; ++k)
        for (long long e = 0; e < repeat; ++e) {
            const std::size_t i = static_cast<std::size_t>(k * repeat + e);
            // Transposes from row order to column order: with 41 rows and 5 elements, row 2,
            // element 3 moves from index 13 to index 125. Narrowing to float happens once, from
            // the type read.
            columns[static_cast<std::size_t>(e * rows + k)] =
                anyNull && nulls[i] ? nullValue : static_cast<float>(values[i]);
        }
    return columns;
}

// A fixed pseudo-random sequence for table fixtures.
struct Sequence {
    // The seed fixes the whole sequence, so a failing table can be rebuilt exactly. Each call
    // advances the state, so adding or moving a call changes all values drawn after it.
    uint64_t state;
    uint64_t operator()()
    {
        // Unsigned arithmetic wraps modulo 2^64 by definition, and the generator relies on that.
        // The low bits of such a sequence repeat after short periods, so the shift drops 17 of
        // them and returns 47 bits.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 17;
    }
};

// The data file an import of the table in HDU 2 of a file must give, built
// column after column from CFITSIO's own reads.
class ExpectedTable {
public:
    ExpectedTable(const std::string& path, long long rows) : rows_(rows)
    {
        // CFITSIO calls do nothing once the status they are given is an error, so both calls can
        // share status_ and be checked once afterwards.
        fits_open_file(&file_, path.c_str(), READONLY, &status_);
        fits_movabs_hdu(file_, 2, nullptr, &status_);
        EXPECT_EQ(status_, 0);
    }
    ~ExpectedTable()
    {
        // A separate status keeps an error from the constructor out of the closing call; file_ is
        // still null if the open failed.
        int status = 0;
        if (file_)
            fits_close_file(file_, &status);
    }
    // The object owns the open file, and a copy would close it a second time.
    ExpectedTable(const ExpectedTable&) = delete;
    ExpectedTable& operator=(const ExpectedTable&) = delete;

    // The repeat elements of column col, read as T.
    template <typename T>
    ExpectedTable& read(int datatype, int col, long long repeat)
    {
        // Appends behind what is already there, so the calls must follow the order of the table's
        // columns. Returning the object allows the chained calls in the tests.
        const std::vector<float> column =
            referenceColumn<T>(file_, datatype, col, rows_, repeat, unsetMissingValue());
        values.insert(values.end(), column.begin(), column.end());
        return *this;
    }
    // count output columns holding value in every row.
    ExpectedTable& fill(long long count, float value)
    {
        // Stands in for columns that the import does not convert; count is in output columns, so a
        // 4-character field needs 4.
        values.insert(values.end(), static_cast<std::size_t>(count * rows_), value);
        return *this;
    }

    // The expected data file as floats, one output column after another; complete once there has
    // been a read() or fill() for each table column.
    std::vector<float> values;

private:
    fitsfile* file_ = nullptr;
    int status_ = 0;
    long long rows_;
};

// Every block size from one row to more than the table: vector columns,
// columns decoded from the rows' bytes and columns read through CFITSIO
// must all land at their final places, agreeing with CFITSIO's own reads.
TEST(FitsTableSource, EveryBlockSizeAgreesWithCfitsioReads)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    const long long rows = 41;
    // A fixed seed, so the table is the same in each run of the test.
    Sequence next{12345};
    {
        FitsWriter w(input);
        // E5, F and G hold nine float32 fields side by side, H three more
        // after a logical column.
        w.table(BINARY_TBL,
                {"B", "I", "J2", "K", "E5", "F", "G", "L", "H", "D", "SI", "U", "A", "V"},
                {"B", "I", "2J", "K", "5E", "E", "3E", "L", "3E", "D", "I", "U", "4A", "V"});
        // B is drawn from 0 to 7, so about one row in eight holds the null code 3. J2 gets its
        // code -7 on purpose in the first element of each fifth row.
        w.key("TNULL1", 3);
        w.key("TNULL3", -7);
        w.keyDouble("TSCAL11", 0.25);
        w.keyDouble("TZERO11", -3);
        // SI is written as raw stored integers; with scaling left on, the random numbers would be
        // converted on the way in.
        w.unscaled(11);
        std::vector<uint8_t> b;
        std::vector<short> i, si;
        std::vector<int> j2;
        std::vector<long long> k;
        std::vector<float> e5, f, g, h;
        // Every kind of float32 that CFITSIO reads in its own way.
        const auto floatValue = [&next](long long r, int x) {
            // The tests run in this order and the first match wins. For row 0, the five elements
            // of E5 are NaN, +infinity, a negative subnormal, an ordinary number and -0.0. All
            // returns must stay float, because the lambda's return type is deduced from them.
            const long long i = r + x;
            if (i % 6 == 0)
                return NAN;
            if (i % 7 == 1)
                return i % 2 ? INFINITY : -INFINITY;
            if (i % 5 == 2)
                return std::numeric_limits<float>::denorm_min() *
                       static_cast<float>(i % 2 ? i : -i);
            if (i % 9 == 4)
                return -0.0f;
            return static_cast<float>(next() % 100000) / 7 - 5000;
        };
        std::vector<double> d;
        std::vector<unsigned short> u;
        std::vector<unsigned int> v;
        for (long long r = 0; r < rows; ++r) {
            b.push_back(static_cast<uint8_t>(next() % 8));
            i.push_back(static_cast<short>(next()));
            j2.push_back(r % 5 == 0 ? -7 : static_cast<int>(next()));
            j2.push_back(static_cast<int>(next()));
            // The shift pushes 47 random bits up to the top of the 64-bit word, where the highest
            // ones fall off, so values of both signs and of large magnitude occur.
            k.push_back(static_cast<long long>(next() << 20));
            for (int x = 0; x < 5; ++x)
                e5.push_back(floatValue(r, x));
            f.push_back(floatValue(r, 5));
            for (int x = 6; x < 9; ++x)
                g.push_back(floatValue(r, x));
            for (int x = 9; x < 12; ++x)
                h.push_back(floatValue(r, x));
            d.push_back(r % 9 == 0 ? NAN : static_cast<double>(next()) / 3);
            si.push_back(static_cast<short>(next()));
            u.push_back(static_cast<unsigned short>(next()));
            v.push_back(static_cast<unsigned int>(next()));
        }
        w.column(TBYTE, 1, b);
        w.column(TSHORT, 2, i);
        w.column(TINT, 3, j2);
        w.column(TLONGLONG, 4, k);
        w.column(TFLOAT, 5, e5);
        w.column(TFLOAT, 6, f);
        w.column(TFLOAT, 7, g);
        w.column(TFLOAT, 9, h);
        w.column(TDOUBLE, 10, d);
        w.column(TSHORT, 11, si);
        w.column(TUSHORT, 12, u);
        w.column(TUINT, 14, v);
    }

    ExpectedTable expected(input, rows);
    // The chain lists the 14 table columns in order. The 32-bit J2 is read as 64-bit without loss;
    // the scaled or unsigned columns 11, 12 and 14 are read as double to keep their physical
    // values. The logical column 8 and the text column 13 have no numbers to read and are filled.
    expected.read<uint8_t>(TBYTE, 1, 1)
        .read<short>(TSHORT, 2, 1)
        .read<long long>(TLONGLONG, 3, 2)
        .read<long long>(TLONGLONG, 4, 1)
        .read<float>(TFLOAT, 5, 5)
        .read<float>(TFLOAT, 6, 1)
        .read<float>(TFLOAT, 7, 3)
        .fill(1, unsetMissingValue())
        .read<float>(TFLOAT, 9, 3)
        .read<double>(TDOUBLE, 10, 1)
        .read<double>(TDOUBLE, 11, 1)
        .read<double>(TDOUBLE, 12, 1)
        .fill(4, unsetTextValue())
        .read<double>(TDOUBLE, 14, 1);

    // 41 rows in blocks of 7 leave a last block of 6, blocks of 40 leave a single row, 41 fits
    // exactly, and 42 is more than the table has. One expected table serves all sizes, because the
    // block size must not show in the output.
    for (uint64_t chunk : {1, 2, 3, 7, 40, 41, 42, 0}) {
        SCOPED_TRACE("block rows " + std::to_string(chunk));
        Settings settings;
        settings.chunkRows = chunk;
        const Imported imported = importTable(input, dir.file("out.bin"), settings);
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(imported.cols, 26);
        EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)), bitsOf(expected.values));
    }
}

// A table whose converted columns are all decoded from its bytes is read
// from the file directly, and each output column written in aligned pieces
// whose remainders wait for the next block: every block size, from one row
// to the whole table, must give CFITSIO's values bit for bit, text and
// unconverted columns included, the table named plainly or by an HDU.
TEST(FitsTableSource, DirectReadsAgreeWithCfitsioForEveryBlockSize)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    // Columns of 80000 bytes: their pieces cross the write alignment.
    const long long rows = 20000;
    // A different seed from the test above, so the two tables do not share their random values.
    Sequence next{977};
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"B", "J2", "E6", "L", "K", "A", "D", "F"},
                {"B", "2J", "6E", "L", "K", "3A", "D", "E"});
        w.key("TNULL1", 7);
        w.key("TNULL2", 11);
        std::vector<uint8_t> b;
        std::vector<int> j2;
        std::vector<float> e6, f;
        std::vector<long long> k;
        std::vector<double> d;
        // -0.0f and the subnormal must come out as +0.0; NaN and infinity must come out as the
        // missing value.
        const float specials[] = {NAN, INFINITY, -0.0f, std::numeric_limits<float>::denorm_min()};
        for (long long r = 0; r < rows; ++r) {
            b.push_back(static_cast<uint8_t>(next() % 9));
            j2.push_back(r % 4 == 0 ? 11 : static_cast<int>(next()));
            j2.push_back(static_cast<int>(next()));
            // Each fifth element along r + x is special, and the kinds take turns: sums 0, 5, 10
            // and 15 give NaN, infinity, -0.0 and the subnormal, and 20 is NaN again. With 6
            // elements per row, no row is without one.
            for (int x = 0; x < 6; ++x)
                e6.push_back((r + x) % 5 == 0 ? specials[(r + x) / 5 % 4]
                                              : static_cast<float>(next() % 100000) / 9 - 3000);
            k.push_back(static_cast<long long>(next() << 22));
            d.push_back(r % 6 == 0 ? NAN : static_cast<double>(next()) / 7);
            f.push_back(r % 3 == 0 ? -INFINITY : static_cast<float>(next() % 1000) / 3);
        }
        w.column(TBYTE, 1, b);
        w.column(TINT, 2, j2);
        w.column(TFLOAT, 3, e6);
        w.column(TLONGLONG, 5, k);
        w.column(TDOUBLE, 7, d);
        w.column(TFLOAT, 8, f);
    }

    // Built once and used for all 28 combinations of path, block size and thread count below,
    // because none of them may change a single bit.
    ExpectedTable expected(input, rows);
    expected.read<uint8_t>(TBYTE, 1, 1)
        .read<long long>(TLONGLONG, 2, 2)
        .read<float>(TFLOAT, 3, 6)
        .fill(1, unsetMissingValue())
        .read<long long>(TLONGLONG, 5, 1)
        .fill(3, unsetTextValue())
        .read<double>(TDOUBLE, 7, 1)
        .read<float>(TFLOAT, 8, 1);

    // One thread reads and writes in turn; with more, blocks are read and
    // decoded on their own threads and written in batches.
    for (const std::string& path : {input, input + "[1]"}) {
        // A block of 4096 rows is 16384 bytes of an output column, while 16385 rows are 65540
        // bytes, 4 more than 65536, so pieces end off a round boundary. 19999 leaves one last row,
        // and 20000 is the whole table in one block.
        for (uint64_t chunk : {1, 7, 4096, 16385, 19999, 20000, 0}) {
            for (unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(path + ", block rows " + std::to_string(chunk) + ", " +
                             std::to_string(threads) + " threads");
                Settings settings;
                settings.chunkRows = chunk;
                settings.threads = threads;
                const Imported imported = importTable(path, dir.file("out.bin"), settings);
                ASSERT_EQ(imported.data, 0) << imported.err;
                EXPECT_EQ(imported.cols, 16);
                EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)), bitsOf(expected.values));
            }
        }
    }
}

// The element budget of a block holds 1000000 rows of a narrow table: a
// longer column is written in several blocks, back to back.
TEST(FitsTableSource, ColumnsLongerThanOneBlockAreWrittenBackToBack)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    // At 1000000 rows per block this takes three blocks, the last one half full.
    const long long rows = 2500000;
    std::vector<float> e(rows);
    std::vector<short> i(2 * rows);
    for (long long r = 0; r < rows; ++r) {
        // Row numbers up to 2499999 lie below 2^24 and are exact in float32, so each value names
        // its own row and a block put in the wrong place shows up.
        e[r] = static_cast<float>(r);
        // The remainders keep the values inside the range of a short. The second element is
        // negative or zero, which tells the two output columns apart.
        i[2 * r] = static_cast<short>(r % 30000);
        i[2 * r + 1] = static_cast<short>(-(r % 20000));
    }
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"E", "I"}, {"E", "2I"});
        w.column(TFLOAT, 1, e);
        w.column(TSHORT, 2, i);
    }
    const Imported imported = importTable(input, dir.file("out.bin"));
    ASSERT_EQ(imported.data, 0) << imported.err;
    // The size has to be right before column() is called, because its slices are not checked
    // against the end of the data. Three output columns of 2500000 floats make 30000000 bytes.
    ASSERT_EQ(imported.bytes.size(), static_cast<std::size_t>(3 * rows * 4));
    EXPECT_EQ(imported.column(0), e);
    std::vector<float> i0(rows), i1(rows);
    for (long long r = 0; r < rows; ++r) {
        i0[r] = i[2 * r];
        i1[r] = i[2 * r + 1];
    }
    EXPECT_EQ(imported.column(1), i0);
    EXPECT_EQ(imported.column(2), i1);
}

// Two edge cases: a table without rows must still produce both files, and a column without
// elements must still take its place among the output columns.
TEST(FitsTableSource, EmptyTableAndElementlessColumns)
{
    ScratchDir dir;
    {
        SCOPED_TRACE("a table of 0 rows");
        const std::string input = dir.file("empty.fits");
        {
            FitsWriter w(input);
            w.table(BINARY_TBL, {"A", "B"}, {"E", "2J"});
        }
        const Imported imported = importTable(input, dir.file("empty.bin"));
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(imported.err, "");
        // Asked separately, because imported.bytes is "" for an absent file as well as for an
        // empty one.
        EXPECT_TRUE(fileExists(dir.file("empty.bin")));
        EXPECT_EQ(imported.bytes, "");
        EXPECT_EQ(imported.headerText, tableHeader(0, {"A", "B_0", "B_1"}));
    }
    {
        // A column of no elements keeps its name and holds no values.
        SCOPED_TRACE("a column of repeat 0");
        const std::string input = dir.file("none.fits");
        {
            FitsWriter w(input);
            w.table(BINARY_TBL, {"A", "NONE", "B"}, {"E", "0E", "J"});
            w.column<float>(TFLOAT, 1, {1, 2});
            w.column<int>(TINT, 3, {3, 4});
        }
        const Imported imported = importTable(input, dir.file("none.bin"));
        ASSERT_EQ(imported.data, 0) << imported.err;
        EXPECT_EQ(imported.cols, 3);
        EXPECT_EQ(imported.headerText, tableHeader(2, {"A", "NONE", "B"}));
        const float m = unsetMissingValue();
        // NONE has nothing to read but still takes two floats, one missing value per row. Column j
        // therefore starts at j * rows here too, and B stays where the header says.
        EXPECT_EQ(bitsOf(bytesToFloats(imported.bytes)),
                  bitsOf(std::vector<float>{1, 2, m, m, 3, 4}));
    }
}

TEST(FitsTableSource, VolumeKindGoesToTheHeader)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"V"}, {"E"});
        w.column<float>(TFLOAT, 1, {1, 2, 3, 4});
    }
    Settings settings;
    settings.kind = "volume";
    settings.cellComp[0] = 2;
    settings.cellComp[1] = 2;
    settings.cellComp[2] = 1;
    const Imported imported = importTable(input, dir.file("out.bin"), settings);
    ASSERT_EQ(imported.data, 0) << imported.err;
    // For a volume, the row line carries the three cellComp values and three ones after the row
    // count. The 2 * 2 * 1 cells match the 4 rows of the table.
    EXPECT_EQ(imported.headerText, "float\n1\n4 2 2 1 1 1 1\nlittle\nV\n");
}

// A file: empty primary HDU, table A, an image, table B.
void writeHduFixture(const std::string& path)
{
    FitsWriter w(path);
    w.table(BINARY_TBL, {"X"}, {"E"}, "A");
    w.column<float>(TFLOAT, 1, {1, 2});
    // The image sits between the two tables, so counting tables and counting HDUs give different
    // answers: table B is the second table but HDU 4.
    w.image(FLOAT_IMG, {2, 2});
    w.pixels({5, 6, 7, 8});
    // column() works on the HDU added last, so a table must be filled before the next HDU is
    // appended.
    w.table(BINARY_TBL, {"Y"}, {"J"}, "B");
    w.column<int>(TINT, 1, {9});
}

TEST(FitsTableSource, HduSelection)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    writeHduFixture(input);
    struct Case {
        const char* name;
        std::string path;
        int32_t hdu;
        std::vector<float> values; // empty: refused
        std::string err;
    };
    // 0 is CFITSIO's code for an image HDU, and the primary HDU has that type even when it is
    // empty. One text therefore covers both.
    const std::string notTable = "Invalid fits hdu type 0 The fits hdu is not a table.\n";
    // 0 and -5 leave the file at the HDU where opening it ended: the primary one for a plain name,
    // table B for "[B]". -1 gives table A in both forms, even when the name has already moved to
    // B. A number past the end is refused with the count of HDUs that exist.
    const std::vector<Case> cases = {
        {"default: the first extension", input, -1, {1, 2}, ""},
        {"HDU 4", input, 4, {9}, ""},
        {"the primary HDU", input, 1, {}, notTable},
        {"an image extension", input, 3, {}, notTable},
        {"HDU 0 stays on the primary HDU", input, 0, {}, notTable},
        {"HDU -5 stays on the primary HDU", input, -5, {}, notTable},
        {"HDU 0 stays where the file name moved", input + "[B]", 0, {9}, ""},
        {"HDU -1 moves on from where the file name moved", input + "[B]", -1, {1, 2}, ""},
        {"beyond the last HDU", input, 5, {},
         "Invalid fits hdu number 5 The fits table contains only 4 hdus block\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.hdu = c.hdu;
        const Imported imported = importTable(c.path, dir.file("out.bin"), settings);
        EXPECT_EQ(imported.err, c.err);
        if (c.values.empty()) {
            EXPECT_EQ(imported.data, -1);
            // Neither the data file nor the header may exist after a refusal, although
            // readHeader() has already returned 0 by then.
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.fits"});
        } else {
            EXPECT_EQ(imported.data, 0);
            EXPECT_EQ(imported.bytes, floatBytes(c.values));
            // Removes both outputs, or the directory check of the next refused case would find
            // them.
            std::remove(dir.file("out.bin").c_str());
            std::remove(dir.file("out.bin.head").c_str());
        }
    }
}

// Refusals print their line and leave nothing behind; a table an earlier run
// wrote at the output path is kept.
TEST(FitsTableSource, RefusalsLeaveNothingBehind)
{
    ScratchDir dir;
    const std::string primaryOnly = dir.file("primary.fits"), text = dir.file("text.fits");
    {
        FitsWriter w(primaryOnly);
        // An image without axes gives a file that is valid but has no extension. The default
        // selection then looks for HDU 2 and is refused, which is a different failure from a file
        // that cannot be opened.
        w.image(BYTE_IMG, {});
    }
    writeFile(text, "not a FITS file\n");
    struct Case {
        const char* name;
        std::string path;
        std::string err;
    };
    const std::string cannotOpen = "Invalid open of fitstable file. Importer aborted\n";
    const std::vector<Case> cases = {
        {"a file with only the primary HDU", primaryOnly,
         "Invalid fits hdu number 2 The fits table contains only 1 hdus block\n"},
        {"no such file", dir.file("missing.fits"), cannotOpen},
        {"not a FITS file", text, cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clean round comes first; the second one plants files of an earlier run and expects
        // both to keep their exact contents.
        for (bool earlier : {false, true}) {
            if (earlier) {
                writeFile(dir.file("out.bin"), "old data");
                writeFile(dir.file("out.bin.head"), "old header");
            }
            const Imported imported = importTable(c.path, dir.file("out.bin"));
            EXPECT_EQ(imported.data, -1);
            EXPECT_EQ(imported.err, c.err);
            if (earlier) {
                EXPECT_EQ(imported.bytes, "old data");
                EXPECT_EQ(imported.headerText, "old header");
                // The planted files are removed before the listing, so one check serves both
                // rounds and would also reveal a temporary file next to them.
                std::remove(dir.file("out.bin").c_str());
                std::remove(dir.file("out.bin.head").c_str());
            }
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"primary.fits", "text.fits"}));
        }
    }
}

// A read that fails after blocks were written: the partial data file goes,
// the earlier table stays.
TEST(FitsTableSource, ReadFailureAfterWritingRemovesThePartialTable)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    // 100000 float32 rows are 400000 bytes of data. The cut keeps two 2880-byte header blocks, one
    // for the primary HDU and one for the table, plus 200000 bytes, which is the first 50000 rows.
    const long long rows = 100000;
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"E"}, {"E"});
        w.column(TFLOAT, 1, std::vector<float>(rows, 1.0f));
    }
    // Cut the data unit in half.
    ASSERT_EQ(truncate(input.c_str(), 2 * 2880 + rows * 2), 0);
    // Just a data file is planted and no header, so the final listing also shows that the failed
    // import did not add one.
    writeFile(dir.file("out.bin"), "old data");
    Settings settings;
    // Small blocks make sure that many can be read before the missing half is reached, so the
    // failure comes in the middle of the work.
    settings.chunkRows = 1000;
    const Imported imported = importTable(input, dir.file("out.bin"), settings);
    EXPECT_EQ(imported.data, -1);
    EXPECT_EQ(imported.err.rfind("Cannot read rows ", 0), 0u) << imported.err;
    // With blocks of 1000 rows, the row number before " of HDU 2" ends in "000". The test leaves
    // open which block is the one reported.
    EXPECT_NE(imported.err.find("000 of HDU 2 of " + input + ": "), std::string::npos)
        << imported.err;
    // A single line, although many later blocks cannot be read either.
    EXPECT_EQ(std::count(imported.err.begin(), imported.err.end(), '\n'), 1);
    EXPECT_EQ(imported.bytes, "old data");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.fits", "out.bin"}));
}

// The input is fine here and the output path is not, because its directories do not exist. The
// result is 1, distinct from the -1 of input that is refused or cannot be read.
TEST(FitsTableSource, UnwritableOutputIsReported)
{
    ScratchDir dir;
    const std::string input = dir.file("in.fits");
    {
        FitsWriter w(input);
        w.table(BINARY_TBL, {"E"}, {"E"});
        w.column<float>(TFLOAT, 1, {1});
    }
    const std::string output = dir.file("no/such/dir/out.bin");
    const Imported imported = importTable(input, output);
    EXPECT_EQ(imported.data, 1);
    EXPECT_EQ(imported.err, "Cannot create " + output + ": No such file or directory\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.fits"});
}

// Imports in threads of one process share nothing but CFITSIO (built
// reentrant here): each keeps its own values, null codes and missing value.
TEST(FitsTableSource, ImportsInThreadsStayApart)
{
    ScratchDir dir;
    const int imports = 4;
    const long long rows = 3000;
    for (int n = 0; n < imports; ++n) {
        FitsWriter w(dir.file("in" + std::to_string(n) + ".fits"));
        w.table(BINARY_TBL, {"E", "J"}, {"4E", "J"});
        // Import n has the null code n for the same J values 0 to 6, so a code leaking from one
        // thread to another would blank the wrong rows.
        w.key("TNULL2", n);
        std::vector<float> e(4 * rows);
        std::vector<int> j(rows);
        for (long long r = 0; r < rows; ++r) {
            for (int x = 0; x < 4; ++x)
                e[4 * r + x] = static_cast<float>(n * 100000 + r * 4 + x);
            j[r] = static_cast<int>(r % 7);
        }
        w.column(TFLOAT, 1, e);
        w.column(TINT, 2, j);
    }
    std::vector<int> results(imports, -99);
    std::vector<std::thread> threads;
    for (int n = 0; n < imports; ++n)
        threads.emplace_back([&dir, &results, n]() {
            // The reader is driven directly, because importTable() captures the output streams of
            // the whole process. It also shows that readData() works without a readHeader() call
            // before it.
            FitsTableSource reader;
            const std::string stem = dir.file("in" + std::to_string(n));
            ImportOptions options;
            options.input = stem + ".fits";
            options.output = stem + ".bin";
            options.missingValue = static_cast<float>(-n);
            options.textValue = 0;
            reader.setImportOptions(options);
            // Blocks of 100 to 103 rows make the threads pass their block boundaries at different
            // places.
            reader.setChunkRows(100 + static_cast<uint64_t>(n));
            // Each thread writes its own element of a vector that already has its final size, so
            // no lock is needed. The result is checked later in the main thread.
            results[static_cast<std::size_t>(n)] = reader.readData();
        });
    // All threads must have ended before the results and files are read, and before dir and
    // results, which they hold by reference, go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < imports; ++n) {
        SCOPED_TRACE("import " + std::to_string(n));
        EXPECT_EQ(results[static_cast<std::size_t>(n)], 0);
        std::vector<float> expected;
        for (int x = 0; x < 4; ++x)
            for (long long r = 0; r < rows; ++r)
                expected.push_back(static_cast<float>(n * 100000 + r * 4 + x));
        // In import 2, for example, J is 0, 1, -2, 3, 4, 5, 6 and so on: the code 2 is replaced by
        // that import's own missing value -2.
        for (long long r = 0; r < rows; ++r)
            expected.push_back(r % 7 == n ? static_cast<float>(-n) : static_cast<float>(r % 7));
        EXPECT_EQ(bytesToFloats(readFile(dir.file("in" + std::to_string(n) + ".bin"))), expected);
    }
}

TEST(FitsTableSource, TypeLabels)
{
    // The numbers are CFITSIO's column type codes. A negative code marks a variable-length column,
    // so -42 is unknown although 42 is Float; 80 shows that a number between known codes gets the
    // same answer.
    const std::vector<std::pair<int, std::string>> labels = {
        {1, "Type: Bit"},        {11, "Type: Byte"},     {12, "Type: SByte"},
        {14, "Type: Logical"},   {16, "Type: String"},   {20, "Type: UShort"},
        {21, "Type: Short"},     {30, "Type: UInt"},     {31, "Type: Int"},
        {40, "Type: ULong"},     {41, "Type: Long"},     {42, "Type: Float"},
        {81, "Type: LongLong"},  {82, "Type: Double"},   {83, "Type: Complex"},
        {163, "Type: Double Complex"}, {-42, "Type: Unknown"}, {80, "Type: Unknown"}};
    for (const auto& label : labels) {
        SCOPED_TRACE(label.first);
        EXPECT_EQ(FitsTableSource::typeLabel(label.first), label.second);
    }
}

// Runs the built program instead of the class, to show that the command line options reach the
// reader and that its result reaches the exit status.
TEST(FitsTableSource, ImporterProgramWritesTheTableAndFailsOnABadHdu)
{
    ScratchDir dir;
    {
        FitsWriter w(dir.file("in.fits"));
        w.table(BINARY_TBL, {"RA", "FLUX"}, {"D", "2E"});
        w.column<double>(TDOUBLE, 1, {10.5, 20.25});
        w.column<float>(TFLOAT, 2, {1, 2, 3, 4});
    }
    const quarno_test::ProgramRun ok = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "fitstable", "--out", "out.bin", "in.fits"},
        dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The two FLUX elements are transposed: the rows (1, 2) and (3, 4) become FLUX_0 = 1, 3 and
    // FLUX_1 = 2, 4 behind the RA column.
    EXPECT_EQ(readFile(dir.file("out.bin")), floatBytes({10.5f, 20.25f, 1, 3, 2, 4}));
    EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(2, {"RA", "FLUX_0", "FLUX_1"}));

    const quarno_test::ProgramRun bad = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH,
        {"--fformat", "fitstable", "--fitshdunum", "3", "--out", "bad.bin", "in.fits"},
        dir.path());
    // A refused table, for which readData() gives -1, appears as exit status 1 of the program.
    EXPECT_EQ(bad.status, 1);
    // The message is searched for and not compared whole, since the program may print other lines
    // around it.
    EXPECT_NE(bad.err.find("Invalid fits hdu number 3 The fits table contains only 2 hdus block\n"),
              std::string::npos)
        << bad.err;
    EXPECT_FALSE(fileExists(dir.file("bad.bin")));
    EXPECT_FALSE(fileExists(dir.file("bad.bin.head")));
}

} // namespace
