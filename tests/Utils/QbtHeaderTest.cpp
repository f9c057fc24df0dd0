/*
 * Pins the exact bytes of the text header that sits beside a binary table, and the messages
 * printed while writing it. Expected text is spelled out in case tables, so a change of spacing,
 * number format or wording fails here. The tests go from the cube-root search, through makeHeader
 * and its in-out cell counts, to QSTable reading the result back, and end with the pure format and
 * parse functions. Tests that touch files work in a ScratchDir of their own, so the directory
 * listing shows what a call left behind.
 */
#include "QbtHeader.h"

#include "QSTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

struct Captured {
    std::string out;
    std::string err;
};

// Runs makeHeader (64-bit form) with stdout and stderr captured.
Captured runMakeHeader(uint64_t rows, const std::string& dataFile,
                       const std::vector<std::string>& names, double* cellSize, double* cellComp,
                       const std::string& kind, bool* result)
{
    // GoogleTest allows one active capture per stream, so both must be ended by their Get call
    // before this returns, or the next case in a loop would abort.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    *result = makeHeader(rows, dataFile, names, cellSize, cellComp, kind);
    Captured captured;
    captured.err = testing::internal::GetCapturedStderr();
    captured.out = testing::internal::GetCapturedStdout();
    return captured;
}

// Both numbers come in as text because they are printed differently: the grid product goes through
// general format with six significant digits, so 100*100*101 appears as 1.01e+06, while the row
// count appears in full.
std::string mismatchNotice(const std::string& grid, const std::string& rows)
{
    return "Grid size and field size don't mach:\n\nGrid size=compx*compy*compz=" + grid +
           "\n\nfield size=Rows=" + rows + "\n\nYour binary file is table";
}

} // namespace

// The result is the exact integer cube root, or 0 when there is none. Negative counts give 0 even
// when they are cubes: -8 does not yield -2. The value 2146689000 is 1290 cubed, the largest cube
// a 32-bit int holds.
TEST(TryToSetDimension, KnownCounts)
{
    const struct {
        int count;
        double expected;
    } cases[] = {
        {0, 0},     {1, 1},          {8, 2},       {27, 3},          {64, 4},
        {1000, 10}, {32768, 32},     {100, 0},     {1001, 0},        {999, 0},
        {-1, 0},    {-8, 0},         {-27, 0},     {2146689000, 1290}, {2147483647, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        EXPECT_EQ(tryToSetDimension(c.count), c.expected);
    }
}

TEST(TryToSetDimension, EveryCubeInRangeIsFoundAndItsNeighboursAreNot)
{
    // The power rounds either side of the exact root; every cube that fits in
    // 32 bits must still be recognised, and its neighbours must not be.
    for (int k = 2; k <= 1290; ++k) {
        const int cube = k * k * k;
        SCOPED_TRACE("k " + std::to_string(k));
        ASSERT_EQ(tryToSetDimension(cube), k);
        ASSERT_EQ(tryToSetDimension(cube - 1), 0);
        ASSERT_EQ(tryToSetDimension(cube + 1), 0);
    }
}

// A grid that does not fit the rows is not a failure: makeHeader still returns true and writes a
// plain table header, and the mismatch is only told on stdout.
TEST(MakeHeader, WritesTheHeaderLines)
{
    const struct {
        const char* name;
        uint64_t rows;
        std::vector<std::string> names;
        // Cell counts as passed in. All zeros ask for a cube search when the kind is volume;
        // otherwise their product must equal the row count, so 10*10*5 = 500 against 1000 rows
        // falls back to a plain table.
        double counts[3];
        double sizes[3];
        // Only the exact word volume brings in the grid. With "Volume", even 64 rows, a perfect
        // cube, give a bare row line and leave the counts at zero.
        const char* kind;
        const char* header;
        // Counts as makeHeader leaves them in the caller's array. A root that was found stays
        // there even when the grid is then rejected: 4294967304 is 2^32 + 8, so the search sees 8
        // and stores 2, 2, 2, whose product 8 no longer matches the rows.
        double countsAfter[3];
        // Expected stdout, empty when the call should be silent.
        std::string notice;
    } cases[] = {
        {"table ignores the grid", 1000, {"density"}, {10, 10, 5}, {1, 1, 1}, "table",
         "float\n1\n1000\nlittle\ndensity\n", {10, 10, 5}, ""},
        {"cube found from zero counts", 32768, {"density"}, {0, 0, 0}, {1, 1, 1}, "volume",
         "float\n1\n32768 32 32 32 1 1 1\nlittle\ndensity\n", {32, 32, 32}, ""},
        {"no cube: plain table and notice", 1001, {"density"}, {0, 0, 0}, {1, 1, 1}, "volume",
         "float\n1\n1001\nlittle\ndensity\n", {0, 0, 0}, mismatchNotice("0", "1001")},
        {"grid product differs", 1000, {"density"}, {10, 10, 5}, {1, 1, 1}, "volume",
         "float\n1\n1000\nlittle\ndensity\n", {10, 10, 5}, mismatchNotice("500", "1000")},
        {"zero rows is an empty grid", 0, {"density"}, {0, 0, 0}, {2, 2, 2}, "volume",
         "float\n1\n0 0 0 0 2 2 2\nlittle\ndensity\n", {0, 0, 0}, ""},
        {"notice prints the grid in general format", 1000000, {"v"}, {100, 100, 101},
         {1, 1, 1}, "volume", "float\n1\n1000000\nlittle\nv\n", {100, 100, 101},
         mismatchNotice("1.01e+06", "1000000")},
        {"sizes in general format", 1000, {"a", "b"}, {10, 10, 10}, {0.5, 0.00001, 3.14159265},
         "volume", "float\n2\n1000 10 10 10 0.5 1e-05 3.14159\nlittle\na\nb\n", {10, 10, 10}, ""},
        {"large and binary-fraction sizes", 8, {"v"}, {2, 2, 2}, {1234567, 0.015625, 100000},
         "volume", "float\n1\n8 2 2 2 1.23457e+06 0.015625 100000\nlittle\nv\n", {2, 2, 2}, ""},
        {"kind word is case-sensitive", 64, {"v"}, {0, 0, 0}, {1, 1, 1}, "Volume",
         "float\n1\n64\nlittle\nv\n", {0, 0, 0}, ""},
        {"names written untested", 5, {"a b", "", "a b"}, {0, 0, 0}, {1, 1, 1}, "table",
         "float\n3\n5\nlittle\na b\n\na b\n", {0, 0, 0}, ""},
        {"no names", 7, {}, {0, 0, 0}, {1, 1, 1}, "table", "float\n0\n7\nlittle\n", {0, 0, 0},
         ""},
        // A grid larger than 32 bits must be given: it is not cut down.
        {"given grid beyond 32 bits", 4294967296ULL, {"v"}, {1024, 1024, 4096}, {1, 1, 1},
         "volume", "float\n1\n4294967296 1024 1024 4096 1 1 1\nlittle\nv\n",
         {1024, 1024, 4096}, ""},
        // The cube test sees only the low 32 bits of the row count.
        {"cube search on low 32 bits", 4294967304ULL, {"v"}, {0, 0, 0}, {1, 1, 1}, "volume",
         "float\n1\n4294967304\nlittle\nv\n", {2, 2, 2}, mismatchNotice("8", "4294967304")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string data = dir.file("t.bin");
        // The case table is const and makeHeader writes through these pointers, so each run gets
        // its own copies.
        double counts[3] = {c.counts[0], c.counts[1], c.counts[2]};
        double sizes[3] = {c.sizes[0], c.sizes[1], c.sizes[2]};
        bool ok = false;
        // Sizes go before counts, the reverse of their order in the case table and in the header
        // line. Both are double pointers, so a swap would compile unnoticed.
        const Captured captured = runMakeHeader(c.rows, data, c.names, sizes, counts, c.kind, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(readFile(data + ".head"), c.header);
        EXPECT_EQ(captured.out, c.notice);
        EXPECT_EQ(captured.err, "");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(counts[i], c.countsAfter[i]) << "count " << i;
        // Only the header is written; the data file is the caller's.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin.head"});
    }
}

// The bare literal 27 is an int and selects the signed overload. This is also why runMakeHeader is
// not used: its uint64_t parameter would lead to the other form.
TEST(MakeHeader, SignedRowCountFormFindsTheCube)
{
    ScratchDir dir;
    const std::string data = dir.file("p.bin");
    double counts[3] = {0, 0, 0};
    double sizes[3] = {0.25, 0.25, 0.25};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(makeHeader(27, data, {"mass", "vx"}, sizes, counts, "volume"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readFile(data + ".head"), "float\n2\n27 3 3 3 0.25 0.25 0.25\nlittle\nmass\nvx\n");
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[2], 3);
}

TEST(MakeHeader, TruncatesAnExistingLongerHeader)
{
    ScratchDir dir;
    const std::string data = dir.file("t.bin");
    // The old text is 39 bytes and the new one 19, so writing over it without truncation would
    // leave old lines after the last name.
    writeFile(data + ".head", "float\n3\n123456789\nbig\nalpha\nbeta\ngamma\n");
    double counts[3] = {0, 0, 0};
    double sizes[3] = {1, 1, 1};
    EXPECT_TRUE(makeHeader(uint64_t{4}, data, {"x"}, sizes, counts, "table"));
    EXPECT_EQ(readFile(data + ".head"), "float\n1\n4\nlittle\nx\n");
}

TEST(MakeHeader, UnwritableHeaderReportsOnceAndLeavesNothing)
{
    ScratchDir dir;
    // The subdirectory is never created, so the header cannot be opened for writing.
    const std::string data = dir.file("missing/t.bin");
    // A volume mismatch too: its notice must not appear when nothing was written.
    double counts[3] = {10, 10, 5};
    double sizes[3] = {1, 1, 1};
    // Starts as true so that the false checked below can only come from makeHeader.
    bool ok = true;
    const Captured captured = runMakeHeader(1000, data, {"v"}, sizes, counts, "volume", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(captured.err, "Cannot write table header " + data + ".head\n");
    EXPECT_EQ(captured.out, "");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(MakeHeader, HeaderReadsBackThroughTheTableClass)
{
    ScratchDir dir;
    const std::string data = dir.file("cube.bin");
    // 64 rows of 2 columns at 4 bytes per float: 512 bytes, in agreement with the header written
    // next.
    writeFile(data, std::string(64 * 2 * 4, '\0'));
    double counts[3] = {0, 0, 0};
    double sizes[3] = {0.5, 0.00001, 3.14159265};
    // The zero counts make the cube search supply 4 x 4 x 4. Without a written header the checks
    // below mean nothing, hence ASSERT.
    ASSERT_TRUE(makeHeader(uint64_t{64}, data, {"rho", "T"}, sizes, counts, "volume"));

    testing::internal::CaptureStderr();
    // The constructor itself loads the header, so stderr is captured around it alone to show that
    // the file is read without complaint.
    QSTable table(data, "", "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(table.tableExist());
    EXPECT_EQ(table.getType(), "float");
    EXPECT_EQ(table.getEndiannes(), "little");
    EXPECT_EQ(table.getNumberOfColumns(), 2u);
    EXPECT_EQ(table.getNumberOfRows(), 64u);
    EXPECT_TRUE(table.getIsVolume());
    EXPECT_EQ(table.getCellNumber()[0], 4u);
    EXPECT_EQ(table.getCellNumber()[1], 4u);
    EXPECT_EQ(table.getCellNumber()[2], 4u);
    EXPECT_FLOAT_EQ(table.getCellSize()[0], 0.5f);
    EXPECT_FLOAT_EQ(table.getCellSize()[1], 1e-05f);
    // The header keeps six significant digits, so 3.14159265 comes back as 3.14159; the lost
    // digits cannot be expected here.
    EXPECT_FLOAT_EQ(table.getCellSize()[2], 3.14159f);
    EXPECT_EQ(table.getColName(0), "rho");
    EXPECT_EQ(table.getColName(1), "T");
}

// Names from a binary file read as text would break the header's lines:
// both header writers refuse them and leave no header behind.
TEST(CheckColumnNames, ControlBytesAreRefusedByBothWriters)
{
    struct Case {
        const char* name;
        std::string column;
        // The byte as the message spells it: 0x and two upper-case hex digits.
        const char* byte; // nullptr: accepted
    };
    const Case cases[] = {
        {"start of heading", std::string("ra\x01"), "0x01"},
        {"NUL inside", std::string("a\0b", 3), "0x00"},
        {"tab", "x\ty", "0x09"},
        {"carriage return inside", "de\rc", "0x0D"},
        {"carriage return at the end", "dec\r", "0x0D"},
        {"line feed", "a\nb", "0x0A"},
        {"delete", "z\x7f", "0x7F"},
        {"UTF-8 and blanks", "T \xc3\xa9t\xc3\xa9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string data = dir.file("t.bin");
        // Columns are numbered from 1 in the message, and the name under test is the second. Both
        // writers must give this same text.
        const std::string refusal =
            c.byte ? "Invalid name of column 2 for the table header " + data +
                         ".head: it holds the control byte " + c.byte +
                         " (a binary file read as text?); the header is not written\n"
                   : "";
        double counts[3] = {0, 0, 0};
        double sizes[3] = {1, 1, 1};
        bool ok = false;
        const Captured captured =
            runMakeHeader(3, data, {"X", c.column}, sizes, counts, "table", &ok);
        EXPECT_EQ(ok, c.byte == nullptr);
        EXPECT_EQ(captured.err, refusal);
        EXPECT_EQ(dir.entries().empty(), c.byte != nullptr);
        // An accepted name has left a header, which must go before the second writer's directory
        // check. After a refusal there is nothing to remove and the failed call is ignored.
        std::remove((data + ".head").c_str());

        QSTable table;
        // The same path as above, so that the refusal names the same header file.
        table.setLocator(data);
        table.addCol("X");
        table.addCol(c.column);
        testing::internal::CaptureStderr();
        EXPECT_EQ(table.writeHeader(), c.byte == nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);
        EXPECT_EQ(dir.entries().empty(), c.byte != nullptr);
    }
}

// Text is compared rather than structs because formatting shortens values: 3.14159265 becomes
// 3.14159 on the first pass and stays so from then on.
TEST(QbtHeaderText, ParsesWhatItFormatsBackToTheSameText)
{
    QbtHeader table;
    // Type and byte order are left at their defaults, which the first expected text shows to be
    // float and little.
    table.columns = 2;
    table.rows = 5;
    table.names = {"x", "y"};
    QbtHeader volume = table;
    volume.type = "double";
    volume.byteOrder = "big";
    volume.rows = 4294967296ULL;
    // The final 6 says how many grid values are given: three counts and three sizes.
    volume.grid = QbtHeader::Grid{{1024, 1024, 4096}, {0.5, 0.00001, 3.14159265}, 6};
    const struct {
        const char* name;
        QbtHeader header;
        std::string text;
    } cases[] = {
        {"table", table, "float\n2\n5\nlittle\nx\ny\n"},
        {"volume", volume, "double\n2\n4294967296 1024 1024 4096 0.5 1e-05 3.14159\nbig\nx\ny\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatQbtHeader(c.header), c.text);
        const QbtHeaderParse parse = parseQbtHeader(c.text);
        ASSERT_TRUE(parse);
        EXPECT_EQ(formatQbtHeader(parse.header), c.text);
    }
}

// Parsing keeps what it read before the fault: with too few names, the row count and the two names
// found are still there.
TEST(QbtHeaderText, ParseStopsWhereTheTextStopsMakingSense)
{
    using Fault = QbtHeaderFault;
    const struct {
        const char* name;
        std::string text;
        bool remark; // the binary input's reading of the byte-order line
        Fault fault;
        uint64_t rows;
        // A grid can be present with 0 values: a blank or a carriage return right after the row
        // count is enough. In "8 2 x 2" the value is 2, since the word x is counted before reading
        // stops.
        int gridGiven; // -1: no grid
        // Only the first word of a name line is taken once the last column is reached, so "a b c"
        // with one column gives just a.
        std::vector<std::string> names;
    } cases[] = {
        {"empty", "", false, Fault::ColumnCount, 0, -1, {}},
        {"signed column count", "float\n+2\n3\nlittle\na\nb\n", false, Fault::ColumnCount, 0, -1, {}},
        {"column count past 32 bits", "float\n4294967296\n3\n", false, Fault::ColumnCount, 0, -1, {}},
        {"no row line", "float\n1", false, Fault::RowLine, 0, -1, {}},
        {"row count past 64 bits", "float\n1\n18446744073709551616\nlittle\na\n", false,
         Fault::RowLine, 0, -1, {}},
        {"too few names", "float\n3\n3\nlittle\na\nb\n", false, Fault::Names, 3, -1, {"a", "b"}},
        {"words after the last name", "f\n1\n3\nl\na b c\n", false, Fault::None, 3, -1, {"a"}},
        {"lone blank after the rows", "float\n1\n27 \nlittle\na\n", false, Fault::None, 27, 0, {"a"}},
        {"CR after the rows", "float\n1\n27\r\nlittle\na\n", false, Fault::None, 27, 0, {"a"}},
        {"word in the grid ends it", "float\n1\n8 2 x 2\nlittle\na\n", false, Fault::None, 8, 2,
         {"a"}},
        {"names on the byte-order line", "float\n2\n1\nlittle a b\n", false, Fault::None, 1, -1,
         {"a", "b"}},
        {"byte-order line as a remark", "float\n2\n1\nlittle a b\nc\nd\n", true, Fault::None, 1,
         -1, {"c", "d"}},
        {"remark too long", "float\n1\n1\nlittle " + std::string(72, '#') + "\na\n", true,
         Fault::ByteOrderLine, 1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QbtHeaderReading reading;
        // When set, words after the byte order are skipped instead of being read as names: "little
        // a b" then yields c and d from the following lines. The remark has a length limit: this
        // 10-character line passes, the 79-character one is a fault.
        reading.byteOrderLineRemark = c.remark;
        const QbtHeaderParse parse = parseQbtHeader(c.text, reading);
        EXPECT_EQ(parse.fault, c.fault);
        EXPECT_EQ(parse.header.rows, c.rows);
        EXPECT_EQ(parse.header.grid ? parse.header.grid->given : -1, c.gridGiven);
        EXPECT_EQ(parse.header.names, c.names);
    }
    // Looks at the stored values, which the case table does not: "2 4 x 9" fills the counts with
    // 2, 4 and 0, and the 9 never reaches the first size.
    const QbtHeaderParse grid = parseQbtHeader("float\n1\n8 2 4 x 9\nlittle\na\n");
    ASSERT_TRUE(grid.header.grid);
    EXPECT_EQ(grid.header.grid->counts[0], 2);
    EXPECT_EQ(grid.header.grid->counts[1], 4);
    EXPECT_EQ(grid.header.grid->counts[2], 0) << "the word that is no number reads as 0";
    EXPECT_EQ(grid.header.grid->sizes[0], 0) << "and nothing after it is read";
}
