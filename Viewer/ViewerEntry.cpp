#include "ViewerEntry.h"

#include <exception>
#include <new>
#include <ostream>

#include "FileIO.h"
#include "Table/ColumnPreload.h"
#include "Display/ImageNames.h"
#include "Options/OptionsSetter.h"
#include "Series/ViewerRun.h"
#include "scene/scene_loop.h"

namespace quarno {

namespace {

// What a failed run takes back: the images of its series, the ray-tracer's
// parameter log beside each of its images, and the list of a camera path
// or slice series once the series had written it.
void removeOutputs(const ViewerRun& run, const QuarnoServerOptions& start, bool listWritten)
{
    for (const std::string& image : run.imagesWritten()) {
        removeOutput(image);
        if (start.kaleiroMode)
            removeOutput(sceneLogOf(image));
    }
    if (start.cycle && listWritten)
        removeOutput(cycleListName(imageBaseName(start.outputName), start.cycleOffset));
}

int runStages(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices)
{
    OptionsSetter setter(errors, notices);
    if (arguments.empty()) {
        setter.showHelp();
        return 1;
    }
    if (setter.parseOption(arguments) != 0) {
        errors << "Invalid arguments. Operation Aborted." << std::endl;
        return -1;
    }
    ViewerRun run(setter.returnOptions(), setter.historyEntries(), setter.cycleFrames(), errors,
                  setter.inputsRead());
    // The display comes up while the table is read. A preload that fails
    // leaves the pipes to read the data file, unless the file is too short
    // for any of them.
    run.startDisplay();
    if (run.readData() == kDataFileShort)
        return 1;
    const QuarnoServerOptions start = run.record();
    const int series = run.images();
    // An output over an input: refused before anything was written, the
    // history record included.
    if (series == ViewerRun::kOutputOverInput)
        return 1;
    // The record is written whatever the series reported: it lists the
    // images that were written. A record that cannot be written fails the
    // run as a view that cannot be saved does.
    const bool recorded = run.writeHistory();
    if (series == 0 && recorded)
        return 0;
    // A series refused at its start (-1) has written no list.
    removeOutputs(run, start, series != -1);
    return 1;
}

} // namespace

int runViewer(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices)
{
    try {
        return runStages(arguments, errors, notices);
    } catch (const std::bad_alloc&) {
        errors << "QuarnoViewer: not enough memory" << std::endl;
    } catch (const std::exception& failure) {
        errors << "QuarnoViewer: " << failure.what() << std::endl;
    }
    return 1;
}

} // namespace quarno
