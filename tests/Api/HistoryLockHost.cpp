// Runs that append to one history file at once - on threads of one host,
// as interface jobs do, and in separate processes, as programs do - keep
// every record: the read, change and rewrite of the history is locked.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "HistoryXmlWriter.h"
#include "ApiTables.h"
#include "HostCheck.h"

using namespace quarno_test;
using namespace quarno;

namespace {

const int kAppendsEach = 40;

void appendRecords(const std::string& history, int writer)
{
    for (int record = 0; record < kAppendsEach; ++record)
        HistoryXmlWriter(history.c_str(), "statistic",
                         {{"file", "w" + std::to_string(writer) + "_" + std::to_string(record)}},
                         {"out.bin"});
}

int countRecords(const std::string& text)
{
    int count = 0;
    for (std::size_t at = text.find("<command"); at != std::string::npos;
         at = text.find("<command", at + 1))
        ++count;
    return count;
}

void threads()
{
    ScratchWorkDir dir;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back(appendRecords, dir.file("hist.xml"), w);
    for (std::thread& writer : writers)
        writer.join();
    CHECK_EQ(countRecords(readFile("hist.xml")), 4 * kAppendsEach);
    CHECK(contains(readFile("hist.xml"), "w3_39"));
    // The lock leaves nothing behind.
    CHECK_EQ(joinWords(dir.entries()), "hist.xml");
}

void processes()
{
    ScratchWorkDir dir;
    std::vector<pid_t> children;
    for (int w = 0; w < 4; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            appendRecords(dir.file("hist.xml"), w);
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        CHECK(waitpid(child, &status, 0) == child && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0);
    }
    CHECK_EQ(countRecords(readFile("hist.xml")), 4 * kAppendsEach);
    CHECK_EQ(joinWords(dir.entries()), "hist.xml");
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv, {{"threads", threads}, {"processes", processes}});
}
