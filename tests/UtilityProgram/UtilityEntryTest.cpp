// The QuarnoUtils entry: usage and error texts, the choice of a utility,
// help, and the exit status.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"
#include "UtilityTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::linesOf;
using quarno_test::ProgramRun;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::runUtility;
using quarno_test::ScratchDir;
using quarno_test::UtilityRun;
using quarno_test::writeFile;

namespace {

// The err texts are compared for equality, so the blank before each line end belongs to the
// expected text and must stay.
const std::string kUsage = "QuarnoUtils Version 2.2.1 May 26th 2014 \n"
                           "\n"
                           "Syntax: QuarnoUtils --op utility  [PARAMETERS] [--help]\n"
                           "valid utilities: createpath, orthoslices, genericslices, "
                           "loadhistory, textcol \n";
// Printed when --op is present but its value names no utility; a run without any --op gets kUsage
// instead, after a line of its own.
const std::string kNoValidOperation =
    "No valid operation was given\n"
    "Syntax: QuarnoUtils --op utility  [PARAMETERS] [--help]\n"
    "An operation code is expected: createpath, orthoslices, genericslices, loadhistory, "
    "textcol \n";

} // namespace

TEST(UtilityEntry, UsageErrorsAndHelp)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        // Only the beginning of the out text is checked, so a long help text need not be repeated
        // here in full.
        std::string outStart;
    };
    // Help alone succeeds with status 0 and prints the usage on err, while the help of a utility
    // goes to out and ends with status 1. The value of --op has to match a utility exactly: a
    // capital letter, a missing value or a second word all count as no valid operation, and --help
    // does not rescue an unknown one.
    const std::vector<Case> cases = {
        {"no argument", {}, 1, "No operation is requested\n" + kUsage, ""},
        {"help alone", {"--help"}, 0, kUsage, ""},
        {"single-dash help", {"-help"}, 0, kUsage, ""},
        {"parse ends at a word without dash", {"foo", "--op", "createpath"}, 1,
         "No operation is requested\n" + kUsage, ""},
        {"case differs", {"--op", "Createpath"}, 1, kNoValidOperation, ""},
        {"op without value", {"--op"}, 1, kNoValidOperation, ""},
        {"op of two words", {"--op", "createpath", "extra"}, 1, kNoValidOperation, ""},
        {"unknown op with help", {"--op", "nothing", "--help"}, 1, kNoValidOperation, ""},
        {"utility help", {"--op", "textcol", "--help"}, 1, "",
         "Starting from an ascii file file, extract the value of a column as string\n"},
        {"help of each utility", {"--op", "createpath", "--help"}, 1, "",
         "Create a file with 4,7 or 8 columns used in QuarnoViewer --cycle option\n\n"},
        {"orthoslices help", {"--op", "orthoslices", "--help"}, 1, "",
         "Append or create a file with 1 columns with the slice poisition in the volume table "
         "used in QuarnoViewer --cycle option for slice visualization\n\n"
         "Usage: QuarnoUtils --op orthoslices  --pos from to [--xplane] [--yplane] [--zplane] "
         "[--step stepvalue] [--out filename] [--help] --file inputFile.bin\n"
         "Example: QuarnoUtils --op orthoslices  --pos  0 64 --step 1 --out my_cycle.par "
         "--file inputFile.bin\n"},
        {"genericslices help", {"--op", "genericslices", "--help"}, 1, "",
         "Append or create a file with  six columns."},
        {"loadhistory help", {"--op", "loadhistory", "--help"}, 1, "",
         "Starting from a history xml file, create a bash script for re execution\n\n"
         "Usage: QuarnoUtils --op loadhistory --file <hist.xml> [--help]\n"},
        {"failed utility", {"--op", "textcol"}, 1,
         "Error. The \"file\" option is not given.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UtilityRun run = runUtility(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
        // An empty outStart is a prefix of any text, so the comparison above would pass whatever
        // was printed. This check makes such a case demand an empty out, and the others a
        // non-empty one.
        EXPECT_EQ(run.out.empty(), c.outStart.empty());
        // A help text's usage and example lines name the word that runs the
        // utility, so that they can be copied as they stand.
        const std::string op = "--op ";
        // Each "--op " in the output is visited in turn; moving on from at + 1 keeps the search
        // from finding the same place again.
        for (std::string::size_type at = run.out.find(op); at != std::string::npos;
             at = run.out.find(op, at + 1)) {
            const std::string::size_type word = at + op.size();
            // The word runs from just after "--op " to the next blank. In the orthoslices help
            // both the usage and the example line must give "orthoslices". The cases that expect
            // text on out all begin with --op, so arguments[1] is the utility's name.
            EXPECT_EQ(run.out.substr(word, run.out.find(' ', word) - word), c.arguments[1]);
        }
    }
}

// The program itself: its streams and status, defaults taken in the working
// directory, and arguments kept whole (a path with blanks is one value, a
// repeated option keeps its first value).
TEST(UtilityEntry, ProgramRunsInItsWorkingDirectory)
{
    // One directory serves all the runs of this test, so files left by an earlier run are still
    // there for the later ones and for the final listing.
    ScratchDir dir;
    ProgramRun run = runProgram(QUARNO_UTILS_PATH, {}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "No operation is requested\n" + kUsage);
    EXPECT_EQ(run.out, "");

    run = runProgram(QUARNO_UTILS_PATH, {"--op", "createpath"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Without --out the result goes to cycle.par in the working directory, and the default
    // settings give 101 equal lines.
    const std::vector<std::string> lines = linesOf(readFile(dir.file("cycle.par")));
    EXPECT_EQ(lines, std::vector<std::string>(101, "0  0  1 NULL"));

    // The path holds two blanks in a row, which would be lost if the arguments were joined into
    // one string and split again. The error text has to show both of them.
    run = runProgram(QUARNO_UTILS_PATH,
                     {"--op", "createpath", "--length", "1", "--framesec", "1", "--out",
                      "a path/with  blanks.par", "--out", "b.par"},
                     dir.path());
    // A fatal check: the rest of the test relies on this run having failed because the directory
    // is missing.
    ASSERT_EQ(run.status, 1); // the directory "a path" does not exist
    EXPECT_EQ(run.err, "Cannot open cycle file a path/with  blanks.par: No such file or "
                       "directory\n");
    // The same command is repeated once the directory exists, so the missing directory is shown to
    // be the only cause of the failure before.
    ASSERT_EQ(mkdir(dir.file("a path").c_str(), 0755), 0);
    run = runProgram(QUARNO_UTILS_PATH,
                     {"--op", "createpath", "--length", "1", "--framesec", "1", "--out",
                      "a path/with  blanks.par", "--out", "b.par"},
                     dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Length 1 with framesec 1 gives two lines, both the start and the end of the path being
    // written.
    EXPECT_EQ(readFile(dir.file("a path/with  blanks.par")), "0  0  1 NULL\n0  0  1 NULL\n");
    // b.par is not in the listing, which shows that the second --out was ignored and not written
    // as a further output.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a path", "cycle.par"}));
}

// After a run that did its job, one line per option the utility never read
// (a misspelling, an option of another utility) and per option that needed a
// value and was given without one; switches pass silently. A failed run
// reports its failure only.
TEST(UtilityEntry, OptionsLeftAsideAreWarnedAboutAfterASuccessfulRun)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // "@" stands for the scratch directory and a slash
        int status;
        std::string err;
    };
    // The first word of each case is the utility, as the loop puts --op before it. Warnings leave
    // the status at 0. When both kinds occur, the unread options come first, whatever their order
    // on the command line: --camroll stands before --lenght but is reported after it. The last
    // case misspells --pointt, yet only the missing point is reported, because the run failed.
    const std::vector<Case> cases = {
        {"misspelt option",
         {"createpath", "--tpye", "2", "--length", "1", "--out", "@c.par"}, 0,
         "Warning: option --tpye is not used by createpath; it is ignored\n"},
        {"option of another utility",
         {"textcol", "--file", "@t.txt", "--colname", "X", "--pos", "1", "--out", "@c.txt"}, 0,
         "Warning: option --pos is not used by textcol; it is ignored\n"},
        {"type without its value", {"createpath", "--type", "--length", "1", "--out", "@c.par"},
         0, "Warning: option --type is given without a value\n"},
        {"size without its value",
         {"genericslices", "--point", "0", "0", "0", "--normal", "1", "1", "1", "--step", "1",
          "--size", "--out", "@c.par"},
         0, "Warning: option --size is given without a value\n"},
        {"unread first, then valueless",
         {"createpath", "--camroll", "--lenght", "2", "--length", "1", "--out", "@c.par"}, 0,
         "Warning: option --lenght is not used by createpath; it is ignored\n"
         "Warning: option --camroll is given without a value\n"},
        {"zoomend stands alone", {"createpath", "--zoomend", "--length", "1", "--out", "@c.par"},
         0, ""},
        {"plane switches", {"orthoslices", "--pos", "0", "3", "--yplane", "--out", "@c.par"}, 0,
         ""},
        {"failed run", {"genericslices", "--pointt", "1", "1", "1", "--normal", "1", "1", "1"}, 1,
         "Error. The point option is not given.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps one case's output from being there when the next one
        // runs.
        ScratchDir dir;
        // The table is written for every case, though only the textcol case names it as its input.
        writeFile(dir.file("t.txt"), "X Y\n1 2\n");
        std::vector<std::string> arguments = {"--op"};
        // The argument is taken by value because it may be rewritten below, while the table of
        // cases is const.
        for (std::string argument : c.arguments) {
            // Only a leading "@" is replaced: "@c.par" becomes the path of c.par in the scratch
            // directory, and an option such as --out passes unchanged.
            if (argument[0] == '@')
                argument = dir.file(argument.substr(1));
            arguments.push_back(argument);
        }
        const UtilityRun run = runUtility(arguments);
        EXPECT_EQ(run.status, c.status);
        // Equality also covers the silent cases: a switch such as --zoomend or --yplane without a
        // value must not cause a warning.
        EXPECT_EQ(run.err, c.err);
    }
}
