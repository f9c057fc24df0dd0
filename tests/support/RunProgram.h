#ifndef QUARNO_RUNPROGRAM_H
#define QUARNO_RUNPROGRAM_H

// Runs a program in a child process with a given working directory (only the
// child moves there) and collects its exit status and both output streams;
// runs a piece of a test in a child process, under a file size limit or
// without root's rights.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

struct ProgramRun {
    int status = -1; // exit status as a shell sees it (0 to 255), -1 when killed
    std::string out;
    std::string err;
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& workingDir)
{
    ScratchDir capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    ProgramRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(workingDir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Runs body in a child process and returns the child's wait status; body
// returns the child's exit code.
template <typename F>
int runInChild(F&& body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

// Runs action in a child process in which no file may grow past limitBytes:
// a write beyond fails instead of the signal ending the process. The child
// exits 0 when action returns true, 1 when it returns false, 3 when the
// limit cannot be set.
template <typename F>
int runUnderFileSizeLimit(std::size_t limitBytes, F&& action)
{
    return runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        return action() ? 0 : 1;
    });
}

// Runs action in a child process without root's rights (as root it becomes
// nobody), so that file and directory permissions bind it too. Exit codes
// as above, 3 when the rights cannot be given up.
template <typename F>
int runWithoutRootRights(F&& action)
{
    return runInChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        return action() ? 0 : 1;
    });
}

} // namespace quarno_test

#endif
