// Option lists saved as text files, turned into one parse.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Options/OptionsSetter.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

// Feeds option lists saved as text files to OptionsSetter::loadParameters and checks what a whole
// parse makes of them. Each test writes its lists through a ViewerScratch, and loadList runs the
// setter inside runSetter, which hands back status, error text, options and history as one
// ParseOutcome. The last test does the same in a child process without root's rights, since
// permission bits do not hold root back.
quarno_test::ParseOutcome loadList(const std::string& path)
{
    return quarno_test::runSetter(
        [&](quarno::OptionsSetter& setter) { return setter.loadParameters(path); });
}

TEST(SavedOptionList, LinesBecomeTheArguments)
{
    quarno_test::ViewerScratch scratch;
    struct Case {
        const char* name;
        std::string content; // TABLE stands for the table's path
        std::map<std::string, std::string> history;
    };
    // In the first case the text after # on the --y line is dropped, tabs separate words as blanks
    // do, and blank or comment-only lines add nothing. In the last case a line gives an option and
    // one value: the y and z after --x x leave no trace in the history.
    const std::vector<Case> cases = {
        {"options, a comment and the table",
         "--x x\n--y y   # the second axis\n\t--z\tz\n\n# done\nTABLE\n",
         {{"x", "x"}, {"y", "y"}, {"z", "z"}}},
        // A switch alone on its line gives an empty value word, which the
        // parse passes over.
        {"a switch alone", "--showbox\n--x x\nTABLE", {{"showbox", "yes"}, {"x", "x"}}},
        {"lines ending in CR LF", "--x x\r\n--out pic\r\nTABLE\r\n",
         {{"x", "x"}, {"out", "pic"}}},
        {"words after the value", "--x x y z\nTABLE extra", {{"x", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.parameterFile(c.content, "opts.txt");
        const quarno_test::ParseOutcome outcome = loadList(path);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_EQ(outcome.options.inputFile, scratch.table());
        // The whole map is compared, so an entry too many fails as well as a missing one.
        EXPECT_EQ(outcome.history, c.history);
    }
}

TEST(SavedOptionList, RefusedLists)
{
    quarno_test::ViewerScratch scratch;
    const std::string upper = scratch.parameterFile("--x x\nTABLE\n", "opts.TXT");
    const std::string empty = scratch.parameterFile("# nothing\n\n", "empty.txt");
    struct Case {
        const char* name;
        std::string path;
        int status;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {"missing", scratch.dir().file("none.txt"), -1,
         "the txt path is incorrect, please try again  or --help for help \n"},
        {"upper-case extension", upper, -1, "please give me a txt file \n"},
        {"no line left", empty, -1, "No input filename is given.\n"},
        {"a directory", scratch.dir().path(), -1,
         "Cannot read the option list " + scratch.dir().path() + ": it is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ParseOutcome outcome = loadList(c.path);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST(SavedOptionList, AReadOnlyListIsRead)
{
    quarno_test::ViewerScratch scratch;
    ASSERT_EQ(chmod(scratch.dir().path().c_str(), 0755), 0); // so that nobody may enter
    const std::string list =
        scratch.parameterFile("--x x\n--y y\n--z z\nTABLE\n", "locked.txt");
    ASSERT_EQ(chmod(list.c_str(), 0444), 0);
    ASSERT_EQ(chmod(scratch.table().c_str(), 0444), 0);
    ASSERT_EQ(chmod((scratch.table() + ".head").c_str(), 0444), 0);
    // The parse runs in another process, where a failed EXPECT would not reach this one. The
    // lambda therefore returns its verdict for the exit code and prints the errors itself.
    const int status = quarno_test::runWithoutRootRights([&] {
        const quarno_test::ParseOutcome outcome = loadList(list);
        if (outcome.status != 0 || !outcome.errors.empty())
            std::cerr << outcome.errors;
        return outcome.status == 0 && outcome.errors.empty();
    });
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 3 stands for rights that could not be given up and is tested first, so that it is
    // not taken for a failed parse.
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot give up root's rights";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
