#ifndef QUARNO_API_RUNGUARD_H
#define QUARNO_API_RUNGUARD_H

// The boundary of every runner of the C interface: no exception crosses
// it. A failure that escapes the runner's own handling becomes one line
// naming the function, and the runner's failure result.

#include <exception>
#include <string>

#include "ApiText.h"

namespace quarno {

template <class Body>
int runGuarded(const char* function, int failureResult, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& error) {
        reportLine(std::string(function) + ": " + error.what());
    } catch (...) {
        reportLine(std::string(function) + ": unexpected failure");
    }
    return failureResult;
}

} // namespace quarno

#endif
