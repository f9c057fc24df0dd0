#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AsciiSource.h"
#include "CSVSource.h"
#include "ImporterTestSupport.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::Import;
using quarno_test::Tuning;
using quarno_test::bitsOf;
using quarno_test::expectSameImport;
using quarno_test::importWith;
using quarno_test::kMissing;
using quarno_test::kText;

namespace {

Import importCsv(const std::string& text, Tuning tuning = {})
{
    return importWith<CSVSource>(text, tuning);
}

// Every row rule, a CR LF line end, tabs, comment marks, and no line
// feed at the end.
const char* const kMixedTable = "#A,B,C\n"
                                "1,2,3\r\n"
                                "\n"
                                "  #  \n"
                                "4,,6,7\n"
                                "# note\n"
                                "8\t9,1e5,.5\n"
                                "-,+,1.2.3";

} // namespace

TEST(CSVSource, SameTableAsTheWhitespaceReader)
{
    const Import csv = importCsv("X,Y,Z\n1,2,3\n1,2,3\n1,2,3\n");
    const Import ascii = importWith<AsciiSource>("X Y Z\n1 2 3\n1 2 3\n1 2 3\n");
    EXPECT_EQ(csv.data, 0);
    expectSameImport(csv, ascii);
    EXPECT_EQ(csv.values, (std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(csv.head, "float\n3\n3\nlittle\nX\nY\nZ\n");
}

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
        {"X,,Y", {"X", "Y"}},
        {"X,Y,", {"X", "Y"}},
        {",X", {"X"}},
        {"X,   ,Y", {"X", "", "Y"}},
        // Repeated names stay as they are, without a message.
        {"X,X", {"X", "X"}},
        {"first name,last", {"first name", "last"}},
        {"\tX\tA,Y\t", {"X A", "Y"}},
        {"X,Y\r", {"X", "Y"}},
        {"X,\"Y,Z\"", {"X", "\"Y", "Z\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const Import run = importCsv(std::string(c.header) + "\n1,2,3\n");
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.values.size(), c.names.size());
        EXPECT_EQ(run.err, "");
    }
}

TEST(CSVSource, EmptyHeaderPiecesShiftNoCells)
{
    // Cells go to columns by position: the third cell has no column.
    const Import run = importCsv("X,,Y\n1,2,3\n");
    EXPECT_EQ(run.values, (std::vector<float>{1, 2}));
}

TEST(CSVSource, CellsBecomeValuesTextOrMissing)
{
    const float M = kMissing, T = kText;
    struct Case {
        const char* row; // under the header X,Y,Z
        std::vector<float> values;
    };
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},
        {"1, 2, 3", {1, T, T}},
        {"1,,3", {1, M, 3}},
        {"1,2,", {1, 2, M}},
        {"1,2", {1, 2, M}},
        {"1,2,3,4", {1, 2, 3}},
        {"1e5,1.2.3,-", {T, 1.2f, 0}},
        {"+,.,-.5", {0, 0, -0.5f}},
        {"--5,5-,+5", {T, T, 5}},
        {"1.5.,..5,0.000", {1.5f, 0, 0}},
        {"1\t2,3,4", {T, 3, 4}},
        {"\t1,2,3\t", {1, 2, 3}},
        // The first "#" of a row goes, wherever it stands.
        {"1#2,3,4", {12, 3, 4}},
        {"#1,2,3", {1, 2, 3}},
        {"1,#,3#", {1, M, T}},
        {"# c", {T, M, M}},
        {"1,2,3\r", {1, 2, 3}},
        {"1,2,3\r\r", {1, 2, T}},
        {"\"1\",2,3", {T, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const Import run = importCsv(std::string("X,Y,Z\n") + c.row + "\n");
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.values, c.values);
        EXPECT_EQ(run.err, "");
    }
}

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
        {"ascii", false, "X Y\n1 2\n3 4\n"},
        {"ascii, comment lines first", false, "# t\nX Y\n1 2\n"},
        {"ascii, short rows", false, "X Y Z\n1 2\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string crlfText;
        for (const char ch : c.lfText)
            crlfText += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const Import lf = c.csv ? importCsv(c.lfText) : importWith<AsciiSource>(c.lfText);
        const Import crlf = c.csv ? importCsv(crlfText) : importWith<AsciiSource>(crlfText);
        ASSERT_EQ(crlf.data, 0) << crlf.err;
        EXPECT_EQ(crlf.names, lf.names);
        EXPECT_EQ(crlf.head, lf.head);
        EXPECT_EQ(crlf.values, lf.values);
        EXPECT_EQ(crlf.head.find('\r'), std::string::npos);
    }
}

TEST(CSVSource, NumbersAreBitIdenticalToAtof)
{
    // Accepted cells: a digit, sign or point, then digits and points.
    std::mt19937 random(977);
    const std::string first = "0123456789-+.";
    const std::string later = "0123456789012345678901234567890123456789.";
    std::vector<std::string> cells = {"340282356779733661637539395458142568448",
                                      "0.00000000000000000000000000000000000000000000070064923",
                                      "1.00000005960464477539062500000000000000000001"};
    for (int i = 0; i < 3000; ++i) {
        std::string cell(1, first[random() % first.size()]);
        for (std::size_t n = random() % (random() % 4 == 0 ? 60 : 10); n > 0; --n)
            cell += later[random() % later.size()];
        cells.push_back(cell);
    }
    std::string text = "V\n";
    for (const std::string& cell : cells)
        text += cell + "\n";
    const Import run = importCsv(text);
    ASSERT_EQ(run.data, 0);
    ASSERT_EQ(run.values.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells[i]);
        EXPECT_EQ(bitsOf(run.values[i]), bitsOf(static_cast<float>(std::atof(cells[i].c_str()))));
    }
}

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

TEST(CSVSource, FirstLineWithoutNamesStopsBeforeWriting)
{
    for (const char* text : {"\n1,2\n", ",,\n1,2\n", "#\n1,2\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Import run = importCsv(text);
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.left, std::vector<std::string>{"in.txt"});
    }
}

TEST(CSVSource, ChunkAndBlockSizesDoNotChangeTheTable)
{
    const float M = kMissing, T = kText;
    const Import reference = importCsv(kMixedTable);
    ASSERT_EQ(reference.data, 0);
    EXPECT_EQ(reference.values, (std::vector<float>{1, 4, T, T, 0,   //
                                                    2, M, M, T, 0,   //
                                                    3, 6, M, 0.5f, 1.2f}));
    for (uint64_t chunk : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        expectSameImport(importCsv(kMixedTable, {chunk, 0}), reference);
    }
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
