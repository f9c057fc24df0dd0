#ifndef QUARNO_TEST_OPTIONSPARSE_H
#define QUARNO_TEST_OPTIONSPARSE_H

// One parse through the viewer's option setter with everything it produced,
// for the option tests and the fuzz targets that reach the setter.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OptionsSetter.h"

namespace quarno_test {

struct ParseOutcome {
    int status = 0;
    quarno::QuarnoServerOptions options;
    std::map<std::string, std::string> history;
    std::string errors;  // what went to standard error
    std::string notices; // what went to standard output
};

inline ParseOutcome parseArguments(const std::vector<std::string>& arguments)
{
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    ParseOutcome outcome;
    outcome.status = setter.parseOption(arguments);
    outcome.options = setter.returnOptions();
    outcome.history = setter.historyEntries();
    outcome.errors = errors.str();
    outcome.notices = notices.str();
    return outcome;
}

} // namespace quarno_test

#endif
