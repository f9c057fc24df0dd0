#ifndef QUARNO_CYCLEFILE_H
#define QUARNO_CYCLEFILE_H

// The cycle file of an image series, one image per accepted line, and the
// number of images a run makes.
//
// What a line holds is chosen by the options, not by the file: slice
// positions (slice "yes" with an axis plane; the first word is a cell index,
// a negative one or a repeat of the last accepted one is passed over), slice
// planes (slice "yes" otherwise; six numbers, point then normal, the line
// kept as text) or a camera path. The word count of a camera path's first
// line chooses its layout for the whole file:
//    3  azimuth elevation zoom
//    4  azimuth elevation zoom roll
//    7  azimuth elevation zoom focal-x focal-y focal-z roll
//    8  zoom position-x -y -z focal-x -y -z roll   (azimuth, elevation 0)
//   10  azimuth elevation zoom position-x -y -z focal-x -y -z roll
// "NULL" stands for a value not given: a position, focal point or roll
// entry then holds kInvalidCam, while a line without its
// azimuth, elevation or zoom is refused. A layout with a position, focal
// point or roll raises camPosSet, camFocalPointSet or camRollSet.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// The frames of a series, one element per accepted line; element i of every
// list that the layout fills belongs to image i. The parse fills them and
// the run takes its own copy.
struct CycleFrames {
    std::vector<float> azimuths; // degrees
    std::vector<float> elevations;
    std::vector<float> zooms;
    std::vector<double> posX, posY, posZ;
    std::vector<double> focalX, focalY, focalZ;
    std::vector<double> rolls; // degrees
    std::vector<int> slicePositions;
    std::vector<std::string> sliceLines; // six numbers: point, then normal
};

// Reads the file named by cycleFile into entries; may raise the camera flags
// and clears cycle when the first line of a camera path has no known layout.
// False, after "Cannot open cycle file.", when the file cannot be read;
// every other problem is reported and the reading goes on.
bool readCycleEntries(QuarnoServerOptions& options, CycleFrames& entries, std::ostream& errors);
// Appends the frames of more, list by list, after those of frames.
void appendFrames(CycleFrames& frames, const CycleFrames& more);

// Which list counts the frames of the run's series.
enum class CycleSeries { CameraPath, SlicePositions, SlicePlanes };
CycleSeries cycleSeriesOf(const QuarnoServerOptions& options);
// The length of the list that counts the frames of that series.
std::size_t frameCount(const CycleFrames& frames, CycleSeries series);

// The images of the run: the default views (3 for the default camera, 4
// with the user's own, 0 for one view under noDefault) or, for a series,
// its frames: entries, or the skip range cycleSkipFrom..cycleSkipTo cut to
// the entries the file holds.
int countImages(const QuarnoServerOptions& options, std::size_t entries);

} // namespace quarno

#endif
