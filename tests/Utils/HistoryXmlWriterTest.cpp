#include "HistoryXmlWriter.h"

#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// An import run with none of the optional options given.
ImportHistoryRecord importerRun()
{
    ImportHistoryRecord run;
    run.fformat = "ascii";
    run.inputFile = "in.txt";
    return run;
}

void recordImporterRun(const std::string& historyFile, ImportHistoryRecord run)
{
    run.historyFile = historyFile;
    HistoryXmlWriter writer(run);
}

// One <command> as read back, children in file order.
struct Command {
    std::string value;
    std::vector<std::string> tags;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    Params params;
};

std::string attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "(absent)";
}

std::vector<Command> readCommands(const std::string& path)
{
    std::vector<Command> commands;
    TiXmlDocument doc;
    const std::string text = readFile(path);
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* history = doc.FirstChildElement("history");
    if (!history) {
        ADD_FAILURE() << "no <history> in " << path;
        return commands;
    }
    for (const TiXmlElement* element = history->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        EXPECT_STREQ(element->Value(), "command");
        Command command;
        command.value = attribute(element, "value");
        for (const TiXmlElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            const std::string tag = child->Value();
            command.tags.push_back(tag);
            if (tag == "input")
                command.inputs.push_back(attribute(child, "value"));
            else if (tag == "output")
                command.outputs.push_back(attribute(child, "value"));
            else if (tag == "param")
                command.params.emplace_back(attribute(child, "name"), attribute(child, "value"));
        }
        commands.push_back(command);
    }
    return commands;
}

Command readOnlyCommand(const std::string& path)
{
    const std::vector<Command> commands = readCommands(path);
    EXPECT_EQ(commands.size(), 1u);
    return commands.empty() ? Command() : commands.front();
}

bool hasParam(const Command& command, const std::string& name)
{
    return std::any_of(command.params.begin(), command.params.end(),
                       [&name](const auto& param) { return param.first == name; });
}

// WriteXml needs a writer, and every constructor writes a record: this one
// goes to a history of its own, away from the directory under test.
class WriteXmlTest : public ::testing::Test {
protected:
    bool writeRecord(const std::string& historyFile)
    {
        return writer.WriteXml(historyFile.c_str(),
                               {{"command", "QuarnoViewer"}, {"file", "in.qbt"}}, {"out.png"});
    }

    ScratchDir dir;
    ScratchDir seedDir;
    HistoryXmlWriter writer{seedDir.file("seed.xml").c_str(), {}, {}};
};

} // namespace

TEST(HistoryXmlWriterTest, FirstRunCreatesTheWholeDocument)
{
    ScratchDir dir;
    ImportHistoryRecord run = importerRun();
    run.out = "out.bin";
    run.nPoints = 10;
    recordImporterRun(dir.file("hist.xml"), run);

    EXPECT_EQ(readFile(dir.file("hist.xml")),
              "<?xml version=\"1.0\" ?>\n"
              "<history>\n"
              "    <command value=\"QuarnoImporter\">\n"
              "        <input value=\"in.txt\" />\n"
              "        <output value=\"out.bin\" />\n"
              "        <param name=\"fformat\" value=\"ascii\" />\n"
              "        <param name=\"npoints\" value=\"10\" />\n"
              "    </command>\n"
              "</history>\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

TEST(HistoryXmlWriterTest, LaterRunsAppendAfterEarlierRecords)
{
    ScratchDir dir;
    const std::string hist = dir.file("hist.xml");
    recordImporterRun(hist, importerRun());
    const Command first = readOnlyCommand(hist);

    HistoryXmlWriter(hist.c_str(), "histogram", {{"file", "a.qbt"}}, {"h.qbt"});
    HistoryXmlWriter(hist.c_str(), {{"file", "h.qbt"}, {"colortable", "gray"}}, {"img.png"});

    const std::vector<Command> commands = readCommands(hist);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].value, "QuarnoImporter");
    EXPECT_EQ(commands[0].params, first.params);
    EXPECT_EQ(commands[1].value, "QuarnoFilters");
    EXPECT_EQ(commands[1].inputs, std::vector<std::string>{"a.qbt"});
    EXPECT_EQ(commands[2].value, "QuarnoViewer");
    EXPECT_EQ(commands[2].outputs, std::vector<std::string>{"img.png"});
    EXPECT_EQ(commands[2].params, (Params{{"colortable", "gray"}}));
    EXPECT_EQ(readFile(hist).find("<?xml"), 0u);
    EXPECT_EQ(readFile(hist).rfind("<?xml"), 0u) << "declaration written once";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

TEST(HistoryXmlWriterTest, ImporterOutputIsRecordedAsOutputNeverAsParam)
{
    struct Case {
        std::optional<std::string> out;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, "QuarnoServerBinary.bin"},
        {"results/my table.bin", "results/my table.bin"},
        {"nopath", "nopath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScratchDir dir;
        ImportHistoryRecord run = importerRun();
        run.out = c.out;
        recordImporterRun(dir.file("hist.xml"), run);
        const Command command = readOnlyCommand(dir.file("hist.xml"));
        EXPECT_EQ(command.outputs, std::vector<std::string>{c.expected});
        EXPECT_FALSE(hasParam(command, "out"));
    }
}

TEST(HistoryXmlWriterTest, ImporterRecordsOnlyOptionsThatDifferFromTheirDefaults)
{
    struct Case {
        const char* name;
        std::function<void(ImportHistoryRecord&)> change;
        Params expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"defaults", [](ImportHistoryRecord&) {}, {{"fformat", "ascii"}}},
        {"volume with default grid",
         [](ImportHistoryRecord& r) { r.volume = true; },
         {{"compx", "0"}, {"compy", "0"}, {"compz", "0"}, {"fformat", "ascii"},
          {"sizex", "1"}, {"sizey", "1"}, {"sizez", "1"}, {"volume", ""}}},
        {"volume values in number notation",
         [](ImportHistoryRecord& r) {
             r.volume = true;
             r.cellComp = {64, 0.5, 1234567};
             r.cellSize = {0.0001, 0.0000001, -2.25};
         },
         {{"compx", "64"}, {"compy", "0.5"}, {"compz", "1.23457e+06"}, {"fformat", "ascii"},
          {"sizex", "0.0001"}, {"sizey", "1e-07"}, {"sizez", "-2.25"}, {"volume", ""}}},
        {"switches by byte order of their names",
         [](ImportHistoryRecord& r) {
             r.endianity = "big";
             r.binaryHeader = "header.txt";
             r.dataType = "double";
         },
         {{"bigendian", ""}, {"binaryheader", "header.txt"}, {"double", ""},
          {"fformat", "ascii"}}},
        {"cell values set",
         [](ImportHistoryRecord& r) {
             r.missingValue = -999;
             r.textValue = 0;
         },
         {{"fformat", "ascii"}, {"missingvalue", "-999"}, {"textvalue", "0"}}},
        {"NaN is recorded",
         [nan](ImportHistoryRecord& r) { r.missingValue = nan; },
         {{"fformat", "ascii"}, {"missingvalue", "nan"}}},
        {"largest point count and grid names",
         [](ImportHistoryRecord& r) {
             r.nPoints = std::numeric_limits<uint64_t>::max();
             r.vo = "astro";
             r.se = "se.example.org";
             r.lfnOut = "lfn:/grid/out.bin";
         },
         {{"fformat", "ascii"}, {"lfnout", "lfn:/grid/out.bin"},
          {"npoints", "18446744073709551615"}, {"se", "se.example.org"}, {"vo", "astro"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ImportHistoryRecord run = importerRun();
        c.change(run);
        recordImporterRun(dir.file("hist.xml"), run);
        const Command command = readOnlyCommand(dir.file("hist.xml"));
        EXPECT_EQ(command.value, "QuarnoImporter");
        EXPECT_EQ(command.inputs, std::vector<std::string>{"in.txt"});
        EXPECT_EQ(command.params, c.expected);
    }
}

TEST(HistoryXmlWriterTest, FiltersRecordKeepsLayoutAndSkipsReservedNames)
{
    ScratchDir dir;
    const std::string hist = dir.file("hist.xml");
    const std::map<std::string, std::string> options = {
        {"file", "in.qbt"},      {"history", "unknown"}, {"historyfile", hist},
        {"out", "base.qbt"},     {"op", "stale"},        {"command", "stale"},
        {"nbins", "10"},         {"Zeta", "Z"},          {"alpha", "a"},
        {"overwrite", "unknown"}};
    HistoryXmlWriter(hist.c_str(), "cartesian", options, {"b.qbt", "a.qbt", "c.qbt"});

    const Command command = readOnlyCommand(hist);
    EXPECT_EQ(command.value, "QuarnoFilters");
    EXPECT_EQ(command.inputs, std::vector<std::string>{"in.qbt"});
    EXPECT_EQ(command.outputs, (std::vector<std::string>{"b.qbt", "a.qbt", "c.qbt"}));
    // Capitals sort before small letters. The out option stays: the outputs
    // of a filter need not be it.
    EXPECT_EQ(command.params, (Params{{"Zeta", "Z"},
                                      {"alpha", "a"},
                                      {"historyfile", hist},
                                      {"nbins", "10"},
                                      {"op", "cartesian"},
                                      {"out", "base.qbt"},
                                      {"overwrite", "unknown"}}));
    EXPECT_EQ(command.tags, (std::vector<std::string>{"input", "output", "output", "output",
                                                      "param", "param", "param", "param",
                                                      "param", "param", "param"}));
}

TEST(HistoryXmlWriterTest, RecordWithoutInputStillHasAnEmptyInputElement)
{
    ScratchDir dir;
    HistoryXmlWriter(dir.file("hist.xml").c_str(), "merge", {{"tables", "a.qbt,b.qbt"}},
                     {"merged.qbt"});
    const Command command = readOnlyCommand(dir.file("hist.xml"));
    EXPECT_EQ(command.inputs, std::vector<std::string>{""});
    EXPECT_EQ(command.tags.front(), "input");
}

TEST(HistoryXmlWriterTest, MarkupCharactersAreEscapedAndReadBackUnchanged)
{
    ScratchDir dir;
    const std::string awkward = "a&b <c> \"d\" 'e'  two  spaces &amp; &#x41;\ttab";
    HistoryXmlWriter(dir.file("hist.xml").c_str(), {{"file", awkward}, {"title", awkward}},
                     {awkward});

    const std::string text = readFile(dir.file("hist.xml"));
    EXPECT_EQ(text.find("<c>"), std::string::npos);
    EXPECT_NE(text.find("a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;"), std::string::npos);
    const Command command = readOnlyCommand(dir.file("hist.xml"));
    EXPECT_EQ(command.inputs, std::vector<std::string>{awkward});
    EXPECT_EQ(command.outputs, std::vector<std::string>{awkward});
    EXPECT_EQ(command.params, (Params{{"title", awkward}}));
}

TEST_F(WriteXmlTest, EmptyFileStartsANewHistory)
{
    writeFile(dir.file("hist.xml"), "");
    EXPECT_TRUE(writeRecord(dir.file("hist.xml")));
    EXPECT_EQ(readFile(dir.file("hist.xml")).find("<?xml version=\"1.0\" ?>\n<history>\n"), 0u);
    EXPECT_EQ(readCommands(dir.file("hist.xml")).size(), 1u);
}

TEST_F(WriteXmlTest, ExistingContentAroundTheHistoryIsKept)
{
    writeFile(dir.file("hist.xml"), "<?xml version=\"1.0\" ?>\n"
                                    "<!-- kept -->\n"
                                    "<history>\n"
                                    "    <command value=\"old\" />\n"
                                    "</history>\n"
                                    "<history />\n");
    EXPECT_TRUE(writeRecord(dir.file("hist.xml")));
    EXPECT_EQ(readFile(dir.file("hist.xml")),
              "<?xml version=\"1.0\" ?>\n"
              "<!-- kept -->\n"
              "<history>\n"
              "    <command value=\"old\" />\n"
              "    <command value=\"QuarnoViewer\">\n"
              "        <input value=\"in.qbt\" />\n"
              "        <output value=\"out.png\" />\n"
              "    </command>\n"
              "</history>\n"
              "<history />\n");
}

TEST_F(WriteXmlTest, FileThatIsNotAHistoryIsLeftUntouched)
{
    const std::pair<const char*, const char*> cases[] = {
        {"not XML", "not xml <<<"},
        {"no history element",
         "<?xml version=\"1.0\" ?>\n<other>\n    <command value=\"x\" />\n</other>\n"},
        {"unclosed history", "<history>\n    <command value=\"x\" />\n"},
        {"text after the history", "<history />\ntrailing notes\n"},
        {"blanks only", " \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string hist = dir.file("hist.xml");
        writeFile(hist, c.second);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writeRecord(hist));
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(hist), c.second);
        EXPECT_NE(message.find(hist), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
    }
}

TEST_F(WriteXmlTest, UnwritableLocationFailsWithOneMessageAndLeavesNothing)
{
    const std::string hist = dir.file("missing/hist.xml");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeRecord(hist));
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(hist), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(dir.entries().empty());

    // A directory in the file's place is not replaced by a history.
    mkdir(dir.file("hist.xml").c_str(), 0755);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeRecord(dir.file("hist.xml")));
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    struct stat info;
    ASSERT_EQ(stat(dir.file("hist.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

TEST_F(WriteXmlTest, FailedWriteKeepsTheOldHistoryAndRemovesTheTemporary)
{
    const std::string hist = dir.file("hist.xml");
    const std::string old = "<history>\n    <command value=\"old\" />\n</history>\n";
    writeFile(hist, old);

    // A file size limit below the new history's size makes the save's write
    // fail with EFBIG, as a full disk would, once its temporary exists. The
    // limit leaves room for the captured message, which goes to a file too.
    rlimit previousLimit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit smallLimit = previousLimit;
    smallLimit.rlim_cur = 4096;
    const std::string longValue(2 * smallLimit.rlim_cur, 'x');
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
    ::testing::internal::CaptureStderr();
    const bool written = writer.WriteXml(
        hist.c_str(), {{"command", "QuarnoViewer"}, {"title", longValue}}, {"out.png"});
    const std::string message = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(hist), old);
    EXPECT_NE(message.find("Cannot write history file " + hist), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

TEST_F(WriteXmlTest, SavedFileHasUsualModeNotTheTemporaryOne)
{
    const std::string hist = dir.file("hist.xml");
    const mode_t previous = umask(022);
    const bool created = writeRecord(hist);
    umask(previous);
    ASSERT_TRUE(created);
    struct stat info;
    ASSERT_EQ(stat(hist.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Replacing keeps the mode the file had.
    ASSERT_EQ(chmod(hist.c_str(), 0640), 0);
    ASSERT_TRUE(writeRecord(hist));
    ASSERT_EQ(stat(hist.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readCommands(hist).size(), 2u);
}

TEST_F(WriteXmlTest, LinkedHistoryIsUpdatedThroughTheLink)
{
    mkdir(dir.file("real").c_str(), 0755);
    writeFile(dir.file("real/hist.xml"), "<history />\n");
    ASSERT_EQ(symlink("real/hist.xml", dir.file("hist.xml").c_str()), 0);

    ASSERT_TRUE(writeRecord(dir.file("hist.xml")));
    struct stat info;
    ASSERT_EQ(lstat(dir.file("hist.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readCommands(dir.file("real/hist.xml")).size(), 1u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"hist.xml", "real"}));
}

TEST(HistoryXmlWriterTest, DumpMapPrintsEveryEntryInMapOrder)
{
    ScratchDir dir;
    HistoryXmlWriter writer(dir.file("hist.xml").c_str(), {}, {});
    std::map<std::string, std::string> map = {{"b", ""}, {"a", "1"}};
    ::testing::internal::CaptureStdout();
    writer.dump_map(map);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Key: a\nValue: 1\nKey: b\nValue: \n");
}
