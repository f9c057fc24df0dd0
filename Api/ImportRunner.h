#ifndef QUARNO_API_IMPORTRUNNER_H
#define QUARNO_API_IMPORTRUNNER_H

// The import runner: an ImporterEnv turned into the importer's argument
// list and run in the calling process through the importer's entry.

#include <string>
#include <vector>

#include "quarno.h"

namespace quarno {

// The importer arguments of the record's set attributes, in code order, the
// input path last: the list the importer program would be given. Dataset
// and hyperslab lists become one argument per word, as on a command line.
std::vector<std::string> buildImportArguments(const ImporterEnv& env);

} // namespace quarno

#endif
