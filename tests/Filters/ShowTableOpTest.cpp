/*
 * Checks the text dump of a table and the formatting code it rests on against the C++ standard
 * library. The first two tests compare number formatting with snprintf and read back what a
 * buffered writer put on disk. The others write a small table or volume into a scratch directory,
 * run the operation through runShow, and compare the result flag, both streams, the listed outputs
 * and the file text. Expected dumps come from streamText, which uses std::ostringstream, so the
 * operation is held to iostream output byte for byte. The last test starts the built program, to
 * cover command line parsing, exit status and the history file.
 */
#include "QSShowTableOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "TextFormat.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// Called with the table path, the options and, where a test needs it, a cap in bytes on buffer
// allocation.
const RunOnTable<QSShowTableOp> runShow;

// The dump as a standard stream writes it: every item left-adjusted in a
// field of width characters and followed by a blank, values with precision
// significant digits in the default notation.
std::string streamText(const Names& names, const Columns& columns, uint64_t first, uint64_t count,
                       int width = 10, int precision = 8)
{
    // Left adjustment stays set on the stream, whereas setw lasts for one item and is therefore
    // repeated below. With no columns, the header and each row shrink to a bare newline.
    std::ostringstream out;
    out << std::left;
    for (const std::string& name : names)
        out << std::setw(width) << name << ' ';
    out << '\n';
    for (uint64_t r = first; r < first + count; ++r) {
        for (const std::vector<float>& column : columns)
            out << std::setw(width) << std::setprecision(precision) << column[r] << ' ';
        out << '\n';
    }
    return out.str();
}

// The reference for formatGeneralText. %g drops trailing zeros, so even precision 5000 gives a
// text far shorter than the buffer.
std::string printfText(double value, int precision)
{
    std::vector<char> text(20000);
    std::snprintf(text.data(), text.size(), "%.*g", precision, value);
    return text.data();
}

// formatGeneralText returns the number of characters it wrote, and that length bounds the string,
// so no terminating zero is needed. The call is an argument of the constructor and has therefore
// filled the buffer before the constructor reads it.
std::string formatted(double value, int precision)
{
    char text[kMaxGeneralChars];
    return std::string(text, formatGeneralText(value, precision, text));
}

// Copying the bytes reaches any bit pattern, including NaNs, infinities and denormals, without the
// undefined behaviour of a pointer cast.
double doubleFromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const Names kNames = {"X", "Y", "Z"};

// 10 rows of varied magnitudes.
Columns tenRows()
{
    // X counts 0 to 9, Y runs from about 1.23e-4 to 1.23e5, and Z from -1/3 to -1/12. At low
    // precision Y therefore shows both notations: with 3 digits, row 4 prints 1.23 and row 7
    // prints 1.23e+03.
    Columns columns(3, std::vector<float>(10));
    for (int r = 0; r < 10; ++r) {
        columns[0][r] = static_cast<float>(r);
        columns[1][r] = static_cast<float>(std::pow(10.0, r - 4) * 1.2345678901);
        columns[2][r] = -1.0f / static_cast<float>(r + 3);
    }
    return columns;
}

} // namespace

TEST(TextFormat, GeneralNotationMatchesPrintf)
{
    // The fixed seed gives the same bit patterns on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(42);
    // Several values sit where %g changes its notation or its digit count. 0.0001 is still written
    // in fixed notation while 1e-5 is not, and 999999.5 at precision 6 rounds up to seven digits
    // and so becomes 1e+06. Both signs of zero, infinity and NaN are here because their text
    // carries the sign.
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               100,
                               123456789,
                               1e-5,
                               0.0001,
                               999999.5,
                               9.9999995,
                               0.1,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min()};
    // 9 and 17 are the digit counts that identify a float and a double uniquely. The large ones
    // ask for more digits than the values have, where the trailing zeros must be dropped.
    const int precisions[] = {1,  2,  3,  5,  6,   8,   9,   10,   12,  15,
                              17, 18, 20, 30, 100, 799, 800, 1000, 5000};
    for (int precision : precisions) {
        SCOPED_TRACE(precision);
        for (double value : specials)
            EXPECT_EQ(formatted(value, precision), printfText(value, precision)) << value;
        // The generator is not reseeded between precisions, so each precision meets new values.
        for (int i = 0; i < 3000; ++i) {
            // Float values (what the tables hold) and arbitrary doubles.
            const float f = floatFromBits(static_cast<uint32_t>(random()));
            // Comparing texts rather than numbers also works for NaN, which is unequal to itself.
            EXPECT_EQ(formatted(f, precision), printfText(f, precision));
            const double d = doubleFromBits(random());
            EXPECT_EQ(formatted(d, precision), printfText(d, precision));
        }
    }
    // Precision 0 is printf's precision 1.
    EXPECT_EQ(formatted(123.456, 0), printfText(123.456, 0));
}

TEST(TextFormat, BufferedWriterPadsAndWritesEverything)
{
    ScratchDir dir;
    BufferedFileWriter writer;
    ASSERT_TRUE(writer.create(dir.file("out.txt")));
    // The width is a minimum: "ab" gains three blanks to reach 5, while "toolong" is written whole
    // in a field of 3.
    writer.appendPadded("ab", 5);
    writer.append('|');
    writer.appendPadded("toolong", 3);
    writer.append('|');
    // 1234567.25 lies exactly between two texts of 8 digits, and the tie goes to the even digit,
    // giving 1234567.2. Its 9 characters then get 3 blanks to fill the field of 12.
    writer.appendGeneral(1234567.25, 8, 12);
    writer.append('|');
    // The largest 64-bit unsigned value, 20 digits long.
    writer.appendUnsigned(18446744073709551615ull);
    writer.append('|');
    // Larger than the buffer.
    writer.appendRepeated('x', 3000000);
    // Follows the oversized run, so bytes lost or reordered when the buffer is emptied would show
    // in the comparison.
    writer.append(std::string(5000, 'y'));
    writer.appendGeneral(0.5, 3, 0);
    // The file is read back after close, since text may wait in the buffer until then.
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readFile(dir.file("out.txt")), "ab   |toolong|1234567.2   |18446744073709551615|" +
                                                 std::string(3000000, 'x') +
                                                 std::string(5000, 'y') + "0.5");
    // An existing file is not written over.
    BufferedFileWriter again;
    EXPECT_FALSE(again.create(dir.file("out.txt")));
    // A writer whose create failed also reports failure from close, so a caller that looks at the
    // final result alone still learns of it.
    EXPECT_FALSE(again.close());
}

TEST(QSShowTableOp, TheDefaultFormat)
{
    ScratchDir dir;
    // The inner lists are columns, not rows: the first printed row is 1.5 and 1234567.25.
    writeTestTable(dir.file("t.bin"), {"X", "Y"}, {{1.5f, 123456789.0f}, {1234567.25f, 100.0f}});
    const OpRun run = runShow(dir.file("t.bin"), {});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(run.streams.out, "");
    // Without an out option the dump lands beside the table, under the table's name with .bin
    // replaced by _showtable_, the selected column names and .ascii.
    EXPECT_EQ(run.outputs, Names{dir.file("t_showtable_.ascii")});
    // The header pads X to 10 characters and adds the separating blank, which makes 10 blanks
    // after the letter. 1.2345679e+08 has 13 characters, so it overflows its field and pushes the
    // next column to the right instead of being cut.
    EXPECT_EQ(readFile(dir.file("t_showtable_.ascii")), "X          Y          \n"
                                                        "1.5        1234567.2  \n"
                                                        "1.2345679e+08 100        \n");
}

TEST(QSShowTableOp, RowsToPrint)
{
    // rows is the size of the table written, while first and count describe the rows expected in
    // the dump.
    struct Case {
        const char* name;
        ParameterMap parameters;
        uint64_t rows; // table rows
        uint64_t first, count;
    };
    // Both ends of rangerows are inclusive, so "2 4" prints 4 - 2 + 1 = 3 rows. A last row beyond
    // the table is lowered to the last one there is: "5 1000000" on 10 rows prints rows 5 to 9. An
    // empty table succeeds with just the header line as long as no range is given.
    const Case cases[] = {
        {"every row by default", {}, 10, 0, 10},
        {"numrows", {{"numrows", "4"}}, 10, 0, 4},
        {"numrows beyond the table", {{"numrows", "5"}}, 3, 0, 3},
        {"negative numrows", {{"numrows", "-1"}}, 10, 0, 10},
        {"numrows wins over rangerows", {{"numrows", "2"}, {"rangerows", "5 7"}}, 10, 0, 2},
        {"numrows 0 counts as not given", {{"numrows", "0"}, {"rangerows", "5 7"}}, 10, 5, 3},
        {"numrows without value counts as not given", {{"numrows", "unknown"}}, 10, 0, 10},
        {"rangerows", {{"rangerows", "2 4"}}, 10, 2, 3},
        {"one row", {{"rangerows", "9 9"}}, 10, 9, 1},
        {"last row lowered", {{"rangerows", "5 1000000"}}, 10, 5, 5},
        {"a table of no rows", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns = tenRows();
        // The cases have at most 10 rows, so this cuts the columns and never adds zeros.
        for (auto& column : columns)
            column.resize(c.rows);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("o.txt");
        const OpRun run = runShow(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.txt")});
        EXPECT_EQ(readFile(dir.file("o.txt")), streamText(kNames, columns, c.first, c.count));
    }
}

TEST(QSShowTableOp, InvalidRangesWriteNothing)
{
    struct Case {
        const char* range;
        uint64_t rows;
        // Selects between two messages: the plain one for a range that was read but does not fit,
        // and a longer one that also tells why the words could not be read.
        bool wordsRefused; // by the option reader: no whole numbers, or not two
    };
    // "20 30" starts past the last row, and "0 0" fails on an empty table because there is no row
    // 0. "-1 3" consists of two whole numbers, so it gets the plain message, as does "unknown",
    // which stands for an option without a value. The 20-digit number is above the 64-bit range
    // and is therefore refused by the reader.
    const Case cases[] = {
        {"7 3", 10, false},   {"20 30", 10, false}, {"unknown", 10, false},
        {"2", 10, true},      {"-1 3", 10, false},  {"a b", 10, true},
        {"1.5 3", 10, true},  {"0 0", 0, false},    {"99999999999999999999 1", 10, true},
        {"1 2 junk", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        ScratchDir dir;
        Columns columns = tenRows();
        for (auto& column : columns)
            column.resize(c.rows);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        // An earlier file of the output's name must survive a refused run with its contents
        // unchanged.
        writeFile(dir.file("o.txt"), "old");
        const OpRun run =
            runShow(dir.file("t.bin"), {{"rangerows", c.range}, {"out", dir.file("o.txt")}});
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, c.wordsRefused
                                       ? ledRefusal("qsshowtableop: Invalid rangerows parameters", numberListRefusal("rangerows", c.range, "2", true))
                                       : "qsshowtableop: Invalid rangerows parameters\n");
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(dir.file("o.txt")), "old");
        // Comparing the whole directory also catches a stray partial or temporary file. The .head
        // file is the header that belongs to the table.
        EXPECT_EQ(dir.entries(), (Names{"o.txt", "t.bin", "t.bin.head"}));
    }
}

TEST(QSShowTableOp, WidthAndPrecision)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        int width, precision;
    };
    // Zero, negative and valueless settings fall back to width 10 and precision 8 instead of
    // failing the run.
    const Case cases[] = {
        {"defaults", {}, 10, 8},
        {"width 0 and precision -2 give the defaults",
         {{"width", "0"}, {"precision", "-2"}},
         10,
         8},
        {"options without value give the defaults",
         {{"width", "unknown"}, {"precision", "unknown"}},
         10,
         8},
        {"narrow fields hold their items whole", {{"width", "3"}, {"precision", "3"}}, 3, 3},
        {"wide fields, many digits", {{"width", "30"}, {"precision", "17"}}, 30, 17},
        {"one digit", {{"width", "1"}, {"precision", "1"}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = tenRows();
        // Density is longer than the narrow fields tested here, so the header row overflows as
        // well as the numbers.
        writeTestTable(dir.file("t.bin"), {"Density", "Y", "Z"}, columns);
        ParameterMap parameters = c.parameters;
        parameters["out"] = dir.file("o.txt");
        const OpRun run = runShow(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(readFile(dir.file("o.txt")),
                  streamText({"Density", "Y", "Z"}, columns, 0, 10, c.width, c.precision));
    }
    // The whole name and one blank in a field of 3.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"Density"}, {{1}});
    ASSERT_TRUE(runShow(dir.file("t.bin"), {{"width", "3"}, {"out", dir.file("o")}}).result);
    // The value 1 is padded to 3 characters and then gets its blank, hence three blanks after the
    // digit.
    EXPECT_EQ(readFile(dir.file("o")), "Density \n1   \n");
}

TEST(QSShowTableOp, ColumnsAndDefaultNames)
{
    const Columns columns = tenRows();
    // names and printed run in parallel: the header text expected for each output column, and the
    // index in the table where its values come from.
    struct Case {
        const char* name;
        const char* field; // nullptr: no field option
        const char* file;
        Names names;
        std::vector<uint32_t> printed;
    };
    // Unknown names are dropped without failing the run, and listed names keep their order and
    // repetitions, so "Z Q X" gives the file suffix ZX. When every column is printed by default,
    // no names enter the file name. If nothing resolves, the run still succeeds and writes a bare
    // newline for the header and for each of the 3 rows.
    const Case cases[] = {
        {"every column", nullptr, "t_showtable_.ascii", kNames, {0, 1, 2}},
        {"field without value", "unknown", "t_showtable_.ascii", kNames, {0, 1, 2}},
        {"empty field", "", "t_showtable_.ascii", kNames, {0, 1, 2}},
        {"listed columns in listed order", "Z Q X", "t_showtable_ZX.ascii", {"Z", "X"}, {2, 0}},
        {"a column listed twice", "Y Y", "t_showtable_YY.ascii", {"Y", "Y"}, {1, 1}},
        {"no column", "Q", "t_showtable_.ascii", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        ParameterMap parameters = {{"numrows", "3"}};
        // A null pointer leaves the option out entirely, which keeps that case distinct from an
        // option given as an empty string.
        if (c.field)
            parameters["field"] = c.field;
        const OpRun run = runShow(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.outputs, Names{dir.file(c.file)});
        Columns printed;
        for (uint32_t col : c.printed)
            printed.push_back(columns[col]);
        EXPECT_EQ(readFile(dir.file(c.file)), streamText(c.names, printed, 0, 3));
    }
}

TEST(QSShowTableOp, ChunksPrintExactlyTheRange)
{
    // memsizelimit 0.00004: a budget of 100 values, twice that shared by the
    // printed columns; 70000 rows cross the working chunk.
    struct Case {
        uint64_t rows;
        const char* range;
        const char* memsizelimit;
    };
    // With two printed columns, a budget of 100 values gives 200 / 2 = 100 rows per chunk. "3
    // 1001" is 999 rows, so the last chunk holds 99, and "0 1036" ends with a chunk of 37. A range
    // that starts off a chunk boundary and ends in a short chunk shows up rows lost or repeated at
    // the joins.
    const Case cases[] = {
        {1037, "3 1001", "0.00004"}, {1037, "0 1036", "0.00004"}, {1037, "100 100", "0.00004"},
        {1037, "3 1001", "0.0001"},  {70000, "1 69998", ""},
    };
    // The expected text is built from these same values, so the test does not depend on which
    // numbers the distribution yields.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range) + ", memsizelimit " + c.memsizelimit);
        ScratchDir dir;
        Columns columns(3, std::vector<float>(c.rows));
        for (auto& column : columns)
            for (float& v : column)
                v = value(random);
        writeTestTable(dir.file("t.bin"), kNames, columns);
        ParameterMap parameters = {
            {"rangerows", c.range}, {"field", "Z X"}, {"out", dir.file("o")}};
        // An empty string means the option is not passed, so the default memory limit applies.
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runShow(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result) << run.streams.err;
        // Reads the two bounds back from the option text, so the expected range cannot drift from
        // the one passed in.
        std::istringstream range(c.range);
        uint64_t first = 0, last = 0;
        range >> first >> last;
        EXPECT_EQ(readFile(dir.file("o")),
                  streamText({"Z", "X"}, {columns[2], columns[0]}, first, last - first + 1));
    }
}

TEST(QSShowTableOp, VolumesPrintOneLinePerCell)
{
    ScratchDir dir;
    const std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7};
    // Two cells along each of three axes make 8 values, printed in storage order with no columns
    // for the cell position.
    writeTestVolume(dir.file("v.bin"), {"rho"}, {values}, {2, 2, 2}, {1, 1, 1});
    const OpRun run = runShow(dir.file("v.bin"), {});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("v_showtable_.ascii")), streamText({"rho"}, {values}, 0, 8));
}

TEST(QSShowTableOp, FailuresLeaveNothingBehind)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, tenRows());
    const std::string data = readFile(dir.file("t.bin"));
    writeFile(dir.file("o.txt"), "old");

    // Buffers refused down to 100 rows (10 rows are tried, then 100).
    const OpRun refused = runShow(dir.file("t.bin"), {{"out", dir.file("o.txt")}}, 39);
    // Ten floats need 40 bytes, one more than the cap of 39 allows, so no attempt can succeed.
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "Failed Array allocation. Showtable Operation terminated\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(readFile(dir.file("o.txt")), "old");
    // 10 rows of 4 bytes fit a cap of 40.
    EXPECT_TRUE(runShow(dir.file("t.bin"), {{"out", dir.file("p.txt")}}, 40).result);

    // The directory "no" does not exist, so the file cannot be created in it.
    const OpRun uncreatable = runShow(dir.file("t.bin"), {{"out", dir.file("no/o.txt")}});
    EXPECT_FALSE(uncreatable.result);
    EXPECT_EQ(uncreatable.streams.err,
              "qsshowtableop: Cannot create output file " + dir.file("no/o.txt") + "\n");
    EXPECT_TRUE(uncreatable.outputs.empty());

    // The second spelling differs as text but names the same file, so comparing path strings alone
    // would miss it and the table would be overwritten.
    for (const std::string out : {"t.bin", "./t.bin"}) {
        SCOPED_TRACE(out);
        const OpRun input = runShow(dir.file("t.bin"), {{"out", dir.path() + "/" + out}});
        EXPECT_FALSE(input.result);
        EXPECT_EQ(input.streams.err, "qsshowtableop: The output " + dir.path() + "/" + out +
                                         " is the input table " + dir.file("t.bin") +
                                         ". Operation aborted.\n");
        EXPECT_TRUE(input.outputs.empty());
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }

    // The data file ends early: the text file is removed again.
    writeFile(dir.file("t.bin"), data.substr(0, 50));
    // Ten rows of three floats take 120 bytes, while the data now ends after 50 and the header
    // still announces 10 rows. The failure thus comes while reading, not from the checks made
    // beforehand.
    const OpRun unreadable = runShow(dir.file("t.bin"), {{"out", dir.file("q.txt")}});
    EXPECT_FALSE(unreadable.result);
    EXPECT_NE(unreadable.streams.err.find("Cannot read binary file"), std::string::npos);
    EXPECT_TRUE(unreadable.outputs.empty());
    // p.txt stems from the run with the cap of 40, and q.txt is absent because its run failed.
    EXPECT_EQ(dir.entries(), (Names{"o.txt", "p.txt", "t.bin", "t.bin.head"}));
}

TEST(QSShowTableOp, HelpText)
{
    // Help needs no table, so the operation is built directly instead of through runShow.
    const Streams streams = captureStreams([] {
        QSShowTableOp op;
        op.printHelp();
    });
    // The whole text is compared exactly, doubled blanks and blanks before newlines included, so
    // any rewording of the help has to be repeated here.
    EXPECT_EQ(streams.out,
              "Produce an ASCII table with selected field of the first number of rows as "
              "specified in the --numrows parameter \n"
              "\n"
              "Usage: QuarnoFilters --op showtable [--field column_name] [--numrows num_of_rows] "
              "[--rangerows fromRow toRow] [--width format_width] [--precision format_precision] "
              "[--out filename_out.txt] [--history] [--historyfile filename.xml] [--help] "
              "[--file] inputFile.bin\n"
              "\n"
              "Example: QuarnoFilters --op showtable --field X Y Z --numrows 100  --out "
              "filename_out.txt --file inputFile.bin\n"
              "Note: \n"
              "--field Valid columns names. Default value ALL columns will be reported.\n"
              "--numrows number of first Rows in the Ascii output file. Default value is equal to "
              "the number of Rows of the input table.\n"
              "--rangerows Rows range of the inputFile that will be reported in the ascii output "
              "file. First row is 0 . Default range is equal to the all rows of the input table. "
              "It is ignored if numrows is specified.\n"
              "--width field width in the Ascii output file. Default value is given.\n"
              "--precision field precision in the Ascii output file. Default value is given.\n"
              "--history (optional) create an XML file which contains the history of operations "
              "performed (default create hist.xml file)\n"
              "--historyfile [filename.xml]   (optional) Change default history file name  and "
              "or directory \n"
              "--out Output ascii filename. Default name is given.\n"
              "--file  Input table filename.\n"
              "--help produce this output \n");
    EXPECT_EQ(streams.err, "");
}

TEST(QSShowTableOpProgram, OutWithoutValueWritesUnknown)
{
    ScratchDir dir;
    const Columns columns = tenRows();
    writeTestTable(dir.file("t.bin"), kNames, columns);
    // --out is followed directly by another option and so has no value. The run uses the scratch
    // directory as its working directory, which is where the relative names t.bin, h.xml and the
    // dump resolve.
    const quarno_test::ProgramRun run =
        quarno_test::runProgram(QUARNO_FILTERS_PATH,
                                {"--op", "showtable", "--history", "--historyfile", "h.xml",
                                 "--field", "Y", "--numrows", "2", "--out", "--file", "t.bin"},
                                dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // The placeholder for a missing value is used as the file name itself, not replaced by the
    // default name.
    EXPECT_EQ(readFile(dir.file("unknown")), streamText({"Y"}, {columns[1]}, 0, 2));
    const std::string history = readFile(dir.file("h.xml"));
    EXPECT_NE(history.find("<output value=\"unknown\" />"), std::string::npos) << history;

    // The range runs backwards, from 3 to 1. The program must return 1, and its history must not
    // name an output that was not produced.
    const quarno_test::ProgramRun refused =
        quarno_test::runProgram(QUARNO_FILTERS_PATH,
                                {"--op", "showtable", "--history", "--historyfile", "f.xml",
                                 "--rangerows", "3", "1", "--file", "t.bin"},
                                dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsshowtableop: Invalid rangerows parameters\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("t_showtable_.ascii")));
}
