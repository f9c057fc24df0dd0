#ifndef QUARNO_COLOURCHOICE_H
#define QUARNO_COLOURCHOICE_H

// The colour table and glyph names of a run, turned into the numbers that
// the pipelines use. A colour table is one of the named tables or, for any
// other name, the path of a palette file; a palette that cannot be used is
// reported and replaced by the default table (index 0). A glyph name that is
// none of "pixel", "sphere", "cone", "cylinder" and "cube" leaves the shape
// as it was.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// Reads colorTable; writes colorTableIndex (-1 for a palette file, whose
// points it appends to the palette lists).
void chooseColourTable(QuarnoServerOptions& options, std::ostream& errors);

// Reads glyphs; writes glyphShape.
void chooseGlyphShape(QuarnoServerOptions& options);

} // namespace quarno

#endif
