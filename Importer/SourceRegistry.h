#ifndef QUARNO_SOURCEREGISTRY_H
#define QUARNO_SOURCEREGISTRY_H

#include <string>
#include <vector>

namespace quarno {

class AbstractSource;

enum class SourceLookup { Created, Unknown, Unavailable };

// Creates the reader of a format word (exact, case-sensitive); the caller
// owns and deletes it. Unknown words and words whose reader is not part of
// this build give nullptr and say which in lookup.
AbstractSource* createSource(const std::string& formatWord, SourceLookup& lookup);

// Every format word createSource knows, in the registry's order, those whose
// reader is not part of this build included: the texts that name the
// formats are checked against it.
std::vector<std::string> formatWords();

// The options (with their two dashes) that some readers read and others do
// not, in the registry's order of first mention.
std::vector<std::string> readerSpecificOptions();

// Whether the reader of formatWord reads option. Options that every reader
// reads, or that the importer uses itself, and words that name no reader,
// give true: there is no reader to ignore them.
bool readerReadsOption(const std::string& formatWord, const std::string& option);

} // namespace quarno

#endif
