#include "UtilityEntry.h"

#include <exception>
#include <ostream>

#include "OptionWarnings.h"
#include "ParametersParser.h"
#include "UtilityTable.h"

namespace quarno {

namespace {

const char* const kSyntax = "Syntax: QuarnoUtils --op utility  [PARAMETERS] [--help]";

// After a run that succeeded (a failed one stops before it reads all its
// options): one line per option the utility never read, then one per option
// it needed a value of and found given without one, as in --size --step 4.
void warnOptionsLeftAside(const ParameterMap& parameters, const QSUtilOp& utility,
                          const std::string& operation, std::ostream& err)
{
    const auto used = [&](const std::string& name) {
        return name == "op" || utility.wasParameterRead(name);
    };
    warnUnusedOptions(parameters, used, operation, err);
    for (const auto& option : parameters)
        if (used(option.first) && utility.lackedValue(option.first))
            err << "Warning: option --" << option.first << " is given without a value"
                << std::endl;
}

int runParsed(const ParameterMap& parameters, std::ostream& out, std::ostream& err)
{
    const auto op = parameters.find("op");
    const bool help = parameters.count("help") != 0;
    if (op == parameters.end()) {
        if (!help)
            err << "No operation is requested" << std::endl;
        err << "QuarnoUtils Version 2.2.1 May 26th 2014 " << std::endl << std::endl;
        err << kSyntax << std::endl;
        err << "valid utilities: createpath, orthoslices, genericslices, loadhistory, textcol "
            << std::endl;
        return help ? 0 : 1;
    }
    const auto utility = createUtility(op->second, out, err);
    if (!utility) {
        err << "No valid operation was given" << std::endl;
        err << kSyntax << std::endl;
        err << "An operation code is expected: createpath, orthoslices, genericslices, "
               "loadhistory, textcol "
            << std::endl;
        return 1;
    }
    // A help request does no job: scripts that ask for one by mistake
    // must not go on as if the utility had run.
    if (help) {
        utility->printHelp();
        return 1;
    }
    utility->setParameters(parameters);
    if (!utility->run())
        return 1;
    warnOptionsLeftAside(parameters, *utility, op->second, err);
    return 0;
}

} // namespace

int runUtils(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    try {
        // Arguments stay whole words: a file name holding a blank is one
        // value.
        return runParsed(ParametersParser(arguments).getParameters(), out, err);
    } catch (const std::exception& error) {
        err << "QuarnoUtils: " << error.what() << std::endl;
    } catch (...) {
        err << "QuarnoUtils: unexpected failure" << std::endl;
    }
    return 1;
}

} // namespace quarno
