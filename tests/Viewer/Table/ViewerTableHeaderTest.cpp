/*
 * Checks how readViewerTableHeader reads the text header that lies beside a table file, and which
 * headers it refuses. readHeaderText writes a header to a scratch directory and returns the
 * verdict, the options and the messages, and naming puts the real path into the expected text. The
 * lines are, in order, the data type, the column count, the row count with an optional volume
 * shape, the byte order and the column names. The last test calls guessVolumeSides directly, the
 * step that replaces cell counts which do not fit the rows.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Table/ViewerTableHeader.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// The options keep inputFile, which naming needs to rebuild the path in a message.
struct HeaderOutcome {
    bool accepted = false;
    QuarnoServerOptions options;
    std::string errors;
};

// The expected messages name the header file as HEAD.
std::string naming(std::string text, const HeaderOutcome& outcome)
{
    // The scratch path is not known when the case tables are written, so they hold a placeholder.
    // Only its first occurrence is replaced, and a text without it comes back unchanged.
    const std::string::size_type at = text.find("HEAD");
    if (at != std::string::npos)
        text.replace(at, 4, outcome.options.inputFile + ".head");
    return text;
}

// Writes only the header, at the data file's name plus ".head". The data file itself does not
// exist, so the verdict rests on the header alone.
HeaderOutcome readHeaderText(const std::string& text, const std::string& volume = "none")
{
    ScratchDir dir;
    HeaderOutcome outcome;
    outcome.options.inputFile = dir.file("t.bin");
    outcome.options.volume = volume;
    writeFile(outcome.options.inputFile + ".head", text);
    std::ostringstream errors;
    outcome.accepted = quarno::readViewerTableHeader(outcome.options, errors);
    outcome.errors = errors.str();
    return outcome;
}

const std::vector<std::string> kXyz = {"x", "y", "z"};

// The rows also fix the order of the checks. A refused type or row count stops the reading before
// any name, so names stays empty there. Too few names, or fewer than three columns, is found only
// after the names have been read, so those rows list them. A row count of 3000000000 is refused
// like a word, because it does not fit a 32-bit int, whereas a column count that is a word reads
// as 0 and ends in the warning about the 3D table.
TEST(ViewerTableHeader, Tables)
{
    struct Case {
        const char* name;
        std::string header;
        bool accepted;
        std::string errors;
        int nCols;
        int nRows;
        std::vector<std::string> names;
        std::string dataType;
    };
    const std::string noTable = "Warning: No 3D table is given. Images cannot be created\n";
    const std::vector<Case> cases = {
        {"plain float table", "float\n3\n4\nlittle\nx\ny\nz\n", true, "", 3, 4, kXyz, "float"},
        {"any type word but double reads as float", "int\n3\n4\nlittle\nx\ny\nz\n", true, "", 3,
         4, kXyz, "int"},
        {"f", "f\n3\n4\nl\nx\ny\nz\n", true, "", 3, 4, kXyz, "f"},
        {"double is refused", "double\n3\n4\nlittle\nx\ny\nz\n", false,
         "QuarnoViewer accepts only float. Use QuarnoImporter to convert in float data format.\n",
         0, 0, {}, "double"},
        {"d is refused", "d\n3\n4\nlittle\nx\ny\nz\n", false,
         "QuarnoViewer accepts only float. Use QuarnoImporter to convert in float data format.\n",
         0, 0, {}, "d"},
        {"CR LF lines", "float\r\n3\r\n4\r\nlittle\r\nx\r\ny\r\nz\r\n", true, "", 3, 4, kXyz,
         "float"},
        {"names keep their blanks", "float\n3\n4\nlittle\nright ascension\n dec\nz z\n", true, "",
         3, 4, {"right ascension", " dec", "z z"}, "float"},
        {"two columns are no 3D table", "float\n2\n4\nlittle\nA\nB\n", false, noTable, 2, 4,
         {"A", "B"}, "float"},
        {"a name missing after the last line end", "float\n5\n4\nlittle\na\nb\nc\nd\n", false,
         "Invalid table header HEAD: it counts 5 columns but names 4\n", 5, 4,
         {"a", "b", "c", "d"}, "float"},
        {"three columns counted, two named", "float\n3\n4\nlittle\nX\nY\n", false,
         "Invalid table header HEAD: it counts 3 columns but names 2\n", 3, 4, {"X", "Y"},
         "float"},
        {"an empty line is a name", "float\n3\n4\nlittle\nX\n\nZ\n", true, "", 3, 4,
         {"X", "", "Z"}, "float"},
        {"a row count that is no number", "float\n3\nfour\nlittle\nx\ny\nz\n", false,
         "Invalid table header HEAD: the row count on its third line is not a number\n", 3, 0,
         {}, "float"},
        {"a row count beyond an int", "float\n3\n3000000000\nlittle\nx\ny\nz\n", false,
         "Invalid table header HEAD: the row count on its third line is not a number\n", 3, 0,
         {}, "float"},
        {"a negative row count", "float\n3\n-4\nlittle\nx\ny\nz\n", false,
         "Invalid table header HEAD: the row count -4 is negative\n", 3, -4, {}, "float"},
        {"no rows", "float\n3\n0\nlittle\nx\ny\nz\n", false,
         "Invalid table header HEAD: the row count 0 leaves nothing to draw\n", 3, 0, {},
         "float"},
        {"extra names are not read", "float\n3\n4\nlittle\na\nb\nc\nd\ne\n", true, "", 3, 4,
         {"a", "b", "c"}, "float"},
        {"last name without a line end", "float\n3\n4\nlittle\nx\ny\nz", true, "", 3, 4, kXyz,
         "float"},
        {"a count that is no number reads as 0", "float\nmany\n4\nlittle\nx\ny\nz\n", false,
         noTable, 0, 4, {}, "float"},
        {"rest of the count line is skipped", "float\n3 columns\n4\nlittle\nx\ny\nz\n", true, "",
         3, 4, kXyz, "float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderOutcome outcome = readHeaderText(c.header);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.errors, naming(c.errors, outcome));
        EXPECT_EQ(outcome.options.dataType, c.dataType);
        // Rows refused before a name was read have an empty list, and their counts are not
        // compared.
        if (c.accepted || !c.names.empty()) {
            EXPECT_EQ(outcome.options.nCols, c.nCols);
            EXPECT_EQ(outcome.options.nRows, c.nRows);
            EXPECT_EQ(outcome.options.columnNames, c.names);
        }
    }
}

// A header that cannot be opened gives false and no text, unlike a header with wrong content. A
// caller that wants a message here has to write its own.
TEST(ViewerTableHeader, MissingHeaderFailsSilently)
{
    QuarnoServerOptions options;
    options.inputFile = "/nonexistent/t.bin";
    std::ostringstream errors;
    EXPECT_FALSE(quarno::readViewerTableHeader(options, errors));
    EXPECT_EQ(errors.str(), "");
}

// The name rules work on pieces of 72 characters: a long name stays whole,
// and each piece loses its first carriage return with the character after it.
TEST(ViewerTableHeader, LongNamesAndCarriageReturns)
{
    // 100 characters make pieces of 72 and 28, which must be joined again without loss.
    const std::string hundred(100, 'n');
    // The carriage return goes together with the c after it, which leaves "abd".
    const std::string crMidLine = "ab\rcd";
    // The first piece is 70 a's, the carriage return and b, exactly 72 characters, and loses its
    // last two. The second piece is ten c's, a carriage return, d and e, and loses the return and
    // d. A rule applied once to the whole line would keep the second return.
    std::string crInBothPieces = std::string(70, 'a') + "\rb" + std::string(10, 'c') + "\rde";
    const HeaderOutcome outcome = readHeaderText("float\n3\n4\nlittle\n" + hundred + "\n" +
                                                 crMidLine + "\n" + crInBothPieces + "\n");
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.options.columnNames,
              (std::vector<std::string>{hundred, "abd", std::string(70, 'a') +
                                                            std::string(10, 'c') + "e"}));
}

// The short words are stored in their long form. Only big asks for a swap; an unknown word is
// stored as it stands and asks for none.
TEST(ViewerTableHeader, ByteOrder)
{
    struct Case {
        const char* word;
        std::string stored;
        bool swap;
    };
    const std::vector<Case> cases = {
        {"b", "big", true},          {"big", "big", true},
        {"l", "little", false},      {"little", "little", false},
        {"network", "network", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const HeaderOutcome outcome =
            readHeaderText(std::string("float\n3\n4\n") + c.word + "\nx\ny\nz\n");
        ASSERT_TRUE(outcome.accepted);
        EXPECT_EQ(outcome.options.fileEndianity, c.stored);
        EXPECT_EQ(outcome.options.needSwap, c.swap);
        EXPECT_EQ(outcome.options.columnNames, kXyz);
    }
}

// More than 72 characters after the byte-order word: the rest begins the
// first name.
TEST(ViewerTableHeader, LongByteOrderLineSpillsIntoFirstName)
{
    // The tail has 76 characters, a blank and 75 t's. 72 of them are skipped, and the remaining
    // "tttt" becomes the first name. Since three columns are counted, x and y fill the other two
    // places and z is not read.
    const std::string tail = " " + std::string(75, 't');
    const HeaderOutcome outcome = readHeaderText("float\n3\n4\nlittle" + tail + "\nx\ny\nz\n");
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.options.columnNames,
              (std::vector<std::string>{tail.substr(72), "x", "y"}));
}

// The row line holds the row count, three cell counts and three cell sizes. If the cell counts do
// not multiply to the rows, a cube is tried: 10 x 10 x 11 is 1100, not 1000, so the sides become
// 10, 10, 10. 1001 is no cube, so the sides become 0 and a volume is refused, while a plain table
// with unfitting counts is still accepted.
TEST(ViewerTableHeader, VolumeShape)
{
    struct Case {
        const char* name;
        std::string rowLine;
        const char* volume;
        bool accepted;
        std::array<double, 3> cells;
        std::array<double, 3> sizes;
    };
    const std::string mismatch =
        "Invalid header file for volume: nRows and cells don't match\nOperation aborted\n";
    const std::string negative =
        "Invalid table header HEAD: the cell counts -2 -2 2 of the volume are not all positive\n";
    // Reading stops at the first word that is no number, so "8 2 two 2 1 1 1" leaves the later
    // counts and all sizes at 0, and the guess then supplies 2, 2, 2. The counts -2, -2, 2 do
    // multiply to 8, so no guess is made and a separate check on the sign has to refuse them. With
    // -2, 2, 2 the product is -8, and the guess mends it.
    const std::vector<Case> cases = {
        {"counts that match", "1000 10 10 10 0.5 1 2", "yes", true, {10, 10, 10}, {0.5, 1, 2}},
        {"cube guess mends 10 10 11", "1000 10 10 11 1 1 1", "yes", true, {10, 10, 10},
         {1, 1, 1}},
        {"no cube: 1001 rows", "1001 10 10 10 1 1 1", "yes", false, {0, 0, 0}, {1, 1, 1}},
        {"64 rows with 4 4 5", "64 4 4 5 1 1 1", "yes", true, {4, 4, 4}, {1, 1, 1}},
        {"counts of a table that is not shown as a volume", "100 4 5 6 1 1 1", "none", true,
         {0, 0, 0}, {1, 1, 1}},
        {"a row count alone is no volume shape", "1000", "yes", false, {0, 0, 0}, {0, 0, 0}},
        {"a blank after the row count asks for the guess", "1000 ", "yes", true, {10, 10, 10},
         {0, 0, 0}},
        {"a number that cannot be read leaves its element", "8 2 two 2 1 1 1", "yes", true,
         {2, 2, 2}, {0, 0, 0}},
        {"negative cell counts that multiply to the rows", "8 -2 -2 2 1 1 1", "yes", false,
         {-2, -2, 2}, {1, 1, 1}},
        {"negative cell counts of a table not shown as a volume", "8 -2 -2 2 1 1 1", "none", true,
         {-2, -2, 2}, {1, 1, 1}},
        {"a negative cell count mended by the guess", "8 -2 2 2 1 1 1", "yes", true, {2, 2, 2},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderOutcome outcome =
            readHeaderText("float\n3\n" + c.rowLine + "\nlittle\nx\ny\nz\n", c.volume);
        EXPECT_EQ(outcome.accepted, c.accepted);
        // The expected cells tell which message is due: a refused row with a negative count fails
        // the sign check, any other refused row fails the match with the rows.
        const bool negativeCounts = c.cells[0] < 0 || c.cells[1] < 0 || c.cells[2] < 0;
        EXPECT_EQ(outcome.errors,
                  c.accepted ? "" : naming(negativeCounts ? negative : mismatch, outcome));
        EXPECT_EQ(outcome.options.compSize, c.cells);
        // The sizes stay as they were read, even when the cell counts were replaced.
        EXPECT_EQ(outcome.options.cellSize, c.sizes);
    }
}

// The minimum of three columns holds for tables of points only. One field is enough for a volume,
// here with 2 x 2 x 2 cells for 8 rows.
TEST(ViewerTableHeader, VolumeMayHaveFewerThanThreeColumns)
{
    const HeaderOutcome outcome = readHeaderText("float\n1\n8 2 2 2 1 1 1\nlittle\nrho\n", "yes");
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.options.columnNames, std::vector<std::string>{"rho"});
}

// The guess looks at the row count alone and overwrites whatever was there: 64 rows turn 2, 2, 2
// into 4, 4, 4. 100 lies between 4 cubed and 5 cubed, so all sides become 0. Row counts of 0 and
// -8 give 0 as well, although -2 cubed is -8.
TEST(ViewerTableHeader, VolumeSideGuess)
{
    struct Case {
        int rows;
        std::array<double, 3> before;
        std::array<double, 3> after;
    };
    const std::vector<Case> cases = {
        {27, {3, 3, 3}, {3, 3, 3}},     {64, {2, 2, 2}, {4, 4, 4}},
        {1000, {10, 10, 9}, {10, 10, 10}}, {100, {4, 5, 6}, {0, 0, 0}},
        {0, {1, 1, 1}, {0, 0, 0}},      {-8, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        QuarnoServerOptions options;
        options.nRows = c.rows;
        options.compSize = c.before;
        quarno::guessVolumeSides(options);
        EXPECT_EQ(options.compSize, c.after);
    }
}

} // namespace
