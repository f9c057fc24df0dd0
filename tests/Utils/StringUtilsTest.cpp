#include "StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quarno {}
using namespace quarno;

namespace {

struct PathCase {
    const char* name;
    std::string path;
    std::string expected;
};

TEST(StringUtils, GetDirKeepsTheFinalSlash)
{
    const PathCase cases[] = {
        {"nested path", "/data/run1/table.qbt", "/data/run1/"},
        {"relative path", "run1/table.qbt", "run1/"},
        {"bare name", "table.qbt", ""},
        {"name under the root", "/table.qbt", "/"},
        {"path ending in a slash", "data/run1/", "data/run1/"},
        {"empty", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getDir(c.path), c.expected);
    }
}

TEST(StringUtils, GetNameIsTheLastComponent)
{
    const PathCase cases[] = {
        {"nested path", "/data/run1/table.qbt", "table.qbt"},
        {"bare name", "table.qbt", "table.qbt"},
        {"path ending in a slash", "data/run1/", ""},
        {"root alone", "/", ""},
        {"empty", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getName(c.path), c.expected);
    }
}

TEST(StringUtils, GetDirAndGetNameRebuildThePath)
{
    for (const char* path : {"/a/b/c.txt", "c.txt", "/c.txt", "a/b/", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(getDir(path) + getName(path), path);
    }
}

TEST(StringUtils, GetExtFollowsTheLastDotAnywhere)
{
    const PathCase cases[] = {
        {"plain extension", "/data/table.qbt", "qbt"},
        {"two dots", "archive.tar.gz", "gz"},
        {"no dot", "README", ""},
        {"ends in a dot", "name.", ""},
        {"hidden file", ".bashrc", "bashrc"},
        // The search does not stop at the last slash.
        {"dot only in the directory", "run.1/table", "1/table"},
        {"empty", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getExt(c.path), c.expected);
    }
}

TEST(StringUtils, TrimRemovesOnlySetCharactersAtTheEnds)
{
    struct Case {
        const char* name;
        std::string text;
        std::string set;
        std::string right, left, both;
    };
    const Case cases[] = {
        {"blanks both sides", "  a b  ", " ", "  a b", "a b  ", "a b"},
        {"inner blanks kept", "a   b", " ", "a   b", "a   b", "a   b"},
        {"tabs kept by a blank set", "\t a \t", " ", "\t a \t", "\t a \t", "\t a \t"},
        {"only blanks", "    ", " ", "", "", ""},
        {"empty text", "", " ", "", "", ""},
        {"nothing to trim", "abc", " ", "abc", "abc", "abc"},
        {"blank and tab set", " \t a\tb \t", " \t", " \t a\tb", "a\tb \t", "a\tb"},
        // Each character of the set counts alone; order and repeats do not matter.
        {"set order and repeats", "yxxabcxyy", "yxxy", "yxxabc", "abcxyy", "abc"},
        {"empty set", "  a  ", "", "  a  ", "  a  ", "  a  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimRight(c.text, c.set), c.right);
        EXPECT_EQ(trimLeft(c.text, c.set), c.left);
        EXPECT_EQ(trim(c.text, c.set), c.both);
    }
}

int signOf(int value) { return (value > 0) - (value < 0); }

TEST(StringUtils, ICompareFoldsAsciiLettersOnly)
{
    struct Case {
        const char* name;
        std::string a, b;
        int sign;
    };
    const Case cases[] = {
        {"same text", "ra_deg", "ra_deg", 0},
        {"case differs", "Hello World", "hELLO wORLD", 0},
        {"both empty", "", "", 0},
        {"prefix first", "abc", "ABCD", -1},
        {"prefix second", "ABCD", "abc", 1},
        {"empty against text", "", "a", -1},
        // Plain byte order would put "B" (66) before "a" (97).
        {"folded order", "apple", "Banana", -1},
        {"folded order reversed", "Zeta", "alpha", 1},
        // Letters fold to lower case, so '[' (91) sorts before 'a' (97).
        {"punctuation between the cases", "[", "A", -1},
        // '@' and '`' differ only in the case bit but are not letters.
        {"non-letters not folded", "@", "`", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signOf(iCompare(c.a, c.b)), c.sign);
    }
}

TEST(StringUtils, FindAndReplaceReplacesEveryOccurrence)
{
    struct Case {
        const char* name;
        std::string text;
        char from, to;
        std::string expected;
    };
    const Case cases[] = {
        {"tabs to blanks", "a\tb\t\tc\t", '\t', ' ', "a b  c "},
        {"comment mark", "# ra dec #", '#', ' ', "  ra dec  "},
        {"absent character", "ra dec", '\t', ' ', "ra dec"},
        {"every character", "###", '#', ' ', "   "},
        {"empty text", "", '\t', ' ', ""},
        // Replacing with the same character must end and change nothing.
        {"same character", "a#b#", '#', '#', "a#b#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        findAndReplace(text, c.from, c.to);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(StringUtils, FormatGeneralMatchesPercentG)
{
    struct Case {
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {0.5, "0.5"},
        {0.015625, "0.015625"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {3.14159, "3.14159"},
        {3.14159265, "3.14159"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {1e+300, "1e+300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatGeneral(c.value), c.expected);
    }
}

// Each text against every target type: "-" where the type refuses it, else
// the value it must read as.
TEST(StringUtils, ParseNumberWordTakesWholeNumbersInRange)
{
    struct Case {
        const char* text;
        const char* asInt32;
        const char* asUint64;
        const char* asFloat;
    };
    const Case cases[] = {
        {"42", "42", "42", "42"},
        {"+7", "7", "7", "7"},
        {"-3", "-3", "-", "-3"},
        {" 8\t", "8", "8", "8"},
        {"2147483647", "2147483647", "2147483647", "2147483648"},
        {"2147483648", "-", "2147483648", "2147483648"},
        {"-2147483648", "-2147483648", "-", "-2147483648"},
        {"-2147483649", "-", "-", "-2147483648"},
        {"18446744073709551615", "-", "18446744073709551615", "1.8446744e19"},
        {"99999999999999999999999999", "-", "-", "1e26"},
        {"1e3", "-", "-", "1000"},
        {"10.5", "-", "-", "10.5"},
        {".5", "-", "-", "0.5"},
        {"5.", "-", "-", "5"},
        {"-2.5E-3", "-", "-", "-0.0025"},
        {"3.4028235e38", "-", "-", "3.4028235e38"},
        {"3.5e38", "-", "-", "-"},
        {"1e-50", "-", "-", "0"},
        {"1e400", "-", "-", "-"},
        {"12abc", "-", "-", "-"},
        {"two", "-", "-", "-"},
        {"unknown", "-", "-", "-"},
        {"", "-", "-", "-"},
        {" ", "-", "-", "-"},
        {"+", "-", "-", "-"},
        {".", "-", "-", "-"},
        {"1e", "-", "-", "-"},
        {"- 5", "-", "-", "-"},
        {"++5", "-", "-", "-"},
        {"5 6", "-", "-", "-"},
        {"0x10", "-", "-", "-"},
        {"inf", "-", "-", "-"},
        {"nan", "-", "-", "-"},
        {"1,5", "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        int32_t asInt32 = 99;
        const bool int32Read = parseNumberWord(c.text, asInt32);
        EXPECT_EQ(int32Read, std::string(c.asInt32) != "-");
        EXPECT_EQ(std::to_string(asInt32), int32Read ? c.asInt32 : "99") << "refusal keeps the value";

        uint64_t asUint64 = 99;
        const bool uint64Read = parseNumberWord(c.text, asUint64);
        EXPECT_EQ(uint64Read, std::string(c.asUint64) != "-");
        EXPECT_EQ(std::to_string(asUint64), uint64Read ? c.asUint64 : "99");

        float asFloat = 99;
        const bool floatRead = parseNumberWord(c.text, asFloat);
        EXPECT_EQ(floatRead, std::string(c.asFloat) != "-");
        if (floatRead)
            EXPECT_EQ(asFloat, std::stof(c.asFloat));
        else
            EXPECT_EQ(asFloat, 99.0f);
    }
}

TEST(StringUtils, ParseNumberWordKeepsDoublesAndTheirRange)
{
    double value = 0;
    EXPECT_TRUE(parseNumberWord("0.1", value));
    EXPECT_EQ(value, 0.1) << "rounded once, as the decimal value's nearest double";
    EXPECT_TRUE(parseNumberWord("1e300", value));
    EXPECT_EQ(value, 1e300) << "beyond float, within double";
    EXPECT_FALSE(parseNumberWord("1e309", value));
    EXPECT_TRUE(parseNumberWord("-1e-400", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
    uint32_t small = 0;
    EXPECT_FALSE(parseNumberWord("4294967296", small));
    int64_t big = 0;
    EXPECT_TRUE(parseNumberWord("-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
}

} // namespace
