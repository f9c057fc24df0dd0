#ifndef QUARNO_API_DIRECTIMAGESTEPS_H
#define QUARNO_API_DIRECTIMAGESTEPS_H

// The steps of a direct image, written once for both builds of the
// interface: the full build hands the thinned table to its view step, the
// light build (no viewer linked) has none. Each build defines
// QS_DirectImage over these steps; the background-job entries of the
// direct image call whichever QS_DirectImage the host linked.

#include <string>

#include "quarno.h"

namespace quarno {

// Renders table (an absolute QBT data file path) with viewer; its result is
// the view's.
using DirectImageView = int (*)(QuarnoViewer* viewer, const std::string& table);

// Imports importer's input into a temporary table, keeps perc percent of its
// rows with the randomizer when perc is below 100, and gives the result to
// view, when there is one. Stops at the first step that fails and returns
// its code (0 when all succeeded); the temporary tables are removed on every
// path. viewer is only handed to view.
int runDirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                   DirectImageView view);

} // namespace quarno

#endif
