// The viewer's record in the processing history: the input table, every
// image the series wrote (in order) and every option the parse accepted.

#include "HistoryXmlWriter.h"
#include "OptionsSetter.h"

namespace quarno {

bool OptionsSetter::writeHistory()
{
    if (!options.history)
        return true;
    historyMap["file"] = options.inputFile;
    // The writer appends the record as it is constructed, and reports its
    // own failures.
    const HistoryXmlWriter writer(options.historyFile.c_str(), historyMap, producedImages);
    return writer.written();
}

} // namespace quarno
