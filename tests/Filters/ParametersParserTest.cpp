/*
 * Checks how option words and the rows of a parameter file turn into a ParameterMap of strings.
 * The text tests build a ParametersParser in mode 0 or from a vector of words. The file tests send
 * the same path through the static readParameterFile and through the constructor in mode 1, so
 * both ways in must give the same map or the same refusal. Messages are checked by capturing
 * stderr around the call that prints them.
 */
#include "ParametersParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

struct TextCase {
    const char* name;
    std::string text;
    ParameterMap expected;
};

} // namespace

// A word opens a key if it starts with a dash that no digit follows. At most two leading dashes
// are removed, so ---x gives the key -x. The words up to the next key form the value, and a key
// without any gets the word unknown. The digit rule keeps -5 -5 -5 a value, while -.5 opens the
// key .5. Between << and >> dashes open no key and words are joined without a blank.
TEST(ParametersParserText, WordsBecomeKeysAndValues)
{
    const TextCase cases[] = {
        {"plain options, ordered by key", "--op randomizer --perc 10 --file t.bin",
         {{"file", "t.bin"}, {"op", "randomizer"}, {"perc", "10"}}},
        {"one, two and three dashes", "-perc 10 --out o.bin ---x 1",
         {{"-x", "1"}, {"out", "o.bin"}, {"perc", "10"}}},
        {"switches in the middle and at the end", "--history --perc 10 --verbose",
         {{"history", "unknown"}, {"perc", "10"}, {"verbose", "unknown"}}},
        {"value words joined by one blank", "--field X\tY   Z\n --out o.bin",
         {{"field", "X Y Z"}, {"out", "o.bin"}}},
        {"negative numbers are values", "--gridOrigin -5 -5 -5 --range 1 -2 --n",
         {{"gridOrigin", "-5 -5 -5"}, {"n", "unknown"}, {"range", "1 -2"}}},
        {"dash point starts a key", "--start -.5", {{".5", "unknown"}, {"start", "unknown"}}},
        {"a lone dash is an empty key", "--a - --b 2",
         {{"", "unknown"}, {"a", "unknown"}, {"b", "2"}}},
        {"quoted words run together", "--compute <<X*2 + Y>> --out o",
         {{"compute", "X*2+Y"}, {"out", "o"}}},
        {"markers inside words", "--compute a<<b c>>d --n 1", {{"compute", "abcd"}, {"n", "1"}}},
        {"both markers in one word", "--compute <<x+y>> --n 1", {{"compute", "x+y"}, {"n", "1"}}},
        {"quoted value starting with a dash", "--compute <<-x>>", {{"compute", "-x"}}},
        {"missing >> takes the rest", "--compute <<a b --out o", {{"compute", "ab--outo"}}},
        {"first word without a dash", "t.bin --op example", {}},
        {"non-dash word where a key belongs", "--compute <<a>> t.bin --out o",
         {{"compute", "a"}}},
        {"repeated key keeps the first", "--out a.bin -out b.bin --out c.bin",
         {{"out", "a.bin"}}},
        {"blank text", "   ", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParametersParser(c.text, 0).getParameters(), c.expected);
    }
}

TEST(ParametersParserText, ArgumentWordsStayWhole)
{
    // Each element of the vector counts as one word, so the blank in my dump.txt does not split
    // it. Quoting still joins elements without adding a blank: <<X * and 2>> become X *2, whose
    // only blank comes from inside the first element.
    const ParameterMap map =
        ParametersParser({"--out", "my dump.txt", "--compute", "<<X *", "2>>", "--file",
                          "dir with blank/t.bin"})
            .getParameters();
    EXPECT_EQ(map, (ParameterMap{{"compute", "X *2"},
                                 {"file", "dir with blank/t.bin"},
                                 {"out", "my dump.txt"}}));
}

TEST(ParametersParserText, UnknownModeLeavesTheMapEmpty)
{
    // The constructor itself prints the message, so the capture has to start before the parser is
    // built.
    testing::internal::CaptureStderr();
    const ParametersParser parser("--op example", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid parameters method 2\n");
    EXPECT_TRUE(parser.getParameters().empty());
    EXPECT_FALSE(parser.succeeded());
}

// A row is split at its first = and only blanks are trimmed around the two parts. A tab or
// carriage return therefore stays in the key or value, and out = a = b keeps a = b as its value.
// Dashes and << have no special meaning in a file.
TEST(ParametersParserFile, RowsBecomeKeysAndValues)
{
    const TextCase cases[] = {
        {"comments, empty and blank rows", "# note\n\n    \nop = example\n# end",
         {{"op", "example"}}},
        {"blanks around = do not matter", "a = 1\nb=1\n", {{"a", "1"}, {"b", "1"}}},
        {"further = belong to the value", "out = a = b\n", {{"out", "a = b"}}},
        {"inner white space kept", "field =  X   Y \n", {{"field", "X   Y"}}},
        {"only blanks are trimmed", "op\t= x\t\n", {{"op\t", "x\t"}}},
        {"carriage returns stay", "op = example\r\nout = d.txt\r\n",
         {{"op", "example\r"}, {"out", "d.txt\r"}}},
        {"empty value and empty key", "history =\n= x\n", {{"", "x"}, {"history", ""}}},
        {"keys as written, no quoting", "--op = x\nOP = y\ncompute = <<a b>>\n",
         {{"--op", "x"}, {"OP", "y"}, {"compute", "<<a b>>"}}},
        {"first row of a key wins", "file = a.bin\nfile = b.bin\n", {{"file", "a.bin"}}},
        {"empty file", "", {}},
    };
    ScratchDir dir;
    const std::string path = dir.file("params");
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.text);
        // A new map for each case keeps the keys of the case before out of the comparison.
        ParameterMap map;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ParametersParser::readParameterFile(path, map));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(map, c.expected);
        EXPECT_EQ(ParametersParser(path, 1).getParameters(), c.expected);
    }
}

TEST(ParametersParserFile, RefusalsNameTheirCause)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file at all
        bool directory;
        std::string err;
    };
    const Case cases[] = {
        {"row without =", "op = example\nop example\n", false,
         "Invalid row in parameter file: op example\n"},
        {"indented # is no comment", "  # note\n", false,
         "Invalid row in parameter file: # note\n"},
        {"lone carriage return", "op = example\n\r\n", false,
         "Invalid row in parameter file: \r\n"},
        {"missing file", nullptr, false, "Invalid Filter parameters filename\n"},
        {"directory", nullptr, true, "Invalid Filter parameters filename\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is made anew for each case; with a shared one, the missing file case would
        // find the params file of an earlier case.
        ScratchDir dir;
        std::string path = dir.file("params");
        if (c.content)
            writeFile(path, c.content);
        if (c.directory)
            path = dir.path();
        ParameterMap map;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ParametersParser::readParameterFile(path, map));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // The file mode of the parser refuses the same way and leaves the
        // process to its caller: no row read before the refusal survives.
        testing::internal::CaptureStderr();
        // In the first case the row op = example is read before the bad row, yet the parser must
        // end up empty. The static call above is checked only for its result and message, not for
        // what it leaves in the map.
        const ParametersParser parser(path, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_FALSE(parser.succeeded());
        EXPECT_TRUE(parser.getParameters().empty());
    }
}
