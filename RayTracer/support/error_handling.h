#ifndef QUARNO_KALEIRO_ERROR_HANDLING_H
#define QUARNO_KALEIRO_ERROR_HANDLING_H

// How the ray-tracer fails: a check that does not hold writes the failure
// report to the standard error stream and then throws VelmarError with the
// same message. Nothing in the support library or the readers catches it;
// every entry into the ray-tracer does.

#include <string>

namespace quarno {

// The ray-tracer's exception: one message, no base class (callers catch it by
// name, not as std::exception).
class VelmarError {
public:
    explicit VelmarError(const std::string& message);
    explicit VelmarError(const char* message);
    virtual const char* what() const noexcept;
    virtual ~VelmarError();

private:
    std::string msg;
};

// Writes the failure report: "Error encountered at <file>, line <line>", then
// "(function <func>)" when func is not null, then an empty line and the
// message when it is not empty, then an empty line. Never throws on its own.
void velmar_failure__(const char* file, int line, const char* func, const std::string& msg);
void velmar_failure__(const char* file, int line, const char* func, const char* msg);

// Report and throw in one step: what every failing check does.
[[noreturn]] void velmar_fail(const char* file, int line, const char* func,
                              const std::string& msg);

} // namespace quarno

// Reports and throws with the calling check's line and the enclosing
// function's signature; unit names the source unit as the reports have always
// named it ("cxxsupport/paramfile"), whatever folder the source sits in, so
// that a report reads the same from one release to the next.
#define VELMAR_FAIL(unit, msg) ::quarno::velmar_fail((unit), __LINE__, __PRETTY_FUNCTION__, (msg))

#endif
