/*
 * Feeds small VOTable texts to a reader that turns the rows of the first TABLEDATA element into a
 * float32 file stored column after column, with a text header beside it. Most tests go through
 * importIn, which writes the text, calls readHeader and then, if that gave 0, readData, and
 * gathers return codes, stderr, file contents and the directory listing into one record. That
 * record is compared with hand-written values or with a reference run made at the reader's own
 * settings. The boundary tests repeat an import with other block sizes, chunk sizes or cut-off
 * inputs and expect an identical table or a clean failure. Other tests start the importer program,
 * call the reader from threads, or check its number test, word scanner and buffer sizing directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ImporterTestSupport.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "VOSourcenew.h"
#include "VOTableScanner.h"

namespace quarno {}
using namespace quarno;

using quarno_test::bitsOf;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::configureTextImport;
using quarno_test::floatBytes;
using quarno_test::kMissing;
using quarno_test::kText;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// --- Fixtures ---------------------------------------------------------------

std::string field(const std::string& name)
{
    // The trailing newline makes the next tag start a word of its own. Field tags that follow each
    // other without whitespace share a word and give one column, as the compact document test
    // shows.
    return "<FIELD name=\"" + name + "\" datatype=\"double\"/>\n";
}

std::string row(const std::vector<std::string>& cells)
{
    // Cells go in unescaped, so a test can pass markup such as "a<b>5</b>" through a cell. The row
    // may hold more or fewer cells than the table has fields.
    std::string text = "<TR>";
    for (const std::string& cell : cells)
        text += "<TD>" + cell + "</TD>";
    return text + "</TR>\n";
}

// A VOTable document of one table: fields and rows as given.
std::string document(const std::string& fields, const std::string& rows)
{
    // Each structural tag stands on its own line, so no tag shares a word with its neighbour.
    // Empty rows still give an opened and closed TABLEDATA, which is the no-rows failure case.
    return "<?xml version=\"1.0\"?>\n"
           "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\">\n"
           "<RESOURCE>\n<TABLE>\n" +
           fields + "<DATA>\n<TABLEDATA>\n" + rows +
           "</TABLEDATA>\n</DATA>\n</TABLE>\n</RESOURCE>\n</VOTABLE>\n";
}

std::string header(const std::vector<std::string>& names, uint64_t rows)
{
    // Builds the exact text expected in the .head file: type, column count, row count, byte order,
    // then one name per line. For example, names a and b with 2 rows give
    // "float\n2\n2\nlittle\na\nb\n".
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                       "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// A small table with a comment, attributes in several orders, rows of
// different lengths, null and text cells, float words and a row longer than
// the smallest read, used by the boundary sweeps.
std::string sweepTable()
{
    // The nine rows here and the eighteen numbers in sweepValues belong together, so a change to a
    // row needs the matching change at the same place in both columns there.
    return document("<!-- two columns -->\n"
                    "<FIELD name=\"x\" datatype=\"float\"/>\n"
                    "<FIELD datatype=\"float\" ID=\"c2\" name=\"y\"/>\n",
                    row({"1", "2"}) + row({"-3.5", "4e2"}) + row({"", "x"}) +
                        row({" 123456 ", "0.25"}) + "<TR><TD/><TD>8</TD></TR>\n" +
                        "<TR><TD>9</TD></TR>\n" +
                        "<TR id=\"r7\"><TD>NaN</TD><TD>-Inf</TD><TD>99</TD></TR>\n" +
                        "<TR>\n  <TD>11</TD>" + std::string(150, ' ') + "<TD>12</TD>\n</TR>\n" +
                        row({"13", "14"}));
}

// What sweepTable gives, column after column.
std::vector<float> sweepValues()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first line is column x and the second is column y, nine values each. Row 3 has an empty
    // cell and the text "x", hence kMissing in x and kText in y. Row 6 has one cell, so its y is
    // kMissing, and the third cell of row 7, 99, appears nowhere.
    return {1, -3.5f, kMissing, 123456, kMissing, 9,        nan,  11, 13,
            2, 400,   kText,    0.25f,  8,        kMissing, -inf, 12, 14};
}

// --- Running the reader -----------------------------------------------------

struct Tuning {
    // Zero in these fields leaves the reader's own setting in place, because importIn calls a
    // setter only for a nonzero value.
    std::size_t blockBytes = 0;
    uint64_t chunkRows = 0;
    // Counted in values, that is rows times columns: two columns of 20500 rows need 41000 to fit
    // in one chunk.
    uint64_t budget = 0;
};

// A snapshot of one run, copied out before importIn deletes the files, so two runs can be compared
// after their directories are emptied.
struct Import {
    int header = -1;
    int data = -1; // -1: readData was not called
    std::string err;
    std::string dataBytes; // the data file
    std::string head;      // the header file
    std::vector<std::string> names;
    uint64_t rowCount = 0;
    // The rows one chunk can hold. It equals chunkRows when that was set, even if the table is
    // shorter, so it may differ between runs that give the same table.
    uint64_t bufferRows = 0;
    std::vector<std::string> left; // files in the directory after the run

    // The values come in file order, so in a table of R rows the value of column c, row r, is at
    // index c * R + r.
    std::vector<float> values() const { return bytesToFloats(dataBytes); }
};

// Runs the reader the way the loader does, on text written as in.xml, into
// out.bin in dir, and empties dir again.
Import importIn(const ScratchDir& dir, const std::string& text, Tuning tuning = {})
{
    writeFile(dir.file("in.xml"), text);
    VOSourcenew reader;
    configureTextImport(reader, dir.file("in.xml"), dir.file("out.bin"));
    // The tuning has to be in place before readHeader: a budget too small for the buffers already
    // makes that call fail.
    if (tuning.blockBytes)
        reader.setBlockBytes(tuning.blockBytes);
    if (tuning.chunkRows)
        reader.setChunkRows(tuning.chunkRows);
    if (tuning.budget)
        reader.setColumnBudget(tuning.budget);
    Import run;
    // One capture spans both calls, so err holds the messages of the whole run in order.
    testing::internal::CaptureStderr();
    run.header = reader.readHeader();
    if (run.header == 0)
        run.data = reader.readData();
    run.err = testing::internal::GetCapturedStderr();
    run.dataBytes = readFile(dir.file("out.bin"));
    run.head = readFile(dir.file("out.bin.head"));
    run.names = reader.names();
    run.rowCount = reader.rowCount();
    run.bufferRows = reader.bufferRows();
    // The listing must be taken after the run and before the removal below, since it is what shows
    // whether a failed run left a partial file behind.
    run.left = dir.entries();
    // Emptying the directory lets the sweeps reuse it for hundreds of runs. Without this, the
    // output of one run would show up in the listing of the next and a failure could look like a
    // whole table.
    for (const std::string& name : run.left)
        std::remove(dir.file(name).c_str());
    return run;
}

Import importText(const std::string& text, Tuning tuning = {})
{
    // A directory of its own for a single import; sweeps hold one ScratchDir and call importIn
    // instead.
    ScratchDir dir;
    return importIn(dir, text, tuning);
}

// The full listing is compared, so a stray temporary file fails a test just as a partial output
// file does.
const std::vector<std::string> kInputOnly = {"in.xml"};
const std::vector<std::string> kWholeTable = {"in.xml", "out.bin", "out.bin.head"};

void expectSameTable(const Import& run, const Import& reference)
{
    // The codes are compared with 0 rather than with the reference, so two runs that fail alike do
    // not pass as equal. bufferRows is left out because tuning is meant to change it.
    EXPECT_EQ(run.header, 0);
    EXPECT_EQ(run.data, 0);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(run.dataBytes, reference.dataBytes);
    EXPECT_EQ(run.head, reference.head);
}

// A run that failed left nothing; one that succeeded left a whole table:
// a data file of exactly the columns and rows its header promises.
void expectWholeOrNothing(const Import& run)
{
    // A failed header leaves data at -1, so the second condition holds for it too; the first one
    // only makes the two cases plain.
    if (run.header != 0 || run.data != 0) {
        EXPECT_EQ(run.left, kInputOnly);
        return;
    }
    EXPECT_EQ(run.left, kWholeTable);
    std::istringstream head(run.head);
    std::string type, little;
    uint64_t columns = 0, rows = 0;
    head >> type >> columns >> rows >> little;
    EXPECT_EQ(type, "float");
    EXPECT_EQ(little, "little");
    // Four bytes for each float32: the sweep table's 2 columns and 9 rows make 72 bytes. With no
    // columns the product is 0 and the file must be empty.
    EXPECT_EQ(run.dataBytes.size(), columns * rows * 4);
}

} // namespace

// --- Whole tables -----------------------------------------------------------

TEST(VOTableImport, WritesOneColumnPerFieldInFieldOrder)
{
    // The three fields vary what the name scan meets: name as the first attribute, name after an
    // ID, and a tag spread over lines with "name", "=" and the quoted value as separate words and
    // a nested DESCRIPTION.
    const std::string fields = "<FIELD name=\"ra\" datatype=\"double\" unit=\"deg\"/>\n"
                               "<FIELD datatype=\"float\" ID=\"c2\" name=\"dec\"/>\n"
                               "<FIELD\n   ucd=\"phot.mag\"\n   name = \"mag\" >\n"
                               "  <DESCRIPTION>magnitude</DESCRIPTION>\n</FIELD>\n";
    const std::string rows = "<TR><TD>12</TD><TD>1.5</TD><TD>-3</TD></TR>\n"
                             "<TR>\n <TD>1e5</TD>\n <TD>+.5</TD>\n <TD>7</TD>\n</TR>\n";
    const Import run = importText(document(fields, rows));
    EXPECT_EQ(run.header, 0);
    EXPECT_EQ(run.data, 0);
    EXPECT_EQ(run.err, "");
    // Rows (12, 1.5, -3) and (1e5, +.5, 7) come out transposed: ra is 12, 100000, dec is 1.5, 0.5
    // and mag is -3, 7.
    EXPECT_EQ(run.values(), (std::vector<float>{12, 100000, 1.5f, 0.5f, -3, 7}));
    EXPECT_EQ(run.head, header({"ra", "dec", "mag"}, 2));
    EXPECT_EQ(run.left, kWholeTable);
}

TEST(VOTableImport, BothFormatWordsRunTheReaderThroughTheProgram)
{
    // The text cell "x" sits in the last row of column b, so the value given with --textvalue must
    // appear as the last float, as in 1, 3, 2, -5.
    const std::string text = document(field("a") + field("b"), row({"1", "2"}) + row({"3", "x"}));
    for (const char* word : {"votable", "votablefast"}) {
        SCOPED_TRACE(word);
        ScratchDir dir;
        writeFile(dir.file("in.xml"), text);
        const quarno_test::ProgramRun run = quarno_test::runProgram(
            QUARNO_IMPORTER_PATH, {"--fformat", word, "--textvalue", "-5", "--out", "t.bin", "in.xml"},
            dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes({1, 3, 2, -5}));
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header({"a", "b"}, 2));
    }
}

TEST(VOTableImport, AFailedProgramRunLeavesItsInputAndAnEarlierTableAsTheyWere)
{
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier table at the output" : "no earlier table");
        ScratchDir dir;
        // A table without rows passes readHeader and fails only in readData, so the program stops
        // late, at the step that would write the output.
        writeFile(dir.file("in.xml"), document(field("a"), ""));
        std::vector<std::string> expected = {"in.xml"};
        if (earlier) {
            writeFile(dir.file("t.bin"), floatBytes({1, 2}));
            // The earlier header names a column "old" and two rows, neither of which the new input
            // has, so a replaced or touched file cannot go unnoticed.
            writeFile(dir.file("t.bin.head"), "float\n1\n2\nlittle\nold\n");
            expected = {"in.xml", "t.bin", "t.bin.head"};
        }
        const quarno_test::ProgramRun run = quarno_test::runProgram(
            QUARNO_IMPORTER_PATH, {"--fformat", "votable", "--out", "t.bin", "in.xml"},
            dir.path());
        // The program ends with 1 although readData itself returns 2 for a table without rows.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Importer Aborted. Unredable VOTable MSG 4"), std::string::npos)
            << run.err;
        EXPECT_EQ(dir.entries(), expected);
        if (earlier) {
            EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes({1, 2}));
            EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n1\n2\nlittle\nold\n");
        }
    }
}

TEST(VOTableImport, ImportsRunSideBySideInThreads)
{
    const std::string text = sweepTable();
    // Made before the threads start and without them, so it shows what a lone run writes.
    const Import reference = importText(text);
    ASSERT_EQ(reference.data, 0);
    ScratchDir dir;
    writeFile(dir.file("in.xml"), text);
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own reader, output name and element of results, so no lock is
        // needed; only the input file is shared. importIn is not used here because googletest's
        // stderr capture is one per process. The index t is captured by value since the loop goes
        // on changing it.
        threads.emplace_back([&, t]() {
            VOSourcenew reader;
            configureTextImport(reader, dir.file("in.xml"),
                                dir.file("out" + std::to_string(t) + ".bin"));
            // Thread 0 keeps the default block size and the others get 350, 400 and 450 bytes, so
            // the readers do not move through the file in step.
            if (t > 0)
                reader.setBlockBytes(300 + 50 * t);
            results[t] = reader.readHeader();
            if (results[t] == 0)
                results[t] = reader.readData();
        });
    }
    // Results and files are looked at only after the joins, when no thread writes any more.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(results[t], 0);
        EXPECT_EQ(readFile(dir.file("out" + std::to_string(t) + ".bin")), reference.dataBytes);
    }
}

// --- Cells ------------------------------------------------------------------

TEST(VOTableCells, NumberTest)
{
    // This is a test of shape, not a conversion: ".", "-" and "e" pass without a digit. At most
    // one point is accepted and none after the "e", and a sign is refused after a mantissa digit.
    // Surrounding blanks and the words nan and inf are refused here although an import accepts
    // them, so the import deals with those apart from is_number.
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"12", true},    {"-3", true},     {"+.5", true},    {"1e5", true},
        {"1E-5", true},  {"1.e5", true},   {"1e5+", true},   {".", true},
        {"-", true},     {"e", true},      {"", false},      {" 12", false},
        {"12 ", false},  {"1.2.3", false}, {"1e5.0", false}, {"1e5e2", false},
        {"1e+-5", false}, {"--1", false},  {"1-", false},    {"0x1A", false},
        {"nan", false},  {"inf", false},   {"1,5", false},   {"1d5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(VOSourcenew::is_number(c.text), c.number);
    }
}

TEST(VOTableCells, NumbersConvertToTheFloat32OfTheirNearestDouble)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 16777217 is 2^24 + 1, halfway between the float32 values 16777216 and 16777218, and the tie
    // goes to the even one, 16777216. 1e400 is beyond the range of a double and becomes infinity,
    // while 1e-400 falls to zero.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"12", 12.0f},
        {"1.5", 1.5f},
        {"-3", -3.0f},
        {"1e5", 100000.0f},
        {"+.5", 0.5f},
        {"1e5+", 100000.0f}, // the longest leading number
        {"2.5e", 2.5f},
        {".", 0.0f},
        {"-", 0.0f},
        {"-0", -0.0f},
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0f},
        // Just above the midpoint of 1 and the next float32, but nearest to
        // the midpoint among doubles: the double, then ties to even, gives 1.
        {"1.0000000596046448", 1.0f},
        {"1.00000006", 1.00000011920928955f},
        // Not numbers.
        {"abc", kText},
        {"1,5", kText},
        {"1 5", kText},
    };
    // One row per case in a single column, so value i of the result belongs to case i.
    std::string rows;
    std::vector<float> expected;
    for (const auto& c : cases) {
        rows += row({c.text});
        expected.push_back(c.value);
    }
    const Import run = importText(document(field("v"), rows));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<float> values = run.values();
    // This stops the test on a mismatch, because the loop below indexes expected and cases by the
    // position in values.
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(std::string("'") + cases[i].text + "'");
        // Comparing bits tells -0 from 0, which the == of floats does not, and so checks the "-0"
        // case.
        EXPECT_EQ(bitsOf(values[i]), bitsOf(expected[i]));
    }
}

TEST(VOTableCells, BlanksNullsAndFloatWords)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Cell text is taken as written: entities and CDATA sections are not decoded, so
    // "<![CDATA[5]]>" counts as text although it wraps a number. Blanks are dropped only at the
    // ends, which is why "1 2" and "in f" stay text.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        // Whitespace around a number is allowed.
        {" 12", 12},
        {"12 ", 12},
        {"\n\t 1.5e3 \r\n", 1500},
        // An empty cell is a null.
        {"", kMissing},
        {" \n\t", kMissing},
        // The words of VOTable writers and of C's formatting.
        {"NaN", nan},
        {"nan", nan},
        {" NAN ", nan},
        {"-nan", -nan},
        {"Inf", inf},
        {"+Inf", inf},
        {"-Inf", -inf},
        {"inf", inf},
        {"-inf", -inf},
        {"INFINITY", inf},
        {"-Infinity", -inf},
        // Still text.
        {"nanx", kText},
        {"in f", kText},
        {"--inf", kText},
        {"1 2", kText},
        {"&lt;5", kText},
        {"<![CDATA[5]]>", kText},
    };
    std::string rows;
    std::vector<float> expected;
    for (const auto& c : cases) {
        rows += row({c.text});
        expected.push_back(c.value);
    }
    const Import run = importText(document(field("v"), rows));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<float> values = run.values();
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(std::string("'") + cases[i].text + "'");
        // A NaN never equals itself under ==, so the NaN cases can pass only as bits. This also
        // keeps nan and -nan apart, which differ in the sign bit.
        EXPECT_EQ(bitsOf(values[i]), bitsOf(expected[i]));
    }
}

TEST(VOTableCells, CellsAreBoundedByTheirRow)
{
    const float M = kMissing, T = kText;
    // A row gives one value per field whatever cells it holds: missing ones become M and surplus
    // ones are dropped. In the short row case, rows (1, 2), (3), (4, 5) give column a as 1, 3, 4
    // and column b as 2, M, 5. An unclosed cell ends at the next cell or at the end of its row, so
    // "<TD>3<TD>4</TR>" is 3 and 4. TDX and TRX are neither cells nor rows.
    const struct {
        const char* name;
        std::string rows;
        std::vector<float> values; // column-major, two columns
    } cases[] = {
        {"empty and self-closing cells",
         "<TR><TD></TD><TD/></TR>\n<TR><TD /><TD>2</TD></TR>\n" + row({"3", "4"}),
         {M, M, 3, M, 2, 4}},
        {"short row", row({"1", "2"}) + row({"3"}) + row({"4", "5"}), {1, 3, 4, 2, M, 5}},
        {"rows without cells", row({"1", "2"}) + "<TR></TR>\n<TR/>\n" + row({"3", "4"}),
         {1, M, M, 3, 2, M, M, 4}},
        {"extra cells are dropped", row({"1", "2", "9"}) + row({"3", "4"}), {1, 3, 2, 4}},
        {"cells after the row's end", "<TR><TD>1</TD></TR><TD>7</TD>\n" + row({"3", "4"}),
         {1, 3, M, 4}},
        {"tags with attributes",
         "<TR id=\"r1\"><TD align=\"left\">3</TD><TD\n ref=\"c\">4</TD></TR>\n" +
             row({"5", "6"}),
         {3, 5, 4, 6}},
        {"cells not closed", "<TR><TD>3<TD>4</TR>\n<TR><TD>5</TD><TD>6\n" + row({"7", "8"}),
         {3, 5, 7, 4, 6, 8}},
        {"tags that only begin alike", "<TR><TDX>1</TDX><TD>2</TD></TR>\n<TRX>" + row({"3", "4"}),
         {2, 3, M, 4}},
        {"text cells", row({"x", "a<b>5</b>"}), {T, T}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importText(document(field("a") + field("b"), c.rows));
        EXPECT_EQ(run.header, 0);
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(bitsOf(run.values()), bitsOf(c.values));
        // Two columns are expected in these cases, so half the number of values is the row count.
        EXPECT_EQ(run.head, header({"a", "b"}, c.values.size() / 2));
    }
}

// --- Rows -------------------------------------------------------------------

TEST(VOTableRows, RowsAreTheTrElementsOfTheFirstTableData)
{
    // In the first case no whitespace separates "<TABLEDATA>" from the first row, so the word scan
    // of the header passes that row's opening together with the tag. The row must still be counted
    // and read.
    const struct {
        const char* name;
        std::string text;
        std::vector<float> values; // column-major, two columns
    } cases[] = {
        {"row in the tabledata word",
         "<VOTABLE> <FIELD name=\"a\"/> <FIELD name=\"b\"/> <TABLEDATA><TR><TD>1</TD><TD>2</TD></TR>\n" +
             row({"3", "4"}) + row({"5", "6"}) + "</TABLEDATA> </VOTABLE>\n",
         {1, 3, 5, 2, 4, 6}},
        // A row ends at the next row's tag or at the end of the table data.
        {"rows never closed",
         document(field("a") + field("b"),
                  "<TR><TD>1</TD><TD>2</TD>\n" + row({"3", "4"}) + "<TR><TD>5</TD><TD>6</TD>\n"),
         {1, 3, 5, 2, 4, 6}},
        {"rows after the table data",
         document(field("a") + field("b"), row({"1", "2"})) + row({"3", "4"}), {1, 2}},
        // The table data ends at the first "</TABLEDATA>" after its start,
        // not at one met before it.
        {"a closing tag before the table data",
         "<VOTABLE> <FIELD name=\"a\"/> <FIELD name=\"b\"/> <INFO>x</TABLEDATA></INFO>\n"
         "<DATA><TABLEDATA>\n" +
             row({"1", "2"}) + row({" 3 ", "4"}) + "</TABLEDATA> </DATA> </VOTABLE>\n",
         {1, 3, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importText(c.text);
        EXPECT_EQ(run.header, 0);
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(bitsOf(run.values()), bitsOf(c.values));
        // The header's row count is checked apart from the values, since it has to agree with what
        // was written: six values in two columns mean 3 rows.
        EXPECT_EQ(run.head, header({"a", "b"}, c.values.size() / 2));
        EXPECT_EQ(run.left, kWholeTable);
    }
}

TEST(VOTableRows, LaterTablesAreNotRead)
{
    // The BINARY data of the second table is no error here, because the first TABLEDATA has
    // already settled what is imported. Fields c and d come after that point and add no columns.
    // BINARY2 data met before the first TABLEDATA is refused, as the failure cases show.
    const std::string text =
        "<VOTABLE>\n<RESOURCE>\n"
        "<TABLE>\n" + field("a") + field("b") + "<DATA><TABLEDATA>\n" + row({"1", "2"}) +
        row({"3", "4"}) + "</TABLEDATA></DATA>\n</TABLE>\n"
        "<TABLE>\n" + field("c") +
        "<DATA><BINARY><STREAM encoding=\"base64\">AAAA</STREAM></BINARY></DATA>\n</TABLE>\n"
        "</RESOURCE>\n<RESOURCE>\n<TABLE>\n" + field("d") + "<DATA><TABLEDATA>\n" +
        row({"5", "6"}) + "</TABLEDATA></DATA>\n</TABLE>\n</RESOURCE>\n</VOTABLE>\n";
    const Import run = importText(text);
    EXPECT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.values(), (std::vector<float>{1, 3, 2, 4}));
    EXPECT_EQ(run.head, header({"a", "b"}, 2));
}

TEST(VOTableRows, NoFieldsGiveRowsWithoutColumns)
{
    // The cells have no field to belong to and are dropped, yet the rows are counted: the header
    // reads 0 columns and 2 rows, and the data file is empty.
    const Import run = importText(document("", row({"1"}) + row({"2"})));
    EXPECT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.dataBytes, "");
    EXPECT_EQ(run.head, header({}, 2));
}

// --- Names ------------------------------------------------------------------

TEST(VOTableNames, NamesAreTheQuotedTextOfWords)
{
    // After a field tag the scan waits for a word containing "name" and then takes double-quoted
    // text from that word or a later one. ID="colname" therefore already supplies a name, and
    // name='ra', which has no double quotes, lets the next quoted word through. In the field
    // reference case the GROUP's name "g" is passed over because no field is waiting for a name
    // there.
    const struct {
        const char* name;
        std::string fields;
        std::vector<std::string> names;
    } cases[] = {
        {"blank in the value", "<FIELD name=\"my col\" datatype=\"int\"/>\n", {"my"}},
        {"single quotes", "<FIELD name='ra' datatype=\"double\"/>\n", {"double"}},
        {"empty name", "<FIELD name=\"\" datatype=\"int\"/>\n", {""}},
        {"duplicates", field("x") + field("x"), {"x", "x"}},
        {"field in a comment", "<!-- <FIELD name=\"old\"/> -->\n" + field("a"), {"old", "a"}},
        // A FIELDref counts as a field and takes the next name: here the one
        // of the FIELD after it, whose own tag word it passes.
        {"field reference",
         field("a") + "<GROUP name=\"g\">\n<FIELDref ref=\"a\"/>\n</GROUP>\n" + field("c"),
         {"a", "c"}},
        {"name in another attribute", "<FIELD ID=\"colname\" name=\"z\"/>\n", {"colname"}},
        {"name on its own lines", "<FIELD\nname\n=\n\"w\"\n/>\n", {"w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One cell for each expected name, so the row is complete whatever number of columns the
        // case gives.
        std::vector<std::string> cells(c.names.size(), "1");
        const Import run = importText(document(c.fields, row(cells)));
        EXPECT_EQ(run.header, 0) << run.err;
        EXPECT_EQ(run.data, 0);
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.head, header(c.names, 1));
    }
}

TEST(VOTableNames, CompactDocumentGivesTheFirstNameOfAWord)
{
    // Without whitespace the second FIELD shares the word of the first
    // name: one column. The rows in the word holding "<TABLEDATA>" count.
    const Import run = importText("<VOTABLE><RESOURCE><TABLE> <FIELD name=\"a\"/><FIELD "
                                  "name=\"b\"/><DATA><TABLEDATA><TR><TD>1</TD><TD>2</TD></TR>"
                                  "</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>");
    EXPECT_EQ(run.data, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.names, std::vector<std::string>{"a"});
    EXPECT_EQ(run.head, header({"a"}, 1));
    // With a single column the second cell, 2, is surplus and is dropped.
    EXPECT_EQ(run.values(), std::vector<float>{1});
}

// --- Failures ---------------------------------------------------------------

TEST(VOTableFailures, EndWithTheirMessageAndLeaveNothing)
{
    // Failures found by readHeader return 1 and leave data at -1; those found by readData here
    // return 2. A field without a name keeps the scan waiting past "<TABLEDATA>" and "</VOTABLE>",
    // so it ends with the message for a file that stops too early. The unclosed single row fails
    // like a table without rows. A NUL byte hides the end tag behind it, so that tag is reported
    // as not found.
    const struct {
        const char* name;
        std::string text;
        int header;
        int data;
        std::string err; // the whole of stderr, or a part of it when partial
        bool partial;
    } cases[] = {
        {"empty file", "", 1, -1, "Unrecognized VOTable. Importer Aborted.\n", false},
        {"whitespace only", " \n\t\r\n", 1, -1, "Unrecognized VOTable. Importer Aborted.\n", false},
        {"no root element", "<?xml version=\"1.0\"?>\n<TABLE>\n<TABLEDATA>\n</TABLEDATA>\n</TABLE>\n",
         1, -1, "Unrecognized VOTable. Importer Aborted.\n", false},
        {"binary data",
         "<VOTABLE>\n<RESOURCE>\n<TABLE>\n" + field("a") +
             "<DATA>\n<BINARY>\n<STREAM encoding=\"base64\">AAAA</STREAM></BINARY></DATA>\n"
             "</TABLE>\n</RESOURCE>\n</VOTABLE>\n",
         1, -1, "the table data is in BINARY serialisation; only TABLEDATA can be imported.", true},
        {"binary2 data before table data",
         "<VOTABLE>\n<TABLE>\n" + field("a") +
             "<DATA><BINARY2><STREAM>AAAA</STREAM></BINARY2></DATA></TABLE>\n<TABLE>\n" +
             field("b") + "<DATA><TABLEDATA>\n" + row({"1"}) + "</TABLEDATA></DATA></TABLE>\n"
             "</VOTABLE>\n",
         1, -1, "the table data is in BINARY2 serialisation; only TABLEDATA can be imported.",
         true},
        {"FITS data",
         "<VOTABLE>\n<TABLE>\n" + field("a") +
             "<DATA><FITS extnum=\"1\"><STREAM href=\"t.fits\"/></FITS></DATA></TABLE>\n"
             "</VOTABLE>\n",
         1, -1, "the table data is in FITS serialisation; only TABLEDATA can be imported.", true},
        {"no data at all", "<VOTABLE>\n<TABLE>\n" + field("a") + "</TABLE>\n</VOTABLE>\n", 1, -1,
         "Invalid VOTable. Aborted.\n", false},
        {"ends before the table data", "<VOTABLE>\n" + field("a"), 1, -1,
         "ends before <TABLEDATA>. Aborted.\n", true},
        {"field without a name",
         "<VOTABLE>\n<FIELD ID=\"a\"/>\n<TABLEDATA>\n" + row({"1"}) + "</TABLEDATA>\n</VOTABLE>\n",
         1, -1, "ends before <TABLEDATA>. Aborted.\n", true},
        {"ends inside a tag", "<VOTABLE>\n<FIELD name=\"a\"/>\n<TABLED", 1, -1,
         "ends before <TABLEDATA>. Aborted.\n", true},
        {"no rows", document(field("a"), ""), 0, 2, "Importer Aborted. Unredable VOTable MSG 4\n",
         false},
        {"table data not closed", "<VOTABLE>\n" + field("a") + "<TABLEDATA>\n" + row({"1"}), 0, 2,
         "Importer Aborted. Expected </TABLEDATA> not found\n", false},
        {"rows never closed", document(field("a"), "<TR><TD>1</TD>\n"), 0, 2,
         "Importer Aborted. Unredable VOTable MSG 4\n", false},
        {"NUL byte in the table data",
         document(field("a"), row({"1"}) + std::string(1, '\0') + row({"2"})), 0, 2,
         "Importer Aborted. Expected </TABLEDATA> not found\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Import run = importText(c.text);
        EXPECT_EQ(run.header, c.header);
        EXPECT_EQ(run.data, c.data);
        // Partial cases check only the fixed part of a message, and the newline count below still
        // holds the whole of stderr to one line.
        if (c.partial)
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // This covers failures of readData as well, where the header was accepted and output could
        // already have been started.
        EXPECT_EQ(run.left, kInputOnly);
    }
}

TEST(VOTableFailures, ReadDataRefusesAfterAFailedHeader)
{
    ScratchDir dir;
    writeFile(dir.file("in.xml"), "no table here\n");
    VOSourcenew reader;
    configureTextImport(reader, dir.file("in.xml"), dir.file("out.bin"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.readHeader(), 1);
    // The failed header is remembered: readData returns 1 and adds its own line to stderr without
    // creating a file.
    EXPECT_EQ(reader.readData(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unrecognized VOTable. Importer Aborted.\nImporter Aborted. Code 1\n");
    EXPECT_EQ(dir.entries(), kInputOnly);
}

TEST(VOTableFailures, UnreadableInputAndUnwritableOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in.xml"), document(field("a"), row({"1"})));
    // A directory, and a device that never ends.
    for (const std::string& input : {dir.path(), std::string("/dev/zero")}) {
        // The kind of file has to be checked before the contents are scanned, since a device such
        // as /dev/zero has no end to reach and the reader needs to go over its input a second
        // time.
        SCOPED_TRACE(input);
        VOSourcenew reader;
        configureTextImport(reader, input, dir.file("out.bin"));
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.readHeader(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Input file " + input +
                      " is not a regular file: a VOTable is read twice. Importer Aborted.\n");
    }
    {
        SCOPED_TRACE("output directory missing");
        VOSourcenew reader;
        configureTextImport(reader, dir.file("in.xml"), dir.file("no/out.bin"));
        testing::internal::CaptureStderr();
        // A missing output directory does not matter to readHeader; it shows only in readData,
        // with code 5.
        EXPECT_EQ(reader.readHeader(), 0);
        EXPECT_EQ(reader.readData(), 5);
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start, so this is a prefix test. What follows
        // the colon is left open.
        EXPECT_EQ(err.rfind("Cannot create " + dir.file("no/out.bin") + ": ", 0), 0u)
            << err;
    }
    EXPECT_EQ(dir.entries(), kInputOnly);
}

TEST(VOTableFailures, RootIsLookedForInTheFirstTenMillionBytes)
{
    const std::string table = document(field("a"), row({"1"}));
    {
        SCOPED_TRACE("words past the limit before the root");
        // The filler grows by 10 bytes at a time and stops at 10000010, so the root tag lies past
        // the limit with many words before it.
        std::string text;
        while (text.size() <= 10000000)
            text += "junk word\n";
        const Import run = importText(text + table);
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(run.err, "Anomalous VOTable ?\nUnrecognized VOTable. Importer Aborted.\n");
        EXPECT_EQ(run.left, kInputOnly);
    }
    {
        SCOPED_TRACE("only whitespace before a root past the limit");
        // The root tag begins at offset 10000000 but is the first word of the file. It is
        // accepted, so skipped whitespace alone does not end the search.
        const Import run = importText(std::string(10000000, ' ') + "<VOTABLE>\n" + field("a") +
                                      "<TABLEDATA>\n" + row({"1"}) + "</TABLEDATA>\n</VOTABLE>\n");
        EXPECT_EQ(run.data, 0) << run.err;
        EXPECT_EQ(run.values(), std::vector<float>{1});
    }
}

// --- Boundaries -------------------------------------------------------------

TEST(VOTableBoundaries, EveryBlockSizeGivesTheSameTable)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<float> values;
    } cases[] = {
        {"sweep table", sweepTable(), sweepValues()},
        // Tags of the table data's end and of rows met before its start.
        {"closing tags before the table data",
         "<VOTABLE>\n<RESOURCE><TABLE><FIELD name=\"a\"/>\n<INFO>\n</TR></TABLEDATA><TR>\n"
         "</INFO><DATA><TABLEDATA>\n<TR><TD>1</TD></TR><TR>\n<TD> 2 </TD></TR></TABLEDATA>"
         "</DATA></TABLE></RESOURCE></VOTABLE>\n",
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Import reference = importText(c.text);
        ASSERT_EQ(reference.data, 0) << reference.err;
        ASSERT_EQ(reference.err, "");
        // The sweep below compares runs only with the reference, so the reference itself is first
        // held against values written by hand.
        EXPECT_EQ(bitsOf(reference.values()), bitsOf(c.values));
        ScratchDir dir;
        // Small sizes put a block edge at each position inside tags, numbers and blanks; sizes
        // above the text length read the file in one block with room to spare.
        for (std::size_t bytes = 1; bytes <= c.text.size() + 2; ++bytes) {
            SCOPED_TRACE("block bytes " + std::to_string(bytes));
            expectSameTable(importIn(dir, c.text, {bytes, 0, 0}), reference);
        }
    }
}

TEST(VOTableBoundaries, EveryChunkSizeGivesTheSameTable)
{
    const std::string text = sweepTable();
    const Import reference = importText(text);
    ASSERT_EQ(reference.data, 0) << reference.err;
    // With 9 rows this runs from 1 to 11. Two rows per chunk means five chunks, the last with a
    // single row, while 10 and 11 leave a chunk partly filled. Because the file is stored column
    // after column, each chunk's values must land in separate places in it.
    for (uint64_t rows = 1; rows <= reference.rowCount + 2; ++rows) {
        SCOPED_TRACE("chunk rows " + std::to_string(rows));
        const Import run = importText(text, {0, rows, 0});
        EXPECT_EQ(run.bufferRows, rows);
        expectSameTable(run, reference);
    }
}

TEST(VOTableBoundaries, EveryTruncatedPrefixEndsWholeOrLeavesNothing)
{
    const std::string text = sweepTable();
    const Import reference = importText(text);
    ASSERT_EQ(reference.data, 0) << reference.err;
    // The length of the shortest prefix that includes the whole end tag of the table data. From
    // there on the import must succeed, so the closing tags of DATA, TABLE, RESOURCE and VOTABLE
    // are not required.
    const std::size_t closed = text.find("</TABLEDATA>") + std::strlen("</TABLEDATA>");
    ScratchDir dir;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::string prefix = text.substr(0, length);
        // Run at the default block size; importIn empties the directory each time, so the listing
        // belongs to this prefix alone.
        const Import run = importIn(dir, prefix);
        expectWholeOrNothing(run);
        if (length >= closed)
            expectSameTable(run, reference);
        else
            EXPECT_TRUE(run.header != 0 || run.data != 0);
        // Blocks smaller than the file put the cut after block boundaries too.
        expectWholeOrNothing(importIn(dir, prefix, {97, 0, 0}));
    }
}

TEST(VOTableBoundaries, WordsAreTheSameWhateverTheReadSize)
{
    // Tag strings and quotes cut by every possible refill of the word scan.
    const std::string text = "  <VOTABLE>\t<FIELD\r\nname=\"first\"\v"
                             "ID=\"a\"name=\"b\"x\f<TABLEDATA></VOTABLE> \"lone "
                             "x<FIELDref=\"\" name=\"ends at the end\"";
    ScratchDir dir;
    writeFile(dir.file("words"), text);
    // One descriptor serves all the readers made below, each of which is told to start at offset
    // 0.
    const int fd = open(dir.file("words").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Seen {
        // The marks found in the word, joined bit by bit, so words can be compared with a single
        // number.
        unsigned marks;
        bool quoted;
        uint64_t begin, end;
        std::string quotedText;
        bool operator==(const Seen& other) const
        {
            return marks == other.marks && quoted == other.quoted && begin == other.begin &&
                   end == other.end && quotedText == other.quotedText;
        }
    };
    const auto readWords = [fd](std::size_t bufferBytes) {
        votable::WordReader reader(fd, 0, bufferBytes);
        std::vector<Seen> words;
        votable::Word word;
        while (reader.next(word)) {
            Seen seen{0, word.quoted(), word.begin(), word.end(), ""};
            for (votable::WordMark mark :
                 {votable::kRootTag, votable::kFieldTag, votable::kNameWord, votable::kEquals,
                  votable::kTableData, votable::kRootEndTag})
                if (word.has(mark))
                    seen.marks |= mark;
            // Text is asked for only where the word has a quote; other words keep the empty string
            // set above.
            if (word.quoted()) {
                EXPECT_TRUE(reader.quotedText(word, seen.quotedText));
            }
            words.push_back(seen);
        }
        // The loop ends when next returns false, so this check makes sure that a read error was
        // not taken for the end of the file.
        EXPECT_FALSE(reader.failed());
        return words;
    };
    // A buffer of 65536 bytes holds the whole text, so in this run no refill cuts a word.
    const std::vector<Seen> reference = readWords(1 << 16);
    ASSERT_EQ(reference.size(), 11u);
    EXPECT_EQ(reference[0].marks, unsigned(votable::kRootTag));
    EXPECT_EQ(reference[2].quotedText, "first");
    // The text runs from the first quote of the word to its last, so ID="a"name="b"x gives
    // a"name="b and leaves out the x. With a single quote it runs to the end of the word, as for
    // "lone.
    EXPECT_EQ(reference[3].quotedText, "a\"name=\"b");
    EXPECT_EQ(reference[3].marks, unsigned(votable::kNameWord | votable::kEquals));
    // A word can carry several marks when tags touch, and a mark may start in the middle of a
    // word, as with x<FIELDref below.
    EXPECT_EQ(reference[4].marks, unsigned(votable::kTableData | votable::kRootEndTag));
    EXPECT_FALSE(reference[4].quoted);
    EXPECT_EQ(reference[5].quotedText, "lone");
    EXPECT_EQ(reference[6].marks, unsigned(votable::kFieldTag | votable::kEquals));
    EXPECT_EQ(reference[6].quotedText, "");
    EXPECT_EQ(reference[7].quotedText, "ends");
    // The last word is end" and nothing follows its only quote, so the word counts as quoted and
    // its text is empty.
    EXPECT_EQ(reference[10].quotedText, "");
    EXPECT_EQ(reference[10].end, text.size());
    // The text opens with two blanks, so the first word begins at offset 2. The end is exclusive,
    // which is why the last word ends at the size of the text.
    EXPECT_EQ(reference[0].begin, 2u);
    EXPECT_EQ(reference[4].begin, text.find("<TABLEDATA>"));
    for (std::size_t bytes = 1; bytes <= text.size() + 1; ++bytes) {
        SCOPED_TRACE("read size " + std::to_string(bytes));
        EXPECT_TRUE(readWords(bytes) == reference);
    }
    close(fd);
}

// --- Column buffers ---------------------------------------------------------

TEST(VOTableBuffers, CapacityBacksOffInStepsOfTenThousandRowsThenToOneHundred)
{
    // The capacity drops by 10000 rows until rows times columns fit the budget, but once a step
    // would leave 10000 rows or fewer it goes straight to 100, and to 0 if even 100 do not fit.
    // From 25000 with a budget of 20000 one step gives 15000; from 20000 with 19999 the result is
    // 100, not 10000. No columns always fit. In the last case the product would wrap to 0 in 64
    // bits and seem to fit, so the expected 0 requires an overflow check.
    const struct {
        uint64_t start, columns, budget, rows;
    } cases[] = {
        {1000, 3, 3000, 1000},
        {250000000, 1, 250000000, 250000000},
        {250000000, 1, 20000, 20000},
        {250000000, 1, 19999, 100},
        {250000000, 1, 100, 100},
        {250000000, 1, 99, 0},
        {25000, 1, 20000, 15000},
        {20000, 1, 19999, 100},
        {20001, 2, 20002, 10001},
        {50, 1, 49, 0},
        {7, 0, 0, 7},
        {250000000, uint64_t(1) << 62, uint64_t(1) << 62, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " rows, " + std::to_string(c.columns) +
                     " columns, budget " + std::to_string(c.budget));
        EXPECT_EQ(votable::backOffChunkRows(c.start, c.columns, c.budget), c.rows);
    }
}

TEST(VOTableBuffers, BudgetShrinksTheChunksButNotTheTable)
{
    std::string rows;
    // Column a counts up and column b down, so a chunk written at the wrong offset or into the
    // wrong column changes the bytes.
    for (int i = 0; i < 20500; ++i)
        rows += "<TR><TD>" + std::to_string(i) + "</TD><TD>" + std::to_string(-i) + "</TD></TR>\n";
    const std::string text = document(field("a") + field("b"), rows);
    const Import reference = importText(text);
    ASSERT_EQ(reference.data, 0) << reference.err;
    EXPECT_EQ(reference.bufferRows, 20500u);
    const std::vector<float> values = reference.values();
    ASSERT_EQ(values.size(), 41000u);
    EXPECT_EQ(values[20499], 20499.0f);
    // Column b starts at index 20500, right after column a, so this is its last value.
    EXPECT_EQ(values[20500 + 20499], -20499.0f);

    // The table needs 2 * 20500 = 41000 values. One less forces a step to 10500 rows, which need
    // 21000, and one less than that forces the drop to 100 rows, which need 200.
    const struct {
        uint64_t budget, bufferRows;
    } cases[] = {{41000, 20500}, {40999, 10500}, {21000, 10500}, {20999, 100}, {200, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        const Import run = importText(text, {0, 0, c.budget});
        EXPECT_EQ(run.bufferRows, c.bufferRows);
        expectSameTable(run, reference);
    }
    {
        SCOPED_TRACE("not even one hundred rows fit");
        // One hundred rows of two columns need 200 values, so 199 is the largest budget that
        // fails. The failure comes from readHeader, before an output file exists.
        const Import run = importText(text, {0, 0, 199});
        EXPECT_EQ(run.header, 1);
        EXPECT_NE(run.err.find("Cannot allocate column buffers"), std::string::npos) << run.err;
        EXPECT_EQ(run.left, kInputOnly);
    }
}
