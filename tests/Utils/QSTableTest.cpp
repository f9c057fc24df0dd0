/*
 * Exercises a table that is stored as two files, raw float values at its locator and a text header
 * at the locator plus ".head", along with the named base object it prints itself through. Tests
 * build their files in a scratch directory, drive a table through its setters, constructor or read
 * and write calls, then compare return values, getters, exact stderr text and the bytes on disk.
 * The order of calls matters: the locator, columns and row count have to be set before a header or
 * data file is written. Whether the object counts as opened is checked apart from whether a file
 * exists on disk, since the two can differ.
 */
#include "QSTable.h"

#include "QSObject.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// Compared byte for byte with captured stderr, so the double space before "Quarno Filters" and the
// space before the line break are part of the expected text.
const char kNotFloatMessage[] =
    "Invalid input not float table in  Quarno Filters. Please use Quarno Importer to convert "
    "it in float table \n";

// Runs the action between the start and end of a GoogleTest capture and returns what it printed.
// GoogleTest allows one stderr capture at a time, so the action must not start another. Callers
// pass lambdas that capture by reference, which lets the action hand its return value back through
// an outer variable while its output is checked.
template <typename F>
std::string stderrOf(F&& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Goes through the public count and name getters, so the list is empty whenever the table reports
// 0 columns, as it does after a refused header.
std::vector<std::string> namesOf(QSTable& table)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < table.getNumberOfColumns(); ++i)
        names.push_back(table.getColName(i));
    return names;
}

// A valid two-column table of five rows, header and data, at dir/name.bin.
std::string writeSmallTable(const ScratchDir& dir, const std::string& name)
{
    const std::string data = dir.file(name + ".bin");
    writeFile(data + ".head", "float\n2\n5\nbig\na\nb\n");
    // 2 columns x 5 rows x 4 bytes per float gives 40 bytes. The filler is nonzero so that a data
    // file which was recreated or zeroed differs from an untouched one.
    writeFile(data, std::string(40, '\x11'));
    return data;
}

} // namespace

TEST(QSObject, PrintSelfWritesNameAndDescription)
{
    QSObject empty;
    EXPECT_EQ(stderrOf([&] { empty.printSelf(); }), "Name: \nDescription: \n");
    QSObject named("mean", "averages the columns");
    EXPECT_EQ(named.getName(), "mean");
    EXPECT_EQ(named.getDescription(), "averages the columns");
    EXPECT_EQ(stderrOf([&] { named.printSelf(); }),
              "Name: mean\nDescription: averages the columns\n");
}

// Pins the state before any setter or file is involved: words read "unknown", numbers are 0, and
// the column heading is printed even with no names below it.
TEST(QSTable, DefaultObjectPrintsItsDefaults)
{
    QSTable table;
    EXPECT_FALSE(table.tableExist());
    EXPECT_FALSE(table.getIsVolume());
    EXPECT_EQ(table.getCellNumber()[0], 0u);
    EXPECT_EQ(table.getCellSize()[2], 0.0f);
    EXPECT_EQ(stderrOf([&] { table.printSelf(); }),
              "Name: \nDescription: \nLocator: \nColumns: 0\nRows: 0\nType: unknown\n"
              "Endiannes: unknown\nColumn names:\n");
}

// The name and description come from the constructor arguments, while the columns, rows, type and
// byte order come from the header that the constructor read.
TEST(QSTable, PrintSelfOfAnOpenedTable)
{
    ScratchDir dir;
    const std::string data = writeSmallTable(dir, "t");
    QSTable table(data, "input", "first table");
    EXPECT_EQ(stderrOf([&] { table.printSelf(); }),
              "Name: input\nDescription: first table\nLocator: " + data +
                  "\nColumns: 2\nRows: 5\nType: float\nEndiannes: big\nColumn names:\na\nb\n");
}

// The search for ".bin" covers the whole path, directories included, and is case-sensitive.
// "my.binary/t" therefore stays as it is because its directory contains ".bin", whereas "t.BIN"
// becomes "t.BIN.bin". An empty path still gets the suffix.
TEST(QSTable, SetLocatorAppendsBinOnlyWhenAbsentEverywhere)
{
    const struct {
        const char* path;
        const char* locator;
    } cases[] = {
        {"t", "t.bin"},
        {"t.bin", "t.bin"},
        {"my.binary/t", "my.binary/t"},
        {"dir/t.bin.old", "dir/t.bin.old"},
        {"t.bi", "t.bi.bin"},
        {"t.BIN", "t.BIN.bin"},
        {"", ".bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        QSTable table;
        table.setLocator(c.path);
        EXPECT_EQ(table.getLocator(), c.locator);
    }
}

// The constructor completes the path before it looks for files: given "t" it must open "t.bin" and
// "t.bin.head", the names the helper wrote.
TEST(QSTable, HeaderIsFoundBesideTheCompletedLocator)
{
    ScratchDir dir;
    writeSmallTable(dir, "t");
    QSTable table(dir.file("t"), "", "");
    EXPECT_EQ(table.getLocator(), dir.file("t.bin"));
    EXPECT_TRUE(table.tableExist());
}

// Long and one-letter spellings are both accepted but stored as the long word, so "f" reads back
// as "float". Anything else, including a different case or the empty string, returns false.
TEST(QSTable, SetTypeAndSetEndiannesStoreKnownWordsOnly)
{
    const struct {
        const char* word;
        bool accepted;
        const char* stored;
    } types[] = {
        {"float", true, "float"},    {"f", true, "float"},       {"double", true, "double"},
        {"d", true, "double"},       {"Float", false, "unknown"}, {"floats", false, "unknown"},
        {"", false, "unknown"},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(std::string("type '") + c.word + "'");
        QSTable table;
        // Starting from a known type shows that a refused word resets the value to "unknown"
        // instead of keeping the previous one.
        table.setType("double");
        EXPECT_EQ(table.setType(c.word), c.accepted);
        EXPECT_EQ(table.getType(), c.stored);
    }
    const struct {
        const char* word;
        bool accepted;
        const char* stored;
    } orders[] = {
        {"big", true, "big"},        {"b", true, "big"},          {"little", true, "little"},
        {"l", true, "little"},       {"Big", false, "unknown"},   {"middle", false, "unknown"},
        {"", false, "unknown"},
    };
    for (const auto& c : orders) {
        SCOPED_TRACE(std::string("byte order '") + c.word + "'");
        QSTable table;
        // Same purpose as the earlier preset type: after "middle" the getter must say "unknown",
        // not "big".
        table.setEndiannes("big");
        EXPECT_EQ(table.setEndiannes(c.word), c.accepted);
        EXPECT_EQ(table.getEndiannes(), c.stored);
    }
}

// The two refusals differ in output: a duplicate is reported on stderr, an empty name is turned
// away without a message. Neither adds a column, so the count stays at 1.
TEST(QSTable, AddColRefusesEmptyAndDuplicateNames)
{
    QSTable table;
    EXPECT_TRUE(table.addCol("X"));
    std::string err = stderrOf([&] { EXPECT_FALSE(table.addCol("X")); });
    EXPECT_EQ(err, "Invalid duplicate column name X in table.\n");
    err = stderrOf([&] { EXPECT_FALSE(table.addCol("")); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(table.getNumberOfColumns(), 1u);
    // Names compare byte for byte: x is another name.
    EXPECT_TRUE(table.addCol("x"));
    EXPECT_EQ(namesOf(table), (std::vector<std::string>{"X", "x"}));
}

// Ids are zero-based positions in the order the columns were added. A name that is not found gives
// -1, and a position past the end gives an empty name, so callers can tell both from a real
// column.
TEST(QSTable, ColumnNameLookup)
{
    QSTable table;
    for (const char* name : {"X", "Y", "Z"})
        table.addCol(name);
    EXPECT_EQ(table.getColId("Y"), 1);
    EXPECT_EQ(table.getColId("Z"), 2);
    EXPECT_EQ(table.getColId("x"), -1);
    EXPECT_EQ(table.getColId("W"), -1);
    EXPECT_EQ(table.getColId(""), -1);
    EXPECT_EQ(table.getColName(3), "");
    EXPECT_EQ(table.getColName(5), "");

    // With three columns, position 5 is out of range. The call must neither grow the list nor
    // change an existing name.
    table.setColName(5, "W");
    EXPECT_EQ(namesOf(table), (std::vector<std::string>{"X", "Y", "Z"}));
    // setColName stores names untested; the first match wins in getColId.
    table.setColName(2, "X");
    // An empty name can be stored this way although addCol refuses one, and the column still
    // counts. With names "X", "", "X" the count is 3 and looking up "X" yields 0.
    table.setColName(1, "");
    EXPECT_EQ(namesOf(table), (std::vector<std::string>{"X", "", "X"}));
    EXPECT_EQ(table.getColId("X"), 0);
    EXPECT_EQ(table.getNumberOfColumns(), 3u);
}

// A header holds the type word, the column count, the row line, the byte order and then the names.
// Fields are stored as reading proceeds, so a refusal after the type word leaves the type, byte
// order, rows and grid readable while the column count is 0. For example, a row line of "9 2 2 2 1
// 1 1" is refused because 2 x 2 x 2 is 8, yet the table then reports 9 rows.
TEST(QSTable, ReadHeaderAcceptsAndRefuses)
{
    const struct {
        const char* name;
        const char* header;
        bool accepted;
        std::string err;
        const char* type;
        const char* order;
        uint32_t columns;
        uint64_t rows;
        // Anything after the row count on its line turns the table into a volume, even a single
        // blank or a carriage return. In those cases the grid stays at zeros and the header is
        // still accepted, because a first cell count of 0 skips the product test.
        bool volume;
        // The product of the three counts must equal the row count, computed in more than 32 bits:
        // 1024 x 1024 x 4096 is 4294967296 and matches that many rows. A count missing from the
        // line reads as 0, so "8 2 2" gives 2 x 2 x 0 = 0 and is refused.
        uint32_t cells[3];
        float sizes[3];
        // Expected names after the read. Too few names for the column count, or a repeated one,
        // refuse the header and leave this list empty; names beyond the count are not stored.
        std::vector<std::string> names;
    } cases[] = {
        {"plain table", "float\n2\n5\nlittle\na\nb\n", true, "", "float", "little", 2, 5, false,
         {0, 0, 0}, {0, 0, 0}, {"a", "b"}},
        {"short type word", "f\n1\n3\nbig\nx\n", true, "", "float", "big", 1, 3, false,
         {0, 0, 0}, {0, 0, 0}, {"x"}},
        // A refused type word leaves the object untouched.
        {"double refused", "double\n1\n3\nlittle\nx\n", false, kNotFloatMessage, "unknown",
         "unknown", 0, 0, false, {0, 0, 0}, {0, 0, 0}, {}},
        {"d refused", "d\n1\n3\nlittle\nx\n", false, kNotFloatMessage, "unknown", "unknown", 0, 0,
         false, {0, 0, 0}, {0, 0, 0}, {}},
        {"type word is case-sensitive", "Float\n1\n3\nlittle\nx\n", false, kNotFloatMessage,
         "unknown", "unknown", 0, 0, false, {0, 0, 0}, {0, 0, 0}, {}},
        {"empty file", "", false, kNotFloatMessage, "unknown", "unknown", 0, 0, false, {0, 0, 0},
         {0, 0, 0}, {}},
        {"short little word", "float\n1\n3\nl\nx\n", true, "", "float", "little", 1, 3, false,
         {0, 0, 0}, {0, 0, 0}, {"x"}},
        {"short big word", "float\n1\n3\nb\nx\n", true, "", "float", "big", 1, 3, false,
         {0, 0, 0}, {0, 0, 0}, {"x"}},
        {"unknown byte order accepted", "float\n1\n3\nmiddle\nx\n", true, "", "float", "unknown",
         1, 3, false, {0, 0, 0}, {0, 0, 0}, {"x"}},
        {"blank after row count is a volume", "float\n1\n8 \nlittle\nx\n", true, "", "float",
         "little", 1, 8, true, {0, 0, 0}, {0, 0, 0}, {"x"}},
        {"carriage return after row count is a volume", "float\n1\n8\r\nlittle\nx\n", true, "",
         "float", "little", 1, 8, true, {0, 0, 0}, {0, 0, 0}, {"x"}},
        {"volume with sizes", "float\n1\n1000 10 10 10 0.5 1e-05 3.14159\nlittle\nd\n", true, "",
         "float", "little", 1, 1000, true, {10, 10, 10}, {0.5f, 1e-05f, 3.14159f}, {"d"}},
        {"grid product beyond 32 bits", "float\n1\n4294967296 1024 1024 4096 1 1 1\nlittle\nv\n",
         true, "", "float", "little", 1, 4294967296ULL, true, {1024, 1024, 4096}, {1, 1, 1},
         {"v"}},
        // Cut to 32 bits this product would be 0 and match.
        {"grid of 2^32 cells for 0 rows", "float\n1\n0 65536 65536 1 1 1 1\nlittle\nv\n", false,
         "", "float", "little", 0, 0, true, {65536, 65536, 1}, {1, 1, 1}, {}},
        {"grid product differs", "float\n1\n9 2 2 2 1 1 1\nlittle\nv\n", false, "", "float",
         "little", 0, 9, true, {2, 2, 2}, {1, 1, 1}, {}},
        {"first cell count 0 skips the grid test", "float\n1\n5 0 7 7 0.5 0.5 0.5\nlittle\nv\n",
         true, "", "float", "little", 1, 5, true, {0, 7, 7}, {0.5f, 0.5f, 0.5f}, {"v"}},
        {"missing cell count is 0", "float\n1\n8 2 2\nlittle\nv\n", false, "", "float", "little",
         0, 8, true, {2, 2, 0}, {0, 0, 0}, {}},
        {"fewer names than columns", "float\n3\n6\nbig\na\nb\n", false, "", "float", "big", 0, 6,
         false, {0, 0, 0}, {0, 0, 0}, {}},
        {"extra names ignored", "float\n3\n6\nlittle\na\nb\nc\nd\n", true, "", "float", "little",
         3, 6, false, {0, 0, 0}, {0, 0, 0}, {"a", "b", "c"}},
        {"names split by any white space", "float\n3\n2\nlittle\na b\tc\n", true, "", "float",
         "little", 3, 2, false, {0, 0, 0}, {0, 0, 0}, {"a", "b", "c"}},
        {"duplicate names", "float\n2\n4\nlittle\na\na\n", false,
         "Invalid duplicate column name a in table.\n", "float", "little", 0, 4, false, {0, 0, 0},
         {0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("t.bin.head"), c.header);
        QSTable table;
        table.setLocator(dir.file("t"));
        // Starts as the opposite of the expected result, so the later comparison fails if the
        // lambda never assigns it.
        bool accepted = !c.accepted;
        EXPECT_EQ(stderrOf([&] { accepted = table.readHeader(); }), c.err);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(table.getType(), c.type);
        EXPECT_EQ(table.getEndiannes(), c.order);
        EXPECT_EQ(table.getNumberOfColumns(), c.columns);
        // Asked separately from the list below, because namesOf stops at the column count and
        // would not show a name left behind at position 0 after a refusal.
        EXPECT_EQ(table.getColName(0), c.names.empty() ? "" : c.names[0]);
        EXPECT_EQ(namesOf(table), c.names);
        EXPECT_EQ(table.getNumberOfRows(), c.rows);
        EXPECT_EQ(table.getIsVolume(), c.volume);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(table.getCellNumber()[i], c.cells[i]) << "cell count " << i;
            // The sizes were parsed from decimal text, so they are compared with GoogleTest's
            // small float tolerance instead of exact equality.
            EXPECT_FLOAT_EQ(table.getCellSize()[i], c.sizes[i]) << "cell size " << i;
        }
    }
}

// A header that is absent gives false with no output, unlike a wrong type word, which prints a
// message. Reporting an absent header is left to the constructor, tested next.
TEST(QSTable, ReadHeaderWithoutFileRefusesSilently)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("none"));
    bool accepted = true;
    EXPECT_EQ(stderrOf([&] { accepted = table.readHeader(); }), "");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(table.getType(), "unknown");
}

// The header is dealt with first: when it is missing or refused, the header message appears and
// nothing is said about the data. With a good header but no data file, the columns that were read
// remain (1 here) while tableExist stays false. A type refusal prints two messages, the one from
// reading and then the constructor's own.
TEST(QSTable, ConstructorReportsWhatIsMissing)
{
    const struct {
        const char* name;
        const char* header; // nullptr: no header file
        bool data;
        std::string err;    // "@" stands for the locator
        bool exists;
        uint32_t columns;
    } cases[] = {
        {"no header", nullptr, true, "Invalid table header @\n", false, 0},
        {"header without data", "float\n1\n2\nlittle\nv\n", false, "Invalid table @\n", false, 1},
        {"header and data", "float\n1\n2\nlittle\nv\n", true, "", true, 1},
        {"not a float table", "double\n1\n2\nlittle\nv\n", true,
         std::string(kNotFloatMessage) + "Invalid table header @\n", false, 0},
        {"names refused", "float\n2\n2\nlittle\nv\n", true, "Invalid table header @\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string locator = dir.file("t.bin");
        if (c.header)
            writeFile(locator + ".head", c.header);
        // Eight zero bytes fit the one-column, two-row headers above: 1 x 2 x 4 bytes.
        if (c.data)
            writeFile(locator, std::string(8, '\0'));
        std::string expected = c.err;
        // The scratch path is known only at run time, so it is filled in here. One replacement is
        // enough because each expected text holds at most one marker.
        const std::size_t at = expected.find('@');
        if (at != std::string::npos)
            expected.replace(at, 1, locator);

        // Captured by hand because the table has to outlive the capture: the checks below still
        // use it, and a table declared inside a stderrOf lambda would be gone.
        testing::internal::CaptureStderr();
        QSTable table(dir.file("t"), "name", "description");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        EXPECT_EQ(table.tableExist(), c.exists);
        EXPECT_EQ(table.getNumberOfColumns(), c.columns);
        EXPECT_EQ(table.getLocator(), locator);
        EXPECT_EQ(table.getName(), "name");
    }
}

// The first four lines are type, column count, row line and byte order, followed by one name per
// line. Grid counts and sizes join the row line only for a volume; a plain table with a grid set
// writes just "7".
TEST(QSTable, WriteHeaderLayout)
{
    const struct {
        const char* name;
        // False leaves everything but the locator at its defaults, which shows that an
        // unconfigured table still writes a header, with "unknown" for both words.
        bool configure;
        bool volume;
        uint64_t rows;
        uint32_t cells[3];
        // Sizes are written with six significant digits, so 3.14159265 becomes 3.14159 and 1234567
        // becomes 1.23457e+06. Values with more digits do not survive a write and read exactly.
        float sizes[3];
        const char* header;
    } cases[] = {
        {"default object", false, false, 0, {0, 0, 0}, {0, 0, 0}, "unknown\n0\n0\nunknown\n"},
        {"plain table keeps grid to itself", true, false, 7, {2, 2, 2}, {1, 1, 1},
         "float\n2\n7\nbig\na\nb\n"},
        {"volume", true, true, 1000, {10, 10, 10}, {0.5f, 1e-05f, 3.14159265f},
         "float\n2\n1000 10 10 10 0.5 1e-05 3.14159\nbig\na\nb\n"},
        // The volume flag alone decides: no product test on writing.
        {"volume grid not matching", true, true, 9, {2, 2, 2}, {0, 0, 0},
         "float\n2\n9 2 2 2 0 0 0\nbig\na\nb\n"},
        {"large unsigned numbers", true, true, 18446744073709551615ULL, {4294967295u, 1, 1},
         {1234567.0f, 0.015625f, 1.0f},
         "float\n2\n18446744073709551615 4294967295 1 1 1.23457e+06 0.015625 1\nbig\na\nb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QSTable table;
        table.setLocator(dir.file("t"));
        if (c.configure) {
            table.setType("f");
            table.setEndiannes("b");
            table.addCol("a");
            table.addCol("b");
            table.setNumberOfRows(c.rows);
            table.setIsVolume(c.volume);
            table.setCellNumber(c.cells[0], c.cells[1], c.cells[2]);
            table.setCellSize(c.sizes[0], c.sizes[1], c.sizes[2]);
        }
        EXPECT_TRUE(table.writeHeader());
        EXPECT_EQ(readFile(dir.file("t.bin.head")), c.header);
        // Writing a header must create neither a data file nor a leftover helper file.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin.head"});
    }
}

// Uses separate objects for writing and reading, so whatever the second one reports must have come
// from the file.
TEST(QSTable, WrittenVolumeHeaderReadsBackTheSame)
{
    ScratchDir dir;
    QSTable written;
    written.setLocator(dir.file("v"));
    written.setType("float");
    written.setEndiannes("little");
    for (const char* name : {"rho", "T", "vx"})
        written.addCol(name);
    // Has to equal the grid product set below, 2 x 3 x 4 = 24. Writing does not test this, but
    // readHeader would refuse the file otherwise.
    written.setNumberOfRows(24);
    written.setIsVolume(true);
    written.setCellNumber(2, 3, 4);
    written.setCellSize(0.25f, 2.5f, 1e-05f);
    ASSERT_TRUE(written.writeHeader());

    QSTable read;
    read.setLocator(dir.file("v.bin"));
    ASSERT_TRUE(read.readHeader());
    EXPECT_EQ(read.getType(), "float");
    EXPECT_EQ(read.getEndiannes(), "little");
    EXPECT_EQ(namesOf(read), (std::vector<std::string>{"rho", "T", "vx"}));
    EXPECT_EQ(read.getNumberOfRows(), 24u);
    EXPECT_TRUE(read.getIsVolume());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.getCellNumber()[i], written.getCellNumber()[i]);
        EXPECT_FLOAT_EQ(read.getCellSize()[i], written.getCellSize()[i]);
    }
}

TEST(QSTable, WriteHeaderTruncatesAndFailsCleanly)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("t.bin"));
    // Deliberately longer than the header about to be written, so any old text left past the new
    // end would show in the comparison.
    writeFile(dir.file("t.bin.head"), "float\n3\n1000000\nlittle\nlong\nnames\nhere\n");
    ASSERT_TRUE(table.writeHeader());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), "unknown\n0\n0\nunknown\n");

    // The parent directory does not exist. The write must return false without a message and must
    // not create the directory.
    table.setLocator(dir.file("missing/t.bin"));
    bool written = true;
    EXPECT_EQ(stderrOf([&] { written = table.writeHeader(); }), "");
    EXPECT_FALSE(written);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin.head"});
}

// Without arrays, createTable makes a data file of zeros sized from the columns and rows: 3 x 10 x
// 4 bytes = 120. Success also marks the table as existing, which is what makes the second call
// fail.
TEST(QSTable, CreateTableMakesAZeroFileOnce)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("t"));
    table.addCol("a");
    table.addCol("b");
    table.addCol("c");
    table.setNumberOfRows(10);
    bool created = false;
    EXPECT_EQ(stderrOf([&] { created = table.createTable(); }), "");
    EXPECT_TRUE(created);
    EXPECT_TRUE(table.tableExist());
    EXPECT_EQ(readFile(dir.file("t.bin")), std::string(120, '\0'));
    // No header is written.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});

    // This message comes from the object's own opened state. A file on disk that the object has
    // not opened gives a different text, checked in the next test.
    EXPECT_EQ(stderrOf([&] { created = table.createTable(); }),
              "Table " + dir.file("t.bin") + " already exist\n");
    EXPECT_FALSE(created);
}

// Both overloads must refuse when the path is taken, even though this object never opened the
// file. The refusal must not mark the table as existing, and the four bytes already there must
// remain.
TEST(QSTable, CreateTableNeverOverwritesAnExistingDataFile)
{
    ScratchDir dir;
    const std::string locator = dir.file("t.bin");
    writeFile(locator, "keep");
    const std::string message = "Cannot create table. File " + locator + " already exist\n";
    QSTable table;
    table.setLocator(locator);
    table.addCol("a");
    table.setNumberOfRows(3);
    float column[3] = {1, 2, 3};
    float* data[1] = {column};
    bool created = true;
    EXPECT_EQ(stderrOf([&] { created = table.createTable(); }), message);
    EXPECT_FALSE(created);
    EXPECT_EQ(stderrOf([&] { created = table.createTable(data); }), message);
    EXPECT_FALSE(created);
    EXPECT_FALSE(table.tableExist());
    EXPECT_EQ(readFile(locator), "keep");
}

// If either factor is 0 the data size is 0 bytes. That still counts as success: the file is
// created with no content and the table is marked as existing.
TEST(QSTable, CreateTableOfNoValuesGivesAnEmptyFile)
{
    const struct {
        uint64_t rows;
        int columns;
    } cases[] = {{0, 3}, {5, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.columns) + " columns");
        ScratchDir dir;
        QSTable table;
        table.setLocator(dir.file("t"));
        for (int i = 0; i < c.columns; ++i)
            table.addCol("c" + std::to_string(i));
        table.setNumberOfRows(c.rows);
        EXPECT_TRUE(table.createTable());
        EXPECT_TRUE(table.tableExist());
        EXPECT_TRUE(fileExists(dir.file("t.bin")));
        EXPECT_EQ(readFile(dir.file("t.bin")), "");
    }
}

TEST(QSTable, CreateTableOfSeveralGigabytesIsSparse)
{
    // 2 columns of 600 million rows: 4.8 GB, past every 32-bit byte offset.
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("big"));
    table.addCol("a");
    table.addCol("b");
    table.setNumberOfRows(600000000);
    ASSERT_TRUE(table.createTable());
    struct stat info;
    ASSERT_EQ(stat(dir.file("big.bin").c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), 4800000000ULL);
    // st_blocks counts 512-byte units, so this bounds the space really allocated to under a
    // million bytes. Writing the zeros out would need about 4.8 GB. The scratch file system has to
    // support sparse files for this to hold.
    EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, 1000000u);
    const int fd = open(dir.file("big.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Filled with ones so that the zeros checked below can only have come from the read of the
    // file's last four bytes.
    char tail[4] = {1, 1, 1, 1};
    EXPECT_EQ(pread(fd, tail, 4, 4800000000LL - 4), 4);
    close(fd);
    EXPECT_EQ(std::string(tail, 4), std::string(4, '\0'));
}

TEST(QSTable, CreateTableInAMissingDirectoryFailsSilently)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("missing/t"));
    table.addCol("a");
    table.setNumberOfRows(2);
    bool created = true;
    EXPECT_EQ(stderrOf([&] { created = table.createTable(); }), "");
    EXPECT_FALSE(created);
    EXPECT_FALSE(table.tableExist());
    EXPECT_TRUE(dir.entries().empty());
}

// Values are laid out column by column, not row by row: all three of a, then all three of b. The
// pointer array needs one entry per column, each pointing to at least as many floats as there are
// rows.
TEST(QSTable, CreateTableFromArraysWritesColumnAfterColumn)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("t"));
    table.addCol("a");
    table.addCol("b");
    table.setNumberOfRows(3);
    float a[3] = {1.5f, -2.0f, 3.25f};
    float b[3] = {100.0f, 0.0f, -0.5f};
    float* data[2] = {a, b};
    EXPECT_TRUE(table.createTable(data));
    EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes({1.5f, -2.0f, 3.25f, 100.0f, 0.0f, -0.5f}));
    // Unlike the overload without arrays, this one leaves the table unopened after it succeeds.
    EXPECT_FALSE(table.tableExist());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});
}

TEST(QSTable, WriteTableWithDataWritesHeaderAndColumns)
{
    ScratchDir dir;
    float a[5] = {0, 1, 2, 3, 4};
    float b[5] = {10, 11, 12, 13, 14};
    float* data[2] = {a, b};
    QSTable table;
    table.setLocator(dir.file("t"));
    table.setType("float");
    table.setEndiannes("little");
    table.addCol("a");
    table.addCol("b");
    table.setNumberOfRows(5);
    bool written = false;
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(data); }), "");
    EXPECT_TRUE(written);
    EXPECT_FALSE(table.tableExist());
    const std::string bytes = readFile(dir.file("t.bin"));
    ASSERT_EQ(bytes.size(), 40u);
    // Each column takes 5 x 4 = 20 bytes, so b starts at offset 20.
    EXPECT_EQ(bytes.substr(0, 20), floatBytes({0, 1, 2, 3, 4}));
    EXPECT_EQ(bytes.substr(20), floatBytes({10, 11, 12, 13, 14}));
    const std::string header = "float\n2\n5\nlittle\na\nb\n";
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);

    // A second table on the same path is refused and leaves both files alone.
    float c[5] = {9, 9, 9, 9, 9};
    float* other[2] = {c, c};
    // Differs from the first table in names, byte order and values, so a change to either file
    // would be visible. It is a new object and so has to discover the existing data file on disk.
    QSTable again;
    again.setLocator(dir.file("t"));
    again.setType("float");
    again.setEndiannes("big");
    again.addCol("c");
    again.addCol("d");
    again.setNumberOfRows(5);
    EXPECT_EQ(stderrOf([&] { written = again.writeTable(other); }),
              "Cannot create table. File " + dir.file("t.bin") + " already exist\nNo Table  was "
              "written: " + dir.file("t.bin") + ".head\n");
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(dir.file("t.bin")), bytes);
    EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
}

// Once the constructor has opened a table, both forms of writeTable stop at the object's state.
// The check covers the header as well as the data, since either could have been rewritten.
TEST(QSTable, WriteTableRefusesAnOpenedTable)
{
    ScratchDir dir;
    const std::string data = writeSmallTable(dir, "t");
    QSTable table(data, "", "");
    ASSERT_TRUE(table.tableExist());
    const std::string message = "Table " + data + " already exist\n";
    float column[5] = {};
    float* columns[2] = {column, column};
    bool written = true;
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(); }), message);
    EXPECT_FALSE(written);
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(columns); }), message);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(data + ".head"), "float\n2\n5\nbig\na\nb\n");
    EXPECT_EQ(readFile(data), std::string(40, '\x11'));
}

// With rows but no arrays, writeTable describes data without creating it: the header says 4 rows
// and the directory holds nothing else.
TEST(QSTable, WriteTableWithoutDataWritesOnlyTheHeader)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("t"));
    table.setType("float");
    table.setEndiannes("little");
    table.addCol("x");
    table.setNumberOfRows(4);
    EXPECT_TRUE(table.writeTable());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n1\n4\nlittle\nx\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin.head"});

    // Whatever data file lies beside it is left as it is.
    writeFile(dir.file("u.bin"), "data");
    table.setLocator(dir.file("u.bin"));
    EXPECT_TRUE(table.writeTable());
    EXPECT_EQ(readFile(dir.file("u.bin.head")), "float\n1\n4\nlittle\nx\n");
    EXPECT_EQ(readFile(dir.file("u.bin")), "data");
}

TEST(QSTable, WriteTableFailuresLeaveNothingBehind)
{
    ScratchDir dir;
    float column[2] = {1, 2};
    float* data[1] = {column};
    QSTable table;
    table.addCol("x");
    table.setNumberOfRows(2);

    const std::string missing = dir.file("missing/t.bin");
    table.setLocator(missing);
    const std::string headerMessage = "No Table header was written: " + missing + ".head\n";
    bool written = true;
    // Both forms report the header path when the directory is missing, and the empty listing
    // afterwards shows that no directory or partial file was made.
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(); }), headerMessage);
    EXPECT_FALSE(written);
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(data); }), headerMessage);
    EXPECT_FALSE(written);
    EXPECT_TRUE(dir.entries().empty());

    // A link stays a link: the table goes where it leads, even where
    // nothing is yet.
    const std::string link = dir.file("t.bin");
    // The link dangles, so no data file exists behind it and creation is not refused. The data
    // must land in "nowhere", while the header is named after the link, "t.bin.head".
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), link.c_str()), 0);
    table.setLocator(link);
    EXPECT_EQ(stderrOf([&] { written = table.writeTable(data); }), "");
    EXPECT_TRUE(written);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"nowhere", "t.bin", "t.bin.head"}));
    EXPECT_EQ(readFile(dir.file("nowhere")), floatBytes({1, 2}));
    char target[256] = {};
    // readlink does not add a terminating zero. The zeroed buffer and the size reduced by one
    // guarantee that the string built below ends properly.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dir.file("nowhere"));
}

// With 0 rows the expected data file is empty, and writeTable creates it even though no arrays are
// given; with 4 rows it did not. Without that file the constructor would find a header but no data
// and the table could not be reopened.
TEST(QSTable, HeaderOnlyTableWithoutRowsOpensAgain)
{
    ScratchDir dir;
    QSTable empty;
    empty.setLocator(dir.file("empty.bin"));
    empty.setType("float");
    empty.setEndiannes("little");
    empty.addCol("X");
    ASSERT_TRUE(empty.writeTable());
    EXPECT_TRUE(fileExists(dir.file("empty.bin")));
    QSTable reopened(dir.file("empty.bin"), "", "");
    EXPECT_TRUE(reopened.tableExist());
    EXPECT_EQ(reopened.getNumberOfRows(), 0u);
}

TEST(QSTable, RewrittenHeaderReplacesTheOldOneWhole)
{
    ScratchDir dir;
    writeFile(dir.file("t.bin.head"), "float\n1\n3\nlittle\nA\n");
    // Under the common umask 022 a newly created file would get 0644, so 0640 reveals whether the
    // rewrite kept the permissions of the old header.
    chmod(dir.file("t.bin.head").c_str(), 0640);
    // Through a link the file it points to is replaced, and the link stays.
    ASSERT_EQ(symlink(dir.file("t.bin.head").c_str(), dir.file("u.bin.head").c_str()), 0);
    QSTable table;
    table.setLocator(dir.file("u.bin"));
    table.setType("float");
    table.setEndiannes("big");
    table.addCol("B");
    table.setNumberOfRows(3);
    ASSERT_TRUE(table.writeHeader());
    EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n1\n3\nbig\nB\n");
    struct stat info;
    // lstat examines the link itself, where stat below follows it to the real header. Together
    // they show that the link was not replaced by a regular file and that the target kept its
    // mode.
    ASSERT_EQ(lstat(dir.file("u.bin.head").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(dir.file("t.bin.head").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Exactly the two original entries may remain, so a rewrite that goes through a temporary file
    // has to remove or rename it.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"t.bin.head", "u.bin.head"}));
}
