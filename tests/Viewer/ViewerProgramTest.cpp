// The viewer program as a user runs it: usage, refused arguments and their
// exit status. (Runs that render are in ViewerImagesTest.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedUsage.h"
#include "RunProgram.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::kUsageOnErrorStream;
using quarno_test::kUsageOnOutputStream;

namespace {

// Closes the error text of the cases below that expect status 255. The two cases with status 1 end
// without it.
const std::string kAborted = "Invalid arguments. Operation Aborted.\n";

TEST(ViewerProgram, ExitStatusAndMessages)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errors;
        std::string output;
    };
    // Errors and output are whole streams, so an extra warning fails a case. With "--kaleiro" the
    // refused word "-p" is echoed after the colon. With "--historyfile" as the last argument there
    // is no word to echo, so the message ends right after the colon and its space.
    const std::vector<Case> cases = {
        {"no argument", {}, 1, kUsageOnErrorStream, kUsageOnOutputStream},
        {"help", {"--out", "--help", "t.bin"}, 255, kUsageOnErrorStream + kAborted,
         kUsageOnOutputStream},
        {"a refused value", {"--kaleiro", "-p", "t.bin"}, 255,
         "Error on --kaleiro argument: -p\n" + kAborted, ""},
        {"a missing value", {"t.bin", "--historyfile"}, 255,
         "Invalid parameter t.bin\nError on --historyfile argument: \n" + kAborted, ""},
        {"a missing input", {"--out", "pic", "none.bin"}, 255,
         "the path is incorrect, please try again  or --help for help : none.bin\n" + kAborted, ""},
        {"a missing parameter file", {"view.par"}, 255,
         "Invalid  parameter filename\n" + kAborted, ""},
        {"a good parse with an output nobody can write", {"--out", "none/pic", "t"}, 1,
         "Warning x y and z fields not assigned. Unpredictable behavior could occur\n"
         "Invalid output filename or directory. Viewer aborted\n",
         ""},
    };
    quarno_test::ViewerScratch scratch;
    // Listed before the first run and compared after each one: a refused run must leave no file
    // behind. The cases share one directory, so a leftover would fail the later cases too.
    const std::vector<std::string> before = scratch.dir().entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run =
            quarno_test::runProgram(QUARNO_VIEWER_PATH, c.arguments, scratch.dir().path());
        // These are EXPECT checks, so a wrong status still shows the messages that explain it.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.errors);
        EXPECT_EQ(run.out, c.output);
        EXPECT_EQ(scratch.dir().entries(), before);
    }
}

} // namespace
