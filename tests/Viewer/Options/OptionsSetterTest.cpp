/*
 * Checks the option parser as a whole: the usage text, the walk over the argument list, the choice
 * of the input file and the completion that follows. Below that it tests the helpers the parser
 * relies on, which check a value's leading dashes, read a number from text and write one back.
 * Most tests hand a list of words to parseArguments and look at the status, the two message
 * streams, the recorded history and the options that come back. The last one compares the run
 * group's options and keys with the lookups and the reading order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Colour/LookTables.h"
#include "Options/OptionTable.h"
#include "ExpectedUsage.h"
#include "Record/OptionValues.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::kUsageOnErrorStream;
using quarno_test::kUsageOnOutputStream;
using quarno_test::parseArguments;
using quarno_test::ParseOutcome;
using quarno_test::ViewerScratch;

namespace {

// The completion's last message when a run gets through without naming the axes. CommandLineWalk
// adds it to the cases with status 0 only, since a failed run ends before it.
const std::string kAxesWarning =
    "Warning x y and z fields not assigned. Unpredictable behavior could occur\n";

TEST(OptionsSetter, UsageText)
{
    std::ostringstream errors, notices;
    // The error stream comes first, the notice stream second. The usage text is split between the
    // two, so swapping them would fail both comparisons below.
    quarno::OptionsSetter setter(errors, notices);
    setter.showHelp();
    EXPECT_EQ(errors.str(), kUsageOnErrorStream);
    EXPECT_EQ(notices.str(), kUsageOnOutputStream);

    // The colour table names shown are the ones --colortable takes, all of
    // them, in the order of their indices.
    const std::string head = " --colortable names: ";
    const std::string::size_type at = errors.str().find(head);
    // Has to stop the test here: with npos the sum below would wrap round to a small offset, and
    // the loop would read unrelated text.
    ASSERT_NE(at, std::string::npos);
    std::istringstream words(errors.str().substr(at + head.size()));
    int index = 0;
    // Reading by words makes line breaks in the list irrelevant. The list ends at the word "or",
    // and index is raised only after a name was checked, so it then holds the number of names.
    for (std::string word; words >> word && word != "or"; ++index) {
        SCOPED_TRACE(word);
        EXPECT_EQ(quarno::namedColourTableIndex(word), index);
    }
    // Guards against a list cut short, which the loop alone would accept: 27 names have the
    // indices 0 to 26.
    EXPECT_EQ(index, 27);
}

// --help wins wherever it stands, even where it would be another option's value, as after --out,
// or the input in last place.
TEST(OptionsSetter, HelpAnywhereShowsUsageAndFails)
{
    const std::vector<std::vector<std::string>> lists = {
        {"--help"},
        {"--out", "--help", "t.bin"},
        {"--kaleiro", "-p", "--help"},
        {"t.bin", "x", "--help"},
    };
    for (const auto& arguments : lists) {
        // Names the case by its second word, or by its first if there is only one: 1 % 1 is 0. The
        // lists must not be empty, as the remainder by 0 is undefined.
        SCOPED_TRACE(arguments[1 % arguments.size()]);
        const ParseOutcome outcome = parseArguments(arguments);
        EXPECT_EQ(outcome.status, -1);
        EXPECT_EQ(outcome.errors, kUsageOnErrorStream);
        EXPECT_EQ(outcome.notices, kUsageOnOutputStream);
        // Together with the two defaults below this shows that no other option of the list took
        // effect: in the second list --out stands before --help and still changes nothing.
        EXPECT_TRUE(outcome.history.empty());
        EXPECT_EQ(outcome.options.outputName, "QuarnoServerImage");
        EXPECT_EQ(outcome.options.inputFile, "none");
    }
}

TEST(OptionsSetter, EmptyListFails)
{
    const ParseOutcome outcome = parseArguments({});
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.errors, "No input filename is given.\n");
}

// The walk itself: unknown words, the last argument, values missing at the
// end of the list and the completion's input check.
TEST(OptionsSetter, CommandLineWalk)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errors;
        std::string input;  // inputFile afterwards, TABLE for the table
        std::string output; // outputName afterwards
    };
    // The last word is the input even when an option has already used it as its value, and ".bin"
    // is added if it is missing. With --out in last place the missing value is ignored and "--out"
    // itself becomes the input "--out.bin". After --kaleiro or --file a missing value is fatal, so
    // the input stays "none".
    const std::vector<Case> cases = {
        {"unknown words are reported, the last is the input",
         {"--X", "ra", "TABLE"}, 0, "Invalid parameter --X\nInvalid parameter ra\n",
         "TABLE", "QuarnoServerImage"},
        {"words are case-sensitive", {"--OUT", "pic", "TABLE"}, 0,
         "Invalid parameter --OUT\nInvalid parameter pic\n", "TABLE", "QuarnoServerImage"},
        {"one dash is no option word here", {"-out", "pic", "TABLE"}, 0,
         "Invalid parameter -out\nInvalid parameter pic\n", "TABLE", "QuarnoServerImage"},
        {"a consumed value can be the input too", {"--out", "TABLE"}, 0, "", "TABLE", "TABLE"},
        {"the extension is added", {"--out", "STEM"}, 0, "", "TABLE", "STEM"},
        {"an option word in last place is the input",
         {"TABLE", "--nodefault"}, -1,
         "Invalid parameter TABLE\n"
         "the path is incorrect, please try again  or --help for help : --nodefault.bin\n",
         "--nodefault.bin", "QuarnoServerImage"},
        {"an input that does not exist", {"--out", "pic", "/nonexistent/t"}, -1,
         "the path is incorrect, please try again  or --help for help : /nonexistent/t.bin\n",
         "/nonexistent/t.bin",
         "pic"},
        {"a missing ignored value: the option word becomes the input",
         {"TABLE", "--out"}, -1,
         "Invalid parameter TABLE\nError on --out argument:  Ignored.\n"
         "the path is incorrect, please try again  or --help for help : --out.bin\n",
         "--out.bin", "QuarnoServerImage"},
        {"a missing fatal value", {"TABLE", "--kaleiro"}, -1,
         "Invalid parameter TABLE\nError on --kaleiro argument: \n", "none",
         "QuarnoServerImage"},
        {"a missing unchecked value", {"TABLE", "--file"}, -1,
         "Invalid parameter TABLE\nError on --file argument: \n", "none", "QuarnoServerImage"},
    };
    ViewerScratch scratch;
    // TABLE stands for the table's path, STEM for it without ".bin".
    const auto fill = [&](const std::string& text) {
        // Only a text that is exactly STEM is replaced, by the table's path without the four
        // characters of ".bin".
        if (text == "STEM")
            return scratch.table().substr(0, scratch.table().size() - 4);
        // TABLE also has to be replaced inside longer texts, since expected messages such as
        // "Invalid parameter TABLE" contain it.
        return quarno_test::withTable(text, scratch.table());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        for (const std::string& word : c.arguments)
            arguments.push_back(fill(word));
        const ParseOutcome outcome = parseArguments(arguments);
        EXPECT_EQ(outcome.status, c.status);
        // A run that gets through names no axis, so the completion warns last.
        EXPECT_EQ(outcome.errors, fill(c.errors) + (c.status == 0 ? kAxesWarning : ""));
        EXPECT_EQ(outcome.notices, "");
        EXPECT_EQ(outcome.options.inputFile, fill(c.input));
        EXPECT_EQ(outcome.options.outputName, fill(c.output));
    }
}

TEST(OptionsSetter, InputNamesWithBlanksAndNonAscii)
{
    ViewerScratch scratch;
    // The escapes are the UTF-8 bytes of an accented letter. The "t" and the dot after them are no
    // hexadecimal digits, so the escapes end where they should.
    const std::string name = scratch.dir().file("a b \xC3\xA9t\xC3\xA9.bin");
    // The table's data and header under the new name: the parse reads the header.
    quarno_test::writeFile(name, quarno_test::readFile(scratch.table()));
    quarno_test::writeFile(name + ".head", quarno_test::readFile(scratch.table() + ".head"));
    EXPECT_EQ(parseArguments({"--nodefault", name}).status, 0);
    // In the parameter file the name is not one ready-made word as in the argument list, so its
    // blanks have to survive the reading of the line.
    const ParseOutcome fromFile = parseArguments({scratch.parameterFile("input=" + name + "\n")});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.options.inputFile, name);
}

TEST(OptionValues, Checks)
{
    struct Case {
        std::string value;
        bool text, number, exponentMinus;
    };
    // Text refuses a leading dash. Number accepts one leading dash but not two. ExponentMinus
    // refuses a value whose last dash is its first character: "-2" fails, "-1e-3" passes, and so
    // does "--2", where the last dash is the second character.
    const std::vector<Case> cases = {
        {"", true, true, true},        {"a", true, true, true},
        {"-", false, true, false},     {"-2", false, true, false},
        {"--2", false, false, true},   {"--", false, false, true},
        {"a-b", true, true, true},     {"1e-3", true, true, true},
        {"-1e-3", false, true, true},  {"2-", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(quarno::passesCheck(quarno::ValueCheck::Text, c.value), c.text);
        EXPECT_EQ(quarno::passesCheck(quarno::ValueCheck::Number, c.value), c.number);
        EXPECT_EQ(quarno::passesCheck(quarno::ValueCheck::ExponentMinus, c.value),
                  c.exponentMinus);
        EXPECT_TRUE(quarno::passesCheck(quarno::ValueCheck::None, c.value));
    }
}

TEST(OptionValues, HistoryNumberText)
{
    // Six significant digits without trailing zeros, so 1234567 becomes 1.23457e+06 while 999999
    // stays plain. Small numbers change to an exponent below 0.0001.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.65, "0.65"},       {2.50, "2.5"},         {1.0, "1"},
        {1234567.0, "1.23457e+06"}, {1e-07, "1e-07"}, {0.000012, "1.2e-05"},
        {0.0001, "0.0001"},   {999999.0, "999999"},  {1.0e13, "1e+13"},
        {127.5, "127.5"},     {-0.001, "-0.001"},    {0.0, "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(quarno::numberText(value), text) << value;
    // A single-precision value is written from its own digits.
    EXPECT_EQ(quarno::numberText(0.65f), "0.65");
}

TEST(OptionValues, NumberExtraction)
{
    struct Case {
        std::string text;
        int integer;  // read into 41
        double real;  // read into 41.5
    };
    // The type decides how far the text is read: "1e3" is 1 as an integer and 1000 as a double,
    // and ".5" is 0 and 0.5. Text without a number gives 0, but empty or blank text leaves the
    // variable as it was.
    const std::vector<Case> cases = {
        {"3.7", 3, 3.7},  {" 5", 5, 5.0},     {"12abc", 12, 12.0}, {"abc", 0, 0.0},
        {"1e3", 1, 1e3},  {"-2", -2, -2.0},   {"", 41, 41.5},      {" \t ", 41, 41.5},
        {"+4", 4, 4.0},   {".5", 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value other than 0 is needed to tell a variable left untouched from one set to
        // 0.
        int integer = 41;
        double real = 41.5;
        quarno::extractNumber(c.text, integer);
        quarno::extractNumber(c.text, real);
        EXPECT_EQ(integer, c.integer);
        EXPECT_DOUBLE_EQ(real, c.real);
    }
}

// Later option groups join the same table: each word must reach its own row
// and each key must have its place in the reading order.
TEST(OptionTable, EveryRowIsReachableAndEveryKeyOrdered)
{
    // The loop has to take the rows by reference, because the lookups are compared by address and
    // a copy would never match.
    for (const quarno::CommandLineOption& option : quarno::runCommandLineOptions()) {
        SCOPED_TRACE(option.name);
        EXPECT_EQ(quarno::findCommandLineOption(std::string("--") + option.name), &option);
        // Compares two truth values: with a single dash the row must be found exactly when
        // singleDashToo is set, and must not be found otherwise.
        EXPECT_EQ(quarno::findCommandLineOption(std::string("-") + option.name) == &option,
                  option.singleDashToo);
    }
    const auto& order = quarno::parameterKeyOrder();
    for (const quarno::ParameterKey& key : quarno::runParameterKeys()) {
        SCOPED_TRACE(key.key);
        // A count of 0 would mean a key without a place in the reading order, and 2 a key listed
        // twice.
        EXPECT_EQ(std::count(order.begin(), order.end(), key.key), 1);
        EXPECT_EQ(quarno::findParameterKey(key.key), &key);
    }
}

} // namespace
