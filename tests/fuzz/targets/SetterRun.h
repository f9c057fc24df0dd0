#ifndef QUARNO_FUZZ_SETTERRUN_H
#define QUARNO_FUZZ_SETTERRUN_H

// The viewer's option setter run twice on the same words, as the targets
// that reach it do: the two runs must agree, since nothing but the words
// and the files they name may decide the outcome.

#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "OptionsSetter.h"

namespace fuzz {

// What one run of the setter gives: result, messages, history and record.
struct SetterRun {
    int result = 0;
    std::string errors, notices;
    quarno::HistoryMap history;
    quarno::QuarnoServerOptions options;
};

inline SetterRun runSetter(const std::vector<std::string>& words)
{
    SetterRun run;
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    run.result = setter.parseOption(words);
    run.errors = errors.str();
    run.notices = notices.str();
    run.history = setter.historyEntries();
    run.options = setter.returnOptions();
    return run;
}

// Runs the setter twice on the words and fails unless the runs agree on
// result, messages, history and the record's counts and indices; the
// first run.
inline SetterRun runSetterTwice(const std::vector<std::string>& words, const char* what)
{
    const SetterRun first = runSetter(words);
    const SetterRun second = runSetter(words);
    trace("result " + std::to_string(first.result) + "\n" + first.errors + first.notices);
    if (first.result != second.result || first.errors != second.errors ||
        first.notices != second.notices || first.history != second.history ||
        first.options.imageCount != second.options.imageCount ||
        first.options.nCols != second.options.nCols ||
        first.options.nRows != second.options.nRows ||
        first.options.xColumn != second.options.xColumn ||
        first.options.colorTableIndex != second.options.colorTableIndex)
        fail(std::string("two parses of the same ") + what + " differ");
    return first;
}

} // namespace fuzz

#endif
