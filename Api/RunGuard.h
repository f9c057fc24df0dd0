#ifndef QUARNO_API_RUNGUARD_H
#define QUARNO_API_RUNGUARD_H

// The boundary of every function of the C interface. A host may pass what
// its C header allows, null pointers included: a null record, job or
// buffer is a refused call (one line naming the function and the argument,
// and the function's failure result), never a crash. And no exception
// crosses the boundary of a runner: a failure that escapes the runner's own
// handling becomes one line naming the function, and the runner's failure
// result.

#include <exception>
#include <initializer_list>
#include <string>

#include "ApiText.h"

namespace quarno {

// One pointer argument of an interface function, under the name its header
// gives it ("record", "job", "buffer", ...).
struct PointerArgument {
    const char* name;
    const void* pointer;
};

// true when every argument points somewhere; otherwise false after one line
// naming function and the first null argument.
inline bool argumentsGiven(const char* function, std::initializer_list<PointerArgument> arguments)
{
    for (const PointerArgument& argument : arguments)
        if (!argument.pointer) {
            reportLine(std::string(function) + ": the " + argument.name +
                       " pointer is null; nothing done");
            return false;
        }
    return true;
}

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
