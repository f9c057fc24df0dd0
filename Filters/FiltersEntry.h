#ifndef QUARNO_FILTERSENTRY_H
#define QUARNO_FILTERSENTRY_H

#include <string>
#include <vector>

#include "ParametersParser.h"
#include "RunSettings.h"

namespace quarno {

// One filters run, as the program and the programming interface start it,
// from the arguments without the program name (or one parameter file path)
// and the run's settings. Returns the exit status: 0 after a run or help
// that succeeded, 1 otherwise. An exception from any step ends the run with
// one line "QuarnoFilters: <what>" and status 1, nothing of the run left
// behind.
int runFilters(const std::vector<std::string>& arguments,
               const RunSettings& settings = RunSettings());

// The same from an option map as the parser builds it: option names without
// dashes, the operation word under "op", the input table under "file".
int runFilterOptions(const ParameterMap& parameters, const RunSettings& settings = RunSettings());

// The command-line words as the parser gets them: the last argument becomes
// "--file <last>" unless --file is given or the operation names its own
// inputs. false (after "Invalid options") when --op stands last.
bool buildFilterWords(const std::vector<std::string>& arguments, std::vector<std::string>& words);

} // namespace quarno

#endif
