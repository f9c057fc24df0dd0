// QuarnoApiExample as a user runs it: in a directory holding mrqbt16.ascii
// it imports the table and appends the point density; in an empty one both
// steps report and the program still ends with "End".

#include <string>

#include "HostCheck.h"
#include "RunInputs.h"
#include "RunProgram.h"

using namespace quarno_test;

namespace {

void withInput()
{
    ScratchDir dir;
    writeFile(dir.file("mrqbt16.ascii"), randomPointsText(3000, 11, ' '));
    const ProgramRun run = runProgram(QUARNO_API_EXAMPLE_PATH, {"ignored", "words"}, dir.path());
    CHECK_EQ(run.status, 0);
    CHECK_EQ(run.out.substr(run.out.size() >= 4 ? run.out.size() - 4 : 0), "End\n");
    const std::string header = readFile(dir.file("mrqbt16.bin.head"));
    CHECK_EQ(header, "float\n5\n3000\nlittle\nX\nY\nZ\nMass\ndensity\n");
    CHECK_EQ(readFile(dir.file("mrqbt16.bin")).size(), 5u * 3000u * 4u);
}

void emptyDirectory()
{
    ScratchDir dir;
    const ProgramRun run = runProgram(QUARNO_API_EXAMPLE_PATH, {}, dir.path());
    CHECK_EQ(run.out, "End\n");
    CHECK_EQ(run.status, 1);
    CHECK(contains(run.err, "the import failed"));
    CHECK(contains(run.err, "the filter failed"));
    CHECK(dir.entries().empty());
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv, {{"with_input", withInput}, {"empty_directory", emptyDirectory}});
}
