/*
 * Exercises the appending of a command record to an XML history file, and what stays on disk when
 * that fails. Records go in through a HistoryXmlWriter constructor or the static WriteXml, and the
 * result is read back either as parsed commands or as the file's exact text. Each test works in a
 * scratch directory of its own, so a listing of it also shows whether a failed save left something
 * behind. Some tests change state of the whole process (umask, signal handler, file size limit,
 * captured streams) and put it back before they check results.
 */
#include "HistoryXmlWriter.h"

#include "HistoryRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::HistoryCommand;
using quarno_test::HistoryParams;
using quarno_test::readFile;
using quarno_test::readHistoryCommands;
using quarno_test::readOnlyHistoryCommand;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// gtest builds a new fixture object for each test, so every test starts with an empty directory
// and no history file.
class WriteXmlTest : public ::testing::Test {
protected:
    // Adds one fixed record: the command entry becomes the element's value, file its input and
    // out.png its output, which leaves no param elements. Hands back WriteXml's success flag, so
    // the failure tests can check that as well as the file.
    bool writeRecord(const std::string& historyFile)
    {
        return HistoryXmlWriter::WriteXml(historyFile.c_str(),
                                          {{"command", "QuarnoViewer"}, {"file", "in.qbt"}},
                                          {"out.png"});
    }

    ScratchDir dir;
};

} // namespace

// The operation passed as the second argument wins over a stale op option, and the command name is
// QuarnoFilters whatever the command option says. The file option turns into the input element,
// and history is dropped.
TEST(HistoryXmlWriterTest, FiltersRecordKeepsLayoutAndSkipsReservedNames)
{
    ScratchDir dir;
    const std::string hist = dir.file("hist.xml");
    const std::map<std::string, std::string> options = {
        {"file", "in.qbt"},      {"history", "unknown"}, {"historyfile", hist},
        {"out", "base.qbt"},     {"op", "stale"},        {"command", "stale"},
        {"nbins", "10"},         {"Zeta", "Z"},          {"alpha", "a"},
        {"overwrite", "unknown"}};
    // The temporary lives for this one statement, so the record has to be on disk when the next
    // statement reads it.
    HistoryXmlWriter(hist.c_str(), "cartesian", options, {"b.qbt", "a.qbt", "c.qbt"});

    const HistoryCommand command = readOnlyHistoryCommand(hist);
    EXPECT_EQ(command.value, "QuarnoFilters");
    EXPECT_EQ(command.inputs, std::vector<std::string>{"in.qbt"});
    // Outputs keep the order they were given in, unlike the options, which a map sorts.
    EXPECT_EQ(command.outputs, (std::vector<std::string>{"b.qbt", "a.qbt", "c.qbt"}));
    // Capitals sort before small letters. The out option stays: the outputs
    // of a filter need not be it.
    EXPECT_EQ(command.params, (HistoryParams{{"Zeta", "Z"},
                                      {"alpha", "a"},
                                      {"historyfile", hist},
                                      {"nbins", "10"},
                                      {"op", "cartesian"},
                                      {"out", "base.qbt"},
                                      {"overwrite", "unknown"}}));
    // Ten options less file, history and command leave seven params, after one input and three
    // outputs.
    EXPECT_EQ(command.tags, (std::vector<std::string>{"input", "output", "output", "output",
                                                      "param", "param", "param", "param",
                                                      "param", "param", "param"}));
}

// With no file option there is nothing to name as input; tables gets no special treatment as one.
TEST(HistoryXmlWriterTest, RecordWithoutInputStillHasAnEmptyInputElement)
{
    ScratchDir dir;
    HistoryXmlWriter(dir.file("hist.xml").c_str(), "merge", {{"tables", "a.qbt,b.qbt"}},
                     {"merged.qbt"});
    const HistoryCommand command = readOnlyHistoryCommand(dir.file("hist.xml"));
    // One empty string, not an empty list: the element is there and its value is empty.
    EXPECT_EQ(command.inputs, std::vector<std::string>{""});
    EXPECT_EQ(command.tags.front(), "input");
}

TEST(HistoryXmlWriterTest, MarkupCharactersAreEscapedAndReadBackUnchanged)
{
    ScratchDir dir;
    // Besides the five markup characters this holds runs of spaces, a tab and text that already
    // looks escaped. If its ampersands were not escaped again, "&amp;" would read back as "&" and
    // "&#x41;" as "A".
    const std::string awkward = "a&b <c> \"d\" 'e'  two  spaces &amp; &#x41;\ttab";
    HistoryXmlWriter(dir.file("hist.xml").c_str(), {{"file", awkward}, {"title", awkward}},
                     {awkward});

    // The raw text is checked too, since reading back alone does not show which escapes were
    // written.
    const std::string text = readFile(dir.file("hist.xml"));
    EXPECT_EQ(text.find("<c>"), std::string::npos);
    EXPECT_NE(text.find("a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;"), std::string::npos);
    const HistoryCommand command = readOnlyHistoryCommand(dir.file("hist.xml"));
    EXPECT_EQ(command.inputs, std::vector<std::string>{awkward});
    EXPECT_EQ(command.outputs, std::vector<std::string>{awkward});
    EXPECT_EQ(command.params, (HistoryParams{{"title", awkward}}));
}

// Zero bytes count as no history yet, while a file of blanks only is refused in
// FileThatIsNotAHistoryIsLeftUntouched.
TEST_F(WriteXmlTest, EmptyFileStartsANewHistory)
{
    writeFile(dir.file("hist.xml"), "");
    EXPECT_TRUE(writeRecord(dir.file("hist.xml")));
    // Position 0 means the file begins with this text; a mere occurrence further on would not do.
    EXPECT_EQ(readFile(dir.file("hist.xml")).find("<?xml version=\"1.0\" ?>\n<history>\n"), 0u);
    EXPECT_EQ(readHistoryCommands(dir.file("hist.xml")).size(), 1u);
}

// The new command goes after the old one inside the first history element; the comment before it
// and the second, empty history stay as they were.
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

// A refusal has to return false, leave the bytes alone, print one line naming the file, and leave
// no other file in the directory.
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
    // The directory "missing" is never made, and the writer must not make it either, hence the
    // empty listing below.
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
    // An ASSERT, because info holds nothing usable unless stat succeeded.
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
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit smallLimit = previousLimit;
    smallLimit.rlim_cur = 4096;
    // 8192 characters in one value, twice the limit of 4096 bytes, so the new history cannot fit
    // whatever surrounds it.
    const std::string longValue(2 * smallLimit.rlim_cur, 'x');
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
    ::testing::internal::CaptureStderr();
    const bool written = HistoryXmlWriter::WriteXml(
        hist.c_str(), {{"command", "QuarnoViewer"}, {"title", longValue}}, {"out.png"});
    const std::string message = ::testing::internal::GetCapturedStderr();
    // The limit goes back before the handler: in the other order, a write past the limit in
    // between would raise a deadly signal.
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
    // The umask belongs to the whole process, so it is fixed for one write and restored before the
    // ASSERT, which may leave the test. Under 022 a new file's 0666 becomes 0644.
    const mode_t previous = umask(022);
    const bool created = writeRecord(hist);
    umask(previous);
    ASSERT_TRUE(created);
    struct stat info;
    ASSERT_EQ(stat(hist.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Replacing keeps the mode the file had.
    ASSERT_EQ(chmod(hist.c_str(), 0640), 0);
    // 0640 differs from the 0644 a new file got above, so a save that set that mode afresh would
    // be noticed.
    ASSERT_TRUE(writeRecord(hist));
    ASSERT_EQ(stat(hist.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readHistoryCommands(hist).size(), 2u);
}

TEST_F(WriteXmlTest, LinkedHistoryIsUpdatedThroughTheLink)
{
    mkdir(dir.file("real").c_str(), 0755);
    writeFile(dir.file("real/hist.xml"), "<history />\n");
    // A relative target is resolved from the directory that holds the link, so this reaches the
    // file written above.
    ASSERT_EQ(symlink("real/hist.xml", dir.file("hist.xml").c_str()), 0);

    ASSERT_TRUE(writeRecord(dir.file("hist.xml")));
    struct stat info;
    // lstat describes the link itself, where stat would follow it and could not tell whether the
    // link had been replaced by a plain file.
    ASSERT_EQ(lstat(dir.file("hist.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readHistoryCommands(dir.file("real/hist.xml")).size(), 1u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"hist.xml", "real"}));
}

TEST(HistoryXmlWriterTest, DumpMapPrintsEveryEntryInMapOrder)
{
    ScratchDir dir;
    // Built before the capture starts, so whatever the constructor prints stays out of the
    // compared text.
    HistoryXmlWriter writer(dir.file("hist.xml").c_str(), {}, {});
    // Given as b then a to show that the map's order decides, and with one empty value, whose line
    // still ends in a space after the colon.
    std::map<std::string, std::string> map = {{"b", ""}, {"a", "1"}};
    ::testing::internal::CaptureStdout();
    writer.dump_map(map);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Key: a\nValue: 1\nKey: b\nValue: \n");
}
