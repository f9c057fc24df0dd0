#ifndef QUARNO_API_DIRECTIMAGESTEPS_H
#define QUARNO_API_DIRECTIMAGESTEPS_H

// The steps of a direct image, written once for both builds of the
// interface: the full build hands the thinned table to its view step, the
// light build (no viewer linked) has none. QS_DirectImage and its
// background-job entries run these steps with the view step of whichever
// build the host linked.

#include <string>

#include "quarno.h"

namespace quarno {

// Renders table (an absolute QBT data file path) with viewer; its result is
// the view's.
using DirectImageView = int (*)(QuarnoViewer* viewer, const std::string& table);

// The view step of the linked build for viewer: defined once by each build
// (DirectImage.cpp, DirectImageLight.cpp). Null when there is none: the
// light build, or no viewer record given.
DirectImageView directImageView(QuarnoViewer* viewer);

} // namespace quarno

#endif
