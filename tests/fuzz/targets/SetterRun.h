#ifndef QUARNO_FUZZ_SETTERRUN_H
#define QUARNO_FUZZ_SETTERRUN_H

// The viewer's option setter run twice on the same words, as the targets
// that reach it do: the two runs must agree, since nothing but the words
// and the files they name may decide the outcome.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "OptionsParse.h"

namespace fuzz {

// Runs the setter twice on the words and fails unless the runs agree on
// status, messages, history and the record's counts and indices; the
// first run.
inline quarno_test::ParseOutcome runSetterTwice(const std::vector<std::string>& words,
                                                const char* what)
{
    const quarno_test::ParseOutcome first = quarno_test::parseArguments(words);
    const quarno_test::ParseOutcome second = quarno_test::parseArguments(words);
    trace("status " + std::to_string(first.status) + "\n" + first.errors + first.notices);
    if (first.status != second.status || first.errors != second.errors ||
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
