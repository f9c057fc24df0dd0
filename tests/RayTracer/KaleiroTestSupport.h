#ifndef QUARNO_KALEIRO_TEST_SUPPORT_H
#define QUARNO_KALEIRO_TEST_SUPPORT_H

// Helpers of the ray-tracer's tests: a failure with its message and report,
// and what a call writes to the standard streams.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/error_handling.h"

namespace quarno {}
using namespace quarno;

namespace kaleiro_test {

// Sets or clears OMP_NUM_THREADS for this process and the programs it
// starts, and puts back what was there.
class ThreadVariable {
public:
    explicit ThreadVariable(const char* value)
    {
        const char* old = std::getenv(kName);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
    }
    ~ThreadVariable()
    {
        if (hadOld_)
            setenv(kName, old_.c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char* kName = "OMP_NUM_THREADS";
    bool hadOld_ = false;
    std::string old_;
};

// What a call wrote to the standard output and error streams.
struct Streams {
    std::string out, err;
};

inline Streams captureStreams(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        throw;
    }
    Streams s;
    s.out = testing::internal::GetCapturedStdout();
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

// Runs body, which must fail with VelmarError carrying message, after the
// failure report naming unit and carrying the same message was written to
// the standard error stream.
inline void expectFailure(const std::function<void()>& body, const std::string& message,
                          const std::string& unit)
{
    bool thrown = false;
    std::string what;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const quarno::VelmarError& e) {
        thrown = true;
        what = e.what();
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(thrown) << "expected the failure \"" << message << "\"";
    EXPECT_EQ(what, message);
    EXPECT_EQ(err.rfind("Error encountered at " + unit + ", line ", 0), 0u) << err;
    if (!message.empty()) {
        EXPECT_NE(err.find("\n\n" + message + "\n\n"), std::string::npos) << err;
    }
}

} // namespace kaleiro_test

#endif
