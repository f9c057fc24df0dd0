#ifndef QUARNO_FITSTABLESOURCE_H
#define QUARNO_FITSTABLESOURCE_H

#include <string>

#include "AbstractSource.h"

namespace quarno {

// Reader of the format word "fitstable": one table HDU (ASCII or binary) of a
// FITS file becomes one QBT table. A scalar column gives one float32 column
// named like it; a column of r > 1 elements per row gives r columns
// "<name>_0" ... "<name>_<r-1>". Text columns hold textValue, undefined
// elements and columns of types that are not numbers (logical, bit, complex,
// variable-length) hold missingValue. Undefined elements are those equal to
// TNULLn in integer columns, NaN and infinities in floating-point columns,
// and in ASCII tables fields holding the TNULLn text or only asterisks.
// Integers convert to their nearest float32, 64-bit ones included.
//
// The HDU is fitsHdu (-1: 2, the first extension). The table is read in
// blocks of whole rows; each output column of a block is written with one
// positioned write at its final place in the data file. When every
// converted column is decoded from the rows' bytes and the HDU lies in a
// local file, the rows are read from that file directly, and each column
// is written in pieces that end on aligned offsets; the data file is the
// same either way.
class FitsTableSource : public AbstractSource {
public:
    // Does nothing: every check and refusal happens in readData.
    int readHeader() override;
    // 0 on success; -1 when the file or HDU is refused or cannot be read;
    // 1 when the output cannot be written or buffers cannot be allocated.
    // A failed run leaves no data file and no header behind.
    int readData() override;

    // "Type: Float" and the like for a CFITSIO column type code; the label
    // names the type in the message about a column that is not converted.
    static std::string typeLabel(int typeCode);
};

} // namespace quarno

#endif
