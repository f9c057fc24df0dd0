/*
 * Calls startFilter in process with maps of option names and values, and compares the returned
 * status and the exact captured text with what is expected. Runs go through runFilter, which pairs
 * the status with the two output streams. Tests that touch files work in a ScratchDir, write a
 * small table there before the run and afterwards look at which files exist. Together they pin an
 * order of decisions: the operation word comes first, then help, then the input table, and
 * warnings about unused options appear only after a run that succeeded.
 */
#include "startFilter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

// Shared by both usage texts below and compared character by character, so the order of the words
// and the single blanks between the joined literals matter.
const std::string kWordList =
    "randomizer selcolumns merge append selfield mathop decimator extraction visualop showtable "
    "statistic pointdistribute pointproperty coarsevolume extractsubvolume interpolate module "
    "sigmacontours cartesian2polar AHFstep qbt2ahf grid2point extractlist addId ahfhalolist "
    "ahfhalogalaxyext changecolname splittable wrvotable include mres poca";

const std::string kSyntax = "Syntax1: QuarnoFilters --op operation  [PARAMETERS] [--help]\n"
                            "Syntax2: QuarnoFilters parameterFile\n";

// Built at start-up from kSyntax and kWordList. Globals of one source file are initialised in the
// order they are defined, so those two have to stay above this one.
const std::string kUsage = "QuarnoFilters version  2.1.1 June 28th 2013\n\n" + kSyntax +
                           "valid operations: " + kWordList + "\n";

// Not interchangeable with kUsage: the version line is worded differently and has a blank before
// its line end, the syntax comes after it rather than before the word list alone, and the text
// closes with two line ends.
const std::string kNoValidOperation = "No valid operation was given\n"
                                      "QuarnoFilters version Version 2.1.1 June 28th 2013 \n\n" +
                                      kSyntax + "An operation code is expected: " + kWordList +
                                      "\n\n";

// Has no line end, and the test for the reserved words relies on that.
const std::string kRefusal = "Operation not allowed. Compile Quarno with AHF option";

struct Outcome {
    int status;
    Streams streams;
};

// The lambda stores the status through its reference while captureStreams collects the output, so
// one call yields both. The status starts at -1, a value no test expects, so a callback that never
// ran could not pass as success or as an ordinary failure.
Outcome runFilter(const ParameterMap& parameters)
{
    Outcome outcome{-1, {}};
    outcome.streams = captureStreams([&] { outcome.status = startFilter(parameters).getStatus(); });
    return outcome;
}

} // namespace

TEST(StartFilter, WithoutOperationPrintsTheUsageTexts)
{
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string err;
        int status;
    };
    // The presence of help decides the outcome when there is no op: with it the bare usage text
    // and status 0, without it an extra first line and status 1. Other options, such as file or
    // history, do not change that. Both texts go to stderr, and stdout stays empty.
    const Case cases[] = {
        {"empty map", {}, "No operation is requested\n" + kUsage, 1},
        {"help alone", {{"help", "unknown"}}, kUsage, 0},
        {"help with a file", {{"help", "unknown"}, {"file", "unknown"}}, kUsage, 0},
        {"options but no op", {{"file", "t.bin"}, {"history", "unknown"}},
         "No operation is requested\n" + kUsage, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runFilter(c.parameters);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.streams.err, c.err);
        EXPECT_EQ(outcome.streams.out, "");
    }
}

TEST(StartFilter, WordsOutsideTheTableAreRejected)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    const std::string dump = dir.file("dump.txt");
    // Near misses of valid words: other letter case, a blank before or after, a plural, a word
    // given twice. "randomizer selcolumns" occurs literally inside kWordList, so a plain substring
    // search of that list would wrongly accept it. "unknown" as a value counts as a wrong word,
    // not as a missing operation.
    const char* const words[] = {"unknown",  "Example", "EXAMPLE", "example ", " example",
                                 "example example", "randomizer selcolumns", "Randomizer",
                                 "", "examples"};
    for (const char* word : words) {
        SCOPED_TRACE(std::string("op '") + word + "'");
        // The table is readable and the dump path writable, which leaves the word as the only
        // reason to fail.
        const Outcome outcome =
            runFilter({{"op", word}, {"file", dir.file("t.bin")}, {"out", dump}});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.streams.err, kNoValidOperation);
        EXPECT_EQ(outcome.streams.out, "");
        EXPECT_FALSE(fileExists(dump));
    }
}

TEST(StartFilter, ReservedWordsAreRefusedWithoutLineEnd)
{
    ScratchDir dir;
    // These words are listed in kWordList, yet they get their own refusal instead of the text for
    // words outside the table.
    for (const char* word : {"AHFstep", "qbt2ahf", "ahfhalolist", "ahfhalogalaxyext"}) {
        SCOPED_TRACE(word);
        // Not even help or history is looked at.
        const Outcome outcome = runFilter({{"op", word},
                                           {"help", "unknown"},
                                           {"historyfile", dir.file("h.xml")}});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.streams.err, kRefusal);
        EXPECT_EQ(outcome.streams.out, "");
    }
    // Checked once after the loop because the four runs share the directory; a file left by any of
    // them would show up here.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(StartFilter, MissingOrInvalidInputTableEndsTheRun)
{
    ScratchDir dir;
    // The header lines hold the element type, the number of columns, the number of rows, the byte
    // order and the column names. No nodata.bin is written, so this header is fine but has no data
    // beside it.
    writeFile(dir.file("nodata.bin.head"), "float\n1\n2\nlittle\nX\n");
    writeFile(dir.file("text.bin.head"), "double\n1\n2\nlittle\nX\n");
    // One column of two 8-byte doubles makes 16 bytes, so the data size agrees with the header and
    // only the element type is left to object to.
    writeFile(dir.file("text.bin"), std::string(16, '\0'));
    const std::string dump = dir.file("dump.txt");
    // Closes the message whenever a file value was given but no table could be opened. The case
    // without a file option has a different, single line.
    const std::string noValid = "No valid input file table is provided\n";
    struct Case {
        const char* name;
        ParameterMap parameters;
        std::string err;
    };
    const Case cases[] = {
        {"no file", {{"op", "example"}, {"out", dump}}, "No input file table is provided\n"},
        {"no header", {{"op", "example"}, {"out", dump}, {"file", dir.file("absent")}},
         "Invalid table header " + dir.file("absent.bin") + "\n" + noValid},
        {"no data file", {{"op", "example"}, {"out", dump}, {"file", dir.file("nodata.bin")}},
         "Invalid table " + dir.file("nodata.bin") + "\n" + noValid},
        {"not a float table", {{"op", "example"}, {"out", dump}, {"file", dir.file("text")}},
         "Invalid input not float table in  Quarno Filters. Please use Quarno Importer to "
         "convert it in float table \nInvalid table header " +
             dir.file("text.bin") + "\n" + noValid},
        {"empty file value", {{"op", "example"}, {"out", dump}, {"file", ""}},
         "Invalid table header .bin\n" + noValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runFilter(c.parameters);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.streams.err, c.err);
        EXPECT_EQ(outcome.streams.out, "");
        EXPECT_FALSE(fileExists(dump));
    }
}

TEST(StartFilter, FileValueNamesTheTable)
{
    struct Case {
        const char* name;
        const char* table; // written in the scratch directory
        const char* fileValue;
    };
    // ".bin" is added only if it occurs nowhere in the value. "t" therefore opens t.bin, while
    // "run.binaries/t" already contains it in the directory name and is opened as it stands,
    // without an ending. "t.BIN" does not match because of its capitals and becomes t.BIN.bin.
    const Case cases[] = {
        {"ending added", "t.bin", "t"},
        {"ending kept", "t.bin", "t.bin"},
        {"a blank inside the name", "my table.bin", "my table"},
        {"quotes and UTF-8", "t'\"\xc3\xa9.bin", "t'\"\xc3\xa9.bin"},
        {".bin inside the path", "run.binaries/t", "run.binaries/t"},
        {"case-sensitive search", "t.BIN.bin", "t.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Needed by the one case with a subdirectory, and before the table is written into it. The
        // other cases just leave it empty.
        mkdir(dir.file("run.binaries").c_str(), 0755);
        writeTestTable(dir.file(c.table), {"X"}, columnsOf(2, 1));
        std::string fileValue = c.fileValue;
        // Puts the directory in front of the first character that is not a blank or tab, so
        // leading blanks would stay in front of the whole path. None of the present values has
        // any, so "t" simply becomes the directory, a slash and "t". A value of blanks alone would
        // give npos, and insert would throw std::out_of_range.
        fileValue.insert(fileValue.find_first_not_of(" \t"), dir.path() + "/");
        const Outcome outcome =
            runFilter({{"op", "example"}, {"file", fileValue}, {"out", dir.file("dump.txt")}});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.streams.err, "");
        EXPECT_EQ(outcome.streams.out, "Rows in the table 2\nColumns in the table 1\nX\n");
        EXPECT_TRUE(fileExists(dir.file("dump.txt")));
    }
}

// The named table does not exist, which would end a normal run with status 1. Status 0 and silence
// show that help is answered before the table is opened.
TEST(StartFilter, HelpForExamplePrintsNothing)
{
    ScratchDir dir;
    // Neither file nor history matters once help is asked for.
    const Outcome outcome = runFilter({{"op", "example"},
                                       {"help", "unknown"},
                                       {"file", dir.file("absent")},
                                       {"history", "unknown"},
                                       {"historyfile", dir.file("h.xml")}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.streams.out, "");
    EXPECT_EQ(outcome.streams.err, "");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(StartFilter, ExampleRunWritesNoHistory)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(3, 1));
    const Outcome outcome = runFilter({{"op", "example"},
                                       {"file", dir.file("t.bin")},
                                       {"out", dir.file("dump.txt")},
                                       {"history", "unknown"},
                                       {"historyfile", dir.file("my history.xml")}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.streams.err, "");
    // Comparing the full listing catches a history file under any name, not just the requested
    // one. The expected names must be in the order entries() returns them, here alphabetical.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dump.txt", "t.bin", "t.bin.head"}));
}

TEST(StartFilter, FailedExecuteGivesStatusOne)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(3, 1));
    // The parent directory is never created, so the table opens normally and the failure comes
    // from writing the dump. The listing at the end also shows that the run does not create the
    // directory itself.
    const std::string dump = dir.file("no such dir/dump.txt");
    const Outcome outcome =
        runFilter({{"op", "example"}, {"file", dir.file("t.bin")}, {"out", dump}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.streams.err, "Cannot write the table dump " + dump + "\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"t.bin", "t.bin.head"}));
}

TEST(StartFilter, OptionsTheOperationDoesNotReadAreNamed)
{
    struct Case {
        const char* name;
        ParameterMap parameters; // "@" stands for the scratch directory
        int status;
        std::string err;
    };
    // Whether an option counts as unused can depend on the others: list is ignored once field is
    // given, and out once override is. Several warnings follow key order, so iseeds is named
    // before outt although it is given after it. Warnings leave the status at 0, and a run that
    // fails prints its error without them.
    const Case cases[] = {
        {"a misspelt out", {{"op", "selcolumns"}, {"field", "X"}, {"ot", "@/x.bin"}}, 0,
         "Warning: option --ot is not used by selcolumns; it is ignored\n"},
        {"two unknown options, in key order",
         {{"op", "randomizer"}, {"perc", "50"}, {"outt", "@/r.bin"}, {"iseeds", "3"}}, 0,
         "Warning: option --iseeds is not used by randomizer; it is ignored\n"
         "Warning: option --outt is not used by randomizer; it is ignored\n"},
        {"list given beside field, which wins",
         {{"op", "selcolumns"}, {"field", "X"}, {"list", "Y"}, {"out", "@/o.bin"}}, 0,
         "Warning: option --list is not used by selcolumns; it is ignored\n"},
        {"out beside override", {{"op", "swap"}, {"override", ""}, {"out", "@/o.bin"}}, 0,
         "Warning: option --out is not used by swap; it is ignored\n"},
        {"options every run accepts",
         {{"op", "example"}, {"out", "@/dump.txt"}, {"history", ""}, {"historyfile", "@/h.xml"},
          {"memsizelimit", "50"}},
         0, ""},
        {"a failed run names only its failure", {{"op", "selcolumns"}, {"ot", "@/x.bin"}}, 1,
         "qsselectcolumnsop: No list of fileds is given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(4, 2));
        // The table of cases is built before any scratch directory exists, so the "@" marks can
        // only be replaced here, once per case.
        ParameterMap parameters = quarno_test::expandDir(c.parameters, dir.path());
        parameters["file"] = dir.file("t.bin");
        const Outcome outcome = runFilter(parameters);
        EXPECT_EQ(outcome.status, c.status);
        // Operations may print their results; the warnings come last, on stderr.
        EXPECT_EQ(outcome.streams.err, c.err);
    }
}

TEST(StartFilter, NumberOptionsThatAreNoNumbersRefuseTheRun)
{
    // The limits are those of a 32-bit signed integer, so 99999999999 is refused for its size
    // although it consists of digits only.
    const std::string whole = "a whole number from -2147483648 to 2147483647 is expected\n";
    const std::string real = "a decimal number within the float range is expected\n";
    struct Case {
        ParameterMap parameters;
        std::string err;
    };
    // "12abc" and "10 t.bin" begin with a usable number, so they fail only if the whole value is
    // checked; a parser stopping at the first odd character would take 12 and 10. "1e50" is well
    // formed but lies beyond the largest float, about 3.4e38. memsizelimit is checked as well,
    // although it belongs to no single operation.
    const Case cases[] = {
        {{{"op", "showtable"}, {"numrows", "ten"}, {"out", "@/o.txt"}},
         "Invalid value \"ten\" of option --numrows: " + whole},
        {{{"op", "randomizer"}, {"perc", "1e50"}, {"out", "@/o.bin"}},
         "Invalid value \"1e50\" of option --perc: " + real},
        {{{"op", "decimator"}, {"skip", "99999999999"}, {"out", "@/o.bin"}},
         "Invalid value \"99999999999\" of option --skip: " + whole},
        {{{"op", "statistic"}, {"histogram", "12abc"}, {"out", "@/o.txt"}},
         "Invalid value \"12abc\" of option --histogram: " + whole},
        {{{"op", "selcolumns"}, {"field", "X"}, {"memsizelimit", "half"}, {"out", "@/o.bin"}},
         "Invalid value \"half\" of option --memsizelimit: " + real},
        {{{"op", "addId"}, {"start", "10 t.bin"}},
         "Invalid value \"10 t.bin\" of option --start: " + whole},
    };
    for (const Case& c : cases) {
        // The cases have no name of their own, so the operation identifies them in a failure
        // message; at() throws if a case lacks op.
        SCOPED_TRACE(c.parameters.at("op"));
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), {"X", "Y"}, columnsOf(4, 2));
        // Kept from before the run because an unchanged list of files would not reveal a header
        // rewritten in place.
        const std::string header = quarno_test::readFile(dir.file("t.bin.head"));
        ParameterMap parameters = quarno_test::expandDir(c.parameters, dir.path());
        parameters["file"] = dir.file("t.bin");
        const Outcome outcome = runFilter(parameters);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.streams.err, c.err);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"t.bin", "t.bin.head"}));
        EXPECT_EQ(quarno_test::readFile(dir.file("t.bin.head")), header);
    }
}
