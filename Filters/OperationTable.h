#ifndef QUARNO_OPERATIONTABLE_H
#define QUARNO_OPERATIONTABLE_H

// Internal to the dispatcher: the table of operation words.

#include <string>

#include "ParametersParser.h"
#include "RunSettings.h"

namespace quarno {

// How the dispatcher drives an operation.
enum class OperationForm {
    TableFirst,      // the input table is opened before the operation exists
    ParametersFirst, // the operation gets its parameters before the table
    OwnInputs,       // the operation names and opens its inputs itself
    Reserved,        // a halo-finder word this build refuses
};

// What one run hands to the operation's driver, and what comes back.
struct FilterRun {
    ParameterMap parameters; // without "op"
    std::string opName;
    bool historyEnabled = false;
    bool writesHistory = true;
    OperationForm form = OperationForm::TableFirst;
    RunSettings settings;
    int status = 1; // 0 when help was printed or execute succeeded
};

struct OperationEntry {
    int code;
    const char* word;
    OperationForm form;
    bool writesHistory;
    void (*drive)(FilterRun& run); // nullptr: the operation is not in this build
};

// The entry whose word equals opWord exactly, or nullptr.
const OperationEntry* findOperation(const std::string& opWord);

} // namespace quarno

#endif
