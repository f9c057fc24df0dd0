/*
 * Tests the importer's way from its arguments to its exit status at two levels. The helpers that
 * read a parameter file, join dataset lists and shorten FITS output names are called directly on
 * argument vectors, while the other tests start the built program in a scratch directory. Those
 * runs are judged by exit status, printed text and the files left behind, so a stray copy fails a
 * test as a wrong table does. Remote inputs come from loopback HTTP and FTP servers, which must be
 * given their content before the program is started.
 */
#include <gtest/gtest.h>

#include "ImporterEntry.h"
#include "LoopbackFtpServer.h"
#include "LoopbackHttpServer.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// Runs the built importer with dir as its working directory, so relative names in the arguments,
// and the default history file, land where the test can list them.
ProgramRun importer(const std::vector<std::string>& arguments, const std::string& dir)
{
    return quarno_test::runProgram(QUARNO_IMPORTER_PATH, arguments, dir);
}

} // namespace

// A row "key = value" becomes "--key value", the exact value "true" leaves the switch alone, and
// the file row goes last without a key. In the first case, "history = true" gives just --history,
// and the file's path closes the list.
TEST(ImporterParameterFile, RowsBecomeArguments)
{
    struct Case {
        const char* name;
        std::string text;
        int code;
        std::vector<std::string> arguments;
        std::string err;
    };
    // A row is split at its first "=", so "datasetlist = a b=c" keeps "a b=c" as its value. Keys
    // get two dashes whatever they hold, which turns "--out" into "----out". Only a "#" in the
    // first column starts a comment; an indented one is read as a row and refused for having no
    // "=".
    const Case cases[] = {
        {"example",
         "fformat = csv\nout = /data/run1/cat.bin\nhistory = true\nfile = /data/in/cat.csv\n", 0,
         {"--fformat", "csv", "--out", "/data/run1/cat.bin", "--history", "/data/in/cat.csv"}, ""},
        {"file alone", "file = in.txt", 0, {"in.txt"}, ""},
        {"True is a value", "volume = True\nfile=in\n", 0, {"--volume", "True", "in"}, ""},
        {"key as written", "--out = o.bin\nfile = in\n", 0, {"----out", "o.bin", "in"}, ""},
        {"value keeps = and blanks", "datasetlist = a b=c\nfile = in\n", 0,
         {"--datasetlist", "a b=c", "in"}, ""},
        {"comments and blank lines", "# note\n\n   \nfile = in\n# end", 0, {"in"}, ""},
        {"indented hash is no comment", "  # note\nfile = in\n", 1, {},
         "Invalid row in parameter file: # note\n"},
        {"carriage return stays", "fformat = ascii\r\nfile = in\n", 0,
         {"--fformat", "ascii\r", "in"}, ""},
        {"last file row counts", "file = a\nfile = b\n", 0, {"b"}, ""},
        {"no file row", "fformat = ascii\n", 1, {}, "Invalid row 'file' in parameter file\n"},
        {"empty file value", "file =\n", 1, {}, "Invalid row 'file' in parameter file\n"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and rewrite the same file, while the argument vector is
        // new each time, so nothing read earlier can leak into a later comparison.
        writeFile(dir.file("params"), c.text);
        std::vector<std::string> arguments;
        testing::internal::CaptureStderr();
        EXPECT_EQ(readImporterParameterFile(dir.file("params"), arguments), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // After a failure only the code and the message are checked; what the vector then holds is
        // left open.
        if (c.code == 0) {
            EXPECT_EQ(arguments, c.arguments);
        }
    }
}

// Values after --datasetlist are gathered up to the next option or up to the last argument, which
// is the input file, and joined with blanks.
TEST(ImporterEntry, DatasetListValuesBecomeOneArgument)
{
    using List = std::vector<std::string>;
    // The next option, --out, ends the list, so three values become the single argument "dens temp
    // vel" and the rest keeps its place.
    EXPECT_EQ(joinDatasetLists({"--datasetlist", "dens", "temp", "vel", "--out", "t.bin", "in.h5"}),
              (List{"--datasetlist", "dens temp vel", "--out", "t.bin", "in.h5"}));
    EXPECT_EQ(joinDatasetLists({"--datasetlist", "a", "b", "--volume", "in.h5"}),
              (List{"--datasetlist", "a b", "--volume", "in.h5"}));
    // The one argument after the option is the input file, so it must not be swallowed as a
    // dataset name and the vector stays unchanged.
    EXPECT_EQ(joinDatasetLists({"--fformat", "hdf5", "--datasetlist", "in.h5"}),
              (List{"--fformat", "hdf5", "--datasetlist", "in.h5"}));
    EXPECT_EQ(joinDatasetLists({"-datasetlist", "a", "b", "in.h5"}),
              (List{"-datasetlist", "a b", "in.h5"}));
}

TEST(ImporterEntry, LongFitsOutputNamesAreReplaced)
{
    const std::string longName = "abcdefghijklmnopqrstuvwxy.bin"; // 29 characters
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool replaced;
        std::string directory; // of the short name
    };
    // The limit applies to the file name without its directory and only to the two FITS formats. A
    // name of 29 characters is replaced; dropping its first letter gives 28, which stays.
    const Case cases[] = {
        {"short name", {"--fformat", "fitstable", "--out", "/d/short.bin", "in.fits"}, false, ""},
        {"long name", {"--fformat", "fitsimage", "--out", "/d/" + longName, "in.fits"}, true,
         "/d/"},
        {"long relative name", {"--fformat", "fitstable", "--out", "sub/" + longName, "in.fits"},
         true, "sub/"},
        {"long name alone", {"--fformat", "fitstable", "--out", longName, "in.fits"}, true, ""},
        {"28 characters stay", {"--fformat", "fitsimage", "--out", longName.substr(1), "in.fits"},
         false, ""},
        {"not fits", {"--fformat", "ascii", "--out", "/d/" + longName, "in.txt"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are edited in place, so each case works on a copy and keeps its own list
        // for comparison.
        std::vector<std::string> arguments = c.arguments;
        FitsRename rename;
        prepareFitsOutput(arguments, rename);
        EXPECT_EQ(rename.active, c.replaced);
        if (c.replaced) {
            // The short name stands in the given directory, never in the
            // working directory of a run whose output goes elsewhere.
            EXPECT_EQ(rename.directory, c.directory);
            EXPECT_EQ(rename.givenName, longName);
            // Eighteen characters are a fourteen-digit time stamp, from year to second, followed
            // by ".bin".
            EXPECT_EQ(rename.replacement.size(), 18u);
            // Every case puts --fformat and its value first, so index 3 is the value of --out.
            EXPECT_EQ(arguments[3], c.directory + rename.replacement);
        } else {
            EXPECT_EQ(arguments, c.arguments);
        }
    }
}

TEST(ImporterProgram, UsageAndExitStatus)
{
    ScratchDir dir;
    // Every run in this test shares the one directory, which lets the last check cover them all at
    // once.
    const ProgramRun help = importer({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    // 47 is the length of the banner with its line breaks, so the usage text after it can change
    // without touching this test.
    EXPECT_EQ(help.out.substr(0, 47), "\nQuarnoImporter Version 2.1.1 June 28th 2013 \n\n");
    EXPECT_EQ(importer({"-help"}, dir.path()).out, help.out);

    // Running without arguments prints the same text as --help but counts as an error, so the two
    // differ only in status.
    const ProgramRun none = importer({}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, help.out);
    EXPECT_EQ(importer({"--fformat", "in.txt"}, dir.path()).status, 1);

    // A single argument that does not ask for help is taken as the name of a parameter file, which
    // is why a lone option gets this message.
    const ProgramRun badFile = importer({"--fformat"}, dir.path());
    EXPECT_EQ(badFile.status, 1);
    EXPECT_EQ(badFile.err, "Invalid Importer parameters filename\n");

    // The shell-visible status holds only eight bits, so a code of -1 is seen as 255. That sets
    // refused arguments apart from the status 1 used above.
    const ProgramRun badArgument =
        importer({"--fformat", "ascii", "--sizex", "-1", "in.txt"}, dir.path());
    EXPECT_EQ(badArgument.status, 255);
    EXPECT_EQ(badArgument.err, "Error on --sizex argument: -1\n");
    // None of these runs may leave a table, a header or a history behind.
    EXPECT_TRUE(dir.entries().empty());
}

// The empty input makes the reader fail after the options were accepted. The run is still entered
// in the history with the output it was meant to write, while neither t.bin nor its header
// remains.
TEST(ImporterProgram, FailedReaderIsRecordedAndExitsOne)
{
    ScratchDir dir;
    writeFile(dir.file("empty.txt"), "");
    const ProgramRun run =
        importer({"--fformat", "ascii", "--out", "t.bin", "--history", "empty.txt"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.txt", "hist.xml"}));
    const std::string history = readFile(dir.file("hist.xml"));
    EXPECT_NE(history.find("<command value=\"QuarnoImporter\">"), std::string::npos);
    EXPECT_NE(history.find("<output value=\"t.bin\" />"), std::string::npos);
}

// The input exists and the parameter file names it, so the missing format is the only thing left
// to complain about. Getting that message shows that the rows went through the same checks as a
// command line.
TEST(ImporterProgram, ParameterFileReachesTheLoader)
{
    ScratchDir dir;
    writeFile(dir.file("in.txt"), "X\n");
    writeFile(dir.file("params"), "file = in.txt\n");
    const ProgramRun run = importer({"params"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "please give the file format --fformat [file format] \n");
}

namespace {

// A 2-row, 2-column float table in the typed binary form: its header lines,
// then the values column after column.
const char* const kBinaryHeader = "float\n2\n2\nlittle\nX\nY\n";

// Column X holds 1 and 2, column Y holds 3 and 4. The importer's output has this same layout, so
// the tests below can compare the written table with these bytes directly.
std::string binaryData()
{
    return quarno_test::floatBytes({1, 2, 3, 4});
}

} // namespace

TEST(ImporterRemote, DownloadedInputAndHeaderAreRemovedAfterTheRun)
{
    ScratchDir dir;
    quarno_test::LoopbackHttpServer server;
    server.serve("/d/t.raw", quarno_test::LoopbackHttpServer::ok(binaryData()));
    // With no --binaryheader given, the header is fetched from the input's URL with ".head" added,
    // so both paths must be served.
    server.serve("/d/t.raw.head", quarno_test::LoopbackHttpServer::ok(kBinaryHeader));
    const ProgramRun run = importer(
        {"--fformat", "binary", "--out", dir.path() + "/out.bin", server.url("/d/t.raw")},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The copies went beside the output and are gone; the log stays.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"downloaded_Quarno_filelist", "out.bin", "out.bin.head"}));
    EXPECT_EQ(readFile(dir.file("out.bin")), binaryData());
}

TEST(ImporterRemote, CopiesAreRemovedWhenTheParseFailsLater)
{
    ScratchDir dir;
    quarno_test::LoopbackHttpServer server;
    // Only the data file is served, so the run gets as far as holding one local copy that it then
    // has to remove.
    server.serve("/t.raw", quarno_test::LoopbackHttpServer::ok(binaryData()));
    // The header is missing: the second download fails after the first one.
    const ProgramRun run =
        importer({"--fformat", "binary", "--out", "o.bin", server.url("/t.raw")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("Remote header download failed\n"), std::string::npos);
    // The log stays because one download did succeed. The failed FTP transfers at the end of these
    // tests, where none does, expect an empty directory.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"downloaded_Quarno_filelist"}));
}

TEST(ImporterRemote, ATakenNameGivesTheDownloadAFreshName)
{
    struct Case {
        const char* name;
        const char* existing; // a file of the URL's name before the run ("" none)
        const char* out;
        std::vector<std::string> entries;
    };
    // In the first case the URL's file name equals the output's, so a copy under that name would
    // collide with the table being written. In the second the name belongs to a file that was
    // there before the run.
    const Case cases[] = {
        {"same name as the output", "", "t.bin",
         {"downloaded_Quarno_filelist", "t.bin", "t.bin.head"}},
        {"a file of the URL's name", "mine", "o.bin",
         {"downloaded_Quarno_filelist", "o.bin", "o.bin.head", "t.bin"}},
    };
    quarno_test::LoopbackHttpServer server;
    server.serve("/t.bin", quarno_test::LoopbackHttpServer::ok(binaryData()));
    server.serve("/t.bin.head", quarno_test::LoopbackHttpServer::ok(kBinaryHeader));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // The test looks at the first character, so an empty string means that no file is made
        // beforehand.
        if (*c.existing)
            writeFile(dir.file("t.bin"), c.existing);
        const ProgramRun run =
            importer({"--fformat", "binary", "--out", c.out, server.url("/t.bin")}, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // The copy, under its fresh name, is gone after the run; a file of
        // the URL's name is left as it was.
        EXPECT_EQ(dir.entries(), c.entries);
        EXPECT_EQ(readFile(dir.file(c.out)), binaryData());
        if (*c.existing) {
            EXPECT_EQ(readFile(dir.file("t.bin")), c.existing);
        }
    }
}

TEST(ImporterRemote, CredentialsAppearNowhere)
{
    ScratchDir dir;
    quarno_test::LoopbackHttpServer server;
    server.serve("/t.raw", quarno_test::LoopbackHttpServer::ok(binaryData()));
    server.serve("/t.raw.head", quarno_test::LoopbackHttpServer::ok(kBinaryHeader));
    const ProgramRun run =
        importer({"--fformat", "binary", "--userpwd", "ann:s3cret", "--history", "--out", "o.bin",
                  server.url("/t.raw")},
                 dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The requests must really have carried the credentials; otherwise a run that ignored
    // --userpwd would pass the search below without proving anything.
    for (const std::string& request : server.requests())
        EXPECT_TRUE(quarno_test::LoopbackHttpServer::hasAuthorization(request));
    // The history is asked for on purpose: it records the run's options, so it is one of the
    // places where the password could turn up, along with both output streams and the download
    // log.
    const std::string everything = run.out + run.err + readFile(dir.file("hist.xml")) +
                                   readFile(dir.file("downloaded_Quarno_filelist"));
    EXPECT_EQ(everything.find("s3cret"), std::string::npos);
}

TEST(ImporterRemote, FtpInputWithCredentialsGivesTheTableAndNoCopy)
{
    ScratchDir dir;
    quarno_test::LoopbackFtpServer server;
    server.requireLogin("ann", "s3cret");
    // The text is row by row and the table column by column: rows "1 2" and "3 4" become 1, 3, 2,
    // 4.
    server.serve("/pub/t.txt", "X Y\n1 2\n3 4\n");
    const ProgramRun run = importer(
        {"--fformat", "ascii", "--userpwd", "ann:s3cret", "--out", "o.bin", server.url("/pub/t.txt")},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"downloaded_Quarno_filelist", "o.bin", "o.bin.head"}));
    EXPECT_EQ(quarno_test::bytesToFloats(readFile(dir.file("o.bin"))),
              (std::vector<float>{1, 3, 2, 4}));
    // The lines are the value type, the column count, the row count, the byte order and then the
    // column names.
    EXPECT_EQ(readFile(dir.file("o.bin.head")), "float\n2\n2\nlittle\nX\nY\n");
    const std::string dialogue = server.dialogue();
    // Finding both lines as one string also checks that PASS directly follows USER.
    EXPECT_NE(dialogue.find("USER ann\nPASS s3cret\n"), std::string::npos) << dialogue;
    // RETR names the file without /pub/, because the client changes into the directory first.
    EXPECT_NE(dialogue.find("RETR t.txt\n"), std::string::npos) << dialogue;
    const std::string everything =
        run.out + run.err + readFile(dir.file("downloaded_Quarno_filelist"));
    EXPECT_EQ(everything.find("s3cret"), std::string::npos) << everything;
}

TEST(ImporterRemote, FailedFtpTransferExitsNonZeroAndLeavesNothing)
{
    quarno_test::LoopbackFtpServer server;
    server.requireLogin("ann", "s3cret");
    // SIZE announces all of it; the data connection drops at a line end, so
    // a kept copy would still read as a shorter table.
    std::string table = "X Y\n";
    // The heading and each row take 4 bytes, so the loop stops at exactly 40000 bytes. The cut at
    // 20000 is a multiple of 4 and therefore falls right after a complete row.
    while (table.size() < 40000)
        table += "1 2\n";
    server.serveCutShort("/pub/cut.txt", table, 20000);

    // libcurl result codes: 78 remote file not found, 67 login denied, 18
    // partial file.
    struct Case {
        const char* name;
        std::string userPwd;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"missing file", "ann:s3cret", "/pub/missing.txt", 78},
        {"wrong password", "ann:wr0ng", "/pub/cut.txt", 67},
        {"transfer cut short", "ann:s3cret", "/pub/cut.txt", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the emptiness check at the end independent of the
        // other cases.
        ScratchDir dir;
        const ProgramRun run = importer(
            {"--fformat", "ascii", "--userpwd", c.userPwd, "--out", "o.bin", server.url(c.path)},
            dir.path());
        EXPECT_EQ(run.status, 255);
        // The download's own line, then the importer's.
        const std::string head = "Error: [" + std::to_string(c.code) + "] - ";
        // Only the start and the end of the message are fixed here; libcurl's own wording stands
        // between them and may differ from one release to another.
        const std::string tail =
            " Cannot open or access  file " + server.url(c.path) + "\nRemote download failed\n";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
        // The strict comparison demands some text between head and tail, and it keeps the
        // subtraction in the next line from wrapping below zero.
        ASSERT_GT(run.err.size(), head.size() + tail.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
        // Two line ends mean one line from the download and one from the importer, with no further
        // message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        // The password is whatever follows the colon, so the wrong one, "wr0ng", is searched for
        // as well.
        const std::string password = c.userPwd.substr(c.userPwd.find(':') + 1);
        EXPECT_EQ((run.out + run.err).find(password), std::string::npos) << run.err;
        // Not even the download log may appear when nothing was fetched, and a partial copy must
        // be gone too.
        EXPECT_TRUE(dir.entries().empty());
    }
}
