#ifndef QUARNO_VIEWERRUN_H
#define QUARNO_VIEWERRUN_H

// One viewer run after its parse: it takes copies of what a successful parse
// finished (the options record, the history map of accepted options and the
// frames of a cycle file: OptionsSetter's returnOptions, historyEntries and
// cycleFrames), preloads the table's columns, renders and saves
// the image series and appends the run's history record.
//
// The run owns its record, frames and history map: it changes them as the
// series goes (name, camera and slice of each view) and the setter never
// sees those changes. The camera-output arrays and a column memory that the
// parse already held stay shared with the setter's record; the columns of a
// table handed over in memory are borrowed from the host, which keeps them
// until the run is gone.
//
// One object makes one run, driven from one thread: readData (when the
// table is to be preloaded), then images, then writeHistory. Its messages
// go to the error stream it is given, never to the process's own.

#include <iosfwd>
#include <string>
#include <vector>

#include "Display/PrivateDisplay.h"
#include "Pipes/KaleiroCamera.h"
#include "Record/OptionValues.h"
#include "Record/QuarnoServerOptions.h"
#include "Series/CycleFile.h"
#include "Series/RunFiles.h"

namespace quarno {

class ViewerRun {
public:
    // What a parse that returned 0 finished: the record, the options
    // accepted for the history record, the frames of its cycle file and the
    // files it read (OptionsSetter's inputsRead), which no output may
    // replace.
    ViewerRun(const QuarnoServerOptions& record, const HistoryMap& accepted,
              const CycleFrames& frames, std::ostream& errors,
              const std::vector<RunInput>& inputs = {});
    ViewerRun(const ViewerRun&) = delete;
    ViewerRun& operator=(const ViewerRun&) = delete;

    // Loads the columns that the record names into its column memory, once,
    // before the series: 0 when they are held, -1 when the pipelines must
    // read the data file (large-image runs, more than kMaxPreloadValues
    // values, a name that is no column), -2 (kDataFileShort) after one line
    // when the data file is shorter than its header says.
    int readData();

    // Starts getting the X display the views draw on (a private Xvfb when
    // DISPLAY does not answer) without waiting for it, so that a server
    // comes up while readData reads the table. images calls it when the
    // caller did not; the display is waited for at the first drawing and
    // stopped when images returns.
    void startDisplay();

    // The image series: renders and saves every view the run asks for. 0
    // when every view was saved; kOutputOverInput when a file the run would
    // write (an image, the cycle list, the history file) is one of its
    // inputs: nothing is drawn or written then, and the history record must
    // not be written either; -1 when the output name cannot be written, the
    // cycle list cannot be made or no X display can be had; 12 when a view
    // failed (the series stops there). Each failure is one line on the
    // error stream.
    static constexpr int kOutputOverInput = -2;
    int images();

    // Appends the run's record to the history file when the run asked for
    // one: the input, the images written and the options accepted. False
    // (after one line) when the record was asked for and not written.
    bool writeHistory();

    // The images the series wrote, in order.
    const std::vector<std::string>& imagesWritten() const { return producedImages; }

    // The record as the run has left it: after images, the last view's
    // name and camera, and the image count of a ray-tracer run.
    const QuarnoServerOptions& record() const { return options; }

private:
    QuarnoServerOptions options;
    HistoryMap historyMap;
    const CycleFrames frames;
    const std::vector<RunInput> inputs; // the files the parse read
    PendingDisplay display;
    // Written by the ray-tracer camera pipeline before it is read.
    KaleiroCamera kaleiroCamera;
    std::vector<std::string> producedImages; // names of the images written, in order
    std::ostream& errors;
};

} // namespace quarno

#endif
