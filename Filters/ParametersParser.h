#ifndef QUARNO_PARAMETERSPARSER_H
#define QUARNO_PARAMETERSPARSER_H

#include <map>
#include <string>
#include <vector>

#include "StringUtils.h"

namespace quarno {

// Option name (without leading dashes) to value text; a switch given without
// a value holds "unknown", several value words are joined by single blanks.
typedef std::map<std::string, std::string> ParameterMap;

// Builds the option map of a run from a parameter file of key = value rows
// (mode 1: source is the file path) or from command-line text (mode 0). The
// first occurrence of a key wins. A file that cannot be read or a row without
// "=" leaves the map empty after one message and makes the parse fail: the
// caller decides the exit status, since the parser also runs inside host
// programs.
class ParametersParser {
public:
    ParametersParser(std::string source, int mode);
    // Command-line words as given: a word holding blanks stays one word.
    explicit ParametersParser(const std::vector<std::string>& words);

    ParameterMap getParameters() const { return parameters; }
    // false after a parameter file was refused or the mode was unknown.
    bool succeeded() const { return ok; }

    // Parameter file rows into map; false after one message. Used by the
    // constructor in mode 1.
    static bool readParameterFile(const std::string& path, ParameterMap& map);

private:
    void parseWords(const std::vector<std::string>& words);

    ParameterMap parameters;
    bool ok = true;
};

} // namespace quarno

#endif
