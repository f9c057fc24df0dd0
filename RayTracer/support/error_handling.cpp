/*
 * Implements the failure path: velmar_fail writes the report through velmar_failure__, then throws
 * VelmarError with the same message. Constructing or throwing a VelmarError directly writes no
 * report.
 */
#include "support/error_handling.h"

#include <iostream>

namespace quarno {

VelmarError::VelmarError(const std::string& message) : msg(message) {}

VelmarError::VelmarError(const char* message) : msg(message ? message : "") {}

// The pointer leads into msg, so it must not be used after this exception object is gone.
const char* VelmarError::what() const noexcept { return msg.c_str(); }

VelmarError::~VelmarError() = default;

void velmar_failure__(const char* file, int line, const char* func, const std::string& msg)
{
    // Composed first and written once, so that the report stays together
    // even when the stream is shared.
    std::string report = std::string("Error encountered at ") + (file ? file : "") + ", line " +
                         std::to_string(line) + "\n";
    if (func)
        report += std::string("(function ") + func + ")\n";
    if (!msg.empty())
        report += "\n" + msg + "\n";
    report += "\n";
    std::cerr << report << std::flush;
}

void velmar_failure__(const char* file, int line, const char* func, const char* msg)
{
    // The explicit std::string selects the other overload; passing the pointer on would call this
    // function again without end.
    velmar_failure__(file, line, func, std::string(msg ? msg : ""));
}

void velmar_fail(const char* file, int line, const char* func, const std::string& msg)
{
    velmar_failure__(file, line, func, msg);
    throw VelmarError(msg);
}

} // namespace quarno
