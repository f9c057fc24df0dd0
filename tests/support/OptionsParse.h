#ifndef QUARNO_TEST_OPTIONSPARSE_H
#define QUARNO_TEST_OPTIONSPARSE_H

// One parse through the viewer's option setter with everything it produced,
// for the option tests and the fuzz targets that reach the setter.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Options/OptionsSetter.h"

namespace quarno_test {

struct ParseOutcome {
    int status = 0;
    quarno::QuarnoServerOptions options;
    std::map<std::string, std::string> history;
    std::string errors;  // what went to standard error
    std::string notices; // what went to standard output
};

// step(setter) gives the status: a parse of arguments, a load of a saved
// list, ...
template <class Step> ParseOutcome runSetter(const Step& step)
{
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    ParseOutcome outcome;
    outcome.status = step(setter);
    outcome.options = setter.returnOptions();
    outcome.history = setter.historyEntries();
    outcome.errors = errors.str();
    outcome.notices = notices.str();
    return outcome;
}

inline ParseOutcome parseArguments(const std::vector<std::string>& arguments)
{
    return runSetter(
        [&](quarno::OptionsSetter& setter) { return setter.parseOption(arguments); });
}

} // namespace quarno_test

#endif
