#ifndef QUARNO_VIEWERTABLEHEADER_H
#define QUARNO_VIEWERTABLEHEADER_H

// The viewer's reader of a QBT header ("<inputFile>.head"). It is more
// lenient than the table store's reader: any type word but "double" and "d"
// is read as float, a column name is a whole line (blanks kept, a carriage
// return dropped), names beyond the column count are not read, and a
// negative column count gives a table without columns. It fills, in the
// record: dataType,
// nCols, nRows, compSize and cellSize (from the row line of a volume),
// fileEndianity, needSwap and columnNames.
//
// It refuses (false, after its message lines): a header that does not open
// (no message), the type "double" or "d", a row count that is no number,
// zero or negative, a volume run with a negative cell count or whose cell
// counts do not multiply to the row count even after the cube guess, a
// header that names fewer columns than it counts, and a run that is no
// volume with fewer than three columns. Each refusal of the counts and names
// is one line naming the header file. Fields written before a refusal stay
// written.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

bool readViewerTableHeader(QuarnoServerOptions& options, std::ostream& errors);

// Mends cell counts that do not multiply to nRows by assuming a cube: all
// three become the integral cube root of nRows, or 0 when it has none.
void guessVolumeSides(QuarnoServerOptions& options);

} // namespace quarno

#endif
