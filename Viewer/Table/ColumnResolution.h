#ifndef QUARNO_COLUMNRESOLUTION_H
#define QUARNO_COLUMNRESOLUTION_H

// Turns the column names of a run into column indices of its table (the
// header's columnNames): the axes, the vector components, the radius, height
// and colour scalars, the field of the volume technique in use and, in
// ray-tracer mode, the renderer's columns. A name given by the user matches
// a column whatever the case of its ASCII letters; an axis given as "none"
// is chosen from the column names (marks such as "x", "DE", "ra", "MAG").
//
// Only names in use are looked up: a switch that is off, or the name
// "none", leaves the pair alone. Fatal (false, after one message line): an
// axis name that is no column when the run is no volume, and the field of
// the volume technique in use when it is no column. Warnings: vector
// components that do not all match, and radius, height, colour and renderer
// names that are no column; the radius, height and renderer names are then
// set back to "none" so that nobody reads them later.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

bool resolveColumns(QuarnoServerOptions& options, std::ostream& errors);

} // namespace quarno

#endif
