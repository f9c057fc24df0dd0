#ifndef QUARNO_KALEIRO_KALEIRO_H
#define QUARNO_KALEIRO_KALEIRO_H

// The ray-tracer inside the viewer: one call renders one viewer image (and
// every further scene that the renderer parameter file's scene file asks
// for) from the viewer's table, with the camera, field of view, colour bar
// and output name that the viewer decided.
//
// The renderer parameter file (kaleiroParameterFile) supplies every other
// setting; these keys are replaced by the record's values: camera_x/y/z,
// lookat_x/y/z, sky_x/y/z (the view-up with y negated), colorbar (showLut),
// autocalc_cam, outfile (outputName), interpolation_mode (0), simtype (10,
// the viewer's table), fov (camFov) and ptypes (1).
//
// Each scene writes <outputName><four-digit scene number>.tga (.ppm for
// pictype 2) and a parameter log beside it; a stereo pair puts "left_" and
// "right_" before the file's name. An output that would replace the table
// (inputFile or its header) or a file of the renderer is refused before
// anything is rendered. Failures are reported (velmar_failure__) and thrown
// as VelmarError, after the images and logs of this call were removed and
// their names taken back from imagesWritten.

#include <functional>
#include <string>
#include <vector>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// Appends the viewer's current colour table to the record's palette lists
// (what the viewer's table selection does in ray-tracer mode).
typedef std::function<void(QuarnoServerOptions&)> AppendColourTable;

// Returns 0 when the scenes are done or a stop file ended them. The names of
// the image files written are appended to imagesWritten when given.
int kaleiroMain(QuarnoServerOptions options, const AppendColourTable& appendColourTable,
                std::vector<std::string>* imagesWritten = nullptr);

} // namespace quarno

#endif
