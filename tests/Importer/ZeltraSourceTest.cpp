/*
 * Checks that a text file of event lines becomes a table of ten float columns with a separate
 * header file, and pins what happens to odd words, short rows, empty input and failing output. The
 * tests write their input into a scratch directory, run the reader in two passes (readHeader
 * counts the rows, readData writes the table) and compare the output files and stderr with
 * expected text. importEvents covers the usual run. Tests that must act between the passes or run
 * in threads drive the reader themselves, and the last test goes through the importer program. The
 * table is read back through tableRows, which turns the stored columns into rows.
 */
#include "ZeltraSource.h"

#include "ImporterTestSupport.h"
#include "RunProgram.h"
#include "StringUtils.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::Outcome;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::runReader;
using quarno_test::writeFile;

namespace {

const char* const kHeaderNames = "id_Ev\nX_A\nY_B\nX_C\nY_D\nX_E\nY_F\nX_G\nY_H\nenergy\n";

// The defaults are the unset markers, so a test sets only the replacement values or the chunk
// length it is about.
struct Options {
    float missing = unsetMissingValue();
    float text = unsetTextValue();
    uint64_t chunkRows = 0;
};

// Runs both passes with a new reader, so nothing carries over from one import to the next; the
// Outcome holds the result of each pass and what was printed on stderr.
Outcome importEvents(const std::string& input, const std::string& output,
                     const Options& options = Options())
{
    ZeltraSource reader;
    ImportOptions given;
    given.input = input;
    given.output = output;
    given.missingValue = options.missing;
    given.textValue = options.text;
    reader.setImportOptions(given);
    reader.setChunkRows(options.chunkRows);
    return runReader(reader);
}

// Column-major table of R rows as rows of ten cells.
std::vector<std::vector<float>> tableRows(const std::string& dataFile, std::size_t rows)
{
    const std::vector<float> values = bytesToFloats(readFile(dataFile));
    EXPECT_EQ(values.size(), rows * 10);
    std::vector<std::vector<float>> table(rows, std::vector<float>(10));
    // The size is tested again here because EXPECT_EQ does not stop the function: a file of the
    // wrong size leaves the table at zeros instead of being read past its end. With 3 rows, row 1
    // of column 2 is values[2 * 3 + 1], the eighth float.
    for (std::size_t r = 0; r < rows && values.size() == rows * 10; ++r)
        for (std::size_t c = 0; c < 10; ++c)
            table[r][c] = values[c * rows + r];
    return table;
}

// The header is compared as a whole, so the type, column count, row count, byte order and the
// order of the names are all fixed by it.
std::string expectedHeader(std::size_t rows)
{
    return "float\n10\n" + std::to_string(rows) + "\nlittle\n" + kHeaderNames;
}

// Same bits, so that NaN and infinities compare as the reader stored them.
void expectSameCells(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // The loop indexes both vectors by the same column, so the lengths must agree first. A failure
    // here leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < actual.size(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        // A comparison of the four bytes also tells -0 from 0, which == would not.
        EXPECT_EQ(0, std::memcmp(&actual[c], &expected[c], 4))
            << actual[c] << " != " << expected[c];
    }
}

// Tests compare stderr character for character, so this text, its spelling included, must match
// what the reader prints.
std::string invalidWarning(const std::string& word, float value)
{
    return "WARNIG. Invalid value " + word + " is found. Replaced with VALUE=" +
           formatGeneral(value) + "\n";
}

// No word stands between "value" and "is", which leaves two spaces there.
std::string missingWarning(float value)
{
    return "WARNIG. Missing value  is found. Replaced with VALUE=" + formatGeneral(value) + "\n";
}

// The second event mixes tabs and repeated spaces and holds "1e5-3", which reads as 100000 with
// the rest of the word dropped. The third has a "#" after its tenth word; stderr stays empty
// because words past the tenth are not judged.
TEST(ZeltraSourceTest, EventLinesBecomeTenColumnsCommentsAndBlankLinesDoNot)
{
    ScratchDir dir;
    writeFile(dir.file("events.txt"), "# run 7, four planes\n"
                                      "\n"
                                      "1 10.5 -2 3 4 5 6 7 8 1.25\n"
                                      " \t \n"
                                      "  \t# indented comment\n"
                                      "2\t-1.5E-3  +7 5. .5 1e5-3 0 0 0 100\n"
                                      "3 1 2 3 4 5 6 7 8 9 # after the tenth word\n");
    const Outcome outcome = importEvents(dir.file("events.txt"), dir.file("ev.bin"));
    EXPECT_EQ(0, outcome.header);
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ("", outcome.err);
    EXPECT_EQ(expectedHeader(3), readFile(dir.file("ev.bin.head")));
    const auto rows = tableRows(dir.file("ev.bin"), 3);
    expectSameCells(rows[0], {1, 10.5f, -2, 3, 4, 5, 6, 7, 8, 1.25f});
    expectSameCells(rows[1], {2, -1.5e-3f, 7, 5, 0.5f, 100000, 0, 0, 0, 100});
    expectSameCells(rows[2], {3, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ((std::vector<std::string>{"ev.bin", "ev.bin.head", "events.txt"}), dir.entries());
}

// A row that simply ends early is filled without a warning, but one with a stray "\r" or "\v"
// after its last word warns once for the row, not once per filled cell. A line of only "\r" is
// therefore an event of ten missing cells, unlike a line of spaces and tabs. A "#" that is not the
// first word starts no comment: "#" and "note" are two text words with a warning each.
TEST(ZeltraSourceTest, ShortRowsNonNumbersAndCarriageReturnsGetTheirValuesAndWarnings)
{
    // The two values differ from each other and from every number in the lines, so a cell filled
    // with the wrong one shows.
    const float m = -99.5f, t = -77.25f;
    struct Case {
        const char* line;
        std::vector<float> cells;
        std::string warnings;
    };
    const Case cases[] = {
        {"1 2 3", {1, 2, 3, m, m, m, m, m, m, m}, ""},
        {"1 2 3 4 5 6 7 8 9 10 11 12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {"1 2 # note", {1, 2, t, t, m, m, m, m, m, m},
         invalidWarning("#", t) + invalidWarning("note", t)},
        {"1,2,3", {t, m, m, m, m, m, m, m, m, m}, invalidWarning("1,2,3", t)},
        {"1 2 3 4 5 6 7 8 9 10\r", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {"1 2 3\r", {1, 2, 3, m, m, m, m, m, m, m}, missingWarning(m)},
        {"\r", {m, m, m, m, m, m, m, m, m, m}, missingWarning(m)},
        {"1 2\v", {1, 2, m, m, m, m, m, m, m, m}, missingWarning(m)},
        {"x\r", {t, m, m, m, m, m, m, m, m, m}, invalidWarning("x", t) + missingWarning(m)},
    };
    ScratchDir dir;
    std::string text, warnings;
    for (const Case& c : cases) {
        text += std::string(c.line) + "\n";
        // The warnings are joined in line order, since the reader must print them in the order it
        // meets the words.
        warnings += c.warnings;
    }
    writeFile(dir.file("events.txt"), text);
    Options options;
    options.missing = m;
    options.text = t;
    const Outcome outcome = importEvents(dir.file("events.txt"), dir.file("ev.bin"), options);
    EXPECT_EQ(0, outcome.header);
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ(warnings, outcome.err);
    const std::size_t n = sizeof cases / sizeof cases[0];
    EXPECT_EQ(expectedHeader(n), readFile(dir.file("ev.bin.head")));
    const auto rows = tableRows(dir.file("ev.bin"), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string("line \"") + cases[i].line + "\"");
        expectSameCells(rows[i], cases[i].cells);
    }
}

TEST(ZeltraSourceTest, NumberWordsReadAsFarAsTheyGoAndOtherWordsAreText)
{
    const float t = -5.5f;
    struct Case {
        const char* word;
        bool number;
    };
    // The shape of the word decides, not whether atof could use it. "e" and "." count as numbers
    // and read as 0, while "inf", "nan" and "0x1A", which atof understands, are text. A sign after
    // exponent digits is accepted ("2E5+"), one after plain digits is not ("5+").
    const Case cases[] = {
        {"1e5-3", true}, {"-1.5E-3", true}, {"+7", true},     {"5.", true},     {".5", true},
        {"-", true},     {"+", true},       {".", true},      {"e", true},      {"E", true},
        {"-e5", true},   {"1e", true},      {"1e+", true},    {"2E5+", true},   {"1e999", true},
        {"-1e999", true}, {"1e-400", true}, {"007", true},    {"5+", false},    {"1.2.3", false},
        {"1e2.5", false}, {"1e2e3", false}, {"1e+-2", false}, {"inf", false},   {"nan", false},
        {"0x1A", false}, {"1,5", false},    {"+-1", false},   {"1-", false},    {"\xc3\xa9", false},
    };
    ScratchDir dir;
    std::string text, warnings;
    for (const Case& c : cases) {
        // Nine zeros fill the row, so no cell is missing and only the word under test can cause a
        // warning.
        text += std::string(c.word) + " 0 0 0 0 0 0 0 0 0\n";
        if (!c.number)
            warnings += invalidWarning(c.word, t);
    }
    writeFile(dir.file("events.txt"), text);
    Options options;
    options.text = t;
    const Outcome outcome = importEvents(dir.file("events.txt"), dir.file("ev.bin"), options);
    ASSERT_EQ(0, outcome.data);
    EXPECT_EQ(warnings, outcome.err);
    const std::size_t n = sizeof cases / sizeof cases[0];
    const auto rows = tableRows(dir.file("ev.bin"), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string("word ") + cases[i].word);
        // A number word reads as atof reads it: its longest leading number.
        const float expected =
            cases[i].number ? static_cast<float>(std::atof(cases[i].word)) : t;
        // Words without any digits, such as "-", must give a positive zero, because that is what
        // atof returns when it converts nothing.
        EXPECT_EQ(0, std::memcmp(&rows[i][0], &expected, 4)) << rows[i][0] << " != " << expected;
    }
    // These two checks do not rely on atof. They pick "1e5-3" and "1e999" by their position in
    // cases, so a word inserted before them moves the indices.
    EXPECT_EQ(100000.0f, rows[0][0]);
    EXPECT_TRUE(std::isinf(rows[14][0]));
}

// The unchunked table is first checked against the formula e * 100 + c, which makes it a sound
// reference for the chunked ones.
TEST(ZeltraSourceTest, ChunksOfEveryLengthWriteTheSameTable)
{
    ScratchDir dir;
    std::string text;
    const int events = 7;
    for (int e = 0; e < events; ++e) {
        for (int c = 0; c < 10; ++c)
            text += std::to_string(e * 100 + c) + (c < 9 ? " " : "\n");
        if (e == 3)
            text += "# a comment between chunks\n\n";
    }
    // A comment that ends the file without a line end must not be counted as an eighth event.
    text += "# last line: a comment without line end";
    writeFile(dir.file("events.txt"), text);
    ASSERT_EQ(0, importEvents(dir.file("events.txt"), dir.file("whole.bin")).data);
    const std::string whole = readFile(dir.file("whole.bin"));
    const auto rows = tableRows(dir.file("whole.bin"), events);
    for (int e = 0; e < events; ++e)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(static_cast<float>(e * 100 + c), rows[e][c]);
    // The lengths run from one row at a time to one more than the file holds. A chunk of 3 splits
    // the events 3, 3, 1; a chunk of 4 ends just before the comment in the middle; a chunk of 7
    // ends with the last event.
    for (uint64_t chunk = 1; chunk <= events + 1; ++chunk) {
        SCOPED_TRACE("chunk of " + std::to_string(chunk) + " rows");
        Options options;
        options.chunkRows = chunk;
        const std::string output = dir.file("chunked" + std::to_string(chunk) + ".bin");
        const Outcome outcome = importEvents(dir.file("events.txt"), output, options);
        EXPECT_EQ(0, outcome.data);
        EXPECT_EQ(whole, readFile(output));
        EXPECT_EQ(expectedHeader(events), readFile(output + ".head"));
    }
}

TEST(ZeltraSourceTest, LastEventLineWithoutLineEndIsAnEvent)
{
    ScratchDir dir;
    writeFile(dir.file("events.txt"), "1 2 3 4 5 6 7 8 9 10\n11 12 13 14 15 16 17 18 19 20");
    const Outcome outcome = importEvents(dir.file("events.txt"), dir.file("ev.bin"));
    ASSERT_EQ(0, outcome.data);
    // The size check in tableRows would fail if the unfinished line had been dropped.
    const auto rows = tableRows(dir.file("ev.bin"), 2);
    expectSameCells(rows[1], {11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
}

TEST(ZeltraSourceTest, FilesWithoutEventsAreRefusedWithOneLineAndWriteNothing)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: the file does not exist
        const char* message;
    };
    const Case cases[] = {
        {"comments and blank lines only", "# a\n\n   \n\t\n  # b\n", "No events in zeltra file"},
        {"empty file", "", "No events in zeltra file"},
        {"missing file", nullptr, "Cannot open zeltra file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a directory of its own: an events.txt left by an earlier case would make
        // the missing file exist.
        ScratchDir dir;
        if (c.content)
            writeFile(dir.file("events.txt"), c.content);
        const Outcome outcome = importEvents(dir.file("events.txt"), dir.file("ev.bin"));
        EXPECT_EQ(1, outcome.header);
        // The data result after a refused header is -99, distinct from the 0 and 1 that other
        // tests expect of a data pass.
        EXPECT_EQ(-99, outcome.data);
        // Position 0 means the message opens stderr; more text may follow it on the line.
        EXPECT_EQ(0u, outcome.err.find(c.message)) << outcome.err;
        EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n'));
        EXPECT_FALSE(fileExists(dir.file("ev.bin")));
        EXPECT_FALSE(fileExists(dir.file("ev.bin.head")));
    }
}

// The passes are called one by one so that the input can be rewritten after the rows are counted.
TEST(ZeltraSourceTest, FileThatChangesBetweenThePassesIsRefusedAndLeavesNothing)
{
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "grows" : "shrinks");
        ScratchDir dir;
        const std::string input = dir.file("events.txt");
        writeFile(input, "1 2 3 4 5 6 7 8 9 10\n2 2 3 4 5 6 7 8 9 10\n");
        ZeltraSource reader;
        reader.setPointsFileName(input, dir.file("ev.bin"));
        ASSERT_EQ(0, reader.readHeader());
        EXPECT_EQ(2u, reader.getNRows());
        // It is the number of events that grows or shrinks, from 2 to 3 or to 1; in bytes both new
        // files are shorter than the first. Short rows are valid events, so only their count can
        // cause the refusal.
        writeFile(input, grows ? "1\n2\n3\n" : "1\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, reader.readData());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("changed while it was read")) << err;
        EXPECT_EQ((std::vector<std::string>{"events.txt"}), dir.entries());
    }
}

// The header pass only needs the input and succeeds; the failure comes from the data pass, which
// must not create the missing directories either.
TEST(ZeltraSourceTest, OutputThatCannotBeCreatedFailsWithOneLine)
{
    ScratchDir dir;
    writeFile(dir.file("events.txt"), "1 2 3 4 5 6 7 8 9 10\n");
    const Outcome outcome =
        importEvents(dir.file("events.txt"), dir.file("no/such/dir/ev.bin"));
    EXPECT_EQ(0, outcome.header);
    EXPECT_EQ(1, outcome.data);
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
    EXPECT_EQ((std::vector<std::string>{"events.txt"}), dir.entries());
}

TEST(ZeltraSourceTest, ImportsRunningInThreadsGiveTheirOwnTables)
{
    // Each reader keeps its state to itself: four imports at once, in small
    // chunks, write the same tables as one after the other.
    const int imports = 4;
    ScratchDir dir;
    for (int i = 0; i < imports; ++i) {
        std::string text;
        // The largest value is 3 * 100000 + 299 * 10 + 9 = 302999, which a float holds exactly. No
        // value occurs in two imports, so rows that strayed between readers would show.
        for (int e = 0; e < 300; ++e)
            for (int c = 0; c < 10; ++c)
                text += std::to_string(i * 100000 + e * 10 + c) + (c < 9 ? " " : "\n");
        writeFile(dir.file("events" + std::to_string(i) + ".txt"), text);
    }
    // The prefix keeps the threaded and the single runs in different files. A failed header pass
    // gives -1 and skips the data pass.
    const auto importOne = [&](int i, const std::string& prefix) {
        ZeltraSource reader;
        reader.setPointsFileName(dir.file("events" + std::to_string(i) + ".txt"),
                                 dir.file(prefix + std::to_string(i) + ".bin"));
        // 300 rows in chunks of 7 make 42 full chunks and a last one of 6, so the threads have
        // many chances to interleave.
        reader.setChunkRows(7);
        return reader.readHeader() == 0 ? reader.readData() : -1;
    };
    // The vector has its full size before any thread starts and each thread writes only its own
    // element, so no lock is needed.
    std::vector<int> results(imports, -99);
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while threads run; the rest is captured
    // by reference and must live until the joins below.
    for (int i = 0; i < imports; ++i)
        threads.emplace_back([&, i] { results[i] = importOne(i, "threaded"); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < imports; ++i) {
        SCOPED_TRACE("import " + std::to_string(i));
        EXPECT_EQ(0, results[i]);
        ASSERT_EQ(0, importOne(i, "alone"));
        const std::string name = std::to_string(i) + ".bin";
        EXPECT_EQ(readFile(dir.file("alone" + name)), readFile(dir.file("threaded" + name)));
        EXPECT_EQ(expectedHeader(300), readFile(dir.file("threaded" + name + ".head")));
    }
}

// With "\r\n" line ends the full first row gives no warning, while the short second row gives one
// for "x" and one for its missing cells.
TEST(ZeltraSourceTest, ProgramImportsEventsWithTheGivenReplacementValues)
{
    ScratchDir dir;
    writeFile(dir.file("events.txt"), "1 2 3 4 5 6 7 8 9 10\r\n2 x 3\r\n");
    const auto run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "zeltra", "--missingvalue", "-1", "--textvalue",
                                 "-2", "--out", "muons.bin", "events.txt"},
                                dir.path());
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(invalidWarning("x", -2) + missingWarning(-1), run.err);
    EXPECT_EQ(expectedHeader(2), readFile(dir.file("muons.bin.head")));
    const auto rows = tableRows(dir.file("muons.bin"), 2);
    expectSameCells(rows[0], {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    expectSameCells(rows[1], {2, -2, 3, -1, -1, -1, -1, -1, -1, -1});

    // A file without events must end the program with status 1 and leave neither output file.
    writeFile(dir.file("empty.txt"), "# nothing\n");
    const auto refused = runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "zeltra", "--out", "none.bin", "empty.txt"},
        dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_FALSE(fileExists(dir.file("none.bin")));
    EXPECT_FALSE(fileExists(dir.file("none.bin.head")));
}

} // namespace
