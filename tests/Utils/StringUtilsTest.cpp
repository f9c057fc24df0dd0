#include "StringUtils.h"

#include <gtest/gtest.h>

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

} // namespace
