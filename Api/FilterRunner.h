#ifndef QUARNO_API_FILTERRUNNER_H
#define QUARNO_API_FILTERRUNNER_H

// The filter runner: a FilterEnv turned into the option map that the
// filters program builds from its command line, and run in the calling
// process through the filters' entry.

#include "ParametersParser.h"
#include "quarno.h"

namespace quarno {

// One entry per option key whose attribute is set: the value of the lowest
// set code with that key. Switches have the empty value, fixed attributes
// their word, lists the name of their list file, pairs their two words.
ParameterMap buildFilterOptions(const FilterEnv& env);

} // namespace quarno

#endif
