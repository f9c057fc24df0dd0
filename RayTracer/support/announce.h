#ifndef QUARNO_KALEIRO_ANNOUNCE_H
#define QUARNO_KALEIRO_ANNOUNCE_H

// Start-up of a program that runs the ray-tracer on its own: a banner naming
// the program and the build's capabilities, and the argument-count check.
// The viewer runs the ray-tracer in its own process and calls neither.

#include <string>

namespace quarno {

// Writes the banner for the program name to the standard output stream.
void announce(const std::string& name);

// Banner (when verbose), then the usage check: an invalid count writes the
// usage text to the standard error stream (when verbose) and throws
// VelmarError("Incorrect usage") without a failure report.
void module_startup(const std::string& name, bool argc_valid, const std::string& usage,
                    bool verbose = true);
// Usage "Usage: <name> <argv_expected>"; valid when argc == argc_expected
// (counts include the program name).
void module_startup(const std::string& name, int argc, const char** argv, int argc_expected,
                    const std::string& argv_expected, bool verbose = true);
// Usage of a program taking a parameter file or key=value pairs; valid when
// argc > 1.
void module_startup(const std::string& name, int argc, const char** argv, bool verbose = true);

} // namespace quarno

#endif
