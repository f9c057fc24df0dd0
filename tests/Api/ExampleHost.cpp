// QuarnoApiExample as a user runs it: in a directory holding mrqbt16.ascii
// (one of the user's, or the one the build puts beside the program) it
// imports the table and appends the point density, then prints "End"; the
// first step that fails ends it with one line naming that step and status 1.

#include <string>
#include <vector>

#include "HostCheck.h"
#include "RunInputs.h"
#include "RunProgram.h"

using namespace quarno_test;

namespace {

// The lines of the program's error output that are its own.
std::vector<std::string> exampleLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("QuarnoApiExample:", 0) == 0)
            lines.push_back(line);
    return lines;
}

void withInput()
{
    struct Case {
        const char* name;
        std::string input;
        const char* rows;
    };
    const std::vector<Case> cases = {
        {"3000 random points", randomPointsText(3000, 11, ' '), "3000"},
        {"the input the build ships", readFile(QUARNO_API_EXAMPLE_INPUT_PATH), "200"},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        ScratchDir dir;
        writeFile(dir.file("mrqbt16.ascii"), c.input);
        const ProgramRun run =
            runProgram(QUARNO_API_EXAMPLE_PATH, {"ignored", "words"}, dir.path());
        CHECK_EQ(run.status, 0);
        CHECK_EQ(run.out, "End\n");
        CHECK(exampleLines(run.err).empty());
        const std::string header = readFile(dir.file("mrqbt16.bin.head"));
        CHECK_EQ(header, "float\n5\n" + std::string(c.rows) + "\nlittle\nX\nY\nZ\nMass\ndensity\n");
        CHECK_EQ(readFile(dir.file("mrqbt16.bin")).size(), 5u * 4u * std::stoul(c.rows));
    }
}

// Each failing step stops the program before the next: no "End", status 1,
// one line of its own naming the step, and only what the steps before it
// wrote is left (a table the filter refused stays as the import wrote it).
void failingSteps()
{
    struct Case {
        const char* name;
        const char* input; // nullptr: no mrqbt16.ascii at all
        const char* line;
        std::vector<std::string> left;
        const char* header; // nullptr: no table left
    };
    const std::vector<Case> cases = {
        {"empty directory", nullptr,
         "QuarnoApiExample: the import of mrqbt16.ascii failed (result 9)", {}, nullptr},
        {"no X Y Z columns", "A B C\n1 2 3\n4 5 6\n",
         "QuarnoApiExample: the filter pointproperty failed (result 1)",
         {"mrqbt16.ascii", "mrqbt16.bin", "mrqbt16.bin.head"},
         "float\n3\n2\nlittle\nA\nB\nC\n"},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        ScratchDir dir;
        if (c.input)
            writeFile(dir.file("mrqbt16.ascii"), c.input);
        const ProgramRun run = runProgram(QUARNO_API_EXAMPLE_PATH, {}, dir.path());
        CHECK_EQ(run.status, 1);
        CHECK_EQ(run.out, "");
        const std::vector<std::string> lines = exampleLines(run.err);
        CHECK_EQ(lines.size(), 1u);
        CHECK_EQ(lines.empty() ? std::string() : lines.front(), c.line);
        CHECK(dir.entries() == c.left);
        if (c.header)
            CHECK_EQ(readFile(dir.file("mrqbt16.bin.head")), c.header);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv, {{"with_input", withInput}, {"failing_steps", failingSteps}});
}
