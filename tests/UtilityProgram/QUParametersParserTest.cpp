// The option-string parser of the programming interface.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QUParametersParser.h"

namespace quarno {}
using namespace quarno;

using quarno::QUParametersParser;

TEST(QUParametersParser, OptionStringsBecomeOptionMaps)
{
    struct Case {
        const char* name;
        std::string text;
        ParameterMap expected;
    };
    // A word with a leading dash opens an option unless a digit follows the dash: "--azimuth -30
    // 30" keeps "-30 30" as one value, while "-.5" becomes an option named ".5". An option that
    // gets no value is stored as "unknown". A first word without a dash yields an empty map,
    // whatever comes after it.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blanks only", "   ", {}},
        {"first word not an option", "createpath --type 1", {}},
        {"options", "--op createpath --type 1", {{"op", "createpath"}, {"type", "1"}}},
        {"switch last", "--zoomend", {{"zoomend", "unknown"}}},
        {"switch before option", "--zoomend --length 5", {{"zoomend", "unknown"}, {"length", "5"}}},
        {"negative values", "--azimuth -30 30 --elevation 10",
         {{"azimuth", "-30 30"}, {"elevation", "10"}}},
        {"dash before a dot starts an option", "--x -.5", {{"x", "unknown"}, {".5", "unknown"}}},
        {"repeated option keeps the first", "--out a --out b", {{"out", "a"}}},
        {"two dashes go at most", "---x 1", {{"-x", "1"}}},
        {"lone dash", "--a - --b 2", {{"a", "unknown"}, {"", "unknown"}, {"b", "2"}}},
        {"white space joins as one blank", "--file a \t b\n\nc --type 2",
         {{"file", "a b c"}, {"type", "2"}}},
        {"trailing tab", "--op createpath\t", {{"op", "createpath"}}},
        {"trailing line feed", "--help\n", {{"help", "unknown"}}},
        {"no groups", "--fields <<a b>>", {{"fields", "<<a b>>"}}},
        {"later words without dash are values", "--a 1 b c", {{"a", "1 b c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole maps are compared, so an extra key fails a case just as a missing one does.
        EXPECT_EQ(QUParametersParser(c.text).getParameters(), c.expected);
    }
}

TEST(QUParametersParser, TrimsAndPrinting)
{
    EXPECT_EQ(QUParametersParser::trim("  a b  ", " "), "a b");
    // The second argument is a set of characters, not a prefix: a and b are dropped in any order
    // until the blank stops the trim, and the later "cab" stays whole.
    EXPECT_EQ(QUParametersParser::trimLeft("abba cab", "ba"), " cab");
    // A text made up wholly of trimmed characters ends up empty.
    EXPECT_EQ(QUParametersParser::trimRight("abab", "ab"), "");
    EXPECT_EQ(QUParametersParser::trimRight("xab", "ba"), "x");

    std::ostringstream out;
    // type is given first but op is printed first, because the output follows the order of the
    // map's keys.
    QUParametersParser("--type 1 --op createpath").printSelf(out);
    EXPECT_EQ(out.str(), "Printing parameters...\nop: createpath\ntype: 1\n");
}
