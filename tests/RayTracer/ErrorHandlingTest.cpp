// The failure report, the exception, the start-up banner and usage check.

#include <gtest/gtest.h>

#include "KaleiroTestSupport.h"
#include "support/announce.h"
#include "support/error_handling.h"

using namespace quarno;
using kaleiro_test::captureStreams;

TEST(FailureReport, LinesFollowWhatIsGiven)
{
    // A null func means that no function is known, which is why it is a plain pointer while the
    // message is a string.
    struct Case {
        const char* name;
        const char* func;
        std::string msg;
        std::string expected;
    };
    // The place line comes first, then the function line if there is one, then a blank line. A
    // message adds itself and a second blank line, so leaving it out also drops that blank line.
    const Case cases[] = {
        {"all parts", "int f(int)", "Cannot find the key 'k'.",
         "Error encountered at cxxsupport/paramfile, line 42\n(function int f(int))\n\n"
         "Cannot find the key 'k'.\n\n"},
        {"empty message", "int f(int)", "",
         "Error encountered at cxxsupport/paramfile, line 42\n(function int f(int))\n\n"},
        {"no function", nullptr, "boom",
         "Error encountered at cxxsupport/paramfile, line 42\n\nboom\n\n"},
        {"neither", nullptr, "", "Error encountered at cxxsupport/paramfile, line 42\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is passed once as a string and once as C text; both calls must produce the
        // same report, and on the error stream.
        const auto fromString = captureStreams(
            [&] { velmar_failure__("cxxsupport/paramfile", 42, c.func, c.msg); });
        EXPECT_EQ(fromString.err, c.expected);
        EXPECT_EQ(fromString.out, "");
        const auto fromText = captureStreams(
            [&] { velmar_failure__("cxxsupport/paramfile", 42, c.func, c.msg.c_str()); });
        EXPECT_EQ(fromText.err, c.expected);
    }
}

TEST(FailureReport, FailReportsThenThrowsTheSameMessage)
{
    // The failing call sits in a lambda so that the helper can run it and compare the message and
    // the place name.
    kaleiro_test::expectFailure(
        [] { VELMAR_FAIL("kernel/transform", "degenerate matrix in TRANSMAT::Inverse()"); },
        "degenerate matrix in TRANSMAT::Inverse()", "kernel/transform");
}

TEST(VelmarErrorTest, MessageFromTextOrString)
{
    const VelmarError fromText("number too large");
    const VelmarError fromString(std::string("number too large"));
    EXPECT_STREQ(fromText.what(), "number too large");
    EXPECT_STREQ(fromString.what(), fromText.what());
    // Exceptions may be copied while being thrown or caught by value, so the copy has to carry the
    // text too.
    const VelmarError copy(fromText);
    EXPECT_STREQ(copy.what(), "number too large");
}

TEST(Announce, BoxFitsTheName)
{
    // These lines describe the build and not the name: the expected text fits a binary with SSE2
    // and without OpenMP or MPI.
    const std::string tail =
        "\nVector math: SSE2\nOpenMP: not supported by this binary\n"
        "MPI: not supported by this binary\n\n";
    // The border has two dashes more than the name has letters, one for the space on each side: 7
    // + 2 = 9 for "kaleiro".
    EXPECT_EQ(captureStreams([] { announce("kaleiro"); }).out,
              "\n+---------+\n| kaleiro |\n+---------+\n" + tail);
    EXPECT_EQ(captureStreams([] { announce(""); }).out, "\n+--+\n|  |\n+--+\n" + tail);
}

TEST(ModuleStartup, UsageCheck)
{
    const char* argv[] = {"kaleiro", "scene.par", "extra"};
    struct Case {
        const char* name;
        int argc;
        bool verbose;
        bool fails;
        bool banner;
        std::string usage; // expected on stderr
    };
    // The check is given 2 as the wanted argc, the program name plus one parameter. Both 3 and 1
    // therefore fail, which covers too many and too few. Verbosity decides what is printed, not
    // whether the call throws.
    const Case cases[] = {
        {"valid, quiet", 2, false, false, false, ""},
        {"valid, verbose", 2, true, false, true, ""},
        {"invalid, quiet", 3, false, true, false, ""},
        {"invalid, verbose", 1, true, true, true, "Usage: kaleiro <parameter file>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        // The exception is caught inside the captured lambda. If it left captureStreams, streams
        // would never be set and the output before the throw could not be compared.
        const auto streams = captureStreams([&] {
            try {
                module_startup("kaleiro", c.argc, argv, 2, "<parameter file>", c.verbose);
            } catch (const VelmarError& e) {
                failed = true;
                EXPECT_STREQ(e.what(), "Incorrect usage");
            }
        });
        EXPECT_EQ(failed, c.fails);
        // Comparing two booleans checks both directions: the banner appears when expected and is
        // absent otherwise.
        EXPECT_EQ(streams.out.find("| kaleiro |") != std::string::npos, c.banner);
        if (!c.banner) {
            EXPECT_EQ(streams.out, "");
        }
        // A usage error draws no failure report.
        EXPECT_EQ(streams.err, c.usage);
    }
}

TEST(ModuleStartup, ParameterFileOrPairsForm)
{
    const char* argv[] = {"kaleiro", "a=1"};
    bool failed = false;
    const auto streams = captureStreams([&] {
        try {
            // This form takes no wanted count or parameter text; the last argument is the verbose
            // flag, and the usage names both ways to call the program.
            module_startup("kaleiro", 1, argv, true);
        } catch (const VelmarError& e) {
            failed = true;
            EXPECT_STREQ(e.what(), "Incorrect usage");
        }
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ(streams.err, "Usage:\n  kaleiro <parameter file / init object>\nor:\n"
                           "  kaleiro par1=val1 par2=val2 ...\n");
    // One argument after the program name is enough here, and a par=val pair is accepted as that
    // argument.
    EXPECT_NO_THROW(captureStreams([&] { module_startup("kaleiro", 2, argv, false); }));
}
