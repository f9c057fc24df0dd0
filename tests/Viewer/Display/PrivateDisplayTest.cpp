// The X display a run renders in when there is none: a private Xvfb per
// run, stopped on every way out, never left behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Display/PrivateDisplay.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

using quarno_test::ScratchDir;

struct Process {
    pid_t pid;
    pid_t parent;
    std::string name;
};

std::vector<Process> processes()
{
    std::vector<Process> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and ")".
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        found.push_back({pid, parent, line.substr(open + 1, close - open - 1)});
    }
    closedir(proc);
    return found;
}

std::vector<Process> childrenOf(pid_t parent)
{
    std::vector<Process> children;
    for (const Process& process : processes()) {
        if (process.parent == parent)
            children.push_back(process);
    }
    return children;
}

void pause10ms()
{
    const timespec wait{0, 10000000L};
    nanosleep(&wait, nullptr);
}

// Reaps what has ended and waits up to seconds for this process to have no
// child left; returns those that are still there.
std::vector<Process> childrenAfter(double seconds)
{
    for (int step = 0; step < seconds * 100; ++step) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (childrenOf(getpid()).empty())
            break;
        pause10ms();
    }
    return childrenOf(getpid());
}

// While it lives, orphans of this process's descendants become its children:
// a server a run failed to stop shows up here.
class AdoptOrphans {
public:
    AdoptOrphans() { EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~AdoptOrphans()
    {
        for (const Process& left : childrenOf(getpid()))
            kill(left.pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

TEST(PrivateDisplay, FinishedRunsLeaveNoServer)
{
    AdoptOrphans adopt;
    ScratchDir dir;
    quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                  quarno_test::cloudColumns(500));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases = {
        {"rendered", {"--x", "X", "--y", "Y", "--z", "Z", "--nodefault", "t.bin"}, 0},
        {"a failed view", {"--x", "X", "--y", "Y", "--z", "Z", "--vector", "t.bin"}, 1},
        // The server was started before the series found the name unusable.
        {"a series refused at its start",
         {"--x", "X", "--y", "Y", "--z", "Z", "--out", "nodir/img", "t.bin"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quarno_test::runViewerProgram(c.arguments, dir.path()).status, c.status);
        const std::vector<Process> left = childrenAfter(0);
        for (const Process& process : left)
            ADD_FAILURE() << "left running: " << process.pid << " " << process.name;
    }
}

TEST(PrivateDisplay, AKilledRunTakesItsServerWithIt)
{
    AdoptOrphans adopt;
    ScratchDir dir;
    // Large enough that the views take a while after the server started.
    quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                  quarno_test::cloudColumns(300000));
    const pid_t viewer = quarno_test::startViewerProgram(
        {"--x", "X", "--y", "Y", "--z", "Z", "t.bin"}, dir.path(), {}, dir.file("out"),
        dir.file("err"));
    ASSERT_GT(viewer, 0);
    bool serverSeen = false;
    for (int step = 0; step < 3000 && !serverSeen; ++step) {
        for (const Process& child : childrenOf(viewer))
            serverSeen = serverSeen || child.name == "Xvfb";
        if (!serverSeen)
            pause10ms();
    }
    kill(viewer, SIGKILL);
    waitpid(viewer, nullptr, 0);
    ASSERT_TRUE(serverSeen) << "the run started no server of its own";
    const std::vector<Process> left = childrenAfter(10);
    for (const Process& process : left)
        ADD_FAILURE() << "left running: " << process.pid << " " << process.name;
}

TEST(PrivateDisplay, NoServerIsOneLineAndExitStatusOne)
{
    ScratchDir dir;
    quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                  quarno_test::cloudColumns(100));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* err;
    };
    // The server is started early, but a missing one is reported only
    // where the series needs it, and only then.
    const std::vector<Case> cases = {
        {"a view to draw",
         {"--x", "X", "--y", "Y", "--z", "Z", "t.bin"},
         "No X display to render in: Xvfb could not be run (is the package xvfb installed?)\n"},
        {"a series refused before its first view",
         {"--x", "X", "--y", "Y", "--z", "Z", "--out", "nodir/img", "t.bin"},
         "Invalid output filename or directory. Viewer aborted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run = quarno_test::runViewerProgram(
            c.arguments, dir.path(), {"PATH=" + dir.file("no programs here")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"t.bin", "t.bin.head"}));
    }
}

TEST(PrivateDisplay, SessionsOwnSeparateServersUntilTheyEnd)
{
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is set: the sessions would use it";
    std::ostringstream errors;
    std::unique_ptr<quarno::DisplaySession> first = quarno::DisplaySession::open(errors);
    std::unique_ptr<quarno::DisplaySession> second = quarno::DisplaySession::open(errors);
    ASSERT_TRUE(first && second) << errors.str();
    EXPECT_TRUE(first->isPrivate());
    EXPECT_NE(first->name(), second->name());
    // The server's socket is its claim on the display number.
    const std::string socket = "/tmp/.X11-unix/X" + first->name().substr(1);
    EXPECT_TRUE(quarno_test::fileExists(socket));
    {
        quarno::DisplayConnection connection;
        EXPECT_TRUE(connection.open(first->name()));
    }
    struct stat claim {};
    ASSERT_EQ(stat(socket.c_str(), &claim), 0);
    first.reset();
    // Tests running beside this one may start a server that takes the freed
    // number at once: the first server's own socket is what must be gone.
    struct stat after {};
    EXPECT_TRUE(stat(socket.c_str(), &after) != 0 || after.st_ino != claim.st_ino ||
                after.st_ctim.tv_sec != claim.st_ctim.tv_sec ||
                after.st_ctim.tv_nsec != claim.st_ctim.tv_nsec);
    quarno::DisplayConnection still;
    EXPECT_TRUE(still.open(second->name()));
    EXPECT_EQ(errors.str(), "");
}

} // namespace
