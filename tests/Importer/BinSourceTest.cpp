/*
 * Writes small data files and text headers into a scratch directory, imports them and compares the
 * resulting table and its header byte for byte with what is expected. The header and slot helpers
 * build the input, and importFile sets up a fresh BinSource, sets its chunk size and hands it to
 * runReader, which reports the header result, the data result and the captured output.
 * HeaderAcceptanceAndRefusal calls readHeader alone, and the BinSourceProgram tests start the
 * importer executable instead. Table-driven tests mostly keep one directory and overwrite its
 * files for each case, so a case that should leave no output also checks the directory listing.
 */
#include "BinSource.h"

#include "ImporterTestSupport.h"
#include "QbtHeader.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::Outcome;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::runReader;
using quarno_test::writeFile;

namespace {

// Settings a test may vary. The defaults describe a plain table with unit cells, no grid counts
// and no header path given.
struct Options {
    std::string kind = "table";
    std::array<double, 3> cellSize{1, 1, 1};
    std::array<double, 3> cellComp{0, 0, 0};
    // The word noheader is a marker local to these tests: configure compares against it and then
    // leaves the reader's own binaryHeader default in place.
    std::string binaryHeader = "noheader";
};

// Translates the test settings into ImportOptions without reading anything, so a caller can still
// run a single phase afterwards, as HeaderAcceptanceAndRefusal does with readHeader.
void configure(BinSource& reader, const std::string& input, const std::string& output,
               const Options& options = Options())
{
    ImportOptions given;
    given.input = input;
    given.output = output;
    // Any kind other than the exact word volume is imported as a table.
    given.volume = options.kind == "volume";
    given.cellSize = options.cellSize;
    given.cellComp = options.cellComp;
    if (options.binaryHeader != "noheader")
        given.binaryHeader = options.binaryHeader;
    reader.setImportOptions(given);
}

// Runs a whole import with a new reader, so no state carries over from one case to the next.
// Options and chunk size are set before runReader, since it drives the reading. The default
// chunkRows of 0 is passed on like any other value; the chunk tests use such a run as their
// reference.
Outcome importFile(const std::string& input, const std::string& output,
                   const Options& options = Options(), uint64_t chunkRows = 0)
{
    BinSource reader;
    configure(reader, input, output, options);
    reader.setChunkRows(chunkRows);
    return runReader(reader);
}

// Joins the four fixed lines and the names. The names part gets no newline here, so callers end it
// themselves and can pass an empty string, one line with several names or one name per line.
// rowLine is a whole line, which lets it carry grid numbers after the row count.
std::string header(const std::string& type, const std::string& columns, const std::string& rowLine,
                   const std::string& order, const std::string& names)
{
    return type + "\n" + columns + "\n" + rowLine + "\n" + order + "\n" + names;
}

// One value slot from hex digits written most significant byte first (blanks
// ignored), stored in the file's byte order.
std::string slot(const std::string& hex, bool bigEndian)
{
    std::string bytes;
    std::string digits;
    for (const char c : hex)
        if (c != ' ')
            digits += c;
    // Two digits make one byte. An odd last digit would be dropped silently, so each value needs
    // an even number of digits; the long double strings have 12 + 4 + 16 = 32 digits, which gives
    // 16 bytes.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    // The digits arrive in big-endian order, so the little-endian form is the whole slot reversed:
    // 3f800000 becomes 00 00 80 3f.
    if (!bigEndian)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Reversal happens inside each slot, so the order of the values is the same in both byte orders.
std::string slots(const std::vector<std::string>& hex, bool bigEndian)
{
    std::string bytes;
    for (const std::string& value : hex)
        bytes += slot(value, bigEndian);
    return bytes;
}

// Builds floats that are awkward to write as literals, such as a NaN with a given payload or the
// smallest subnormal. Copying the bytes keeps the pattern and avoids the undefined behaviour of
// reading it through a cast pointer.
float fromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const float kInf = fromBits(0x7f800000);

} // namespace

TEST(BinSource, EveryStoredTypeInBothByteOrders)
{
    struct Case {
        const char* type;
        std::vector<std::string> hex; // most significant byte first
        std::vector<float> expected;
    };
    // The integer cases sit where float32 runs out of digits. Above 2^24 floats are 2 apart:
    // 01000001 is 16777217, a tie that goes to the even 16777216, while 01000003 is 16777219 and
    // goes to 16777220. 075bcd15 is 123456789, where the spacing is 8, so it becomes 123456792. In
    // the last long double the mantissa is one unit above a tie and must round up; going through
    // double first would lose that unit and give 1.0. The double 7e37e43c8800759c lies beyond the
    // float range and becomes infinity.
    const Case cases[] = {
        {"f",
         {"3f800000", "80000000", "00000001", "7fc00001", "c2f6e979"},
         {1.0f, -0.0f, fromBits(1), fromBits(0x7fc00001), -123.456f}},
        {"float", {"3f800000", "40490fdb"}, {1.0f, 3.14159274f}},
        {"d",
         {"3ff0000000000000", "3fb999999999999a", "3ff0000010000000", "3ff0000030000000",
          "7e37e43c8800759c", "c000000000000000"},
         // 1 + 2^-24 is a tie and goes to even; 1 + 3 * 2^-24 rounds up.
         {1.0f, 0.1f, 1.0f, 1.00000023841857910156f, kInf, -2.0f}},
        {"double", {"4059000000000000"}, {100.0f}},
        // Sign and exponent, then the 64-bit mantissa with its integer bit; the
        // six pad bytes are not part of the value, whatever they hold.
        {"ld",
         {"000000000000 3fff 8000000000000000", "abcdef012345 c000 8000000000000000",
          "000000000000 3fff 8000008000000000", "000000000000 3fff 8000008000000001"},
         {1.0f, -2.0f, 1.0f, 1.00000011920928955078f}},
        {"i",
         {"01000001", "01000003", "ffffffff", "80000000", "075bcd15"},
         {16777216.0f, 16777220.0f, -1.0f, -2147483648.0f, 123456792.0f}},
        {"int", {"00000007"}, {7.0f}},
        {"li",
         {"0020000000000001", "ffffffffffffffff", "7fffffffffffffff"},
         {9007199254740992.0f, -1.0f, 9223372036854775808.0f}},
        {"lli", {"0000000001000001", "fffffffffffffffe"}, {16777216.0f, -2.0f}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.type) + (bigEndian ? " big" : " little"));
            writeFile(dir.file("in.dat"), slots(c.hex, bigEndian));
            // One column, with as many rows as the case has slots, so the announced size matches
            // the data exactly.
            writeFile(dir.file("in.dat.head"),
                      header(c.type, "1", std::to_string(c.hex.size()),
                             bigEndian ? "big" : "little", "value\n"));
            const Outcome outcome = importFile(dir.file("in.dat"), dir.file("out.bin"));
            ASSERT_EQ(outcome.header, 0);
            EXPECT_EQ(outcome.data, 0);
            EXPECT_EQ(outcome.err, "");
            // Comparing bytes rather than floats matters here: a NaN would not equal itself, and
            // -0.0 would pass for 0.0.
            EXPECT_TRUE(readFile(dir.file("out.bin")) == floatBytes(c.expected));
            // The written header says float and little whatever type and order the input had,
            // because it describes the converted table.
            EXPECT_EQ(readFile(dir.file("out.bin.head")),
                      "float\n1\n" + std::to_string(c.hex.size()) + "\nlittle\nvalue\n");
        }
    }
}

TEST(BinSource, OnlyBAndBigReverseBytes)
{
    // Two doubles: 1.0 and -2.5 stored little-endian, read in each order.
    const std::string littleBytes = slots({"3ff0000000000000", "c004000000000000"}, false);
    struct Case {
        const char* word;
        bool reversed;
    };
    // The match is exact and case-sensitive. B, Big, BIG and even the unknown word middle are read
    // as little-endian without an error.
    const Case cases[] = {{"little", false}, {"l", false}, {"b", true},    {"big", true},
                          {"B", false},      {"Big", false}, {"BIG", false}, {"middle", false}};
    ScratchDir dir;
    writeFile(dir.file("in.dat"), littleBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        writeFile(dir.file("in.dat.head"), header("d", "1", "2", c.word, "v\n"));
        const Outcome outcome = importFile(dir.file("in.dat"), dir.file("out.bin"));
        ASSERT_EQ(outcome.data, 0);
        // Reversed, 1.0 reads as 3.03865e-319 (a subnormal double) and
        // becomes 0 as float; -2.5 reads as 1.04e-321 and becomes 0 too.
        const std::vector<float> expected =
            c.reversed ? std::vector<float>{0.0f, 0.0f} : std::vector<float>{1.0f, -2.5f};
        EXPECT_TRUE(readFile(dir.file("out.bin")) == floatBytes(expected));
    }
}

TEST(BinSource, ReimportOfOwnTableIsIdentical)
{
    // 2 columns of 8 rows, a 2 x 2 x 2 grid; written as the importer writes.
    std::vector<float> values(16);
    // Multiples of 0.25 from -1.5 to 2.25 are exact in float32, so the source table holds no
    // rounding of its own.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.25f - 1.5f;
    struct Case {
        const char* name;
        const char* kind;
    };
    for (const Case c : {Case{"table", "table"}, Case{"volume", "volume"}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("t.bin"), floatBytes(values));
        // Sizes of very different magnitude check that the numbers in the header survive being
        // read and written again as the same text.
        double sizes[3] = {0.5, 0.00001, 3.14159265};
        double counts[3] = {2, 2, 2};
        // The sizes come before the counts in this call; both are arrays of three doubles, so the
        // compiler would not notice a swap.
        ASSERT_TRUE(makeHeader(uint64_t{8}, dir.file("t.bin"), {"a", "b"}, sizes, counts, c.kind));

        // Cell sizes and counts stay at their defaults of 1 and 0. For the volume, the grid in the
        // output header therefore has to come from the input header, or the two header files would
        // differ.
        Options options;
        options.kind = c.kind;
        const Outcome outcome = importFile(dir.file("t.bin"), dir.file("u.bin"), options);
        ASSERT_EQ(outcome.data, 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(readFile(dir.file("u.bin")) == readFile(dir.file("t.bin")));
        EXPECT_EQ(readFile(dir.file("u.bin.head")), readFile(dir.file("t.bin.head")));
    }
}

TEST(BinSource, GridNumbersOfTheRowLine)
{
    const std::string mismatch = "Grid size and field size don't mach:\n\nGrid size=compx*compy*"
                                 "compz=";
    // comp and size are the grid given through the options, writtenRowLine is the third line
    // expected in the output header, and out is the exact text expected on standard output.
    struct Case {
        const char* name;
        std::string rowLine;
        std::string kind;
        double comp[3];
        double size[3];
        std::string writtenRowLine;
        std::string out;
    };
    // Numbers on the row line win over the options: with 8 2 2 2 0.5 0.25 2 the option counts 9 9
    // 9 are ignored. Missing sizes are taken from the options, and so are missing counts. If those
    // are 0 as well, 8 rows become a 2 x 2 x 2 cube. A grid whose product differs from the row
    // count, such as 2 * 2 * 3 = 12 against 8, is reported and dropped, leaving a plain table
    // header.
    const Case cases[] = {
        {"grid ignored for a table", "8 2 2 2 0.5 0.5 0.5", "table", {0, 0, 0}, {1, 1, 1}, "8", ""},
        {"grid of the header", "8 2 2 2 0.5 0.25 2", "volume", {9, 9, 9}, {1, 1, 1},
         "8 2 2 2 0.5 0.25 2", ""},
        {"counts only, sizes from the options", "8 1 2 4", "volume", {0, 0, 0}, {3, 3, 3},
         "8 1 2 4 3 3 3", ""},
        {"row count only: the options", "8", "volume", {2, 4, 1}, {0.5, 1, 1},
         "8 2 4 1 0.5 1 1", ""},
        {"row count only, no counts: the cube", "8", "volume", {0, 0, 0}, {1, 1, 1},
         "8 2 2 2 1 1 1", ""},
        {"a word ends the line, its value 0", "8 2 x 2 5 5 5", "volume", {7, 7, 7}, {1, 1, 1},
         "8", mismatch + "0\n\nfield size=Rows=8\n\nYour binary file is table"},
        {"grid not matching the rows", "8 2 2 3", "volume", {0, 0, 0}, {1, 1, 1}, "8",
         mismatch + "12\n\nfield size=Rows=8\n\nYour binary file is table"},
        {"trailing blank keeps the options", "8 ", "volume", {2, 2, 2}, {1, 1, 1},
         "8 2 2 2 1 1 1", ""},
    };
    ScratchDir dir;
    writeFile(dir.file("in.dat"), floatBytes(std::vector<float>(8, 1.0f)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("in.dat.head"), header("float", "1", c.rowLine, "little", "v\n"));
        Options options;
        options.kind = c.kind;
        std::copy(c.comp, c.comp + 3, options.cellComp.begin());
        std::copy(c.size, c.size + 3, options.cellSize.begin());
        const Outcome outcome = importFile(dir.file("in.dat"), dir.file("out.bin"), options);
        // A grid mismatch is not a failure: the data result is still 0 and the message goes to
        // standard output.
        ASSERT_EQ(outcome.data, 0);
        EXPECT_EQ(readFile(dir.file("out.bin.head")),
                  "float\n1\n" + c.writtenRowLine + "\nlittle\nv\n");
        EXPECT_EQ(outcome.out, c.out);
    }
}

TEST(BinSource, HeaderAcceptanceAndRefusal)
{
    // The blank after the word counts: 72 characters in all.
    const std::string tail71(71, 'x');
    // result is the return value of readHeader, and names are the fields it must keep. For a
    // refused header names is empty, which also makes the expected column count 0.
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<std::string> names;
    };
    // The accepted cases announce 0 rows, so the row count checked after a refusal cannot be told
    // from theirs; the result and the names make the difference. Names are split at blanks, tabs
    // and newlines alike, surplus names are dropped, and too few names refuse the header.
    const Case cases[] = {
        {"names on one line", header("f", "3", "0", "little", "a b\tc\n"), 0, {"a", "b", "c"}},
        {"more names than columns", header("f", "2", "0", "little", "a\nb\nc\nd\n"), 0, {"a", "b"}},
        {"rest of the column line skipped", "f\n2 columns here\n0\nl\na b\n", 0, {"a", "b"}},
        {"72 characters after the byte order", header("f", "1", "0", "little " + tail71, "a\n"),
         0, {"a"}},
        {"73 characters after the byte order",
         header("f", "1", "0", "little " + tail71 + "x", "a\n"), 1, {}},
        {"fewer names than columns", header("f", "3", "0", "little", "a\nb\n"), 1, {}},
        {"no columns", header("f", "0", "0", "little", ""), 1, {}},
        {"negative columns", header("f", "-1", "0", "little", "a\n"), 1, {}},
        {"column count not a number", header("f", "x", "0", "little", "a\n"), 1, {}},
        {"row count not a number", header("f", "1", "many", "little", "a\n"), 1, {}},
        {"negative row count", header("f", "1", "-5", "little", "a\n"), 1, {}},
        {"empty file", "", 1, {}},
    };
    ScratchDir dir;
    writeFile(dir.file("in.dat"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("in.dat.head"), c.text);
        BinSource reader;
        configure(reader, dir.file("in.dat"), dir.file("out.bin"));
        // Standard error is captured around readHeader alone, so the text checked below belongs to
        // this one call.
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.readHeader(), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start of the text, so this is a prefix check;
        // the reason after the colon may vary from case to case.
        if (c.result == 0)
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err.rfind("Invalid binary header " + dir.file("in.dat.head") + ": ", 0), 0u)
                << err;
        // A refusal is reported in exactly one line, and an accepted header prints nothing.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.result == 0 ? 0 : 1) << err;
        // A refusal leaves no partial state. With fewer names than columns, a and b are present in
        // the file, yet the reader must offer neither.
        EXPECT_EQ(reader.getFieldNames(), c.names);
        EXPECT_EQ(reader.getNCols(), static_cast<int32_t>(c.names.size()));
        if (c.result != 0) {
            EXPECT_EQ(reader.getNRows(), 0u);
        }
    }
    // Reading a header, accepted or not, does not create the output table.
    EXPECT_FALSE(fileExists(dir.file("out.bin")));
}

TEST(BinSource, ReadsTheHeaderItIsGiven)
{
    ScratchDir dir;
    // The same four bytes tell the two headers apart: as an integer they are 5, as a float a tiny
    // subnormal. The differing column names show the choice a second time.
    writeFile(dir.file("in.dat"), slots({"00000005"}, false));
    writeFile(dir.file("in.dat.head"), header("f", "1", "1", "little", "beside\n"));
    writeFile(dir.file("other.head"), header("i", "1", "1", "little", "given\n"));
    Options options;
    options.binaryHeader = dir.file("other.head");
    const Outcome given = importFile(dir.file("in.dat"), dir.file("out.bin"), options);
    ASSERT_EQ(given.data, 0);
    EXPECT_TRUE(readFile(dir.file("out.bin")) == floatBytes({5.0f}));
    EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n1\n1\nlittle\ngiven\n");

    // A header beside the data still exists, but a given path that cannot be opened is an error
    // and does not fall back to it.
    options.binaryHeader = dir.file("missing.head");
    const Outcome missing = importFile(dir.file("in.dat"), dir.file("none.bin"), options);
    EXPECT_EQ(missing.header, 1);
    EXPECT_EQ(missing.err.rfind("Cannot open binary header " + dir.file("missing.head"), 0), 0u)
        << missing.err;
    EXPECT_FALSE(fileExists(dir.file("none.bin")));
}

TEST(BinSource, UnknownTypeWordWritesNothing)
{
    ScratchDir dir;
    writeFile(dir.file("in.dat"), std::string(8, '\0'));
    // Type words are matched exactly, case included, and l alone is not a short form of li.
    for (const char* type : {"short", "F", "Double", "l"}) {
        SCOPED_TRACE(type);
        writeFile(dir.file("in.dat.head"), header(type, "1", "2", "little", "a\n"));
        const Outcome outcome = importFile(dir.file("in.dat"), dir.file("out.bin"));
        // The type word is not judged while the header is read; the import fails in the data
        // phase, before anything is left in the directory.
        ASSERT_EQ(outcome.header, 0);
        EXPECT_EQ(outcome.data, 1);
        EXPECT_EQ(outcome.err, std::string("Invalid type format ") + type + "\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.dat", "in.dat.head"}));
    }
}

TEST(BinSource, ZeroRowsGiveAnEmptyTable)
{
    ScratchDir dir;
    writeFile(dir.file("in.dat"), "");
    writeFile(dir.file("in.dat.head"), header("d", "2", "0", "big", "a\nb\n"));
    const Outcome outcome = importFile(dir.file("in.dat"), dir.file("out.bin"));
    // An empty input is complete when 0 rows are announced, so the table is created with no bytes
    // and its header is still written.
    ASSERT_EQ(outcome.data, 0);
    EXPECT_TRUE(fileExists(dir.file("out.bin")));
    EXPECT_EQ(readFile(dir.file("out.bin")), "");
    EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n2\n0\nlittle\na\nb\n");
}

TEST(BinSource, ChunkBoundariesDoNotShowInTheTable)
{
    // 3 columns of 29 rows: chunks of 1, 2 and 3 values cross every column
    // boundary at a different place, and 87 chunks of 1 value are read by
    // reader threads and written four at a time at most.
    struct Case {
        const char* type;
        std::size_t width;
        const char* order;
    };
    const Case cases[] = {{"f", 4, "big"}, {"d", 8, "b"}, {"i", 4, "little"},
                          {"lli", 8, "big"}, {"ld", 16, "big"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.order);
        ScratchDir dir;
        std::string data;
        for (std::size_t v = 0; v < 87; ++v) {
            // A plain integer in the low bytes of a big-endian slot reads as
            // some value of every type; the point is that all runs agree.
            std::string value(c.width, '\0');
            // For big-endian slots this is the lowest byte, so the number v + 1 runs from 1 to 87
            // and fits in a char.
            value[c.width - 1] = static_cast<char>(v + 1);
            value[0] = static_cast<char>(0x40 + (v % 3));
            // In a 16-byte slot the first six bytes are padding, so the byte set at index 0 does
            // not count. Bytes 6 and 7 become the exponent 4000 and byte 8 sets the integer bit,
            // which gives a number near 2.0; without them the value would round to 0.
            if (c.width == 16)
                value[6] = 0x40, value[8] = static_cast<char>(0x80);
            data += value;
        }
        writeFile(dir.file("in.dat"), data);
        writeFile(dir.file("in.dat.head"), header(c.type, "3", "29", c.order, "a b c\n"));
        ASSERT_EQ(importFile(dir.file("in.dat"), dir.file("ref.bin")).data, 0);
        const std::string reference = readFile(dir.file("ref.bin"));
        // 3 columns * 29 rows * 4 bytes per float = 348, which rules out a reference that is
        // itself too short.
        ASSERT_EQ(reference.size(), 348u);
        // 87 is odd, so chunks of 2 values end with a short one.
        for (const uint64_t chunk : {1, 2, 3}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            ASSERT_EQ(importFile(dir.file("in.dat"), dir.file("out.bin"), Options(), chunk).data,
                      0);
            EXPECT_TRUE(readFile(dir.file("out.bin")) == reference);
        }
    }
}

TEST(BinSource, TruncatedDataLeavesNothing)
{
    // 2 columns of 3 rows of doubles: 48 bytes; every shorter prefix fails
    // before any table is written, whatever the chunk.
    ScratchDir dir;
    std::string data;
    // The digit v lands in the exponent, giving the doubles 2, 4, 8, 16, 32 and 64.
    for (int v = 0; v < 6; ++v)
        data += slot("40" + std::string(1, static_cast<char>('0' + v)) + "0000000000000", false);
    writeFile(dir.file("in.dat.head"), header("d", "2", "3", "little", "a\nb\n"));
    // Steps of 5 give lengths 0 to 45, most of them inside a value; 0 and 40 end on a value
    // boundary and must fail just the same. The chunk size follows the length and cycles through
    // 1, 3 and 2.
    for (std::size_t length = 0; length < data.size(); length += 5) {
        SCOPED_TRACE("prefix " + std::to_string(length));
        writeFile(dir.file("in.dat"), data.substr(0, length));
        const Outcome outcome =
            importFile(dir.file("in.dat"), dir.file("out.bin"), Options(), length % 3 + 1);
        EXPECT_EQ(outcome.data, 1);
        EXPECT_EQ(outcome.err, "Unexpected end of " + dir.file("in.dat") + " at byte " +
                                   std::to_string(length) + " (48 bytes expected)\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.dat", "in.dat.head"}));
    }
    // Bytes past the announced values are not part of the table.
    writeFile(dir.file("in.dat"), data + "extra");
    ASSERT_EQ(importFile(dir.file("in.dat"), dir.file("out.bin")).data, 0);
    // Six values become six floats of 4 bytes, so the five extra bytes have added nothing.
    EXPECT_EQ(readFile(dir.file("out.bin")).size(), 24u);
}

TEST(BinSource, LittleEndianFloatsKeepEveryBit)
{
    // Little-endian float32 slots are the table's bytes and are copied by the
    // kernel; the same values stored big-endian go through the block loop.
    // Both roads must give the same bytes, NaN payloads, negative zero and
    // subnormals included, and leave the bytes past the table out.
    const std::vector<std::string> values = {"7fc00001", "ffbfffff", "80000000", "00000001",
                                             "807fffff", "3f800000", "ff800000", "4b800001",
                                             "c2f6e979", "00000000", "7f7fffff", "bf000000"};
    // The expected table is put together from bytes, not floats. ffbfffff is a signalling NaN, and
    // passing it through floating-point arithmetic could set its quiet bit.
    std::string expected;
    for (const std::string& value : values)
        expected += slot(value, false);
    struct Case {
        const char* order;
        bool bigEndian;
        uint64_t chunk;
    };
    for (const Case c : {Case{"little", false, 0}, Case{"little", false, 5},
                         Case{"big", true, 0}, Case{"big", true, 5}}) {
        SCOPED_TRACE(std::string(c.order) + " chunk " + std::to_string(c.chunk));
        ScratchDir dir;
        // The four bytes of the tail are as long as one more float, so copying to the end of the
        // file would show up as a thirteenth value.
        writeFile(dir.file("in.dat"), slots(values, c.bigEndian) + "tail");
        writeFile(dir.file("in.dat.head"), header("f", "3", "4", c.order, "a\nb\nc\n"));
        ASSERT_EQ(importFile(dir.file("in.dat"), dir.file("out.bin"), Options(), c.chunk).data, 0);
        EXPECT_TRUE(readFile(dir.file("out.bin")) == expected);
    }
}

TEST(BinSource, FailedReadOrWriteLeavesNoTable)
{
    ScratchDir dir;
    writeFile(dir.file("in.dat.head"), header("f", "1", "4", "little", "a\n"));
    // A directory opens but cannot be read: the failure comes after the
    // output was begun, and a table a previous run left stays as it was.
    ASSERT_EQ(mkdir(dir.file("in.dat").c_str(), 0755), 0);
    writeFile(dir.file("out.bin"), "previous");
    const Outcome unreadable = importFile(dir.file("in.dat"), dir.file("out.bin"));
    EXPECT_EQ(unreadable.data, 1);
    EXPECT_EQ(unreadable.err.rfind("Cannot read " + dir.file("in.dat") + ": ", 0), 0u)
        << unreadable.err;
    // The system's reason for the failure is not compared, but the message has to stay on one
    // line.
    EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1);
    // The listing shows that no partly written file remains beside the earlier table.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.dat", "in.dat.head", "out.bin"}));
    EXPECT_EQ(readFile(dir.file("out.bin")), "previous");

    // An output directory that does not exist.
    writeFile(dir.file("in.bin"), floatBytes({1, 2, 3, 4}));
    writeFile(dir.file("in.bin.head"), header("f", "1", "4", "little", "a\n"));
    // The importer does not make the missing directory; it reports the full output path.
    const Outcome uncreatable = importFile(dir.file("in.bin"), dir.file("no/out.bin"));
    EXPECT_EQ(uncreatable.data, 1);
    EXPECT_EQ(uncreatable.err.rfind("Cannot create " + dir.file("no/out.bin") + ": ", 0), 0u)
        << uncreatable.err;
}

TEST(BinSourceProgram, ImportsBigEndianIntegersExactly)
{
    ScratchDir dir;
    // Columns n and m of 2 rows: 1, 16777217 | -3, 7, stored big-endian.
    writeFile(dir.file("in.dat"), slots({"00000001", "01000001", "fffffffd", "00000007"}, true));
    writeFile(dir.file("in.dat.head"), header("int", "2", "2", "big", "n\nm\n"));
    // Runs in the scratch directory with relative names, so the header is found beside in.dat and
    // the table lands in the same place.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "binary", "--out", "out.bin", "in.dat"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Little-endian float32: 1.0, 16777216.0, -3.0, 7.0.
    EXPECT_TRUE(
        readFile(dir.file("out.bin")) ==
        std::string("\x00\x00\x80\x3f\x00\x00\x80\x4b\x00\x00\x40\xc0\x00\x00\xe0\x40", 16));
    EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n2\n2\nlittle\nn\nm\n");
}

TEST(BinSourceProgram, TruncatedFileExitsWithStatusOne)
{
    ScratchDir dir;
    // Three integers are 12 bytes, while 2 columns of 2 rows need 4 * 4 = 16.
    writeFile(dir.file("in.dat"), slots({"00000001", "00000002", "00000003"}, false));
    writeFile(dir.file("in.dat.head"), header("i", "2", "2", "little", "a\nb\n"));
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "binary", "--out", "out.bin", "in.dat"}, dir.path());
    EXPECT_EQ(run.status, 1);
    // The message repeats the path as it was given on the command line, here without a directory.
    EXPECT_EQ(run.err, "Unexpected end of in.dat at byte 12 (16 bytes expected)\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.dat", "in.dat.head"}));
}
