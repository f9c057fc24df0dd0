#ifndef QUARNO_RUNFILES_H
#define QUARNO_RUNFILES_H

// The files of a viewer run: the inputs it reads, the names it will write,
// and the rule between them: no output may replace an input. Outputs and
// inputs are compared by device and inode, so a link or a second path to
// an input is caught as well.

#include <iosfwd>
#include <string>
#include <vector>

#include "Record/QuarnoServerOptions.h"
#include "Series/CycleFile.h"

namespace quarno {

// An input the parse read: what it is for the user ("table", "cycle file",
// ...) and its path as given.
struct RunInput {
    std::string role;
    std::string path;
};

// Every file the image series of the record will write, in the order it
// writes them: the PNG of each view and stereo eye (or the image-data file
// of each view) and, for a series, its list. The ray-tracer's images are
// named by the ray-tracer and are not among them.
std::vector<std::string> plannedOutputs(const QuarnoServerOptions& options,
                                        const CycleFrames& frames);

// True when none of the run's outputs (plannedOutputs and the history file)
// is one of its inputs, the history file counting as an input of the images
// since the run reads it back to append its record. False after one line
// naming both files otherwise.
bool checkOutputsSpareInputs(const QuarnoServerOptions& options, const CycleFrames& frames,
                             const std::vector<RunInput>& inputs, std::ostream& errors);

} // namespace quarno

#endif
