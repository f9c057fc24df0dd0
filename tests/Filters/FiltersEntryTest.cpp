/*
 * Checks how the filters program turns its command line into the run of an operation, at two
 * levels. The BuildFilterWords tests call buildFilterWords directly and compare the word list it
 * makes and, in one test, the parameters ParametersParser reads from such a list. The
 * FiltersProgram tests start the program itself through filters() in a scratch directory, after
 * writing a small table there, and then look at the exit status, the streams and the files left
 * behind. Table names in the arguments are relative, so a table must be written into the directory
 * the program is started in.
 */
#include "FiltersEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilterTestTables.h"
#include "ParametersParser.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

using Words = std::vector<std::string>;

// The program works in dir, so "t.bin" among the arguments is the file a test wrote as
// dir.file("t.bin").
ProgramRun filters(const Words& arguments, const std::string& dir)
{
    return quarno_test::runProgram(QUARNO_FILTERS_PATH, arguments, dir);
}

// What the example operation prints for a table with one column X and two rows, the shape
// columnsOf(2, 1) gives. A test that writes another shape needs its own text.
const std::string kListing = "Rows in the table 2\nColumns in the table 1\nX\n";

} // namespace

// "--file" goes in front of the last argument, unless a file option is already there or the
// operation is merge, interpolate, AHFstep, visualop or append. The last word itself is not
// examined, so even a switch in that place is taken as the table name.
TEST(BuildFilterWords, LastArgumentBecomesTheInputUnlessNamedOtherwise)
{
    struct Case {
        const char* name;
        Words arguments;
        Words words;
    };
    // Operation names are matched whole: "merged" still gets its "--file". With two --op options,
    // one of the exempt names is enough to leave the list as it is. A trailing --op passes here
    // because --file comes before it; without --file it is refused, as OpWithoutValueIsInvalid
    // shows.
    const Case cases[] = {
        {"table last", {"--op", "randomizer", "--perc", "10", "t.bin"},
         {"--op", "randomizer", "--perc", "10", "--file", "t.bin"}},
        {"--file given", {"--op", "randomizer", "--file", "t.bin", "--out", "r.bin"},
         {"--op", "randomizer", "--file", "t.bin", "--out", "r.bin"}},
        {"-file given", {"--op", "randomizer", "-file", "t.bin", "--out", "r.bin"},
         {"--op", "randomizer", "-file", "t.bin", "--out", "r.bin"}},
        {"merge", {"--op", "merge", "--filelist", "l.txt", "t.bin"},
         {"--op", "merge", "--filelist", "l.txt", "t.bin"}},
        {"interpolate", {"-op", "interpolate", "t.bin"}, {"-op", "interpolate", "t.bin"}},
        {"AHFstep", {"--op", "AHFstep", "t.bin"}, {"--op", "AHFstep", "t.bin"}},
        {"visualop", {"--op", "visualop", "t.bin"}, {"--op", "visualop", "t.bin"}},
        {"append", {"--op", "append", "t.bin"}, {"--op", "append", "t.bin"}},
        {"word containing merge", {"--op", "merged", "t.bin"},
         {"--op", "merged", "--file", "t.bin"}},
        {"second --op is tested too", {"--op", "randomizer", "--op", "merge", "t.bin"},
         {"--op", "randomizer", "--op", "merge", "t.bin"}},
        {"switch last", {"--op", "randomizer", "--perc", "10", "t.bin", "--history"},
         {"--op", "randomizer", "--perc", "10", "t.bin", "--file", "--history"}},
        {"--help alone", {"--help"}, {"--file", "--help"}},
        {"--op last after --file", {"--file", "t.bin", "--op"}, {"--file", "t.bin", "--op"}},
        {"argument with a blank", {"--op", "example", "--out", "my dump.txt", "my table.bin"},
         {"--op", "example", "--out", "my dump.txt", "--file", "my table.bin"}},
        {"no arguments", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words words;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(buildFilterWords(c.arguments, words));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(words, c.words);
    }
}

TEST(BuildFilterWords, SwitchLastIsTakenAsTheInput)
{
    Words words;
    // The words become "--op randomizer --perc 10 t.bin --file --history", which the parser then
    // reads.
    ASSERT_TRUE(buildFilterWords({"--op", "randomizer", "--perc", "10", "t.bin", "--history"},
                                 words));
    // Words up to the next option are joined with a blank into one value, so the table name ends
    // up in perc. An option followed directly by another option, or by nothing, gets the value
    // "unknown".
    EXPECT_EQ(ParametersParser(words).getParameters(),
              (ParameterMap{{"file", "unknown"},
                            {"history", "unknown"},
                            {"op", "randomizer"},
                            {"perc", "10 t.bin"}}));
}

TEST(BuildFilterWords, OpWithoutValueIsInvalid)
{
    for (const Words& arguments : {Words{"--op"}, Words{"-op"}, Words{"--perc", "10", "--op"}}) {
        // The trace shows the word count: 1 for either of the single words, 3 for the longer list.
        SCOPED_TRACE(arguments.size());
        Words words;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(buildFilterWords(arguments, words));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid options\n");
    }
}

TEST(FiltersProgram, ExitStatusAndTexts)
{
    ScratchDir dir;
    // The cases share this directory and table; the d.txt that the example run adds is not looked
    // at by the others.
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    struct Case {
        const char* name;
        Words arguments;
        int status;
        std::string err;
        bool errIsWhole; // false: err is the start of the error text
        std::string out;
    };
    // "--op" alone stops while the words are built, but with --file before it the words pass and
    // the choice of operation fails instead. A single unknown word is taken as the name of a
    // parameter file, hence the message for "--hepl". The qbt2ahf case holds for a program built
    // without the AHF option.
    const Case cases[] = {
        {"no arguments", {}, 1, "No operation is requested\nQuarnoFilters version", false, ""},
        {"--help alone", {"--help"}, 0, "QuarnoFilters version  2.1.1", false, ""},
        {"-help alone", {"-help"}, 0, "QuarnoFilters version  2.1.1", false, ""},
        {"--op alone", {"--op"}, 1, "Invalid options\n", true, ""},
        {"-op last", {"--out", "d.txt", "-op"}, 1, "Invalid options\n", true, ""},
        {"--op last after --file", {"--file", "t.bin", "--op"}, 1,
         "No valid operation was given\n", false, ""},
        {"unknown word", {"--op", "Example", "t.bin"}, 1, "No valid operation was given\n",
         false, ""},
        {"reserved word", {"--op", "qbt2ahf", "t.bin"}, 1,
         "Operation not allowed. Compile Quarno with AHF option", true, ""},
        {"missing table", {"--op", "example", "--out", "d.txt", "absent"}, 1,
         "Invalid table header absent.bin\nNo valid input file table is provided\n", true, ""},
        {"example run", {"--op", "example", "--out", "d.txt", "t.bin"}, 0, "", true, kListing},
        {"help for example", {"--op", "example", "--help"}, 0, "", true, ""},
        {"misspelt single option", {"--hepl"}, 1, "Invalid Filter parameters filename\n", true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = filters(c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status);
        // Long texts such as the help are compared over the expected length only. A stderr shorter
        // than that still fails, because substr then returns less than c.err.
        if (c.errIsWhole)
            EXPECT_EQ(run.err, c.err);
        else
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(FiltersProgram, ArgumentsWithBlanksStayOneWord)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    const ProgramRun run =
        filters({"--op", "example", "--out", "my dump.txt", "t.bin"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kListing);
    // The complete file list is compared, so a name cut at its blank would show up as a file "my".
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"my dump.txt", "t.bin", "t.bin.head"}));
}

TEST(FiltersProgram, FileGivenWithoutValueOpensUnknown)
{
    ScratchDir dir;
    // An option without a value reads as "unknown", and the store's ".bin" ending completes the
    // name, so this is the table the run has to find.
    writeTestTable(dir.file("unknown.bin"), {"X"}, columnsOf(2, 1));
    const ProgramRun run = filters({"--op", "example", "--out", "d.txt", "--file"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kListing);
    EXPECT_TRUE(fileExists(dir.file("d.txt")));
}

// --history alone records to hist.xml. --historyfile asks for a record by itself and names the
// file, which is "unknown" when the name is left out.
TEST(FiltersProgram, HistoryRecordGoesWhereTheOptionsSay)
{
    const Words selcolumns = {"--op", "selcolumns", "--field", "X", "--out", "o.bin"};
    struct Case {
        const char* name;
        Words operation;
        Words options;
        const char* historyFile;  // null: no record
    };
    const Case cases[] = {
        {"history alone", selcolumns, {"--history"}, "hist.xml"},
        {"historyfile alone", selcolumns, {"--historyfile", "runs.xml"}, "runs.xml"},
        {"both", selcolumns, {"--history", "--historyfile", "runs.xml"}, "runs.xml"},
        {"historyfile without a name", selcolumns, {"--historyfile", "--file", "t.bin"},
         "unknown"},
        {"neither", selcolumns, {}, nullptr},
        {"the example operation is never recorded", {"--op", "example"}, {"--history"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own directory, because the whole list of files is compared at the
        // end.
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
        Words arguments = c.operation;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // One case already ends in "--file t.bin", since --historyfile must be followed by an
        // option to stay without a name. A second t.bin would be joined to the file value as
        // "t.bin t.bin".
        if (arguments.back() != "t.bin")
            arguments.push_back("t.bin");
        const ProgramRun run = filters(arguments, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> expected = {"t.bin", "t.bin.head"};
        // selcolumns leaves a data file and its header; the example operation is given no --out
        // here and adds no file.
        if (c.operation == selcolumns)
            expected.insert(expected.end(), {"o.bin", "o.bin.head"});
        if (c.historyFile) {
            expected.push_back(c.historyFile);
            const std::string record = quarno_test::readFile(dir.file(c.historyFile));
            EXPECT_NE(record.find("QuarnoFilters"), std::string::npos);
            EXPECT_NE(record.find("selcolumns"), std::string::npos);
        }
        // The record's place in name order differs by case: "hist.xml" sorts before the tables,
        // "unknown" after them.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected);
    }
}

TEST(FiltersProgram, ParameterFileForm)
{
    struct Case {
        const char* name;
        std::string content;
        int status;
        std::string err;
        bool dumped;
    };
    // Keys are written without dashes, so "--op" does not set the operation. A row starting with
    // "#" is passed over, while a row without "=" ends the run and is quoted in the message.
    const Case cases[] = {
        {"keys as written", "# example run\nop = example\nfile = t.bin\nout = d.txt\n", 0, "",
         true},
        {"dashed keys are not options", "--op = example\nfile = t.bin\nout = d.txt\n", 1,
         "No operation is requested\n", false},
        {"row without =", "op = example\nfile t.bin\n", 1,
         "Invalid row in parameter file: file t.bin\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
        writeFile(dir.file("run.par"), c.content);
        const ProgramRun run = filters({"run.par"}, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
        // The dump exists only if the operation ran, which tells a run from a refusal
        // independently of the exit status.
        EXPECT_EQ(fileExists(dir.file("d.txt")), c.dumped);
        EXPECT_EQ(run.out, c.dumped ? kListing : "");
    }
}
