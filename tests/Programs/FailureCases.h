#ifndef QUARNO_FAILURECASES_H
#define QUARNO_FAILURECASES_H

// What a failed run leaves behind, for every program. Each case writes its
// inputs into an empty directory and runs one program there, in a session
// of its own, with TMPDIR pointed at a second empty directory. Afterwards
// the run must have exited non-zero with its report on stderr, the inputs
// must be unchanged and nothing else may be in either directory (no partial
// output that looks complete, no output finished before the failure, no
// temporary file), and no process the run started (an X server, a helper)
// may outlive it.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

extern char** environ;

namespace quarno_test {

// One input of a case: a file with its bytes, or a directory when the path
// ends in "/". Parent directories come before what they hold. A link holds
// its target in bytes; a named pipe (nobody writes to it) holds nothing.
enum class InputKind { File, Link, NamedPipe };
struct Input {
    std::string path;
    std::string bytes;
    InputKind kind = InputKind::File;
};

inline Input symbolicLink(const std::string& path, const std::string& target)
{
    return {path, target, InputKind::Link};
}

inline Input namedPipe(const std::string& path) { return {path, "", InputKind::NamedPipe}; }
using Inputs = std::vector<Input>;

inline Inputs operator+(Inputs a, const Inputs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a failed run must print on stderr.
enum class Report {
    // At least one line, holding the case's message when it has one.
    Some,
    // Exactly one line, holding the message.
    OneLine,
    // The viewer's refusal of its arguments: the parse's one line (holding
    // the message), then "Invalid arguments. Operation Aborted.".
    ParseRefusal,
    // The ray-tracer's report: where the failure was found, then the
    // message on a line of its own between empty lines, and nothing else.
    RendererReport,
};

struct FailureCase {
    FailureCase(const char* name, Inputs inputs, std::string program,
                std::vector<std::string> arguments, int fileSizeBlocks = 0,
                std::string message = "", Report report = Report::Some)
        : name(name), inputs(std::move(inputs)), program(std::move(program)),
          arguments(std::move(arguments)), fileSizeBlocks(fileSizeBlocks),
          message(std::move(message)), report(report)
    {
    }

    const char* name;
    Inputs inputs;
    std::string program; // path of the program run
    std::vector<std::string> arguments;
    // Above 0: the run may write files of at most this many 512-byte
    // blocks (its captured stdout and stderr too), and a longer write fails
    // with EFBIG instead of a signal (the signal is ignored before the
    // program starts, unless signalAtDefault).
    int fileSizeBlocks;
    // Text the run must print on stderr ("" checks nothing).
    std::string message;
    Report report;
    // With a file size limit: the signal a longer write raises is left at its
    // default, so that the program's own handling of it is what is tested.
    bool signalAtDefault = false;
};

// The cases that run under a file size limit, again with the signal at its
// default: the programs must turn it into a failed write of their own.
inline std::vector<FailureCase> withSignalAtDefault(const std::vector<FailureCase>& cases)
{
    std::vector<FailureCase> limited;
    for (const FailureCase& c : cases)
        if (c.fileSizeBlocks > 0) {
            limited.push_back(c);
            limited.back().signalAtDefault = true;
        }
    return limited;
}

// ---- Fixture bytes ----

// Column c, row r holds c * 1000 + r: distinct, ordered, easy to split.
inline std::string tableValues(std::size_t columns, uint64_t rows)
{
    std::vector<float> values;
    for (std::size_t c = 0; c < columns; ++c)
        for (uint64_t r = 0; r < rows; ++r)
            values.push_back(static_cast<float>(c * 1000 + r));
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

inline std::string tableHeader(const std::vector<std::string>& names, uint64_t rows,
                               const std::string& grid = "")
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                       grid + "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// A QBT table "<name>.bin" whose data file holds dataBytes bytes (the whole
// table when negative).
inline Inputs table(const std::string& name, const std::vector<std::string>& names, uint64_t rows,
                    long dataBytes = -1)
{
    std::string data = tableValues(names.size(), rows);
    if (dataBytes >= 0)
        data.resize(static_cast<std::size_t>(dataBytes));
    return {{name + ".bin", data}, {name + ".bin.head", tableHeader(names, rows)}};
}

// A one-column volume of n x n x n cells of unit size.
inline Inputs volume(const std::string& name, uint32_t n, long dataBytes = -1)
{
    const uint64_t cells = uint64_t(n) * n * n;
    std::string data = tableValues(1, cells);
    if (dataBytes >= 0)
        data.resize(static_cast<std::size_t>(dataBytes));
    const std::string side = std::to_string(n);
    return {{name + ".bin", data},
            {name + ".bin.head",
             tableHeader({"rho"}, cells, " " + side + " " + side + " " + side + " 1 1 1")}};
}

// ---- Running a case ----

// Every entry under root, relative to it, directories marked with "/".
inline void listTree(const std::string& root, const std::string& prefix,
                     std::vector<std::string>& out)
{
    DIR* dir = opendir((root + "/" + prefix).c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string relative = prefix + name;
        struct stat status;
        if (lstat((root + "/" + relative).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            out.push_back(relative + "/");
            listTree(root, relative + "/", out);
        } else {
            out.push_back(relative);
        }
    }
    closedir(dir);
}

inline std::vector<std::string> tree(const std::string& root)
{
    std::vector<std::string> entries;
    listTree(root, "", entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The processes whose environment holds the entry: every process a run
// starts inherits the run's TMPDIR, also one that left its session.
inline std::vector<std::string> processesWithEnvironment(const std::string& entry)
{
    std::vector<std::string> found;
    for (const std::string& pid : directoryEntries("/proc")) {
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string environment = readFile("/proc/" + pid + "/environ");
        const std::string needle = entry + '\0';
        if (environment.compare(0, needle.size(), needle) == 0 ||
            environment.find('\0' + needle) != std::string::npos)
            found.push_back(pid + " " + readFile("/proc/" + pid + "/comm"));
    }
    return found;
}

struct IsolatedRun {
    ProgramRun streams;
    // True when a process of the run's session was still there after the
    // run ended.
    bool sessionOutlived = false;
    // Processes that still carry the run's TMPDIR.
    std::vector<std::string> leftOver;
};

// Runs program in workDir as the leader of a session of its own, with
// TMPDIR set to tempDir and DISPLAY unset (the environment is otherwise the
// test's), under a file size limit when fileSizeBlocks is above 0.
inline IsolatedRun runIsolated(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& workDir, const std::string& tempDir,
                               int fileSizeBlocks, bool signalAtDefault = false)
{
    ScratchDir capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    // Everything the child needs is made before the fork.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.compare(0, 7, "TMPDIR=") != 0 && text.compare(0, 8, "DISPLAY=") != 0)
            environment.push_back(text);
    }
    const std::string tmpdirEntry = "TMPDIR=" + tempDir;
    environment.push_back(tmpdirEntry);
    std::vector<char*> envp, argv;
    for (std::string& text : environment)
        envp.push_back(&text[0]);
    envp.push_back(nullptr);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const rlim_t limitBytes = static_cast<rlim_t>(fileSizeBlocks) * 512;

    IsolatedRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (setsid() < 0 || out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(workDir.c_str()) != 0)
            _exit(127);
        if (fileSizeBlocks > 0) {
            signal(SIGXFSZ, signalAtDefault ? SIG_DFL : SIG_IGN);
            const rlimit limit = {limitBytes, limitBytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.streams.status = WEXITSTATUS(status);
    // The session's id is the leader's pid; a member still there answers
    // even to signal 0.
    run.sessionOutlived = child > 0 && kill(-child, 0) == 0;
    run.leftOver = processesWithEnvironment(tmpdirEntry);
    if (run.sessionOutlived)
        kill(-child, SIGKILL);
    run.streams.out = readFile(outPath);
    run.streams.err = readFile(errPath);
    return run;
}

// The lines of text, each without its line end; a last line without one
// counts too.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

inline void expectReport(const FailureCase& c, const std::string& err, const std::string& streams)
{
    if (!c.message.empty()) {
        EXPECT_NE(err.find(c.message), std::string::npos) << streams;
    }
    const std::vector<std::string> lines = linesOf(err);
    switch (c.report) {
    case Report::Some:
        EXPECT_FALSE(err.empty()) << streams;
        break;
    case Report::OneLine:
        EXPECT_TRUE(lines.size() == 1 && err.back() == '\n') << "not one line\n" << streams;
        break;
    case Report::ParseRefusal:
        EXPECT_TRUE(lines.size() == 2 && lines[1] == "Invalid arguments. Operation Aborted." &&
                    err.back() == '\n')
            << "not the parse's line and the refusal\n"
            << streams;
        break;
    case Report::RendererReport: {
        const std::string ending = "\n\n" + c.message + "\n\n";
        EXPECT_TRUE(err.compare(0, 21, "Error encountered at ") == 0 &&
                    err.size() > ending.size() &&
                    err.compare(err.size() - ending.size(), ending.size(), ending) == 0 &&
                    err.find("Error encountered at ", 1) == std::string::npos)
            << "not one report of the ray-tracer\n"
            << streams;
        break;
    }
    }
}

inline void runFailureCases(const std::vector<FailureCase>& cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir work, temp;
        std::vector<std::string> expected;
        for (const Input& input : c.inputs) {
            if (input.path.back() == '/') {
                ASSERT_EQ(mkdir(work.file(input.path).c_str(), 0755), 0) << input.path;
            } else if (input.kind == InputKind::Link) {
                ASSERT_EQ(symlink(input.bytes.c_str(), work.file(input.path).c_str()), 0)
                    << input.path;
            } else if (input.kind == InputKind::NamedPipe) {
                ASSERT_EQ(mkfifo(work.file(input.path).c_str(), 0600), 0) << input.path;
            } else {
                writeFile(work.file(input.path), input.bytes);
            }
            expected.push_back(input.path);
        }
        std::sort(expected.begin(), expected.end());

        const IsolatedRun isolated = runIsolated(c.program, c.arguments, work.path(), temp.path(),
                                                 c.fileSizeBlocks, c.signalAtDefault);
        const ProgramRun& run = isolated.streams;
        const std::string streams = "stdout: " + run.out + "\nstderr: " + run.err;
        EXPECT_NE(run.status, 0) << streams;
        EXPECT_NE(run.status, -1) << "killed by a signal\n" << streams;
        // Status 127: the program could not be started, nothing ran.
        EXPECT_NE(run.status, 127) << streams;
        expectReport(c, run.err, streams);
        EXPECT_EQ(tree(work.path()), expected) << streams;
        EXPECT_EQ(tree(temp.path()), std::vector<std::string>()) << streams;
        for (const Input& input : c.inputs) {
            if (input.path.back() != '/' && input.kind == InputKind::File) {
                EXPECT_TRUE(readFile(work.file(input.path)) == input.bytes)
                    << input.path << " changed\n" << streams;
            }
        }
        EXPECT_FALSE(isolated.sessionOutlived) << "a process of the run outlived it";
        EXPECT_EQ(isolated.leftOver, std::vector<std::string>())
            << "processes of the run outlived it";
    }
}

} // namespace quarno_test

#endif
