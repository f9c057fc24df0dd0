#ifndef QUARNO_FILTERSENTRY_H
#define QUARNO_FILTERSENTRY_H

#include <string>
#include <vector>

// The filters program: arguments without the program name; returns the exit
// status (0 after a successful run or help, 1 otherwise).
int runFilters(const std::vector<std::string>& arguments);

// The command-line words as the parser gets them: the last argument becomes
// "--file <last>" unless --file is given or the operation names its own
// inputs. false (after "Invalid options") when --op stands last.
bool buildFilterWords(const std::vector<std::string>& arguments, std::vector<std::string>& words);

#endif
