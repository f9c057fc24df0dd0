// The renderer's parameter set: typed lookups, stored defaults, overrides,
// the echo of first reads and the unread-key report.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "KaleiroTestSupport.h"
#include "TestSupport.h"
#include "support/paramfile.h"

using namespace quarno;
using kaleiro_test::captureStreams;
using kaleiro_test::expectFailure;

namespace {
const char kUnit[] = "cxxsupport/paramfile";
typedef std::map<std::string, std::string> Entries;
} // namespace

// The lines cover the parsing rules: blanks around key and value are dropped but those inside
// stay, a '#' ends the line even in the middle of a value, and only the first '=' separates.
TEST(Paramfile, ReadsTheRendererParameterFile)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("scene one.par");
    quarno_test::writeFile(path, "  fov = 30   # degrees\nxres=800\noutfile = demo out\n"
                                 "a = b = c\nkey = a#b\nflag = .TRUE.\n");
    paramfile params(path, false);
    // Values are kept as text and converted at each lookup, so the same key can be read as an int
    // and then as a double.
    EXPECT_EQ(params.find<int>("fov"), 30);
    EXPECT_EQ(params.find<double>("fov"), 30.0);
    EXPECT_EQ(params.find<int>("xres"), 800);
    EXPECT_EQ(params.find<std::string>("outfile"), "demo out");
    EXPECT_EQ(params.find<std::string>("a"), "b = c");
    EXPECT_EQ(params.find<std::string>("key"), "a");
    EXPECT_TRUE(params.find<bool>("flag"));
    // The file is opened by the string utilities, so the failure carries their unit name.
    expectFailure([&] { paramfile(dir.file("missing.par"), false); },
                  "Could not open parameter file '" + dir.file("missing.par") + "'.",
                  "cxxsupport/string_utils");
}

TEST(Paramfile, MissingKeyFailsWithTheKeyAsAsked)
{
    paramfile params(Entries{{"xres", "800"}}, false);
    // Keys are compared exactly: upper case or a blank at either end makes a different key, and
    // the message repeats the key unchanged.
    for (const char* key : {"Xres", "xres ", " xres", "yres"}) {
        SCOPED_TRACE(key);
        expectFailure([&] { params.find<int>(key); },
                      std::string("Cannot find the key '") + key + "'.", kUnit);
        // A failed lookup must not leave an entry behind.
        EXPECT_FALSE(params.param_present(key));
    }
    // The report's five lines: location, function, empty, message, empty.
    const auto report = captureStreams([&] {
        // The exception is caught inside the capture, so that the report written to the error
        // stream can be examined afterwards.
        try {
            params.find<int>("yres");
        } catch (const VelmarError&) {
        }
    });
    // The line number and the function text are matched loosely, since they change with the source
    // and the compiler; the rest must match exactly.
    EXPECT_TRUE(std::regex_match(report.err,
                                 std::regex("Error encountered at cxxsupport/paramfile, line "
                                            "[0-9]+\n\\(function [^\n]*\\)\n\nCannot find "
                                            "the key 'yres'.\n\n")))
        << report.err;
}

TEST(Paramfile, DefaultIsReturnedAndStored)
{
    paramfile params;
    // Each default is converted to text and stored under its key, as the getParams comparison
    // below shows.
    EXPECT_EQ(params.find<float>("f", 0.1f), 0.1f);
    EXPECT_EQ(params.find<double>("d", 1.0 / 3.0), 1.0 / 3.0);
    EXPECT_TRUE(params.find<bool>("b", true));
    EXPECT_EQ(params.find<int>("i", -4), -4);
    // The caller gets the default back with its blanks, while the stored text is trimmed.
    EXPECT_EQ(params.find<std::string>("s", "  two words "), "  two words ");
    EXPECT_EQ(params.getParams(), (Entries{{"b", "T"},
                                           {"d", "0.3333333333333333"},
                                           {"f", "0.1"},
                                           {"i", "-4"},
                                           {"s", "two words"}}));
    EXPECT_TRUE(params.param_present("f"));
    // These lookups go through the stored text, which must therefore hold enough digits to give
    // back the very same float and double.
    EXPECT_EQ(params.find<float>("f"), 0.1f);
    EXPECT_EQ(params.find<double>("d"), 1.0 / 3.0);
    // A present key wins over the default.
    EXPECT_EQ(params.find<int>("i", 7), -4);
}

TEST(Paramfile, PresentTextThatDoesNotConvertFails)
{
    paramfile params(Entries{{"k", "abc"}, {"e", ""}}, false);
    // A default covers only a missing key. Text that is present but unreadable is an error and is
    // not replaced by the 5.
    expectFailure([&] { params.find<int>("k", 5); },
                  "conversion error in stringToData<int>(\"abc\")", "cxxsupport/string_utils");
    EXPECT_EQ(params.getParams().at("k"), "abc");
    // An empty value is a valid string but not a valid number.
    EXPECT_EQ(params.find<std::string>("e"), "");
    expectFailure([&] { params.find<int>("e"); }, "conversion error in stringToData<int>(\"\")",
                  "cxxsupport/string_utils");
}

TEST(Paramfile, EveryTypeOfTheCodeTable)
{
    paramfile params(Entries{{"c", "A"},
                             {"n", "-5"},
                             {"u", "70000"},
                             {"x", "2.5"},
                             {"w", "  two words "}},
                     false);
    // For the two character types the text is read as a character and not as a number: "A" gives
    // code 65.
    EXPECT_EQ(params.find<signed char>("c"), 'A');
    EXPECT_EQ(params.find<unsigned char>("c"), 65);
    EXPECT_EQ(params.find<short>("n"), -5);
    // The key is present, so the default 1 plays no part; -5 wraps to 65536 - 5.
    EXPECT_EQ(params.find<unsigned short>("n", 1), 65531); // as the stream reads it
    EXPECT_EQ(params.find<long>("u"), 70000);
    EXPECT_EQ(params.find<unsigned int>("u"), 70000u);
    EXPECT_EQ(params.find<unsigned long>("u"), 70000ul);
    EXPECT_EQ(params.find<long long>("n"), -5);
    EXPECT_EQ(params.find<unsigned long long>("u"), 70000ull);
    EXPECT_EQ(params.find<float>("x"), 2.5f);
    EXPECT_EQ(params.find<long double>("x"), 2.5L);
    EXPECT_EQ(params.find<std::string>("w"), "two words");
    // 70000 is beyond the 32767 a short can hold, so the conversion fails and no cut-off value is
    // returned.
    expectFailure([&] { params.find<short>("u"); }, "conversion error in stringToData<short>(\"70000\")",
                  "cxxsupport/string_utils");
}

TEST(Paramfile, EchoesEachKeyOnceWhenVerbose)
{
    paramfile params(Entries{{"k", "007"}, {"bad", "x"}, {"w", "  a b "}, {"t", "TRUE"}}, true);
    auto out = captureStreams([&] {
                   // Three lookups of "k" give one line, and it shows the converted value 7, not
                   // the text 007. Strings are echoed trimmed and in quotes, and a value taken
                   // from the default is marked. 1e-5f comes out with eight digits as
                   // 9.9999997e-06.
                   params.find<int>("k");
                   params.find<int>("k");
                   params.find<int>("k", 3);
                   params.find<std::string>("w");
                   params.find<bool>("t");
                   params.find<std::string>("s", "abc");
                   params.find<float>("f", 1e-5f);
               }).out;
    EXPECT_EQ(out, "Parser: k = 7\n"
                   "Parser: w = 'a b'\n"
                   "Parser: t = T\n"
                   "Parser: s = 'abc' <default>\n"
                   "Parser: f = 9.9999997e-06 <default>\n");
    // A failed conversion prints no echo and leaves the key unread.
    out = captureStreams([&] {
              try {
                  params.find<int>("bad");
              } catch (const VelmarError&) {
              }
          }).out;
    EXPECT_EQ(out, "");
    params.setVerbosity(false);
    params.setVerbosity(true);
    // The copy takes over the record of which keys were read, so when it is destroyed it reports
    // "bad" alone.
    out = captureStreams([&] { paramfile copy(params); }).out;
    EXPECT_EQ(out, "Parser warning: unused parameter 'bad'\n");
    params.setVerbosity(false); // nothing more when it goes
}

TEST(Paramfile, QuietSetPrintsNothing)
{
    // The set is created and destroyed inside the capture, so the silence also covers the unread
    // keys at its end.
    const auto streams = captureStreams([] {
        paramfile params(Entries{{"a", "1"}, {"b", "2"}}, false);
        params.find<int>("a");
        params.find<int>("c", 3);
        params.setParamString("a", "5");
        params.setParam("d", 2.5);
    });
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
}

TEST(Paramfile, UnreadKeysListedInKeyOrderAtDestruction)
{
    // The report comes from the destructor, so the set has to go out of scope before the capture
    // ends.
    const auto out = captureStreams([] {
                         paramfile params(Entries{{"b", "1"}, {"a", "2"}, {"c", "3"}}, true);
                         params.find<int>("b");
                         params.find<int>("z", 4); // a default counts as read
                         params.setParam("new", 1); // an override does not
                     }).out;
    EXPECT_EQ(out, "Parser: b = 1\n"
                   "Parser: z = 4 <default>\n"
                   "Parser: setting new key'new' to '1'.\n"
                   "Parser warning: unused parameter 'a'\n"
                   "Parser warning: unused parameter 'c'\n"
                   "Parser warning: unused parameter 'new'\n");
}

TEST(Paramfile, Overrides)
{
    // All the cases work on this one set, and "k" is never looked up, so no echo mixes with the
    // override messages.
    paramfile params(Entries{{"k", "10"}}, true);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string out;
        std::string stored;
    };
    // The cases run in order, each starting from the text the one before has stored. Setting the
    // text that is already there prints nothing. Typed values are stored as text: false becomes F,
    // and the string loses its outer blanks.
    const Case cases[] = {
        {"same text", [&] { params.setParamString("k", "10"); }, "", "10"},
        {"other text", [&] { params.setParamString("k", "11"); },
         "Parser: altering value of key'k' to '11'.\n", "11"},
        {"typed int", [&] { params.setParam("k", 12); },
         "Parser: altering value of key'k' to '12'.\n", "12"},
        {"typed bool", [&] { params.setParam("k", false); },
         "Parser: altering value of key'k' to 'F'.\n", "F"},
        {"typed double", [&] { params.setParam("k", 0.1); },
         "Parser: altering value of key'k' to '0.1'.\n", "0.1"},
        {"typed string", [&] { params.setParam("k", std::string(" x ")); },
         "Parser: altering value of key'k' to 'x'.\n", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureStreams(c.change).out, c.out);
        EXPECT_EQ(params.getParams().at("k"), c.stored);
    }
    // A new key gets its own wording, and setting it does not use up the echo of its first lookup.
    EXPECT_EQ(captureStreams([&] { params.setParam("n", 10); }).out,
              "Parser: setting new key'n' to '10'.\n");
    EXPECT_EQ(captureStreams([&] { params.find<int>("n"); }).out, "Parser: n = 10\n");
    params.setVerbosity(false); // "k" was never read: nothing more when it goes
}

TEST(Paramfile, FromCommandLine)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("p.par");
    quarno_test::writeFile(path, "a = 1\n");
    // A single argument without '=' is taken as the name of a parameter file.
    const char* file[] = {"prog", path.c_str()};
    EXPECT_EQ(getParamsFromCmdline(2, file, false).getParams(), (Entries{{"a", "1"}}));
    const char* pairs[] = {"prog", "a=2", " b = x "};
    // Arguments with '=' are key and value pairs, trimmed on both sides.
    EXPECT_EQ(getParamsFromCmdline(3, pairs, false).getParams(), (Entries{{"a", "2"}, {"b", "x"}}));
    // The same array with a count of 2: the single argument contains '=' and so is a pair, not a
    // file name, and the third entry is not looked at.
    EXPECT_EQ(getParamsFromCmdline(2, pairs, false).getParams(), (Entries{{"a", "2"}}));
    // With the program name alone there is neither a file nor a pair to read.
    expectFailure([&] { getParamsFromCmdline(1, file, false); }, "incorrect command line format",
                  kUnit);
}
