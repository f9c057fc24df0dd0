// The viewer's record in the processing history: the input table, every
// image the series wrote (in order) and every option the parse accepted.

#include "HistoryXmlWriter.h"
#include "Options/OptionValues.h"
#include "Options/OptionsSetter.h"

namespace quarno {

namespace {

// A parameter file has defaults of its own for two numbers, which its
// record leaves out; a replay runs the record as a command line, whose
// defaults differ. The record carries every such value, so that the replay
// draws the same picture.
void recordFileDefaults(const QuarnoServerOptions& options, HistoryMap& record)
{
    const QuarnoServerOptions commandLine;
    if (!record.count("opacity") && options.opacity != commandLine.opacity)
        record["opacity"] = numberText(options.opacity);
    if (!record.count("isosurfacevalue") && options.isosurfaceValue != commandLine.isosurfaceValue)
        record["isosurfacevalue"] = numberText(options.isosurfaceValue);
}

} // namespace

bool OptionsSetter::writeHistory()
{
    if (!options.history)
        return true;
    historyMap["file"] = options.inputFile;
    recordFileDefaults(options, historyMap);
    // The writer appends the record as it is constructed, and reports its
    // own failures.
    const HistoryXmlWriter writer(options.historyFile.c_str(), historyMap, producedImages);
    return writer.written();
}

} // namespace quarno
