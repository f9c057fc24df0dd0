// Text to value and back, fixed-width numbers, word splitting and the
// renderer's parameter file.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "KaleiroTestSupport.h"
#include "TestSupport.h"
#include "support/string_utils.h"

using namespace quarno;
using kaleiro_test::captureStreams;
using kaleiro_test::expectFailure;

namespace {

const char kUnit[] = "cxxsupport/string_utils";

template <typename T> void expectConversionFails(const std::string& text, const std::string& type)
{
    SCOPED_TRACE("text \"" + text + "\" as " + type);
    const std::string message = "conversion error in stringToData<" + type + ">(\"" + text + "\")";
    expectFailure([&] { stringToData<T>(text); }, message, kUnit);
    T value;
    expectFailure([&] { stringToData(text, value); }, message, kUnit);
}

} // namespace

TEST(StringToData, IntegersAreStrictAboutTheWholeText)
{
    for (const char* text : {"12", " 12", "+12", "12 ", "\t12\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stringToData<int>(text), 12);
    }
    for (const char* text : {"12abc", "12 13", "3.7", "0x10", "", "   ", "abc"})
        expectConversionFails<int>(text, "int");
    EXPECT_EQ(stringToData<int>("-2147483648"), INT_MIN);
    expectConversionFails<int>("2147483648", "int");
    expectConversionFails<short>("70000", "short");
    EXPECT_EQ(stringToData<short>("-32768"), SHRT_MIN);
    EXPECT_EQ(stringToData<unsigned short>("65535"), 65535);
    expectConversionFails<unsigned short>("65536", "unsigned short");
    EXPECT_EQ(stringToData<long>("-9223372036854775808"), LONG_MIN);
    EXPECT_EQ(stringToData<unsigned long long>("18446744073709551615"), ULLONG_MAX);
    expectConversionFails<unsigned long long>("18446744073709551616", "unsigned long long");
    expectConversionFails<long long>("9223372036854775808", "long long");
    expectConversionFails<unsigned int>("4294967296", "unsigned int");
    expectConversionFails<unsigned long>("1.0", "unsigned long");
}

TEST(StringToData, FloatingPoint)
{
    EXPECT_EQ(stringToData<double>("1e3"), 1000.0);
    EXPECT_EQ(stringToData<double>(".5"), 0.5);
    EXPECT_EQ(stringToData<double>("-2.5e-3 "), -2.5e-3);
    EXPECT_EQ(stringToData<float>("0.1"), 0.1f);
    EXPECT_EQ(stringToData<long double>("0.25"), 0.25L);
    expectConversionFails<double>("1.5f", "double");
    expectConversionFails<double>("1,5", "double");
    expectConversionFails<float>("1e40", "float");
    expectConversionFails<long double>("x", "long double");
}

TEST(StringToData, CharactersTakeOneNonBlankCharacter)
{
    EXPECT_EQ(stringToData<unsigned char>("A"), 65);
    EXPECT_EQ(stringToData<signed char>(" z "), 'z');
    expectConversionFails<unsigned char>("65", "unsigned char");
    expectConversionFails<signed char>("", "signed char");
}

TEST(StringToData, BoolTakesSixteenWordsExactly)
{
    for (const char* word : {"F", "f", "n", "N", "false", ".false.", "FALSE", ".FALSE."}) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(stringToData<bool>(word));
    }
    for (const char* word : {"T", "t", "y", "Y", "true", ".true.", "TRUE", ".TRUE."}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(stringToData<bool>(word));
    }
    for (const char* text : {"False", "yes", "1", " T", "T ", "", "on", "True"})
        expectConversionFails<bool>(text, "bool");
}

TEST(StringToData, StringIsTrimmedOfBlanksAndTabsOnly)
{
    EXPECT_EQ(stringToData<std::string>("\t a b  "), "a b");
    EXPECT_EQ(stringToData<std::string>(""), "");
    EXPECT_EQ(stringToData<std::string>(" \t "), "");
    EXPECT_EQ(stringToData<std::string>(" x\n"), "x\n");
    EXPECT_EQ(dataToString<std::string>("\t a b  "), "a b");
}

TEST(DataToString, OneTextFormPerType)
{
    EXPECT_EQ(dataToString(true), "T");
    EXPECT_EQ(dataToString(false), "F");
    EXPECT_EQ(dataToString<signed char>(65), "A");
    EXPECT_EQ(dataToString<signed char>(32), "");
    EXPECT_EQ(dataToString<unsigned char>(66), "B");
    EXPECT_EQ(dataToString(-42), "-42");
    EXPECT_EQ(dataToString<short>(-7), "-7");
    EXPECT_EQ(dataToString<unsigned long>(18446744073709551615UL), "18446744073709551615");
    EXPECT_EQ(dataToString<long long>(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(dataToString(0.1), "0.1");
    EXPECT_EQ(dataToString(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(dataToString(1e15), "1000000000000000");
    EXPECT_EQ(dataToString(1e16), "1e+16");
    EXPECT_EQ(dataToString(1e-5), "1e-05");
    EXPECT_EQ(dataToString(0.1f), "0.1");
    EXPECT_EQ(dataToString(1e-5f), "9.9999997e-06");
    EXPECT_EQ(dataToString(123456789.f), "1.2345679e+08");
    EXPECT_EQ(dataToString(0.1L), "0.1000000000000000000013553");
}

TEST(DataToString, ReadsBackAsTheSameValue)
{
    for (double v : {0.1, 1.0 / 3.0, -2.5e-300, 6.02214076e23, 1e16}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(stringToData<double>(dataToString(v)), v);
    }
    for (float v : {0.1f, 1e-5f, 123456789.f, -3.4e38f}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(stringToData<float>(dataToString(v)), v);
    }
}

TEST(IntToString, PadsToExactWidth)
{
    struct Case {
        int64 x;
        tsize width;
        const char* expected; // nullptr: "number too large"
    };
    const Case cases[] = {
        {7, 3, "007"},     {-7, 3, "-07"},   {0, 4, "0000"},  {17, 4, "0017"},
        {999, 3, "999"},   {-99, 3, "-99"},  {1234, 3, nullptr}, {-100, 3, nullptr},
        {0, 0, nullptr},   {-1, 0, nullptr}, {5, 0, nullptr},
        {INT64_MAX, 19, "9223372036854775807"},
        {INT64_MIN, 20, "-9223372036854775808"},
        {INT64_MIN, 19, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " width " + std::to_string(c.width));
        if (c.expected)
            EXPECT_EQ(intToString(c.x, c.width), c.expected);
        else
            expectFailure([&] { intToString(c.x, c.width); }, "number too large", kUnit);
    }
}

TEST(Split, WordsAsValues)
{
    std::vector<int> ints = {9, 9};
    split("1 2\t3\n4", ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 2, 3, 4}));
    split("", ints);
    EXPECT_TRUE(ints.empty());
    ints = {5};
    split(" \t\n ", ints);
    EXPECT_TRUE(ints.empty());
    expectFailure([&] { split("1 x", ints); }, "conversion error in stringToData<int>(\"x\")",
                  kUnit);
    std::vector<std::string> words;
    split("  camera_x camera_y\tfidx ", words);
    EXPECT_EQ(words, (std::vector<std::string>{"camera_x", "camera_y", "fidx"}));
    std::vector<double> doubles;
    split("1e3 -.5", doubles);
    EXPECT_EQ(doubles, (std::vector<double>{1000.0, -0.5}));
    std::vector<long> longs;
    split("-9223372036854775808", longs);
    EXPECT_EQ(longs, (std::vector<long>{LONG_MIN}));
    std::vector<float> floats;
    expectFailure([&] { split("1 1e40", floats); },
                  "conversion error in stringToData<float>(\"1e40\")", kUnit);
}

TEST(Tokenize, FieldsBetweenDelimiters)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {"", {}},
        {",a", {"", "a"}},
        {" a , b ", {" a ", " b "}},
        {",", {""}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> fields = {"old"};
        tokenize(c.text, ',', fields);
        EXPECT_EQ(fields, c.expected);
    }
}

class ParseFile : public testing::Test {
protected:
    quarno_test::ScratchDir dir;

    // The entries and the warnings of a parameter file with this content.
    std::map<std::string, std::string> parse(const std::string& content, std::string* err = nullptr)
    {
        const std::string path = dir.file("render.par");
        quarno_test::writeFile(path, content);
        std::map<std::string, std::string> params = {{"stale", "x"}};
        const auto streams = captureStreams([&] { parse_file(path, params); });
        if (err)
            *err = streams.err;
        return params;
    }
};

TEST_F(ParseFile, Lines)
{
    struct Case {
        const char* name;
        std::string content;
        std::map<std::string, std::string> expected;
        std::string warnings; // "FILE" stands for the file name
    };
    const Case cases[] = {
        {"comment and blanks", "  fov = 30   # degrees\n", {{"fov", "30"}}, ""},
        {"equals in value", "a = b = c\n", {{"a", "b = c"}}, ""},
        {"hash ends the value", "key = a#b\n", {{"key", "a"}}, ""},
        {"empty value", "xres=\n", {{"xres", ""}}, ""},
        {"inner blanks kept", "my key = two words\t\n", {{"my key", "two words"}}, ""},
        {"case kept", "Xres = 1\nxres = 2\n", {{"Xres", "1"}, {"xres", "2"}}, ""},
        {"no final line feed", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}, ""},
        {"windows line ends", "a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}, ""},
        {"carriage returns only", "a = 1\rb = 2\rc = 3\r", {{"a", "1"}}, ""},
        {"comments and blank lines only", "# c\n\n   \n\t# d = 3\n", {}, ""},
        {"empty key", "=5\n", {}, "Warning: empty key in 'FILE', line 1\n"},
        {"no equals", "# head\nwordonly  # note\n", {},
         "Warning: unrecognized format in 'FILE', line 2:\nwordonly\n"},
        {"repeated key", "\n\nk = 1\n\n\n\nk = 2\n", {{"k", "2"}},
         "Warning: key 'k' multiply defined in 'FILE', line 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(parse(c.content, &err), c.expected);
        std::string warnings = c.warnings;
        for (std::string::size_type at; (at = warnings.find("FILE")) != std::string::npos;)
            warnings.replace(at, 4, dir.file("render.par"));
        EXPECT_EQ(err, warnings);
    }
}

TEST_F(ParseFile, MissingFileFailsAndLeavesTheMapEmpty)
{
    const std::string path = dir.file("no such file.par");
    std::map<std::string, std::string> params = {{"stale", "x"}};
    expectFailure([&] { parse_file(path, params); },
                  "Could not open parameter file '" + path + "'.", kUnit);
    EXPECT_TRUE(params.empty());
}

TEST_F(ParseFile, NameWithBlanksAndNonAscii)
{
    const std::string path = dir.file("r\xC3\xA9glage de rendu.par");
    quarno_test::writeFile(path, "a = 1\n");
    std::map<std::string, std::string> params;
    parse_file(path, params);
    EXPECT_EQ(params, (std::map<std::string, std::string>{{"a", "1"}}));
}

TEST(Utilities, CaseAndWords)
{
    EXPECT_EQ(quarno::tolower("AbC-\xC3\x89"), "abc-\xC3\x89");
    EXPECT_TRUE(equal_nocase("Kaleiro", "kALEIRO"));
    EXPECT_FALSE(equal_nocase("Kaleiro", "Kaleir"));
    quarno_test::ScratchDir dir;
    quarno_test::writeFile(dir.file("words"), "  one\ttwo\n\nthree ");
    std::vector<std::string> words = {"old"};
    parse_words_from_file(dir.file("words"), words);
    EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "three"}));
    expectFailure([&] { parse_words_from_file(dir.file("none"), words); },
                  "Could not open file '" + dir.file("none") + "'.", kUnit);
    EXPECT_TRUE(words.empty());
}

TEST(Utilities, ClassicCommandLine)
{
    const char* argv[] = {"prog", "in.bin", "-v", "-n", "5", "-o", "-3", "-x"};
    std::map<std::string, std::string> dict;
    parse_cmdline_classic(8, argv, {"input"}, dict);
    EXPECT_EQ(dict, (std::map<std::string, std::string>{
                        {"input", "in.bin"}, {"v", "true"}, {"n", "5"}, {"o", "-3"}, {"x", "true"}}));
    expectFailure([&] { parse_cmdline_classic(2, argv, {"input", "output"}, dict); },
                  "not enough arguments", kUnit);
    const char* bad[] = {"prog", "-a", "1", "2"};
    expectFailure([&] { parse_cmdline_classic(4, bad, dict); }, "unrecognized command line format",
                  kUnit);
}

TEST(Utilities, EqualSignCommandLine)
{
    const char* argv[] = {"prog", " a = 1 ", "", "novalue", "=3", "a=2", "b=x=y"};
    std::map<std::string, std::string> dict;
    const auto streams = captureStreams([&] { parse_cmdline_equalsign(7, argv, dict); });
    EXPECT_EQ(dict, (std::map<std::string, std::string>{{"a", "2"}, {"b", "x=y"}}));
    EXPECT_EQ(streams.err, "Warning: unrecognized format in argument 'novalue'\n"
                           "Warning: empty key in argument'=3'\n"
                           "Warning: key 'a' multiply defined\n");
    expectFailure([&] { parse_cmdline_equalsign(1, argv, {"file"}, dict); },
                  "not enough arguments", kUnit);
}
