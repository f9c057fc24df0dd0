#ifndef QUARNO_VIEWERTABLEHEADER_H
#define QUARNO_VIEWERTABLEHEADER_H

// The viewer's reader of a QBT header ("<inputFile>.head"). It is more
// lenient than the table store's reader: any type word but "double" and "d"
// is read as float, a column name is a whole line (blanks kept, a carriage
// return dropped), and a header whose names do not match its column count
// is accepted as a table without columns. It fills, in the record: dataType,
// nCols, nRows, compSize and cellSize (from the row line of a volume),
// fileEndianity, needSwap and columnNames.
//
// It refuses (false, after its message lines): a header that does not open
// (no message), the type "double" or "d", a volume run whose cell counts do
// not multiply to the row count even after the cube guess, and a run that is
// no volume with fewer than three columns. Fields written before a refusal
// stay written.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

bool readViewerTableHeader(QuarnoServerOptions& options, std::ostream& errors);

// Mends cell counts that do not multiply to nRows by assuming a cube: all
// three become the integral cube root of nRows, or 0 when it has none.
void guessVolumeSides(QuarnoServerOptions& options);

} // namespace quarno

#endif
