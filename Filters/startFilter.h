#ifndef QUARNO_STARTFILTER_H
#define QUARNO_STARTFILTER_H

#include <string>

#include "ParametersParser.h"
#include "RunSettings.h"

namespace quarno {

// One run of the filters program, carried out by the constructor: the op
// word selects an operation, which prints its help or runs on the input
// table named by file, and the run is recorded when history is asked for.
class startFilter {
public:
    explicit startFilter(ParameterMap parameters, const RunSettings& settings = RunSettings());

    // 0 for a run or help that succeeded; 1 when no operation ran, the input
    // table was missing or invalid, or the operation failed.
    int getStatus() const { return status; }

private:
    bool historyEnabled = false;
    std::string opName;
    int status = 1;
};

} // namespace quarno

#endif
