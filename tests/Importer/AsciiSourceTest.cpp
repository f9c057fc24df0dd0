/*
 * Checks the import of text tables into a float file stored column after column and its .head
 * file. Many tests pass a text to importAscii and compare the values, names, messages and status
 * codes it returns. An import takes two passes: readHeader finds the names and counts the rows,
 * then readData parses the rows and writes them, so some tests change the input between the two
 * calls. Chunk size, read block size and worker count are varied against a reference import,
 * because none of them may change the result. The last tests run the importer program and look at
 * its exit status and the files it leaves.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AsciiSource.h"
#include "ImporterTestSupport.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::Import;
using quarno_test::Tuning;
using quarno_test::bitsOf;
using quarno_test::ScratchDir;
using quarno_test::configureTextImport;
using quarno_test::expectSameImport;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::importWith;
using quarno_test::kMissing;
using quarno_test::kText;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// These texts are compared exactly, so their spelling is part of what is expected.
const char* const kInvalid = "WARNIG. Invalid value ";
const char* const kEmpty = "WARNIG. Missing value ";
const char* const kReplaced = " is found. Replaced with VALUE=";

// The warnings expected from a run set up by importAscii: a word that is no number is replaced by
// -77, an empty word by -99. The line for an empty word has two blanks in a row, since nothing
// stands between the two fixed texts.
std::string invalidLine(const std::string& word) { return kInvalid + word + kReplaced + "-77\n"; }
std::string emptyLine() { return std::string(kEmpty) + kReplaced + "-99\n"; }

// The tuning lists rows per chunk, bytes per read block and workers, in this order. Members left
// out keep their defaults.
Import importAscii(const std::string& text, Tuning tuning = {})
{
    return importWith<AsciiSource>(text, tuning);
}

// Counts line feeds, which the tests use to show that a failure is reported in a single line.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A table that exercises every line rule, "\r\n" line ends, warnings and
// short and long rows, and ends without a line feed.
const char* const kMixedTable = "  # title\r\n#more\r\nA\tB#C\r\n"
                                "1 2 3\r\n"
                                "\r\n"
                                "   \t \n"
                                " \t# comment\n"
                                "4.5e1 -6 +.5 9\r\n"
                                "7 x\n"
                                "\t8 9 10\n"
                                "1e5-3 2 3";

} // namespace

TEST(AsciiSource, WritesColumnsOneAfterAnotherWithTheirHeader)
{
    const Import run = importAscii("X Y Z\n1 2 3\n4 5 6\n7 8 9\n");
    EXPECT_EQ(run.header, 0);
    EXPECT_EQ(run.data, 0);
    EXPECT_EQ(run.rows, 3u);
    EXPECT_EQ(run.err, "");
    // X comes first with 1 4 7, then Y with 2 5 8, then Z with 3 6 9. The header gives the value
    // type, the column count, the row count, the byte order and the names.
    EXPECT_EQ(run.values, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    EXPECT_EQ(run.head, "float\n3\n3\nlittle\nX\nY\nZ\n");
    EXPECT_EQ(run.names, (std::vector<std::string>{"X", "Y", "Z"}));
}

TEST(AsciiSource, RenamesRepeatedColumnNames)
{
    struct Case {
        const char* header;
        std::vector<std::string> names;
        std::string err;
    };
    const std::string dup = "Warning. Duplicate column name ";
    const std::string changed = " is changed with ";
    // In "A A_1 A" the third name matches the first and becomes A_1 with the counter at 1. The
    // search goes on behind the match, meets the second name, and makes it A_1_2 with the counter
    // at 2.
    const Case cases[] = {
        {"X X X", {"X", "X_1", "X_2"},
         dup + "X" + changed + "X_1\n" + dup + "X" + changed + "X_2\n"},
        // One counter for the whole header.
        {"A A B B", {"A", "A_1", "B", "B_2"},
         dup + "A" + changed + "A_1\n" + dup + "B" + changed + "B_2\n"},
        // The new name is compared only with the names after the match.
        {"A_1 A A", {"A_1", "A", "A_1"}, dup + "A" + changed + "A_1\n"},
        // A new name that repeats a later name is changed again.
        {"A A_1 A", {"A", "A_1", "A_1_2"},
         dup + "A" + changed + "A_1\n" + dup + "A_1" + changed + "A_1_2\n"},
        {"A A A_1", {"A", "A_1", "A_1_2"},
         dup + "A" + changed + "A_1\n" + dup + "A_1" + changed + "A_1_2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The data row has a value for the first column only. Short rows are filled silently, so
        // the messages are the renaming warnings alone.
        const Import run = importAscii(std::string(c.header) + "\n1\n");
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(AsciiSource, FindsTheHeaderLineAfterComments)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::vector<float> values;
    };
    // Inside a header line the mark only separates names. The first line of a file may have blanks
    // before its mark and still be a comment; from the second line on the mark must be the first
    // character. So "  # note" after "# title" is the header, with the single name note.
    const Case cases[] = {
        {"comment that looks like names", "# X Y\nA B\n1 2\n", {"A", "B"}, {1, 2}},
        {"blanks before the comment mark", "   # title\n#more\nP Q\n1 2\n", {"P", "Q"}, {1, 2}},
        // Only lines that begin with "#" as read continue the comment.
        {"indented comment is the header", "# title\n  # note\n1\n", {"note"}, {1}},
        {"mark inside the header", "X#Y\n1 2\n", {"X", "Y"}, {1, 2}},
        {"mark before a last name", "X Y # Z\n1 2 3\n", {"X", "Y", "Z"}, {1, 2, 3}},
        {"tabs and carriage return", "\tX\tY \r\n1\t2\r\n", {"X", "Y"}, {1, 2}},
        {"first line without the mark is the header", "X\n# not a header\n5\n", {"X"}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importAscii(c.text);
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.values, c.values);
        EXPECT_EQ(run.err, "");
    }
}

TEST(AsciiSource, TakesRowsAndValuesByTheLineRules)
{
    const float M = kMissing, T = kText;
    struct Case {
        const char* name;
        // Each text must leave exactly one row, because the expected header below has the row
        // count 1.
        std::string rows; // after the header line X Y Z
        std::vector<float> values;
        std::string err;
    };
    // "1 2\n" ends after two values and the third is filled without a word, while "1 2\r\n" still
    // has an empty word in front of its end, which gives the same value and a warning. In the last
    // case 16777217 lies midway between the floats 16777216 and 16777218 and goes to the one with
    // the even mantissa, 16777216. By the same rule -16777219 becomes -16777220.
    const Case cases[] = {
        {"short row is filled silently", "1 2\n", {1, 2, M}, ""},
        {"long row is cut", "1 2 3 4\n", {1, 2, 3}, ""},
        // A "#" after the first value is part of the row.
        {"mark inside a row is a value", "1 2 # word\n", {1, 2, T}, invalidLine("#")},
        {"comment and blank lines are no rows", "#c\n \t#c\n \t \n\n1 2 3\n", {1, 2, 3}, ""},
        // A carriage return is white space but not a blank: the first column
        // finds an empty word, the others find the row at its end.
        {"line of a carriage return", "\r\n", {M, M, M}, emptyLine()},
        {"carriage return after a short row", "1 2\r\n", {1, 2, M}, emptyLine()},
        {"carriage return after a full row", "1 2 3\r\n", {1, 2, 3}, ""},
        {"blanks before the carriage return", "1 2 \r\n", {1, 2, M}, emptyLine()},
        {"vertical tab and form feed separate", "1\v2\f3\n", {1, 2, 3}, ""},
        {"leading form feed", "\f1 2 3\n", {1, 2, 3}, ""},
        // Short numbers are read a row at a time until a word of another
        // kind, from which the rest of the row is read word by word.
        {"text between numbers", "1 x 3\n", {1, T, 3}, invalidLine("x")},
        {"long words between short ones", "2e-3 12345678901234567 -0.0000000000001\n",
         {0.002f, static_cast<float>(12345678901234567.0), -1e-13f}, ""},
        {"words of sixteen bytes", "1234567890.12345 -123456789.12345 1e0005\n",
         {static_cast<float>(1234567890.12345), static_cast<float>(-123456789.12345), 100000},
         ""},
        {"runs of separators", "1  \t 2\t\t3\n", {1, 2, 3}, ""},
        {"a run longer than sixteen", "1" + std::string(20, ' ') + "2\v\v\v 3\n", {1, 2, 3}, ""},
        {"halfway between two floats", "16777217 -16777219 1.00000006\n",
         {16777216, -16777220, static_cast<float>(1.00000006)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importAscii("X Y Z\n" + c.rows);
        EXPECT_EQ(run.header, 0);
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.values, c.values);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.head, "float\n3\n1\nlittle\nX\nY\nZ\n");
    }
    // Under two names the words after the second are not looked at.
    const Import two = importAscii("X Y\n1 2 # word\n");
    // The mark is the third word here, behind the last column, so it is not reported. Under three
    // names the same row gave a warning.
    EXPECT_EQ(two.values, (std::vector<float>{1, 2}));
    EXPECT_EQ(two.err, "");
}

TEST(AsciiSource, NumberTestDecidesBetweenValueAndTextValue)
{
    struct Case {
        const char* word;
        bool number;
        float value;
    };
    // The test looks at the shape of a word and accepts more than complete numbers. Missing digits
    // pass and give 0, and "1e5-3" passes with the value up to its second sign, 100000. "1e5.3"
    // and "1-" break the order of the parts and get the text value, so the value member is not
    // used for them.
    const Case cases[] = {
        {"-12", true, -12},       {"+.5", true, 0.5f},      {"3.", true, 3},
        {"1.5E-3", true, 1.5e-3f}, {"1e5-3", true, 100000}, {"-1.5e+3", true, -1500},
        {"7e-", true, 7},          {"-", true, 0},           {"+", true, 0},
        {".", true, 0},            {"e", true, 0},           {"E5", true, 0},
        {"1.2.3", false, 0},       {"1e2e3", false, 0},      {"1e5.3", false, 0},
        {"--1", false, 0},         {"1-", false, 0},         {"1e-5-3", false, 0},
        {"inf", false, 0},         {"nan", false, 0},        {"0x1A", false, 0},
        {"1,5", false, 0},         {"1d5", false, 0},
    };
    std::string text = "V\n";
    std::string err;
    for (const Case& c : cases) {
        // One word per line in a single column, so that values[i] belongs to cases[i].
        text += std::string(c.word) + "\n";
        if (!c.number)
            err += invalidLine(c.word);
    }
    const Import run = importAscii(text);
    ASSERT_EQ(run.data, 0);
    ASSERT_EQ(run.values.size(), std::size(cases));
    EXPECT_EQ(run.err, err);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].word);
        // Comparing bits tells 0 from -0, which == would not: a lone "-" has to give a positive
        // zero.
        EXPECT_EQ(bitsOf(run.values[i]), bitsOf(cases[i].number ? cases[i].value : kText));
    }
}

TEST(AsciiSource, NumbersAreBitIdenticalToAtof)
{
    // Words of the accepted shape [sign][digits][.digits][e[sign]digits],
    // every part possibly empty, plus exponents far outside float32 and
    // double, subnormals and long mantissas that round twice.
    std::mt19937 random(20240611);
    // Gives 0 to most random digits. The seed is fixed and the standard defines the sequence of
    // mt19937, so a word that fails comes up again in the next run.
    auto digits = [&random](int most) {
        std::string text(random() % (most + 1), '0');
        for (char& digit : text)
            digit = static_cast<char>('0' + random() % 10);
        return text;
    };
    // The long 1.0000000596... lies just above the midpoint between 1 and the next float. As a
    // double it rounds to the midpoint itself, and from there to the float 1, while rounding
    // straight to float would give the next one up. The import has to follow the two steps.
    // 3.4028236e38 fits a double but becomes infinity as a float.
    std::vector<std::string> words = {
        "4.9e-324", "2.4703282292062327e-324", "1e-320", "1e-400", "1.4e-45", "7e-46",
        "3.4028235e38", "3.4028236e38", "1.7976931348623157e308", "1.8e308", "-1e999",
        "1.00000005960464477539062500000000000000000001", "0.1", "-0", "+0.0e+0",
        "123456789012345678901234567890", "-.e5", "+e-"};
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        if (random() % 3 == 0)
            word += "+-"[random() % 2];
        word += digits(random() % 4 == 0 ? 30 : 7);
        if (random() % 2)
            word += "." + digits(random() % 4 == 0 ? 30 : 7);
        if (random() % 2) {
            word += "eE"[random() % 2];
            if (random() % 2)
                word += "+-"[random() % 2];
            word += digits(3);
        }
        // An empty word would leave a blank line, which is no row, and move the later values
        // against their words.
        words.push_back(word.empty() ? "0" : word);
    }
    std::string text = "V\n";
    for (const std::string& word : words)
        text += word + "\n";
    const Import run = importAscii(text);
    ASSERT_EQ(run.data, 0);
    // No warning means that the number test accepted each generated word.
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.values.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i]);
        // The expected value takes the same way through double as described above. Bits are
        // compared so that the sign of a zero counts too.
        EXPECT_EQ(bitsOf(run.values[i]), bitsOf(static_cast<float>(std::atof(words[i].c_str()))));
    }
}

TEST(AsciiSource, PrintsReplacementValuesAsTheStreamDoes)
{
    // The unset markers of the options are the replacement values.
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "X Y\nabc 1\n\r\n");
    // configureTextImport is not called, so the reader still has its initial replacement values in
    // place of -77 and -99. The expected texts have six significant digits, the default of an
    // output stream.
    AsciiSource reader;
    reader.setPointsFileName(dir.file("in.txt"), dir.file("out.bin"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(reader.readData(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(kInvalid) + "abc" + kReplaced + "-1.45363e+15\n" + kEmpty + kReplaced +
                  "-1.09183e+23\n");
}

TEST(AsciiSource, TableWithoutDataRowsWritesNothing)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"header only", "X Y\n"},
        {"header without line feed", "X Y"},
        {"comments only", "# a\n# b\n"},
        {"empty file", ""},
        {"blank and comment lines after the header", "X\n\n \t \n  # c\n#d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importAscii(c.text);
        // readHeader already fails here, since it counts the rows. A file without any header line
        // ends with the same message as one that has names but no rows.
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(run.rows, 0u);
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(" holds no data rows"), std::string::npos) << run.err;
        // Neither a data file nor a header file may be left beside the input.
        EXPECT_EQ(run.left, std::vector<std::string>{"in.txt"});
    }
}

TEST(AsciiSource, HeaderLineWithoutNamesStopsBeforeWriting)
{
    // The first line that is no comment is taken as the header even if it is blank. "\n1 2\n"
    // therefore has a row of data but no names.
    for (const char* text : {"\n1 2\n", " \t \n1 2\n", "# only comments\n#\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        ScratchDir dir;
        writeFile(dir.file("in.txt"), text);
        AsciiSource reader;
        // Driven by hand and not through importAscii, because the messages of the two calls are
        // captured apart.
        configureTextImport(reader, dir.file("in.txt"), dir.file("out.bin"));
        testing::internal::CaptureStderr();
        const int header = reader.readHeader();
        const std::string headerErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(header, 1);
        // Driven past readHeader anyway, readData stops as well.
        testing::internal::CaptureStderr();
        // readData has to notice the missing names itself and must not count on the caller having
        // obeyed the result of readHeader.
        EXPECT_EQ(reader.readData(), 1);
        const std::string dataErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(dataErr), 1u) << dataErr;
        EXPECT_NE(dataErr.find(dir.file("in.txt")), std::string::npos) << dataErr;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
        EXPECT_EQ(lineCount(headerErr), 1u) << headerErr;
    }
}

TEST(AsciiSource, LastCommentLineWithoutLineFeed)
{
    for (uint64_t chunk : {0, 1, 2, 3}) {
        SCOPED_TRACE(chunk);
        // The file ends inside a comment that no line feed closes. It must not be counted as a
        // fourth row, whatever the chunk size.
        const Import run = importAscii("X\n1\n2\n3\n# end", {chunk, 0});
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.values, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(run.head, "float\n1\n3\nlittle\nX\n");
    }
}

TEST(AsciiSource, ChunkSizeDoesNotChangeTheTable)
{
    const Import reference = importAscii(kMixedTable);
    ASSERT_EQ(reference.data, 0);
    const float M = kMissing, T = kText;
    EXPECT_EQ(reference.names, (std::vector<std::string>{"A", "B", "C"}));
    // Worked out by hand, so that the comparisons below have a reference known to be right. The
    // line with only a carriage return is the second row, all missing. The blank line and the
    // indented comment are no rows. The 9 after +.5 is cut off, and "7 x" gets the text value and
    // a silent missing value.
    EXPECT_EQ(reference.values, (std::vector<float>{1, M, 45, 7, 8, 100000,   //
                                                    2, M, -6, T, 9, 2,        //
                                                    3, M, 0.5f, M, 10, 3}));
    EXPECT_EQ(reference.err, emptyLine() + invalidLine("x"));
    // The table has six rows: chunks of 1, 2, 3 and 6 come out even, 4 and 5 leave a shorter last
    // chunk, and 7 takes everything at once.
    for (uint64_t chunk : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(chunk);
        expectSameImport(importAscii(kMixedTable, {chunk, 0}), reference);
    }
}

TEST(AsciiSource, LinesStraddlingReadBlocks)
{
    const std::string text = kMixedTable;
    const Import reference = importAscii(text);
    ASSERT_EQ(reference.data, 0);
    // The sizes put block ends between any two bytes of the text, also inside a word or between
    // "\r" and "\n". The last two sizes hold the whole text.
    for (std::size_t block = 1; block <= text.size() + 1; ++block) {
        SCOPED_TRACE(block);
        expectSameImport(importAscii(text, {2, block}), reference);
    }
}

TEST(AsciiSource, PartsReadAtOnceGiveTheSameTable)
{
    // Parts of a few bytes each start and end anywhere in a line.
    const Import reference = importAscii(kMixedTable);
    ASSERT_EQ(reference.data, 0);
    // A line that two parts share must be taken by exactly one of them: counted twice or lost, it
    // would shift the rows behind it. With six rows and up to nine workers, a part can also be
    // left without a row.
    for (unsigned workers = 2; workers <= 9; ++workers) {
        for (uint64_t chunk : {0, 1, 2, 3}) {
            for (std::size_t block : {0, 1, 5}) {
                SCOPED_TRACE(testing::Message() << workers << " workers, chunk " << chunk
                                                << ", block " << block);
                expectSameImport(importAscii(kMixedTable, {chunk, block, workers}), reference);
            }
        }
    }
}

TEST(AsciiSource, LinesOfEveryLengthCountedAcrossPartsAndBlocks)
{
    // Line ends at every place of a sixteen-byte group, lines longer than
    // two groups, and lines that are no rows (empty, blank, comment) or that
    // are rows only after their blanks, between them.
    std::string text = "A B\n";
    // The expected columns grow along with the text, without help from the importer.
    std::vector<float> first, second;
    for (int row = 0; row < 70; ++row) {
        const std::string blanks(static_cast<std::size_t>(row % 37), ' ');
        // Row 3 is a tab, "3", three blanks and " -3.5". The number of blanks runs from 0 to 36,
        // so the second word starts at changing distances from the first.
        text += (row % 3 == 0 ? "\t" : "") + std::to_string(row) + blanks + " -" +
                std::to_string(row) + ".5\n";
        first.push_back(static_cast<float>(row));
        second.push_back(-row - 0.5f);
        if (row % 5 == 0)
            text += "\n";
        // Row 7 is followed by " # note" and row 14 by a mark with 14 blanks. Both are comments,
        // because blanks may stand before the mark, and neither adds an expected value.
        if (row % 7 == 0)
            text += row % 2 ? " # note\n" : "#" + blanks + "\n";
        if (row % 11 == 0)
            text += blanks + "\t\n";
    }
    text += "70 -70.5"; // the last line ends without a line feed
    first.push_back(70);
    second.push_back(-70.5f);
    std::vector<float> values = first;
    values.insert(values.end(), second.begin(), second.end());

    // The import with one worker is checked against the values built above, and the runs with
    // several workers are then compared with it.
    const Import reference = importAscii(text, {0, 0, 1});
    ASSERT_EQ(reference.data, 0);
    EXPECT_EQ(reference.rows, first.size());
    EXPECT_EQ(floatBytes(reference.values), floatBytes(values));
    EXPECT_EQ(reference.err, "");
    for (unsigned workers = 2; workers <= 9; ++workers) {
        // 15, 16 and 17 place block ends just before, on and just after the sixteen-byte groups.
        for (std::size_t block : {0, 15, 16, 17, 64}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, block " << block);
            expectSameImport(importAscii(text, {0, block, workers}), reference);
        }
    }
}

TEST(AsciiSource, WarningsKeepRowOrderAcrossParts)
{
    // Enough warnings that every part writes some before it is done.
    std::string text = "A B\n";
    std::string err;
    std::vector<float> first, second;
    for (int row = 0; row < 4000; ++row) {
        // The word carries its row number, so each warning shows which row it came from.
        const std::string word = "x" + std::to_string(row);
        text += word + " " + std::to_string(row) + "\n";
        err += invalidLine(word);
        first.push_back(kText);
        second.push_back(static_cast<float>(row));
    }
    std::vector<float> values = first;
    values.insert(values.end(), second.begin(), second.end());
    for (unsigned workers : {1, 3, 7}) {
        // 333 does not divide 4000: twelve chunks take 3996 rows and a thirteenth the last 4.
        for (uint64_t chunk : {0, 333}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, chunk " << chunk);
            const Import run = importAscii(text, {chunk, 4096, workers});
            EXPECT_EQ(run.data, 0);
            // A plain comparison keeps a failure short, where EXPECT_EQ would print texts of 4000
            // lines.
            EXPECT_TRUE(run.err == err) << "warnings out of order";
            EXPECT_EQ(run.values, values);
        }
    }
}

TEST(AsciiSource, FailedOutputLeavesNothing)
{
    struct Case {
        const char* name;
        const char* output;   // relative to the scratch directory
        const char* makeDir;  // created before the run, "" for none
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"output directory missing", "none/out.bin", "", {"in.txt"}},
        {"output path is a directory", "out.bin", "out.bin", {"in.txt", "out.bin"}},
        // The header cannot be written: the data file goes again.
        {"header path is a directory", "out.bin", "out.bin.head", {"in.txt", "out.bin.head"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("in.txt"), "X Y\n1 2\n3 4\n");
        if (*c.makeDir) {
            ASSERT_EQ(mkdir(dir.file(c.makeDir).c_str(), 0755), 0);
        }
        AsciiSource reader;
        configureTextImport(reader, dir.file("in.txt"), dir.file(c.output));
        // The faults are all on the output side, and readHeader succeeds in spite of them. They
        // come to light in readData.
        ASSERT_EQ(reader.readHeader(), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.readData(), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(err), 1u) << err;
        // The path of the header file begins with that of the data file, so this check also holds
        // when the message names out.bin.head.
        EXPECT_NE(err.find(dir.file(c.output)), std::string::npos) << err;
        // A directory that was there before the run must stay, also when it stands where the
        // output should go.
        EXPECT_EQ(dir.entries(), c.left);
    }
}

TEST(AsciiSource, FailedInputLeavesNothing)
{
    // A directory opens for reading but fails on the first read.
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("in.txt").c_str(), 0755), 0);
    AsciiSource reader;
    configureTextImport(reader, dir.file("in.txt"), dir.file("out.bin"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.readHeader(), 1);
    EXPECT_EQ(reader.readData(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // One line from each of the two calls.
    EXPECT_EQ(lineCount(err), 2u) << err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});

    AsciiSource missing;
    configureTextImport(missing, dir.file("absent.txt"), dir.file("out.bin"));
    testing::internal::CaptureStderr();
    // Called without readHeader before it, readData has to report the missing file on its own.
    EXPECT_EQ(missing.readData(), 1);
    const std::string missingErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(missingErr), 1u) << missingErr;
    EXPECT_NE(missingErr.find("absent.txt"), std::string::npos) << missingErr;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
}

TEST(AsciiSource, InputChangedBetweenThePassesLeavesNothing)
{
    struct Case {
        const char* changed;
        unsigned workers;
    };
    // Two rows are counted in the first pass. The first two cases then offer one row and the other
    // two offer three. The count fixes where the columns start, with Y at value 2, so neither text
    // fits the layout.
    const Case cases[] = {{"X Y\n1 2\n", 1},
                          {"X Y\n1 2\n", 3},
                          {"X Y\n1 2\n3 4\n5 6\n", 1},
                          {"X Y\n1 2\n3 4\n5 6\n", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.changed) << ", "
                                        << c.workers << " workers");
        ScratchDir dir;
        writeFile(dir.file("in.txt"), "X Y\n1 2\n3 4\n");
        AsciiSource reader;
        configureTextImport(reader, dir.file("in.txt"), dir.file("out.bin"));
        // With one row per chunk, the first chunk is still complete and the difference shows only
        // after it.
        reader.setChunkRows(1);
        reader.setWorkerCount(c.workers);
        ASSERT_EQ(reader.readHeader(), 0);
        // Has to come after readHeader, which has counted the rows of the old text by then.
        writeFile(dir.file("in.txt"), c.changed);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.readData(), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(err), 1u) << err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
    }
}

TEST(AsciiSource, AFailedImportKeepsTheTableItWouldHaveReplaced)
{
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "X Y\n1 2\n3 4\n");
    AsciiSource first;
    configureTextImport(first, dir.file("in.txt"), dir.file("out.bin"));
    ASSERT_EQ(first.readHeader(), 0);
    ASSERT_EQ(first.readData(), 0);
    const std::string data = readFile(dir.file("out.bin"));
    const std::string header = readFile(dir.file("out.bin.head"));

    writeFile(dir.file("in.txt"), "X Y\n5 6\n7 8\n");
    AsciiSource second;
    configureTextImport(second, dir.file("in.txt"), dir.file("out.bin"));
    ASSERT_EQ(second.readHeader(), 0);
    // The second import has counted two rows and now finds one, so readData fails while a good
    // table lies at its output path.
    writeFile(dir.file("in.txt"), "X Y\n5 6\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.readData(), 1);
    testing::internal::GetCapturedStderr();
    // Both files must be the old ones, since new data under the old header would be described
    // wrongly. The list of entries shows that no unfinished file stays behind either.
    EXPECT_EQ(readFile(dir.file("out.bin")), data);
    EXPECT_EQ(readFile(dir.file("out.bin.head")), header);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "out.bin", "out.bin.head"}));
}

TEST(AsciiSource, AnOutputThatIsADeviceIsWrittenInPlace)
{
    // Renaming a finished file over the output would replace the device.
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "X Y\n1 2\n3 4\n");
    ASSERT_EQ(symlink("/dev/null", dir.file("out.bin").c_str()), 0);
    AsciiSource reader;
    configureTextImport(reader, dir.file("in.txt"), dir.file("out.bin"));
    ASSERT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(reader.readData(), 0);
    struct stat status;
    // lstat looks at the link itself and stat at what it leads to. The link must still be a link,
    // and its target still a character device.
    ASSERT_EQ(lstat(dir.file("out.bin").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // The header is an ordinary file beside the link and still gives two rows of two columns.
    EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n2\n2\nlittle\nX\nY\n");
}

TEST(AsciiSourceProgram, ImportsATableToTheGivenOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "# run 7\nX Y\n1 2\n3 4.5\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The values 1 and 3 of X come before 2 and 4.5 of Y.
    EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes({1, 3, 2, 4.5f}));
    EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n2\n2\nlittle\nX\nY\n");
}

TEST(AsciiSourceProgram, HeaderOnlyFileExitsWithOne)
{
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "X Y\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, dir.path());
    EXPECT_EQ(run.status, 1);
    // The message names the input as it was given on the command line, not by its full path.
    EXPECT_EQ(run.err, "Input file in.txt holds no data rows\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
}

TEST(AsciiSourceProgram, WriteFailureRemovesThePartialTable)
{
    // A file size limit makes a block write, or the header's write, fail.
    // In the second case the new data file has already replaced an earlier
    // table's, whose header then describes nothing: both go.
    struct Case {
        const char* name;
        // The largest size in bytes that a file written by the child may reach.
        rlim_t limit;
        std::string text;
        bool earlierTable;
    };
    std::string rows = "X Y\n";
    for (int row = 0; row < 3000; ++row)
        rows += std::to_string(row) + " " + std::to_string(-row) + "\n";
    // In the first case 3000 rows of two floats need 24000 bytes, more than 8192. In the second
    // the data take 8 bytes and fit, but a name of 3000 characters makes the header longer than
    // 2048.
    const Case cases[] = {
        {"data write fails", 8192, rows, false},
        {"header write fails over an earlier table", 2048,
         std::string(3000, 'N') + " Y\n1 2\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("in.txt"), c.text);
        if (c.earlierTable) {
            // One column of two rows, also 8 bytes long. The new table has two columns of one row,
            // so the old header would be wrong for it although the sizes agree.
            writeFile(dir.file("t.bin"), floatBytes({7, 8}));
            writeFile(dir.file("t.bin.head"), "float\n1\n2\nlittle\nold\n");
        }
        // The limit holds for a whole process, so it is set in a child and the test itself can go
        // on writing files.
        const pid_t child = fork();
        if (child == 0) {
            const rlimit limit = {c.limit, c.limit};
            // Becomes standard error of the importer, so that its message can be read after the
            // child has ended.
            const int err = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending
            // the process. The ignored signal, the limit, the working directory and descriptor 2
            // carry over through execl. A failed step ends with 127, which the check for status 1
            // tells apart. _exit skips the exit handlers and stream buffers copied from the test
            // process.
            if (err < 0 || dup2(err, 2) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                signal(SIGXFSZ, SIG_IGN) == SIG_ERR || chdir(dir.path().c_str()) != 0)
                _exit(127);
            execl(QUARNO_IMPORTER_PATH, QUARNO_IMPORTER_PATH, "--fformat", "ascii", "--out",
                  "t.bin", "in.txt", static_cast<char*>(nullptr));
            // Reached only if execl could not start the program.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read and fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = readFile(dir.file("err.txt"));
        EXPECT_EQ(lineCount(err), 1u) << err;
        EXPECT_NE(err.find("t.bin"), std::string::npos) << err;
        // Only the captured messages and the input are left: the new data file is gone, and so is
        // the header of the earlier table.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"err.txt", "in.txt"}));
    }
}
