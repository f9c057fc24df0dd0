/*
 * Works out the files a run will write and refuses the run when one of them is also a file it
 * reads. plannedOutputs builds the names without rendering, by repeating the image loop's walk
 * over views, frames and stereo eyes, so a change to the naming there must be made here too.
 * checkOutputsSpareInputs compares them with the inputs; the run calls it before it opens an
 * output.
 */
#include "Series/RunFiles.h"

#include <sys/stat.h>

#include <ostream>

#include "Display/ImageNames.h"
#include "FileIdentity.h"
#include "Pipes/ImageDataPipe.h"
#include "Pipes/PipeRegistry.h"

namespace quarno {

namespace {

bool userCamera(const QuarnoServerOptions& options)
{
    return options.camAzimuth != 0.0 || options.camElevation != 0.0 || options.zoom != 1.0;
}

// The files of the VTK road's views, named as the image loop names them:
// each view (a default view, the user view or a frame of a series), each
// of its stereo eyes, a PNG or an image-data file.
void addViewFiles(const QuarnoServerOptions& options, const CycleFrames& frames,
                  std::vector<std::string>& files)
{
    const std::string baseName = imageBaseName(options.outputName);
    const bool noDefault = options.noDefault == "yes";
    const PipeKind kind = choosePipe(options);
    const std::size_t entries = frameCount(frames, cycleSeriesOf(options));
    std::size_t cycleEntry = 0;
    if (options.cycle && options.cycleSkipFrom >= 0 && options.cycleSkipTo > options.cycleSkipFrom)
        cycleEntry = static_cast<std::size_t>(options.cycleSkipFrom);

    for (int k = 0; k <= options.imageCount; ++k) {
        std::string viewName = options.outputName;
        int viewIndex = k;
        if (options.cycle) {
            // Plain views include k equal to imageCount, a series does not: an imageCount of 3
            // gives four views but at most three frames.
            if (k == options.imageCount || cycleEntry >= entries)
                break;
            // The number counts from cycleOffset, not from the entry: offset 10 with a skip from 5
            // names entry 5 as frame 10. The wide type keeps the sum from overflowing int.
            viewName = baseName + frameNumberText(static_cast<long long>(options.cycleOffset) + k);
            viewIndex = 4;
            ++cycleEntry;
        } else if (noDefault && userCamera(options)) {
            viewIndex = 4;
        }
        const bool crystalEyes = options.stereoMode == "CrystalEyes";
        const int passes = options.stereo && crystalEyes ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::string name = crystalEyes ? eyeName(viewName, pass) : viewName;
            if (options.vtkImage == "yes") {
                files.push_back(ImageDataPipe::fileNameFor(name));
                break;
            }
            // A slice is named for the first pass only and as view 4 whatever k is. Without a
            // series the same name can thus be listed several times, which the comparison
            // tolerates.
            if (kind == PipeKind::Slicer) {
                files.push_back(pngFileName(name, noDefault, 4));
                break;
            }
            files.push_back(pngFileName(name, noDefault, viewIndex));
        }
    }
}

} // namespace

std::vector<std::string> plannedOutputs(const QuarnoServerOptions& options,
                                        const CycleFrames& frames)
{
    std::vector<std::string> files;
    if (!options.kaleiroMode)
        addViewFiles(options, frames, files);
    if (options.cycle)
        files.push_back(cycleListName(imageBaseName(options.outputName), options.cycleOffset));
    return files;
}

bool checkOutputsSpareInputs(const QuarnoServerOptions& options, const CycleFrames& frames,
                             const std::vector<RunInput>& inputs, std::ostream& errors)
{
    std::vector<RunInput> read = inputs;
    std::vector<std::string> written = plannedOutputs(options, frames);
    if (options.history) {
        read.push_back({"history file", options.historyFile});
        written.push_back(options.historyFile);
    }
    for (const std::string& output : written) {
        // A name that leads nowhere yet replaces nothing.
        struct stat status {};
        // stat follows links, so an output name that is a link to an input gets as far as the
        // comparison.
        if (stat(output.c_str(), &status) != 0)
            continue;
        for (const RunInput& input : read) {
            // The history file is read and written by design.
            if (options.history && &input == &read.back() && &output == &written.back())
                continue;
            if (sameFile(output, input.path)) {
                errors << "Invalid output filename " << output << ": it is the " << input.role
                       << " " << input.path << ". Viewer aborted" << std::endl;
                return false;
            }
        }
    }
    return true;
}

} // namespace quarno
