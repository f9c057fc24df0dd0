/*
 * Checks the XML that QSWriteVotableOp writes, mostly by comparing the whole document with text
 * rebuilt by expectedHeader, rowLines and kClosing. Because the document carries the time of the
 * run, withoutTime replaces that stamp before such a comparison. Other tests go beyond the text:
 * TinyXML parses the document, and the importer program turns it back into a table that must match
 * byte for byte. The failure tests require that a refused or broken run reports no output, leaves
 * no document and does not alter the input.
 */
#include "QSWriteVotableOp.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

const RunOnTable<QSWriteVotableOp> runVotable;

// The document with the run's local time replaced by TIME; fails the test
// when the description line does not carry one.
std::string withoutTime(const std::string& document)
{
    // The tab and the line break belong to the pattern, so a stamp is found only where it closes a
    // line. A missing stamp is recorded as a failure, but the test goes on with the text
    // unchanged.
    const std::regex time("\t[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(document, found, time)) << document.substr(0, 600);
    return std::regex_replace(document, time, "\tTIME\n", std::regex_constants::format_first_only);
}

// Locator and field names go in without escaping, so callers may pass only text free of XML's
// special characters; the escaping test parses the document instead. The locator must be the table
// path exactly as the run received it.
std::string expectedHeader(const std::string& locator, uint64_t rows, const Names& fields)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<VOTABLE version=\"1.2\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "  xmlns=\"http://www.ivoa.net/xml/VOTable/v1.2\"\n"
        "   xsi:schemaLocation=\"http://www.ivoa.net/xml/VOTable/v1.2 "
        "http://www.ivoa.net/xml/VOTable/v1.2\">\n"
        "   <DESCRIPTION>\n"
        "   Quarno: https://quarno.example.org\tTIME\n"
        "   In case of problem, please report to:\t\t quarno-support@example.org\n"
        "   </DESCRIPTION>\n"
        "  <INFO name=\"rowcount, " +
        locator + "\" value=\"" + std::to_string(rows) +
        "\"/>\n"
        "  <RESOURCE>\n"
        "    <TABLE>\n";
    for (const std::string& field : fields)
        text += "      <FIELD datatype=\"float\" name=\"" + field + "\"/>\n";
    return text + "      <DATA>\n        <TABLEDATA>\n";
}

const char* const kClosing = "        </TABLEDATA>\n      </DATA>\n    </TABLE>\n  </RESOURCE>\n"
                             "</VOTABLE>\n";

// All cells of a row share one line between the row tags. A row with no cells still yields the
// opening tag, an empty line and the closing tag, as a run with no matching column writes it.
std::string rowLines(const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (const auto& cells : rows) {
        text += "<TR>\n";
        for (const std::string& cell : cells)
            text += "<TD>" + cell + "</TD>";
        text += "\n</TR>\n";
    }
    return text;
}

// Replaces what follows the last slash: build/Filters/QuarnoFilters leads to
// build/Filters/../Importer/QuarnoImporter. The macro must contain a slash, as without one nothing
// would be cut off.
std::string importerPath()
{
    const std::string filters = QUARNO_FILTERS_PATH;
    return filters.substr(0, filters.rfind('/')) + "/../Importer/QuarnoImporter";
}

// The search resumes one character after each hit, so overlapping hits would count too. The row
// text counted below cannot overlap itself.
std::size_t countOf(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

} // namespace

// The table is given by column and the document runs by row, so the first row pairs 1.5 with 0.25.
// 100 appears as 1e+02 because one significant digit is enough to read it back, and %.1g uses an
// exponent once the power of ten (2) reaches the precision (1).
TEST(QSWriteVotableOp, DocumentLayout)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"ra", "dec"}, {{1.5f, -2}, {0.25f, 100}});
    const OpRun run = runVotable(dir.file("t.bin"), {{"out", dir.file("t.xml")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(run.streams.out, "");
    EXPECT_EQ(run.outputs, Names{dir.file("t.xml")});
    EXPECT_EQ(withoutTime(readFile(dir.file("t.xml"))),
              expectedHeader(dir.file("t.bin"), 2, {"ra", "dec"}) +
                  "<TR>\n<TD>1.5</TD><TD>0.25</TD>\n</TR>\n"
                  "<TR>\n<TD>-2</TD><TD>1e+02</TD>\n</TR>\n" +
                  kClosing);
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head", "t.xml"}));

    TiXmlDocument parsed;
    parsed.Parse(readFile(dir.file("t.xml")).c_str(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(parsed.Error()) << parsed.ErrorDesc();
}

TEST(QSWriteVotableOp, CellValuesAreTheShortestGFormThatReadsBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        const char* text;
    };
    // "%.Pg" with the fewest digits P that give the same float32 back, so
    // the notation switches where %g switches at that precision.
    const Case cases[] = {
        {0.5f, "0.5"},
        {-2, "-2"},
        {0, "0"},
        {-0.0f, "-0"},
        {0.1f, "0.1"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {100000, "1e+05"},
        {123456, "123456"},
        {1234567, "1234567"},
        {16777216, "16777216"},
        {999999.5f, "999999.5"},
        {279.234735f, "279.23474"}, // six digits would move it by 0.8 arcsecond
        {3.14159274f, "3.1415927"},
        {1.0f / 3, "0.33333334"},
        {-1.0918274e+23f, "-1.0918274e+23"}, // the importer's missing value
        {1e-30f, "1e-30"},
        {3e38f, "3e+38"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        // Powers of two whose shortest 8 digits round the other way in %.8g.
        {std::ldexp(1.0f, -96), "1.26217745e-29"},
        {std::ldexp(1.0f, 90), "1.23794004e+27"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "nan"},
    };
    std::vector<float> values;
    std::vector<std::vector<std::string>> rows;
    for (const Case& c : cases) {
        values.push_back(c.value);
        rows.push_back({c.text});
    }
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"v"}, {values});
    ASSERT_TRUE(runVotable(dir.file("t.bin"), {{"out", dir.file("t.xml")}}).result);
    EXPECT_EQ(withoutTime(readFile(dir.file("t.xml"))),
              expectedHeader(dir.file("t.bin"), values.size(), {"v"}) + rowLines(rows) + kClosing);
}

// The default file name joins the matched column names after t_votable_, in the order given: "mag
// ra mag" leads to t_votable_magramag.xml and "ra decl" to t_votable_ra.xml. With field absent,
// empty or unknown, every column is written but none is named. If no name matches, the run still
// succeeds and writes two rows without cells.
TEST(QSWriteVotableOp, ChosenColumnsAndDefaultNames)
{
    const Columns columns = {{1, 2}, {3, 4}, {5, 6}};
    struct Case {
        const char* name;
        ParameterMap parameters;
        Names fields;
        std::vector<std::vector<std::string>> rows;
        std::string file;
        std::string err = "";
    };
    const std::string noColumn = "\" named in --field is not in the table @/t.bin; it is ignored\n";
    const Case cases[] = {
        {"field absent: every column", {}, {"ra", "dec", "mag"},
         {{"1", "3", "5"}, {"2", "4", "6"}}, "t_votable_.xml"},
        {"field without a value", {{"field", "unknown"}}, {"ra", "dec", "mag"},
         {{"1", "3", "5"}, {"2", "4", "6"}}, "t_votable_.xml"},
        {"field empty", {{"field", ""}}, {"ra", "dec", "mag"},
         {{"1", "3", "5"}, {"2", "4", "6"}}, "t_votable_.xml"},
        {"a name that is no column is skipped", {{"field", "ra decl"}}, {"ra"}, {{"1"}, {"2"}},
         "t_votable_ra.xml", "Warning: column \"decl" + noColumn},
        {"order kept, repeats kept", {{"field", "mag ra mag"}}, {"mag", "ra", "mag"},
         {{"5", "1", "5"}, {"6", "2", "6"}}, "t_votable_magramag.xml"},
        {"no column at all", {{"field", "x y"}}, {}, {{}, {}}, "t_votable_.xml",
         "Warning: column \"x" + noColumn + "Warning: column \"y" + noColumn},
        {"out given", {{"field", "dec"}, {"out", "named.vot"}}, {"dec"}, {{"3"}, {"4"}},
         "named.vot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"ra", "dec", "mag"}, columns);
        ParameterMap parameters = c.parameters;
        // Only a case that sets out needs its path completed; otherwise the operation must itself
        // place the file next to the table, where it is looked for below.
        if (parameters.count("out"))
            parameters["out"] = dir.file(parameters["out"]);
        const OpRun run = runVotable(dir.file("t.bin"), parameters);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.streams.err, quarno_test::expandDir(c.err, dir.path()));
        EXPECT_EQ(run.outputs, Names{dir.file(c.file)});
        EXPECT_EQ(withoutTime(readFile(dir.file(c.file))),
                  expectedHeader(dir.file("t.bin"), 2, c.fields) + rowLines(c.rows) + kClosing);
    }
}

TEST(QSWriteVotableOp, ZeroRowsAndAnOldLongerFile)
{
    ScratchDir dir;
    writeTestTable(dir.file("e.bin"), {"a"}, {{}});
    // The old 5000 bytes are longer than a document without rows, so leftovers would show after
    // the closing tags.
    writeFile(dir.file("e.xml"), std::string(5000, 'x'));
    const OpRun run = runVotable(dir.file("e.bin"), {{"out", dir.file("e.xml")}});
    EXPECT_TRUE(run.result);
    EXPECT_EQ(withoutTime(readFile(dir.file("e.xml"))),
              expectedHeader(dir.file("e.bin"), 0, {"a"}) + kClosing);
}

// The limit is inclusive: 1000000 rows pass, while 1000001 are refused unless force is given,
// which takes effect here with the value unknown.
TEST(QSWriteVotableOp, RowLimit)
{
    ScratchDir dir;
    writeTestTable(dir.file("m.bin"), {"v"}, {std::vector<float>(1000000, 0.5f)});
    writeTestTable(dir.file("n.bin"), {"v"}, {std::vector<float>(1000001, 0.5f)});

    const OpRun atLimit = runVotable(dir.file("m.bin"), {{"out", dir.file("m.xml")}});
    EXPECT_TRUE(atLimit.result);
    const std::string written = readFile(dir.file("m.xml"));
    EXPECT_EQ(countOf(written, "<TR>\n<TD>0.5</TD>\n</TR>\n"), 1000000u);
    EXPECT_NE(written.find("value=\"1000000\"/>"), std::string::npos);

    const OpRun refused = runVotable(dir.file("n.bin"), {{"out", dir.file("n.xml")}});
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err,
              "Operation aborted. The number of input table rows 1000001 exceed the maximum "
              "allowed 1000000\nUse the --force option to force the writing of the VOTable.\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_FALSE(fileExists(dir.file("n.xml")));

    // At the rate noted in the chunk test, memsizelimit 0.1 comes to about 500000 rows per chunk
    // for one column, so the forced run needs several chunks.
    const OpRun forced = runVotable(
        dir.file("n.bin"), {{"out", dir.file("n.xml")}, {"force", "unknown"}, {"memsizelimit", "0.1"}});
    EXPECT_TRUE(forced.result);
    const std::string forcedText = readFile(dir.file("n.xml"));
    EXPECT_EQ(countOf(forcedText, "<TR>\n<TD>0.5</TD>\n</TR>\n"), 1000001u);
    EXPECT_EQ(forcedText.substr(forcedText.size() - std::string(kClosing).size()), kClosing);
}

// Special characters appear in the directory name as well as in the column names, since the table
// path is written into the INFO element too.
TEST(QSWriteVotableOp, EscapedNamesMakeWellFormedXml)
{
    ScratchDir dir;
    const std::string sub = dir.file("d&'\"<>");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string table = sub + "/t.bin";
    // A hex escape takes every hex digit that follows it, so the letters right after \x01, \xFF
    // and the first \xA9 are x, z and t, which are none. An a or an f there would change the byte.
    const Names names = {"a&b", "<c>", "q\"uote", "it's", "ctl\x01x", "bad\xFFz", "\xC3\xA9t\xC3\xA9"};
    // Written byte by byte: the store refuses to write a name with a control
    // byte, but a header from elsewhere may hold one.
    writeFile(table, floatBytes(std::vector<float>(names.size(), 1.25f)));
    writeFile(table + ".head", plainHeader(names, 1));
    const OpRun run = runVotable(table, {{"out", dir.file("t.xml")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    const std::string text = readFile(dir.file("t.xml"));

    TiXmlDocument parsed;
    parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc() << "\n" << text;
    const TiXmlElement* root = parsed.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->Value()), "VOTABLE");
    const TiXmlElement* info = root->FirstChildElement("INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->Attribute("name")), "rowcount, " + table);
    const TiXmlElement* tableElement = root->FirstChildElement("RESOURCE")->FirstChildElement("TABLE");
    ASSERT_NE(tableElement, nullptr);
    // Bytes that XML cannot carry come back as U+FFFD; the rest unchanged.
    const Names expected = {"a&b",   "<c>", "q\"uote", "it's", "ctl\xEF\xBF\xBDx",
                            "bad\xEF\xBF\xBDz", "\xC3\xA9t\xC3\xA9"};
    Names fields;
    for (const TiXmlElement* field = tableElement->FirstChildElement("FIELD"); field;
         field = field->NextSiblingElement("FIELD"))
        fields.push_back(field->Attribute("name"));
    EXPECT_EQ(fields, expected);
    // The parsed names show only what the parser made of the text, so the raw bytes are searched
    // for in the document itself.
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    EXPECT_EQ(text.find('\xFF'), std::string::npos);
}

// Each case is compared with a run on the same table without limit or cap. 1000 rows at 66 per
// chunk make 15 full chunks and a last one of 10; 60000 bytes hold 15000 floats, which leaves
// 10000 rows to be read after the first chunk.
TEST(QSWriteVotableOp, ChunkSizesDoNotChangeTheDocument)
{
    // memsizelimit 0.00004 gives a budget of 100 values, twice that over
    // three columns is 66 rows per chunk; the cap lowers 25000 rows to 15000.
    struct Case {
        const char* name;
        std::size_t rows;
        const char* memsizelimit;
        std::size_t allocationCap;
    };
    const Case cases[] = {
        {"66 rows per chunk", 1000, "0.00004", 0},
        {"one chunk of 25000 rows lowered to 15000", 25000, "", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"a", "b", "c"}, quarno_test::columnsOf(c.rows, 3));
        ASSERT_TRUE(runVotable(dir.file("t.bin"), {{"out", dir.file("one.xml")}}).result);
        ParameterMap parameters = {{"out", dir.file("t.xml")}};
        if (*c.memsizelimit)
            parameters["memsizelimit"] = c.memsizelimit;
        const OpRun run = runVotable(dir.file("t.bin"), parameters, c.allocationCap);
        EXPECT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(withoutTime(readFile(dir.file("t.xml"))),
                  withoutTime(readFile(dir.file("one.xml"))));
    }
}

TEST(QSWriteVotableOp, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::string out;
        bool truncate;
        std::size_t allocationCap;
        std::string err;
    };
    // A cap of 4 bytes has room for one float, so no chunk of 100 rows can be allocated. Two cases
    // name the input's own files as output, which must be refused before anything is written. The
    // err texts are fragments, looked up inside the full message.
    const Case cases[] = {
        {"no buffers even at 100 rows", "t.xml", false, 4,
         "Failed Array allocation. Showtable Operation terminated\n"},
        {"a read fails in a later chunk", "t.xml", true, 0, "Cannot read binary file"},
        {"the output is the data file", "t.bin", false, 0, "qswritevotableop: The output "},
        {"the output is the header", "t.bin.head", false, 0,
         "qswritevotableop: The output "},
        {"the directory is missing", "none/t.xml", false, 0, "Cannot create the VOTable file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"a", "b"}, quarno_test::columnsOf(300, 2));
        if (c.truncate) {
            // Of 600 floats 550 stay: column a is complete, and b ends after row 249. At 100 rows
            // per chunk the first two chunks can be read and only the third, rows 200 to 299,
            // fails, so the error comes when part of the table has already been handled.
            ASSERT_EQ(truncate(dir.file("t.bin").c_str(), 550 * 4), 0);
        }
        // Read after the truncation, so the later comparison is with the file as the run found it.
        const std::string data = readFile(dir.file("t.bin"));
        const std::string header = readFile(dir.file("t.bin.head"));
        const OpRun run = runVotable(
            dir.file("t.bin"), {{"out", dir.file(c.out)}, {"memsizelimit", "0.00004"}},
            c.allocationCap);
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find(c.err), std::string::npos) << run.streams.err;
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_TRUE(readFile(dir.file("t.bin")) == data);
        EXPECT_EQ(readFile(dir.file("t.bin.head")), header);
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
    }
}

// Each cell holds enough digits to restore its float, so the round trip must give back the same
// bytes. Comparing bytes also covers the NaN, which as a float would be unequal to itself. The
// importer program must be built beforehand; the test stops at once if it is missing.
TEST(QSWriteVotableOp, ImporterReadsTheDocumentBack)
{
    const std::string importer = importerPath();
    ASSERT_TRUE(fileExists(importer)) << "build QuarnoImporter first: " << importer;
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const Columns columns = {{279.234735f, -2, 123456.789f, 0.0001f, 1e-05f, 3.25e+12f},
                             {1.0f / 3, 2, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 6},
                             {-0.125f, 7.5f, 0, 99999.9f, -1.0918274e+23f, 0.1f}};
    writeTestTable(dir.file("t.bin"), {"ra", "dec", "mag"}, columns);
    ASSERT_TRUE(runVotable(dir.file("t.bin"), {{"out", dir.file("t.xml")}}).result);

    const quarno_test::ProgramRun run = quarno_test::runProgram(
        importer, {"--fformat", "votable", "--out", "back.bin", "t.xml"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("back.bin.head")), plainHeader({"ra", "dec", "mag"}, 6));
    // A table file holds its columns one after the other as raw floats, so joining the columns
    // gives the expected file.
    std::string bytes;
    for (const std::vector<float>& column : columns)
        bytes += floatBytes(column);
    EXPECT_TRUE(readFile(dir.file("back.bin")) == bytes) << "the imported table differs";
}

// The line break before and the space after an option keep --history from being satisfied by
// --historyfile.
TEST(QSWriteVotableOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSWriteVotableOp op;
        op.printHelp();
    });
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(streams.out.substr(0, streams.out.find('\n')),
              "Create a VOTable 1.2 with the selected fields of the input table.");
    for (const char* text :
         {"Usage: QuarnoFilters --op wrvotable", "Example: QuarnoFilters --op wrvotable",
          "\n--field ", "\n--force ", "1000000 rows", "\n--out ", "\n--history ",
          "\n--historyfile ", "\n--file ", "\n--help "})
        EXPECT_NE(streams.out.find(text), std::string::npos) << text;
}

// An out option followed directly by another option receives the value unknown, which here becomes
// the file name in the working directory. Without any out option the default file goes beside the
// table in sub.
TEST(QSWriteVotableOpProgram, OutWithoutAValueAndHistory)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    writeTestTable(dir.file("sub/t.bin"), {"a"}, {{2, 4}});
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "wrvotable", "--out", "--history", "--historyfile", "h.xml", "sub/t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(withoutTime(readFile(dir.file("unknown"))),
              expectedHeader("sub/t.bin", 2, {"a"}) + rowLines({{"2"}, {"4"}}) + kClosing);
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"unknown\" />"), std::string::npos)
        << readFile(dir.file("h.xml"));

    const quarno_test::ProgramRun defaulted = quarno_test::runProgram(
        QUARNO_FILTERS_PATH, {"--op", "wrvotable", "--field", "a", "sub/t.bin"}, dir.path());
    EXPECT_EQ(defaulted.status, 0) << defaulted.err;
    EXPECT_TRUE(fileExists(dir.file("sub/t_votable_a.xml")));

    // The header counts as part of the input table, also when named by a relative path. The
    // refusal exits with 1, leaves the header as it was and puts no output into the history.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "wrvotable", "--out", "sub/t.bin.head", "--history", "--historyfile", "f.xml",
         "sub/t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("qswritevotableop: The output sub/t.bin.head is the input table"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("sub/t.bin.head")), plainHeader({"a"}, 2));
}
