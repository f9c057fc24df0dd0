/*
 * Both counting overloads reduce their check to a bool and a usage text and hand them to the first
 * module_startup, which alone prints and throws. The banner goes to cout and the usage text to
 * cerr.
 */
#include "support/announce.h"

#include <iostream>

#include "support/error_handling.h"

namespace quarno {

void announce(const std::string& name)
{
    // Sized to the name line: "abc" gives "+-----+", seven characters like "| abc |". The width
    // counts bytes, so a multi-byte UTF-8 name gets a border wider than it looks.
    const std::string border = "+-" + std::string(name.size(), '-') + "-+";
    std::cout << "\n"
              << border << "\n"
              << "| " << name << " |\n"
              << border << "\n"
              << "\n"
              << "Vector math: SSE2\n"
              << "OpenMP: not supported by this binary\n"
              << "MPI: not supported by this binary\n"
              << "\n"
              << std::flush;
}

void module_startup(const std::string& name, bool argc_valid, const std::string& usage,
                    bool verbose)
{
    // Comes before the check, so a verbose run with a bad count still shows the banner.
    if (verbose)
        announce(name);
    if (argc_valid)
        return;
    if (verbose)
        std::cerr << usage << std::endl;
    // A usage error is the caller's, not a failed check: no report.
    throw VelmarError("Incorrect usage");
}

void module_startup(const std::string& name, int argc, const char** /*argv*/, int argc_expected,
                    const std::string& argv_expected, bool verbose)
{
    module_startup(name, argc == argc_expected, "Usage: " + name + " " + argv_expected, verbose);
}

void module_startup(const std::string& name, int argc, const char** /*argv*/, bool verbose)
{
    const std::string usage = "Usage:\n  " + name + " <parameter file / init object>\nor:\n  " +
                              name + " par1=val1 par2=val2 ...";
    module_startup(name, argc > 1, usage, verbose);
}

} // namespace quarno
