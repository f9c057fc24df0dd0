#ifndef QUARNO_OPTIONTABLE_H
#define QUARNO_OPTIONTABLE_H

// Internal to the option setter: the table of the viewer's options. Each
// group of options (input and run, columns, volumes, camera, display) gives
// one row per command-line word and one reader per parameter-file key; the
// option setter's two walks know no option by name.

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Record/OptionValues.h"
#include "Record/QuarnoServerOptions.h"

namespace quarno {

class Parfile;

using OptionValueList = std::vector<std::string>;

// ---- Command line ----

enum class ValueCheck {
    None,          // the value is taken whatever it is
    Text,          // refused when it begins with "-"
    Number,        // refused when it begins with "--"
    ExponentMinus, // refused when its last "-" is its first character
};

// What a refused value does. Every refusal but StopSilently writes one line:
// "Error on --<name> argument: " and the option's values joined by blanks,
// then the suffix named here. A value missing at the end of the list is
// refused like an invalid one.
enum class Refusal {
    Fatal,        // no suffix; the parse ends with -1
    Ignored,      // " Ignored."; the walk goes on at the refused value
    IgnoredTerse, // "Ignored", no blank before it; goes on likewise
    IgnoredBare,  // no suffix; goes on likewise
    StopSilently, // values are taken while they pass, the rest is left
};

// What an option's setter may change besides the record.
struct OptionTarget {
    QuarnoServerOptions& options;
    bool& lastArgIsInput;
    std::ostream& errors;  // standard error
    std::ostream& notices; // standard output
};

struct CommandLineOption {
    const char* name;     // the word without dashes; also the history key
    bool singleDashToo;   // "-name" acts as "--name"
    int valueCount;       // arguments after the word that the option takes
    ValueCheck check;     // applied to each value
    Refusal refusal;
    // Stores the accepted values (all valueCount of them, or the prefix that
    // passed for StopSilently).
    void (*apply)(OptionTarget& target, const OptionValueList& values);
    // The history entry of an accepted option, from the stored record and the
    // values; nullopt for none.
    std::optional<std::string> (*record)(const QuarnoServerOptions& options,
                                         const OptionValueList& values);
    ValueNumber number = ValueNumber::None;
};

// Common history rules.
std::optional<std::string> recordNothing(const QuarnoServerOptions&, const OptionValueList&);
std::optional<std::string> recordYes(const QuarnoServerOptions&, const OptionValueList&);
std::optional<std::string> recordValues(const QuarnoServerOptions&, const OptionValueList& values);

bool passesCheck(ValueCheck check, const std::string& value);
// The option's check and, for a number option, the range of its type.
bool passesCheck(const CommandLineOption& option, const std::string& value);

// The row whose word is "--" + name (or "-" + name for the single-dash
// rows), compared exactly; nullptr for none.
const CommandLineOption* findCommandLineOption(const std::string& word);

// ---- Parameter file ----

struct ParameterFileTarget {
    QuarnoServerOptions& options;
    HistoryMap& history;
    const Parfile& file;
    const std::string& path; // the parameter file, as given
    std::ostream& errors;
    std::ostream& notices;
};

struct ParameterKey {
    const char* key;
    // false ends the parse with -1 (after its own message line).
    bool (*read)(ParameterFileTarget& target);
};

// Every key of the viewer's parameter file, in the order in which they are
// read: a later key may override or clear what an earlier one set, so the
// order is part of each key's meaning.
const std::vector<std::string>& parameterKeyOrder();

// The reader of a key; nullptr for a key whose group is not in this build.
const ParameterKey* findParameterKey(const std::string& key);

// ---- The groups ----

const std::vector<CommandLineOption>& runCommandLineOptions();
const std::vector<ParameterKey>& runParameterKeys();
const std::vector<CommandLineOption>& columnCommandLineOptions();
const std::vector<ParameterKey>& columnParameterKeys();
const std::vector<CommandLineOption>& volumeCommandLineOptions();
const std::vector<ParameterKey>& volumeParameterKeys();
const std::vector<CommandLineOption>& cameraCommandLineOptions();
const std::vector<ParameterKey>& cameraParameterKeys();
const std::vector<CommandLineOption>& imageCommandLineOptions();
const std::vector<ParameterKey>& imageParameterKeys();

} // namespace quarno

#endif
