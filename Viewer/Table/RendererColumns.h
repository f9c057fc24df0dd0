#ifndef QUARNO_RENDERERCOLUMNS_H
#define QUARNO_RENDERERCOLUMNS_H

// In ray-tracer mode the renderer's parameter file (kaleiroParameterFile)
// names the table columns it reads per particle; they are copied into the
// record's renderer name fields, "none" for a key the file lacks, together
// with autocalc_cam (a renderer truth word: "T", "true", "y", ...). The file
// is read by the renderer's own reader, so "C1_col = mass # comment" names
// the column mass for both programs. The colour scalar, when no option named one, becomes
// the renderer's first colour column. A file that cannot be read is
// reported and changes nothing; the parse goes on either way.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

void readRendererColumns(QuarnoServerOptions& options, std::ostream& errors);

} // namespace quarno

#endif
