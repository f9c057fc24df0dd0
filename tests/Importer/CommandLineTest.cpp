/*
 * Tests how the words of a command line become settings of CommandLine, and how these settings
 * lead to a run. Most tests give a word list to parse, which calls parseOption and captures both
 * output streams, and then compare the return code, the exact message text and the public fields.
 * Others set the fields by hand and call loadFile, which settles the output path before it turns
 * down an unusable format. The remaining tests compare the usage text with the reader registry and
 * look at what is handed to the reader and to the history record.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>

#include "CommandLine.h"
#include "SourceRegistry.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

namespace quarno {}
using namespace quarno;

using quarno_test::bitsOf;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// The code is 0 for an accepted list and -1 for a refused one. An accepted list can still leave
// warnings in err, so tests check both.
struct ParseResult {
    int code;
    std::string err;
    std::string out;
};

// Both captures start before parseOption and end before the return, because gtest allows only one
// open capture per stream. The options object belongs to the caller, who can read its fields
// afterwards.
ParseResult parse(CommandLine& options, const std::vector<std::string>& arguments)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = options.parseOption(arguments);
    ParseResult result{code, testing::internal::GetCapturedStderr(), ""};
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

// Words such as "nopath", "nouser" and "noheader" mark an option that was not given; readerOptions
// and historyRecord later turn some of them into absent values. Changing a default therefore
// changes what counts as not given. The input file has to exist, as the parser refuses a missing
// one for ascii.
TEST(CommandLine, MinimalListKeepsEveryDefault)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    CommandLine options;
    const ParseResult r = parse(options, {"--fformat", "ascii", input});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(options.fileType, "ascii");
    EXPECT_EQ(options.pathFile, input);
    EXPECT_EQ(options.remoteFile, "noremote");
    EXPECT_EQ(options.outFile, "nopath");
    EXPECT_EQ(options.tableOrVolume, "table");
    EXPECT_EQ(options.endianity, "little");
    EXPECT_EQ(options.dataType, "float");
    EXPECT_EQ(options.userPwd, "nouser");
    EXPECT_EQ(options.binaryHeader, "noheader");
    EXPECT_EQ(options.historyFile, "hist.xml");
    EXPECT_FALSE(options.history);
    EXPECT_EQ(options.fitsHdu, -1);
    // The two unset markers are checked to the last bit, not as rounded decimals. The second,
    // 0xD8A5421E, is the float that prints as -1.4536271e+15.
    EXPECT_EQ(bitsOf(options.missingValue), 0xE5B8F677u);
    EXPECT_EQ(bitsOf(options.textValue), 0xD8A5421Eu);
    EXPECT_EQ(options.cellSize[0], 1.0);
    EXPECT_EQ(options.cellComp[2], 0.0);
}

// The last word of a list is the input, whatever stands before it. So "--out" as the second to
// last word takes the input as its value too and is refused for naming the same file. With
// "--npoints" last, the real input becomes a stray word and the option has no value. For a
// password the message leaves the value out. Whether a volume needs mesh dimensions, and whether
// the input must exist already, depends on the format.
TEST(CommandLine, ValuesAndTheirTests)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"size negative", {"--sizex", "-2", input}, -1, "Error on --sizex argument: -2\n"},
        {"missing value negative", {"--missingvalue", "-999", input}, 0, ""},
        {"password not echoed", {"--userpwd", "-secret", input}, -1,
         "Error on --userpwd argument: \n"},
        {"out as second to last", {"--fformat", "ascii", "--out", input}, -1,
         "Output file and input file cannot be have the same filename\n"},
        {"option without value", {"--fformat", "ascii", input, "--npoints"}, -1,
         "Warning: argument " + input + " belongs to no option; it is ignored\n"
         "Error on --npoints argument: \n"},
        {"bad lfn", {"--lfnout", "srm://x", input}, -1,
         "Invalid output logical file name: srm://x\n"},
        {"good lfn", {"--lfnout", "lfn://grid/x", input}, 0, ""},
        {"volume without grid", {"--fformat", "ascii", "--volume", input}, -1,
         "A volume must  have valid x y and z mesh point dimensions\n"},
        {"volume hdf5", {"--fformat", "hdf5", "--volume", input}, 0, ""},
        {"volume binary", {"--fformat", "binary", "--volume", input}, 0, ""},
        {"volume fitsimage", {"--fformat", "fitsimage", "--volume", input}, 0, ""},
        {"volume with grid",
         {"--fformat", "ascii", "--volume", "--compx", "2", "--compy", "2", "--compz", "2", input},
         0, ""},
        {"missing input ascii", {"--fformat", "ascii", dir.file("none.txt")}, -1,
         "the path is incorrect, please try again  or --help for help : " + dir.file("none.txt") +
             "\n"},
        {"missing input fitstable", {"--fformat", "fitstable", dir.file("none.fits")}, 0, ""},
        {"missing input fitsimage", {"--fformat", "fitsimage", dir.file("none.fits")}, 0, ""},
        {"missing input ramses", {"--fformat", "ramses", dir.file("none")}, 0, ""},
        {"missing output directory", {"--out", dir.file("no/t.bin"), input}, -1,
         "Output file directory does not exist\n"},
        {"sftp input", {"--fformat", "ascii", "sftp://host/x.txt"}, -1,
         "Invalid sft::// request. Quarno LIGHT model cannot access file sftp://host/x.txt\n"
         "Remote download failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because parseOption writes into the fields and a value from
        // one case would still be there in the next.
        CommandLine options;
        const ParseResult r = parse(options, c.arguments);
        EXPECT_EQ(r.code, c.code);
        // The whole text is compared, so any change to the wording of a message has to be made
        // here as well.
        EXPECT_EQ(r.err, c.err);
    }
}

// Inputs that are no files: refused at once with one line, where opening a
// named pipe would wait for a writer for ever. A pipe the program was handed
// is read as a device is.
TEST(CommandLine, InputsThatAreNoFilesAreRefused)
{
    ScratchDir dir;
    const std::string fifo = dir.file("in.fifo"), directory = dir.file("in.d"),
                      socketPath = dir.file("in.sock");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array inside the address. The length is tested first, and strictly
    // below the size, so that strcpy has room for the closing null.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder; listening is not needed for the
    // path to be recognised as a socket.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int handed[2];
    ASSERT_EQ(pipe(handed), 0);
    // Under Linux this path leads to the read end of the open pipe. By its type it is a pipe like
    // the fifo, yet it must be accepted, so the type alone cannot decide. Nothing is written to it
    // and its write end stays open, so a parser that tried to read from it would wait.
    const std::string handedPath = "/proc/self/fd/" + std::to_string(handed[0]);
    const std::string refused = "the path is incorrect, please try again  or --help for help : ";
    struct Case {
        const char* format;
        std::string input;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"ascii", fifo, -1, refused + fifo + " is a named pipe\n"},
        {"fitsimage", fifo, -1, refused + fifo + " is a named pipe\n"},
        {"hdf5", directory, -1, refused + directory + " is a directory\n"},
        {"fitstable", directory, -1, refused + directory + " is a directory\n"},
        {"csv", socketPath, -1, refused + socketPath + " is a socket\n"},
        // A ramses input is the stem of its files, never opened itself.
        {"ramses", directory, 0, ""},
        {"ascii", handedPath, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.input);
        CommandLine options;
        const ParseResult r = parse(options, {"--fformat", c.format, c.input});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
    // The descriptors stay open until all cases have run, since handedPath leads nowhere once the
    // read end is closed.
    close(listener);
    close(handed[0]);
    close(handed[1]);
}

// A value may start with a minus sign, a plus sign or blanks: "-999" is the value of its option
// and not another option, and "  7" reads as 7. The point count 123456789012 is above 4294967295,
// so it would be cut short in a 32-bit field. Sizes and dimensions are stored by axis, with y at
// index 1 and z at index 2.
TEST(CommandLine, NumbersAreWholeWordsOfTheFieldType)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    CommandLine options;
    const ParseResult r = parse(options, {"--missingvalue", "-999", "--textvalue", "-1.5e3",
                                          "--sizey", "2.5", "--compz", "  7", "--npoints",
                                          "+123456789012", "--fitshdunum", "3", input});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(options.missingValue, -999.0f);
    EXPECT_EQ(options.textValue, -1500.0f);
    EXPECT_EQ(options.cellSize[1], 2.5);
    EXPECT_EQ(options.cellComp[2], 7.0);
    EXPECT_EQ(options.nPoints, 123456789012u);
    EXPECT_EQ(options.fitsHdu, 3);
}

// The word must be a number to its end and must fit the type of its field. 3000000000 is above the
// 32-bit limit of 2147483647, and 1e39 is a valid double but beyond the float limit of about
// 3.4e38, so reading it as a double and casting would not do. The C conversion functions would
// take 12 from "12abc", read "0x10" as 16 and accept "nan"; here all three are refused.
TEST(CommandLine, NumbersThatAreNotNumbersAreRefused)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    const std::string whole32 = ": a whole number from -2147483648 to 2147483647 is expected\n";
    const std::string whole64 = ": a whole number from 0 to 18446744073709551615 is expected\n";
    const std::string real32 = ": a decimal number within the float range is expected\n";
    const std::string real64 = ": a decimal number within the double range is expected\n";
    struct Case {
        std::string option;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"--fitshdunum", "two", whole32},
        {"--fitshdunum", "2.0", whole32},
        {"--fitshdunum", "3000000000", whole32},
        {"--npoints", "99999999999999999999999999", whole64},
        {"--npoints", "12abc", whole64},
        {"--npoints", "1e6", whole64},
        {"--missingvalue", "abc", real32},
        {"--missingvalue", "1e39", real32},
        {"--textvalue", "nan", real32},
        {"--textvalue", "", real32},
        {"--sizey", "2.5xyz", real64},
        {"--compz", "1e400", real64},
        {"--compx", "0x10", real64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        CommandLine options;
        const ParseResult r = parse(options, {"--fformat", "ascii", c.option, c.value, input});
        EXPECT_EQ(r.code, -1);
        // The message repeats the value and the option and then gives the accepted range, which
        // comes from the type of the field.
        EXPECT_EQ(r.err, "Invalid value \"" + c.value + "\" of option " + c.option + c.expected);
    }
}

// An unknown option does not stop the run. The word after it is dropped along with it, even a
// negative number such as -5, so there is one warning and not two. The exception is the last word,
// which stays the input, as with "--verbose". A known switch such as "--volume" takes no value, so
// the word "false" behind it is reported as a stray word.
TEST(CommandLine, UnknownOptionsAndStrayWordsAreNamed)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {"misspelt option with its value",
         {"--fformat", "ascii", "--outt", "r.bin", input},
         "Warning: option --outt is not known to QuarnoImporter; it is ignored\n"},
        {"one-dash form", {"-out", "r.bin", "--fformat", "ascii", input},
         "Warning: option -out is not known to QuarnoImporter; it is ignored\n"},
        {"unknown switch before the input", {"--fformat", "ascii", "--verbose", input},
         "Warning: option --verbose is not known to QuarnoImporter; it is ignored\n"},
        {"unknown option with a negative value",
         {"--fformat", "ascii", "--offset", "-5", "--volume", "--compx", "1", "--compy", "1",
          "--compz", "1", input},
         "Warning: option --offset is not known to QuarnoImporter; it is ignored\n"},
        {"stray word after a switch", {"--fformat", "ascii", "--volume", "false", "--compx", "1",
                                       "--compy", "1", "--compz", "1", input},
         "Warning: argument false belongs to no option; it is ignored\n"},
        {"known options only", {"--fformat", "ascii", "--history", input}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine options;
        const ParseResult r = parse(options, c.arguments);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(options.pathFile, input) << "the input is never taken as a value";
        EXPECT_EQ(options.fileType, "ascii") << "the run goes on as given";
    }
}

// An option the chosen reader never reads is named once, whatever else the
// list holds; the options every reader reads, and lists that choose no
// reader, say nothing.
TEST(CommandLine, OptionsTheChosenReaderDoesNotReadAreNamed)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    // The expected line is put together from the option and the format word, so a case with
    // several ignored options is a sum of such lines in the order of the list.
    const auto ignored = [](const std::string& option, const std::string& format) {
        return "Warning: option " + option + " is not read by the " + format +
               " reader; it is ignored\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {"dataset list with ascii", {"--fformat", "ascii", "--datasetlist", "a", "b", input},
         ignored("--datasetlist", "ascii")},
        {"hdu with csv", {"--fitshdunum", "2", "--fformat", "csv", input},
         ignored("--fitshdunum", "csv")},
        {"byte order with hdf5, given twice",
         {"--bigendian", "--fformat", "hdf5", "--bigendian", input},
         ignored("--bigendian", "hdf5")},
        {"several, in the order given",
         {"--fformat", "binary", "--textvalue", "0", "--hyperslab", "x", "0", "2",
          "--missingvalue", "-1", input},
         ignored("--textvalue", "binary") + ignored("--hyperslab", "binary") +
             ignored("--missingvalue", "binary")},
        {"header with rawpoints", {"--fformat", "rawpoints", "--binaryheader", "h", input},
         ignored("--binaryheader", "rawpoints")},
        {"value types with gadget", {"--fformat", "gadget", "--double", "--npoints", "4", input},
         ignored("--double", "gadget") + ignored("--npoints", "gadget")},
        {"last format word counts",
         {"--fformat", "hdf5", "--datasetlist", "a", "--fformat", "ascii", input},
         ignored("--datasetlist", "ascii")},
        {"unknown and ignored",
         {"--fformat", "ascii", "--outt", "r.bin", "--fitshdunum", "1", input},
         "Warning: option --outt is not known to QuarnoImporter; it is ignored\n" +
             ignored("--fitshdunum", "ascii")},
        {"read by fitstable", {"--fformat", "fitstable", "--fitshdunum", "2", "--missingvalue",
                               "-1", "--textvalue", "0", input}, ""},
        {"read by qoz", {"--fformat", "qoz", "--bigendian", "--double", "--npoints", "4", input},
         ""},
        {"read by hdf5",
         {"--fformat", "hdf5", "--datasetlist", "a", "--hyperslab", "a", "0", "2",
          "--missingvalue", "-1", input}, ""},
        {"read by every reader",
         {"--fformat", "rawgrids", "--out", "o.bin", "--volume", "--sizex", "2", "--compx", "1",
          "--compy", "1", "--compz", "1", "--userpwd", "u:p", "--history", "--historyfile",
          "h.xml", "--VO", "v", "--se", "s", input}, ""},
        {"no format word", {"--datasetlist", "a", "--fitshdunum", "1", input}, ""},
        {"format word of no reader", {"--fformat", "xml", "--datasetlist", "a", input}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine options;
        const ParseResult r = parse(options, c.arguments);
        // An ignored option is only a warning; the list is still accepted and the input still
        // found.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(options.pathFile, input);
    }
}

// Hyperslab words are gathered in threes, each followed by a blank. The seven words of the first
// option give "0 10 1 ", "5 20 2 " and the incomplete "7 ". The second "--hyperslab" starts a new
// entry, so 9 becomes "9 " and is not added to the 7. Dataset names from both options are joined
// into one list with single blanks between them and none at the end.
TEST(CommandLine, MultiValuedOptionsRunToTheNextOption)
{
    ScratchDir dir;
    const std::string input = dir.file("in.h5");
    // An empty file will do, as parsing needs the input only to exist.
    writeFile(input, "");
    CommandLine options;
    const ParseResult r =
        parse(options, {"--hyperslab", "0", "10", "1", "5", "20", "2", "7", "--datasetlist", "a",
                        "b", "--history", "--datasetlist", "c", "--hyperslab", "9", input});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(options.hyperslab,
              (std::vector<std::string>{"0 10 1 ", "5 20 2 ", "7 ", "9 "}));
    EXPECT_EQ(options.datasetList, "a b c");
    EXPECT_TRUE(options.history);
    EXPECT_EQ(options.pathFile, input);
}

// Nothing marks the end of the names when the list is followed directly by the input. The parser
// must keep back the last word, or the file would be read as a fourth dataset.
TEST(CommandLine, DatasetListStopsBeforeTheInput)
{
    ScratchDir dir;
    const std::string input = dir.file("in.h5");
    writeFile(input, "");
    CommandLine options;
    ASSERT_EQ(parse(options, {"--datasetlist", "a", "b", "c", input}).code, 0);
    EXPECT_EQ(options.datasetList, "a b c");
    EXPECT_EQ(options.pathFile, input);
}

// Naming the history file is enough; "--history" itself is not in the list. A bare output name
// such as o.bin has no folder to be looked for and is stored as given.
TEST(CommandLine, HistoryFileTurnsHistoryOn)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    CommandLine options;
    ASSERT_EQ(parse(options, {"--historyfile", "h.xml", "--out", "o.bin", input}).code, 0);
    EXPECT_TRUE(options.history);
    EXPECT_EQ(options.historyFile, "h.xml");
    EXPECT_EQ(options.outFile, "o.bin");
}

// The loader works out the output path and the extension first and checks the format afterwards.
// The word "notype" makes it stop right there with -1, so the input that does not exist is never
// the reason. A name without an ending gets ".bin", a relative one gets "./" in front, and
// "nopath" is replaced by a default name. The name t.binary is left without a second ending. The
// extension is that of the input, not of the output.
TEST(CommandLine, LoaderSettlesTheOutputPath)
{
    struct Case {
        std::string out;
        std::string expected;
    };
    const Case cases[] = {
        {"t.bin", "./t.bin"},
        {"sub/t", "./sub/t.bin"},
        {"/abs/dir/t.bin", "/abs/dir/t.bin"},
        {"nopath", "./QuarnoServerBinary.bin"},
        {"t.binary", "./t.binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        CommandLine options;
        options.pathFile = "/nonexistent/in.txt";
        options.outFile = c.out;
        options.fileType = "notype";
        testing::internal::CaptureStderr();
        EXPECT_EQ(options.loadFile(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "please give the file format --fformat [file format] \n");
        EXPECT_EQ(options.outputPath, c.expected);
        EXPECT_EQ(options.extension, "txt");
    }
}

// The usage text's list of format words is worded by hand in an order of its
// own; a reader added to or dropped from the registry must show in it.
TEST(CommandLine, UsageListsTheRegistryFormatWords)
{
    CommandLine options;
    testing::internal::CaptureStdout();
    options.showHelp();
    const std::string usage = testing::internal::GetCapturedStdout();
    const std::string head = "Select file type: ";
    const std::string::size_type start = usage.find(head);
    ASSERT_NE(start, std::string::npos) << usage;
    // Takes the rest of the line behind the heading, up to but without the line feed.
    const std::string list = usage.substr(start + head.size(),
                                          usage.find('\n', start) - start - head.size());
    std::vector<std::string> listed;
    // Cuts the list at each comma and blank. For "ascii, csv" the first comma is at 5 and the next
    // word starts at 7; when no comma is left, substr takes all that remains and the loop ends.
    for (std::string::size_type from = 0;;) {
        const std::string::size_type comma = list.find(", ", from);
        listed.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 2;
    }

    const std::vector<std::string> registry = formatWords();
    std::set<std::string> expected(registry.begin(), registry.end());
    // The words where the text and the registry differ, each still one.
    struct Difference {
        const char* word;
        bool inRegistry, inUsage;
    };
    const Difference differences[] = {
        {"votablefast", true, false}, // a second word for the votable reader
        {"xml", false, true},         // named since the first version; the loader refuses it
    };
    // Each listed difference is first checked against the registry and only then applied to the
    // expected set. An entry that no longer holds, say after a reader for xml was added, fails
    // here and does not hide the change.
    for (const Difference& d : differences) {
        SCOPED_TRACE(d.word);
        EXPECT_EQ(expected.count(d.word), d.inRegistry ? 1u : 0u);
        if (d.inUsage)
            expected.insert(d.word);
        else
            expected.erase(d.word);
    }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected) << list;
    // A set keeps a repeated word only once, so the comparison above would miss it; the lengths
    // show it.
    EXPECT_EQ(listed.size(), expected.size()) << "a word named twice: " << list;
}

// The usage lines of the options only some readers read name those readers,
// as the registry has them.
TEST(CommandLine, UsageNamesTheReadersOfReaderOptions)
{
    CommandLine options;
    testing::internal::CaptureStdout();
    options.showHelp();
    const std::string usage = testing::internal::GetCapturedStdout();
    const std::vector<std::string> words = formatWords();
    const std::vector<std::string> specific = readerSpecificOptions();
    std::size_t described = 0;
    for (const std::string& option : specific) {
        SCOPED_TRACE(option);
        // The line feed in front and the blank behind make sure that the option starts its line
        // and is matched whole, not as the beginning of a longer one. Options without a line of
        // their own in the usage text are skipped.
        const std::string::size_type start = usage.find("\n" + option + " ");
        if (start == std::string::npos)
            continue;
        ++described;
        const std::string line = usage.substr(start + 1, usage.find('\n', start + 1) - start - 1);
        std::set<std::string> named, reading;
        std::string word;
        // The added blank closes the last word of the line, which would otherwise never be looked
        // up. Words end at each character that is neither letter nor digit, so a format word
        // holding such a character could not be found this way.
        for (const char ch : line + " ") {
            if (std::isalnum(static_cast<unsigned char>(ch))) {
                word += ch;
                continue;
            }
            if (std::find(words.begin(), words.end(), word) != words.end())
                named.insert(word);
            word.clear();
        }
        for (const std::string& format : words)
            if (readerReadsOption(format, option))
                reading.insert(format);
        EXPECT_EQ(named, reading) << line;
    }
    // --bigendian, --double, --npoints, --datasetlist and --hyperslab.
    EXPECT_EQ(described, 5u);
    // Both answers are yes by rule: "--out" is read by all readers, and for a format unknown to
    // the registry no option counts as ignored. The second is why a list with an unknown format
    // gives no such warning.
    EXPECT_TRUE(readerReadsOption("ascii", "--out"));
    EXPECT_TRUE(readerReadsOption("no such format", "--datasetlist"));
}

// Format words are compared with their case, so ASCII is not ascii. The word xml gets through the
// parser without a message and is turned down only here. The input and output are compared once
// the output path is settled.
TEST(CommandLine, LoaderRefusals)
{
    ScratchDir dir;
    // A ".bin" name, so that the output path settles on the input itself.
    const std::string input = dir.file("in.bin");
    writeFile(input, "X\n1\n");
    struct Case {
        const char* name;
        std::string path, type, out, err;
    };
    const Case cases[] = {
        {"no path", "nopath", "ascii", "nopath", "Please give the path \n"},
        {"xml has no reader", input, "xml", "nopath",
         "the format given 'xml' is incorrect, please try again  or --help for help\n"},
        {"case matters", input, "ASCII", "nopath",
         "the format given 'ASCII' is incorrect, please try again  or --help for help\n"},
        {"output is the input", input, "ascii", input,
         "Output file and input file cannot be have the same filename\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine options;
        options.pathFile = c.path;
        options.fileType = c.type;
        options.outFile = c.out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(options.loadFile(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    // The case where output and input are the same file must be refused before the output is
    // opened for writing, since that would empty the input.
    EXPECT_EQ(quarno_test::readFile(input), "X\n1\n");
}

// The base directory is put in front as plain text, so it needs its closing slash, and a "./" in
// the path stays where it is. Absolute paths and paths with a scheme are left alone, as is
// everything while no base directory is set.
TEST(CommandLine, RelativePathsResolveFromTheBaseDirectory)
{
    CommandLine options;
    EXPECT_EQ(options.resolvePath("t.bin"), "t.bin");
    options.setBaseDir("/data/run/");
    EXPECT_EQ(options.resolvePath("t.bin"), "/data/run/t.bin");
    EXPECT_EQ(options.resolvePath("./sub/t.bin"), "/data/run/./sub/t.bin");
    EXPECT_EQ(options.resolvePath("/abs/t.bin"), "/abs/t.bin");
    EXPECT_EQ(options.resolvePath("http://host/t.bin"), "http://host/t.bin");
}

// An option that was not given has to arrive as an empty optional and not as its marker word or
// marker number, or a reader would take "nouser" for a real login.
TEST(CommandLine, OptionsNotGivenReachTheReaderAndTheHistoryAsAbsent)
{
    ScratchDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "X\n1\n");
    {
        SCOPED_TRACE("nothing optional given");
        CommandLine options;
        ASSERT_EQ(parse(options, {"--fformat", "ascii", input}).code, 0);
        // The input and output given to the reader are the two arguments and not pathFile and
        // outFile, so the caller can pass a path other than the one on the command line.
        const ImportOptions reader = options.readerOptions("in", "out.bin");
        EXPECT_EQ(reader.input, "in");
        EXPECT_EQ(reader.output, "out.bin");
        EXPECT_FALSE(reader.volume);
        EXPECT_FALSE(reader.userPwd);
        EXPECT_FALSE(reader.binaryHeader);
        EXPECT_FALSE(reader.missingValue);
        EXPECT_FALSE(reader.textValue);
        EXPECT_FALSE(reader.fitsHdu);
        const ImportHistoryRecord record = options.historyRecord();
        EXPECT_FALSE(record.out);
        EXPECT_FALSE(record.binaryHeader);
        EXPECT_FALSE(record.missingValue);
        EXPECT_FALSE(record.textValue);
        EXPECT_EQ(record.inputFile, input);
        EXPECT_EQ(record.fformat, "ascii");
    }
    {
        SCOPED_TRACE("every optional value given");
        CommandLine options;
        // With a base directory the same header name has two forms: the reader gets it resolved
        // against the folder, the history record as it was typed. The name of the history file
        // itself is resolved, even though it is only the default here.
        options.setBaseDir(dir.path() + "/");
        // The three mesh dimensions are there because "--volume" with ascii is refused without
        // them.
        ASSERT_EQ(parse(options, {"--fformat", "ascii", "--out", "o.bin", "--userpwd", "a:b",
                                  "--binaryheader", "h.head", "--missingvalue", "-999.5",
                                  "--textvalue", "-1", "--fitshdunum", "3", "--volume",
                                  "--compx", "2", "--compy", "2", "--compz", "2", input})
                      .code,
                  0);
        const ImportOptions reader = options.readerOptions("in", "out.bin");
        EXPECT_TRUE(reader.volume);
        EXPECT_EQ(reader.userPwd, std::optional<std::string>("a:b"));
        EXPECT_EQ(reader.binaryHeader, std::optional<std::string>(dir.file("h.head")))
            << "the reader opens the header from the run's directory";
        EXPECT_EQ(reader.missingValue, std::optional<float>(-999.5f));
        EXPECT_EQ(reader.textValue, std::optional<float>(-1.0f));
        EXPECT_EQ(reader.fitsHdu, std::optional<int32_t>(3));
        EXPECT_EQ(reader.cellComp, (std::array<double, 3>{2, 2, 2}));
        const ImportHistoryRecord record = options.historyRecord();
        EXPECT_EQ(record.out, std::optional<std::string>("o.bin"));
        EXPECT_EQ(record.binaryHeader, std::optional<std::string>("h.head"))
            << "the history keeps the words as given";
        EXPECT_TRUE(record.volume);
        EXPECT_EQ(record.historyFile, dir.file("hist.xml"));
    }
}
