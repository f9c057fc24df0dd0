#include "Series/ViewerRun.h"

#include "HistoryXmlWriter.h"
#include "Record/OptionValues.h"
#include "Table/ColumnPreload.h"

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

ViewerRun::ViewerRun(const QuarnoServerOptions& record, const HistoryMap& accepted,
                     const CycleFrames& cycleFrames, std::ostream& errorStream,
                     const std::vector<RunInput>& inputsRead)
    : options(record), historyMap(accepted), frames(cycleFrames), inputs(inputsRead),
      errors(errorStream)
{
}

int ViewerRun::readData()
{
    return preloadColumns(options, errors);
}

bool ViewerRun::writeHistory()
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
