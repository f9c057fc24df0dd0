#ifndef QUARNO_QUPARAMETERSPARSER_H
#define QUARNO_QUPARAMETERSPARSER_H

#include <iosfwd>
#include <string>

#include "ParametersParser.h"

namespace quarno {

// Turns one option string, written as a command line after the program name
// would be ("--op createpath --type 1"), into the option map a utility
// takes: what the programming interface uses to run a utility in process.
// The word rules are the filters' command-line rules without the "<<" ">>"
// groups: a word that begins with a dash starts an option (one or two dashes
// go); the words up to the next such word form its value, joined by single
// blanks; a dash before a digit ("-5", "-0.5") is a value; an option without
// value holds "unknown"; a repeated option keeps its first value; the parse
// ends at a first word that does not begin with a dash. Never fails.
class QUParametersParser {
public:
    explicit QUParametersParser(std::string text);

    ParameterMap getParameters() const { return parameters; }
    // "Printing parameters..." and one "name: value" line per entry, in
    // name order, on out.
    void printSelf() const;
    void printSelf(std::ostream& out) const;

    // Copies without the run of characters at the end / start / both ends
    // that all occur in chars.
    static std::string trimRight(const std::string& text, const std::string& chars);
    static std::string trimLeft(const std::string& text, const std::string& chars);
    static std::string trim(const std::string& text, const std::string& chars);

private:
    ParameterMap parameters;
};

} // namespace quarno

#endif
