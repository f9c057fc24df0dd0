/*
 * Checks the CSV reader from the outside: a table goes in as text, and the values, names, header
 * text and messages that come out are compared. importCsv runs one whole import and hands back its
 * outcome as an Import, in which the values stand column after column. The expected results are
 * literal tables, runs of the whitespace reader, atof, or bit patterns that numpy printed. The
 * last test imports kMixedTable again and again under other chunk, block and worker settings and
 * wants the same outcome each time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AsciiSource.h"
#include "CSVSource.h"
#include "ImporterTestSupport.h"
#include "TestSupport.h"

#ifndef QUARNO_CSV_FIXTURES
#error "QUARNO_CSV_FIXTURES must name the folder of the CSV test tables"
#endif

namespace quarno {}
using namespace quarno;

using quarno_test::Import;
using quarno_test::readFile;
using quarno_test::ScratchDir;
using quarno_test::writeFile;
using quarno_test::Tuning;
using quarno_test::bitsOf;
using quarno_test::expectSameImport;
using quarno_test::importWith;
using quarno_test::kMissing;
using quarno_test::kText;

namespace {

// The fields of the tuning stand in the order chunk, block, workers, as the last test fills them;
// leaving it out gives the reference run that the tuned runs are held against.
Import importCsv(const std::string& text, Tuning tuning = {})
{
    return importWith<CSVSource>(text, tuning);
}

// Every row rule, a CR LF line end, tabs, comment marks, quoted cells, and
// no line feed at the end.
const char* const kMixedTable = "#A,B,C\n"
                                "1,2,3\r\n"
                                "\n"
                                "  #  \n"
                                "4,,6,7\n"
                                "# note\n"
                                "8\t9,1e5,.5\n"
                                " \"7,5\" , 2 ,\"x\"\"y\"\n"
                                "-,+,1.2.3";

// The warning of a column with text cells; rows are data rows from 1.
std::string textCellsLine(const std::string& column, int count, const std::string& first,
                          int row, const std::string& stored = "-77")
{
    // The default "-77" is how a message shows the text value of runs made through importCsv. A
    // test that drives CSVSource itself, without that helper, has to pass the value it expects.
    return "Warning: " + std::to_string(count) + " cells of column " + column +
           " are not numbers (first: '" + first + "' in row " + std::to_string(row) +
           "); stored as " + stored + "\n";
}

// NaN is unequal to itself, so tables that hold it are compared through bitsOf and not as floats.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

// The values are the same in each row but differ by column, so the expected list 1,1,1,2,2,2,3,3,3
// proves the column order of the output; row order would give 1,2,3 three times. In the header
// text the two 3s are the counts of columns and rows.
TEST(CSVSource, SameTableAsTheWhitespaceReader)
{
    const Import csv = importCsv("X,Y,Z\n1,2,3\n1,2,3\n1,2,3\n");
    const Import ascii = importWith<AsciiSource>("X Y Z\n1 2 3\n1 2 3\n1 2 3\n");
    EXPECT_EQ(csv.data, 0);
    expectSameImport(csv, ascii);
    EXPECT_EQ(csv.values, (std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(csv.head, "float\n3\n3\nlittle\nX\nY\nZ\n");
}

// A quote opens a quoted name only as the first character after blanks. So "u"v loses its quotes
// and becomes uv, while x"y" keeps them as plain characters. A tab inside a name turns into a
// blank, and a CR before the line feed is not part of the last name.
TEST(CSVSource, SplitsTheFirstLineIntoNames)
{
    struct Case {
        const char* header;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"#X,Y,Z", {"X", "Y", "Z"}},
        {"  # X,Y  ", {"X", "Y"}},
        {"X, Y, Z", {"X", "Y", "Z"}},
        // An empty name is named by its place.
        {"X,,Y", {"X", "col2", "Y"}},
        {"X,Y,", {"X", "Y", "col3"}},
        {",X", {"col1", "X"}},
        {"X,   ,Y", {"X", "col2", "Y"}},
        {"X,\"\",Y", {"X", "col2", "Y"}},
        // Repeated names stay as they are, without a message.
        {"X,X", {"X", "X"}},
        {"first name,last", {"first name", "last"}},
        {"\tX\tA,Y\t", {"X A", "Y"}},
        {"X,Y\r", {"X", "Y"}},
        // Quoted names: commas and "#" inside, doubled quotes, text after
        // the closing quote, an unclosed quote running to the line end.
        {"X,\"Y,Z\"", {"X", "Y,Z"}},
        {" \"a \"\"b\"\"\" , c", {"a \"b\"", "c"}},
        {"\"#n\",m#", {"#n", "m"}},
        {"\"u\"v,w", {"uv", "w"}},
        {"x\"y\",z", {"x\"y\"", "z"}},
        {"a,\"b,c", {"a", "b,c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const Import run = importCsv(std::string(c.header) + "\n1,2,3\n");
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        // The headers have two or three names while the data row has three cells. With two names
        // the surplus cell is dropped, so one row gives exactly one value for each name.
        EXPECT_EQ(run.values.size(), c.names.size());
        // The dropped cell, the repeated names and the names made from a place must all pass in
        // silence.
        EXPECT_EQ(run.err, "");
    }
}

// A nameless column has to keep its place. In the first case the column col1 takes 0 and 1 and x
// takes 1.5 and 3; were the empty name skipped, 0 would land under x and each later cell one
// column too far left.
TEST(CSVSource, EmptyHeaderCellsKeepEveryCellUnderItsName)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
        std::vector<float> values;
    };
    const Case cases[] = {
        {",x,y\n0,1.5,2\n1,3,4\n", {"col1", "x", "y"}, {0, 1, 1.5f, 3, 2, 4}},
        {"X,,Y\n1,2,3\n", {"X", "col2", "Y"}, {1, 2, 3}},
        {",,\n1,2,3\n", {"col1", "col2", "col3"}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Import run = importCsv(c.text);
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.values, c.values);
        EXPECT_EQ(run.err, "");
    }
}

// A cell ends as a number, as the text value or as the missing value. Empty cells and cells the
// row lacks are missing, also when the empty cell is quoted. A cell can pass the number test and
// still be converted only in part: 1e5-3 gives 100000, and a lone sign or point gives 0. One
// comment mark per row is removed, so 1#2 reads as 12, but in 1,#,3# the second mark stays and
// makes the last cell text.
TEST(CSVSource, CellsBecomeValuesTextOrMissing)
{
    const float M = kMissing, T = kText, N = kNan, I = kInf;
    struct Case {
        const char* row; // under the header X,Y,Z
        std::vector<float> values;
    };
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},
        // Blanks and tabs around a cell do not count.
        {"1, 2, 3", {1, 2, 3}},
        {" -1 ,\t2.5e1\t, +3 ", {-1, 25, 3}},
        {"1 2,3,4", {T, 3, 4}},
        {"1,,3", {1, M, 3}},
        {"1, ,3", {1, M, 3}},
        {"1,2,", {1, 2, M}},
        {"1,2", {1, 2, M}},
        {"1,2,3,4", {1, 2, 3}},
        // The number test and conversion of the whitespace reader.
        {"1e5,1.2.3,-", {100000, T, 0}},
        {"1E-3,+1e+2,1e5-3", {0.001f, 100, 100000}},
        {"+,.,-.5", {0, 0, -0.5f}},
        {"--5,5-,+5", {T, T, 5}},
        {"1.5.,..5,0.000", {T, T, 0}},
        {"1e2e3,0x1A,1,5", {T, T, 1}},
        {"nan,INF,-Inf", {N, I, -I}},
        {"NaN,+inf,Infinity", {N, I, I}},
        {"nanx,infinit,- inf", {T, T, T}},
        {"1\t2,3,4", {T, 3, 4}},
        {"\t1,2,3\t", {1, 2, 3}},
        // Quoted cells: one cell each, quotes removed.
        {"\"1.5\",\"a,b\",3", {1.5f, T, 3}},
        {" \" 2 \" ,\"\",\"3\"\"\"", {2, M, T}},
        {"\"1\"5,2,3", {15, 2, 3}},
        {"1\"5\",2,3", {T, 2, 3}},
        {"1,\"2,3", {1, T, M}},
        {"\"nan\",\"-1e-2\",\"\"\"\"", {N, -0.01f, T}},
        // The first "#" of a row outside quotes goes, wherever it stands.
        {"1#2,3,4", {12, 3, 4}},
        {"#1,2,3", {1, 2, 3}},
        {"1,#,3#", {1, M, T}},
        {"\"#\",1#,2", {T, 1, 2}},
        {"# c", {T, M, M}},
        {"1,2,3\r", {1, 2, 3}},
        {"1,2,3\r\r", {1, 2, T}},
        // After short numbers, a cell of another kind and the rest of the
        // row, mark and quotes included, go the general way.
        {"1,2,\"3\"", {1, 2, 3}},
        {"1,2#5,3", {1, 25, 3}},
        {"1,2,3#", {1, 2, 3}},
        {"1,2, 3", {1, 2, 3}},
        {"1,12345678901234567,-0.0000000000001",
         {1, static_cast<float>(12345678901234567.0), -1e-13f}},
        {"1234567890.12345,-1e0005,16777217", {static_cast<float>(1234567890.12345), -100000,
                                               16777216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const Import run = importCsv(std::string("X,Y,Z\n") + c.row + "\n");
        EXPECT_EQ(run.data, 0);
        // Comparing bits lets NaN match NaN and also tells 0 from -0, which an ordinary float
        // comparison would not.
        EXPECT_EQ(bitsOf(run.values), bitsOf(c.values));
        // Text cells, and only they, are reported.
        EXPECT_EQ(run.err.empty(), std::count(c.values.begin(), c.values.end(), T) == 0)
            << run.err;
    }
}

// The row in the message counts data rows, so the blank line is passed over and abc stands in row
// 2, not 3. Column mass has two text cells, abc and def, but only the first is quoted. The empty
// cell in the third column is missing, not text, which leaves that column with a count of 2.
TEST(CSVSource, ReportsTextCellsOncePerColumnAfterTheRun)
{
    const Import run = importCsv("mass,n,\"name, full\"\n"
                                 "1,2,3\n"
                                 "\n"
                                 "abc,4,\"it's \"\"x\"\"\"\n"
                                 "2,x,\n"
                                 "  def  ,5,z\n");
    EXPECT_EQ(run.data, 0);
    EXPECT_EQ(run.err, textCellsLine("mass", 2, "abc", 2) + textCellsLine("n", 1, "x", 3) +
                           textCellsLine("name, full", 2, "it's \"x\"", 2));
}

TEST(CSVSource, ReportsTheStoredValueInFull)
{
    // The unset marker of the option is the stored value.
    ScratchDir dir;
    writeFile(dir.file("in.csv"), "mass\n1\nabc\n");
    // The reader is driven by hand here so that no text value is set. A print with six digits
    // would show -1.45363e+15, which is a different float; the message has to name the value that
    // is really in the output.
    CSVSource reader;
    reader.setPointsFileName(dir.file("in.csv"), dir.file("out.bin"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(reader.readData(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              textCellsLine("mass", 1, "abc", 2, "-1.4536271e+15"));
}

// Tables written by numpy.savetxt and pandas' to_csv read to the float32
// values numpy reads from them (tests/Importer/fixtures/make_csv_fixtures.py
// wrote the files and printed these bits).
TEST(CSVSource, ReadsTablesOfNumpyAndPandasAsNumpyDoes)
{
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::vector<uint32_t>> columns;
    };
    const Case cases[] = {
        {"numpy_default.csv",
         {"a", "b", "c"},
         {{0x3fc00000, 0x7f7fffff, 0x3dcccccd, 0xd01502f9},
          {0xbdcccccd, 0x00000001, 0x4ceb79a3, 0x40e00000},
          {0x66ff0c2e, 0xb48637bd, 0x7fc00000, 0x7f800000}}},
        {"numpy_g.csv",
         {"a", "b", "c"},
         {{0x3fc00000, 0x7f7fffee, 0x3dcccccd, 0xd01502f9},
          {0xbdcccccd, 0x00000001, 0x4ceb79bd, 0x40e00000},
          {0x66ff0c2c, 0xb48637bd, 0x7fc00000, 0x7f800000}}},
        {"pandas_index.csv",
         {"col1", "mass, kg", "x", "say \"hi\""},
         {{0x00000000, 0x3f800000, 0x40000000},
          {0x3fc00000, 0xbdcccccd, 0x32abcc77},
          {0x47f12065, 0x60ad78ec, 0xff800000},
          {0x3eaaaaab, 0x40e00000, 0x42280000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Import run = importCsv(readFile(std::string(QUARNO_CSV_FIXTURES) + "/" + c.file));
        ASSERT_EQ(run.data, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.names, c.names);
        std::vector<uint32_t> expected;
        // The expected columns are joined end to end to match the column order of run.values.
        for (const std::vector<uint32_t>& column : c.columns)
            expected.insert(expected.end(), column.begin(), column.end());
        EXPECT_EQ(bitsOf(run.values), expected);
    }
}

// The five lines after the name hold nothing once blanks and one mark are gone, so they are
// skipped. The line "# c" leaves c, and " ## " leaves a second mark; both are rows with a text
// cell, which makes three rows with the 1.
TEST(CSVSource, LinesEmptyWithoutTheirMarkAreNoRows)
{
    const Import run = importCsv("X\n#\n  #  \n\t#\t\n\n \t\n1\n# c\n ## \n");
    EXPECT_EQ(run.rows, 3u);
    EXPECT_EQ(run.values, (std::vector<float>{1, kText, kText}));
}

// A CR LF file gives the table of its LF twin in both text readers: the CR
// is part of the line end, not of the last name or cell.
TEST(CSVSource, CrLfFilesGiveTheTablesOfTheirLfTwins)
{
    struct Case {
        const char* name;
        bool csv;
        std::string lfText;
    };
    const Case cases[] = {
        {"csv", true, "X,Y\n1,2\n3,4\n"},
        {"csv, blank line and short row", true, "X,Y\n1,2\n\n3\n5,6"},
        {"csv, header after a comment mark", true, "#X,Y\n1,2\n"},
        {"csv, quoted cells and text", true, "\"a,b\",c\n\"1\",x\n"},
        {"ascii", false, "X Y\n1 2\n3 4\n"},
        {"ascii, comment lines first", false, "# t\nX Y\n1 2\n"},
        {"ascii, short rows", false, "X Y Z\n1 2\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string crlfText;
        // A CR is put before each line feed only. The case whose text ends without a line feed
        // therefore also ends without a CR in its twin.
        for (const char ch : c.lfText)
            crlfText += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const Import lf = c.csv ? importCsv(c.lfText) : importWith<AsciiSource>(c.lfText);
        const Import crlf = c.csv ? importCsv(crlfText) : importWith<AsciiSource>(crlfText);
        ASSERT_EQ(crlf.data, 0) << crlf.err;
        if (c.csv) {
            EXPECT_EQ(crlf.err, lf.err);
        }
        EXPECT_EQ(crlf.names, lf.names);
        EXPECT_EQ(crlf.head, lf.head);
        EXPECT_EQ(crlf.values, lf.values);
        // Equal heads alone would also pass if both runs had a stray CR, so its absence is checked
        // separately.
        EXPECT_EQ(crlf.head.find('\r'), std::string::npos);
    }
}

// The reference is atof cast to float, which rounds twice, and the reader must round the same way.
// The cell starting 1.0000000596 lies just above 1 + 2^-24; as a double it becomes exactly that
// midpoint, and the cast then gives 1. Rounding straight to float would give the next float above
// 1.
TEST(CSVSource, NumbersAreBitIdenticalToAtof)
{
    // Cells of the accepted shape [sign][digits][.digits][e[sign]digits],
    // with blanks around some, long mantissas that round twice, and
    // exponents beyond float32.
    std::mt19937 random(977);
    // Gives from 0 up to most digits. An empty result is wanted: it yields cells such as "e12" or
    // "+", which atof reads as 0 and which the reader has to count as numbers too.
    auto digits = [&random](int most) {
        std::string text(random() % (most + 1), '0');
        for (char& digit : text)
            digit = static_cast<char>('0' + random() % 10);
        return text;
    };
    std::vector<std::string> cells = {"340282356779733661637539395458142568448",
                                      "0.00000000000000000000000000000000000000000000070064923",
                                      "1.00000005960464477539062500000000000000000001",
                                      "3.4028236e38", "7e-46", "-1e999", "1.8e308"};
    for (int i = 0; i < 3000; ++i) {
        std::string cell;
        if (random() % 3 == 0)
            cell += "+-"[random() % 2];
        cell += digits(random() % 4 == 0 ? 30 : 7);
        if (random() % 2)
            cell += "." + digits(random() % 4 == 0 ? 30 : 7);
        if (random() % 2) {
            cell += "eE"[random() % 2];
            if (random() % 2)
                cell += "+-"[random() % 2];
            cell += digits(3);
        }
        // With all parts left out the cell would be empty, and the reader would store the missing
        // value where atof gives 0; a "0" takes its place.
        cells.push_back(cell.empty() ? "0" : cell);
    }
    std::string text = "V,W\n";
    for (std::size_t i = 0; i < cells.size(); ++i)
        text += (i % 3 == 0 ? " " + cells[i] + "\t" : cells[i]) + ",0\n";
    Import run = importCsv(text);
    ASSERT_EQ(run.data, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.values.size(), 2 * cells.size());
    // The first half of the values is column V, the second half the zeros of column W. Cutting the
    // list leaves one value per cell, in the order of cells.
    run.values.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells[i]);
        EXPECT_EQ(bitsOf(run.values[i]), bitsOf(static_cast<float>(std::atof(cells[i].c_str()))));
    }
}

// Such a table is refused while the header is read: one line of message, and the input stays the
// only file in the folder. A text that is wholly empty is treated the same way.
TEST(CSVSource, TableWithoutDataRowsWritesNothing)
{
    for (const char* text : {"X,Y\n", "X,Y", "X,Y\n#\n \t \n", ""}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Import run = importCsv(text);
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(" holds no data rows"), std::string::npos) << run.err;
        EXPECT_EQ(run.left, std::vector<std::string>{"in.txt"});
    }
}

// Among data rows a blank line is skipped, but the first line is always taken as the line of
// names. The reader must not go on to 1,2 in search of them.
TEST(CSVSource, FirstLineWithoutNamesStopsBeforeWriting)
{
    for (const char* text : {"\n1,2\n", " \t \n1,2\n", "#\n1,2\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Import run = importCsv(text);
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.left, std::vector<std::string>{"in.txt"});
    }
}

// Blocks, chunks and parts may end in the middle of a quoted cell, a doubled quote or a CR LF
// pair, and none of this may show in the table. Row numbers in warnings have to come out the same
// as well, such as row 5 for the first text cell of column C.
TEST(CSVSource, ChunkAndBlockSizesDoNotChangeTheTable)
{
    const float M = kMissing, T = kText;
    const Import reference = importCsv(kMixedTable);
    ASSERT_EQ(reference.data, 0);
    EXPECT_EQ(reference.values, (std::vector<float>{1, 4, T, T, T, 0,      //
                                                    2, M, M, 1e5f, 2, 0,   //
                                                    3, 6, M, 0.5f, T, T}));
    EXPECT_EQ(reference.err, textCellsLine("A", 3, "note", 3) + textCellsLine("C", 2, "x\"y", 5));
    for (uint64_t chunk : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        expectSameImport(importCsv(kMixedTable, {chunk, 0}), reference);
    }
    // The sizes go from one byte to one more than the whole text, so the table is also read in a
    // single block with room to spare.
    for (std::size_t block = 1; block <= std::strlen(kMixedTable) + 1; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        expectSameImport(importCsv(kMixedTable, {3, block}), reference);
    }
    // Parts read at once, cut anywhere in a line.
    for (unsigned workers = 2; workers <= 9; ++workers) {
        for (uint64_t chunk : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, chunk " << chunk);
            expectSameImport(importCsv(kMixedTable, {chunk, 4, workers}), reference);
        }
    }
}
