#ifndef QUARNO_TESTS_API_HOSTCHECK_H
#define QUARNO_TESTS_API_HOSTCHECK_H

// The frame of the interface's host test programs. Each program is a host
// of the interface in its own right - threads, forked children, a changed
// working directory, a system-call filter - so it runs outside any test
// runner's process: CTest starts it once per scenario, named on its command
// line, and the scenario reports every failed check and ends with the
// "N passed, N failed" line.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

struct CheckCount {
    int passed = 0;
    int failed = 0;
};

inline CheckCount& checkCount()
{
    static CheckCount count;
    return count;
}

inline void recordCheck(bool ok, const std::string& what, const char* file, int line)
{
    if (ok) {
        ++checkCount().passed;
        return;
    }
    ++checkCount().failed;
    std::cout << file << ":" << line << ": check failed: " << what << std::endl;
}

template <class A, class B>
void recordEqual(const A& actual, const B& expected, const std::string& what, const char* file,
                 int line)
{
    const bool ok = actual == expected;
    std::ostringstream text;
    text << what;
    if (!ok)
        text << "\n    actual:   " << actual << "\n    expected: " << expected;
    recordCheck(ok, text.str(), file, line);
}

// The context of the checks that follow (a case name), in failure reports.
inline std::string& checkContext()
{
    static std::string context;
    return context;
}

#define CHECK(condition) \
    quarno_test::recordCheck((condition), quarno_test::checkContext() + #condition, __FILE__, \
                             __LINE__)
#define CHECK_EQ(actual, expected)                                                          \
    quarno_test::recordEqual((actual), (expected),                                           \
                             quarno_test::checkContext() + #actual " == " #expected, __FILE__, \
                             __LINE__)

// Sets the case name shown before failed checks, for a block of a table.
struct CaseTrace {
    explicit CaseTrace(const std::string& name) { checkContext() = "[" + name + "] "; }
    ~CaseTrace() { checkContext().clear(); }
};

// What a call wrote on the standard error stream.
inline std::string captureStderr(const std::function<void()>& call)
{
    std::fflush(stderr);
    std::cerr.flush();
    char pattern[] = "/tmp/quarno_stderr_XXXXXX";
    const int capture = mkstemp(pattern);
    const int saved = dup(2);
    dup2(capture, 2);
    call();
    std::cerr.flush();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    const std::string text = readFile(pattern);
    unlink(pattern);
    return text;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A function of the interface given null where its header allows a
// pointer: the result it must return and the start of the one line it must
// print ("<function>: the <argument>").
struct NullPointerCase {
    const char* name;
    std::function<int()> call;
    int result;
    std::string line;
};

// A call that returns nothing (or a pointer) counts as returning 0.
inline std::function<int()> returningNothing(const std::function<void()>& call)
{
    return [call] { return call(), 0; };
}

// Runs each case; unchanged() then checks that the case touched nothing.
inline void runNullPointerCases(const std::vector<NullPointerCase>& cases,
                                const std::function<void()>& unchanged)
{
    for (const NullPointerCase& c : cases) {
        CaseTrace trace(c.name);
        int result = -1;
        const std::string err = captureStderr([&] { result = c.call(); });
        CHECK_EQ(result, c.result);
        CHECK_EQ(err, c.line + " pointer is null; nothing done\n");
        unchanged();
    }
}

using Scenarios = std::map<std::string, std::function<void()>>;

// Runs the scenario named by argv[1]; exit status 0 when every check passed.
inline int runScenario(int argc, char** argv, const Scenarios& scenarios)
{
    if (argc != 2 || scenarios.count(argv[1]) == 0) {
        std::cout << "usage: " << argv[0] << " <scenario>; scenarios:";
        for (const auto& entry : scenarios)
            std::cout << " " << entry.first;
        std::cout << std::endl;
        return 2;
    }
    scenarios.at(argv[1])();
    const CheckCount& count = checkCount();
    std::cout << count.passed << " passed, " << count.failed << " failed" << std::endl;
    return count.failed == 0 && count.passed > 0 ? 0 : 1;
}

// Each scenario works in a fresh scratch directory of its own, as a host
// program in its working directory.
class ScratchWorkDir {
public:
    ScratchWorkDir()
    {
        if (chdir(dir.path().c_str()) != 0)
            throw std::runtime_error("cannot enter " + dir.path());
    }
    ~ScratchWorkDir()
    {
        if (chdir("/") != 0)
            std::cout << "cannot leave " << dir.path() << std::endl;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    const std::string& path() const { return dir.path(); }
    std::vector<std::string> entries() const { return dir.entries(); }

private:
    ScratchDir dir;
};

} // namespace quarno_test

#endif
